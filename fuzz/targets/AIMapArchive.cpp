// A zone map archive (".mpr" with its ".MP" descriptor and ".SEC" sectors) loaded into the server's
// AI map; a map that loads answers the questions units ask of it.
#include "FuzzTarget.h"
#include "FuzzZoneMap.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "world/units/Unit.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    static const std::string resources = FuzzAiInfoFolder("aimap-res");
    g_settings.resourcesPath = resources;
    const std::string path = FuzzScratchFile("zone.mpr");
    WriteFuzzScratchFile(path, data, size);
    CAIMap map;
    if (map.Load(path.c_str()) != 1)
        return;
    const float w = static_cast<float>(map.GetWidth()) / 2.0f;
    const float h = static_cast<float>(map.GetHeight()) / 2.0f;
    for (CVector point : {CVector{0.0f, 0.0f, 0.0f}, CVector{w / 2, h / 3, 0.0f}, CVector{w - 0.1f, h - 0.1f, 0.0f}}) {
        map.GetSurfaceHeight(point);
        map.IsWater(point);
        map.GetTileRecord(point);
        map.GetSteepness(point);
    }
    map.GetVisibility({1.0f, 1.0f, 2.0f}, {w - 1.0f, h - 1.0f, 2.0f});
    map.GetGraph().Build(&map, 0, map.GetWidth() / 8, 0, map.GetHeight() / 8);
    CUnit unit;
    unit.m_LocalPosition = {1.0f, 1.0f, 0.0f};
    CUnitPath unitPath;
    map.FindPath(&unit, {w - 2.0f, h - 2.0f, 0.0f}, unitPath, 1.0e4f, 0.0f);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("one-sector", FuzzZoneMapArchive());
    seeds.Add("island", seeds.GameFile("island.mpr"));
}

const CFuzzTarget target("AIMapArchive", Run, Seeds);

} // namespace
