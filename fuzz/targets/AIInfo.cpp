// "aiinfo.res": the AI's tile table ("tileDesc.reg") and table of normals ("normal.dat"), read while
// a zone map loads.
#include "FuzzTarget.h"
#include "FuzzZoneMap.h"
#include "ai/navigation/map/AIMap.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    // The zone map is the same for every input, so it is written once per process; only
    // "aiinfo.res" changes between runs.
    static const std::string mapPath = [] {
        const std::string path = FuzzScratchFile("aiinfo-zone.mpr");
        CResWriter archive;
        FuzzZoneMap().AddTo(archive);
        archive.Write(path);
        return path;
    }();
    static const std::string resources = [] {
        const std::string folder = FuzzScratchFile("aiinfo-res");
        std::filesystem::create_directories(folder);
        return folder + "/";
    }();
    g_settings.resourcesPath = resources;
    // The input has to be in place before the map loads, since the load reads it from the
    // resources path.
    WriteFuzzScratchFile(resources + "aiinfo.res", data, size);
    CAIMap map;
    if (map.Load(mapPath.c_str()) != 1)
        return;
    for (CVector point : {CVector{1.0f, 1.0f, 0.0f}, CVector{20.0f, 9.0f, 0.0f}}) {
        map.GetTileRecord(point);
        map.GetSteepness(point);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    // A different folder from the one Run overwrites, so the writer's file and the inputs never
    // mix.
    const std::string folder = FuzzAiInfoFolder("aiinfo-seed");
    seeds.Add("tiles-and-normals", CFuzzSeeds::ReadFile(folder + "aiinfo.res"));
    seeds.Add("sample", seeds.GameFile("res/aiinfo.res"));
}

const CFuzzTarget target("AIInfo", Run, Seeds);

} // namespace
