// A small zone map (one sector with tiles of three types and a water corner) and an "aiinfo.res" with
// the tile table of the AI map tests, written with the project's writers, for the targets that read
// zone maps and the AI's files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "ai/AIMapFixtures.h"
#include "runtime/Settings.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"

inline CZoneMap FuzzZoneMap()
{
    CZoneMap map("zone", 1, 1, 51.1f);
    map.tileTypes = {0, 1, 2, 3};
    map.materialKinds = {2, 0};
    for (int y = 0; y < map.GetVerticesY(); ++y)
        for (int x = 0; x < map.GetVerticesX(); ++x)
            map.SetGround(x, y, 1.0f + 0.25f * static_cast<float>((x * 7 + y * 3) % 5));
    for (int t = 0; t < 16; ++t)
        map.SetTile(t, (t * 5) % 16, static_cast<uint16_t>(t % 3));
    map.SetWater(2, 2, 2.5f);
    map.SetWaterMaterial(0, 0, 0);
    return map;
}

inline std::vector<uint8_t> FuzzZoneMapArchive()
{
    CResWriter archive;
    FuzzZoneMap().AddTo(archive);
    const std::string path = FuzzScratchFile("zone-seed.mpr");
    archive.Write(path);
    return CFuzzSeeds::ReadFile(path);
}

// A folder of this process holding "aiinfo.res" (bytes given, else the writer's), to point the
// resources path at.
inline std::string FuzzAiInfoFolder(const std::string& name)
{
    const std::string folder = FuzzScratchFile(name);
    std::filesystem::create_directories(folder);
    std::string error;
    WriteAiInfo(folder + "/aiinfo.res", ai_fixtures::kTileDesc, error);
    return folder + "/";
}
