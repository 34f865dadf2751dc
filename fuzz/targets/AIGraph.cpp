// A zone's coarse path graph (the ".grp" file, the same body as the graph record), read over the
// map of its zone; a graph that loads then routes units.
#include <algorithm>

#include "FuzzTarget.h"
#include "FuzzZoneMap.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "core/streams/MemoryStream.h"
#include "world/units/Unit.h"

namespace {

CAIMap& LoadedMap()
{
    static CAIMap map;
    static const bool loaded = [] {
        g_settings.resourcesPath = FuzzAiInfoFolder("graph-res");
        const std::string path = FuzzScratchFile("graph-zone.mpr");
        CResWriter archive;
        FuzzZoneMap().AddTo(archive);
        archive.Write(path);
        return map.Load(path.c_str()) == 1;
    }();
    (void)loaded;
    return map;
}

void Run(const uint8_t* data, size_t size)
{
    CAIMap& map = LoadedMap();
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    CAIGraph& graph = map.GetGraph();
    // A refused graph is left as it was.
    if (!graph.Load(stream))
        return;
    std::vector<SBlockPos> blocks;
    for (int k : {0, 3, 7}) {
        graph.FindBlockPath(k, 0, 0, graph.GetWidth() - 1, graph.GetHeight() - 1, blocks, {});
        graph.GetDominantRegion(k, 5, 5);
        graph.CollectDoorDistances(k, 12, 12, false);
    }
    map.GetDominantRegion(3, 40, 40);
    CUnit unit;
    unit.m_LocalPosition = {1.0f, 1.0f, 0.0f};
    CUnitPath path;
    if (map.FindPath(&unit, {30.0f, 30.0f, 0.0f}, path, 1.0e4f, 0.0f))
        for (int i = 0; i < 10 && !path.final; ++i)
            map.NextPathSegment(&unit, path);
    CMemoryStream saved;
    graph.Save(saved);
}

void Seeds(CFuzzSeeds& seeds)
{
    CAIMap& map = LoadedMap();
    map.GetGraph().Build(&map, 0, map.GetWidth() / 8, 0, map.GetHeight() / 8);
    CMemoryStream stream;
    map.GetGraph().Save(stream);
    seeds.Add("zone", FuzzStreamBytes(stream));
    // A graph built over a corner of the zone only, and one over a single block.
    for (int blocks : {2, 1}) {
        map.GetGraph().Build(&map, 0, std::min(blocks, map.GetWidth() / 8), 0, std::min(blocks, map.GetHeight() / 8));
        CMemoryStream part;
        map.GetGraph().Save(part);
        seeds.Add("blocks-" + std::to_string(blocks), FuzzStreamBytes(part));
    }
}

const CFuzzTarget target("AIGraph", Run, Seeds);

} // namespace
