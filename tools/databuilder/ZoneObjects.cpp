// The data builder's zone steps: a zone's objects file from its text (data/zones/*-objects.txt) with
// the zone's coarse path graph, computed from the zone's map archive built just before.
#include <string>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "runtime/Settings.h"
#include "core/streams/MemoryStream.h"
#include "script/Script.h"
#include "writers/MobText.h"

// The coarse path graph of the whole map, in the stream form the zone loader reads.
bool BuildCoarseGraph(const std::string& mapPath, const std::string& resourcesPath, std::vector<uint8_t>& out,
                      std::string& error)
{
    // The map reads the AI's tile table from the installation being built.
    const std::string kept = g_settings.resourcesPath;
    g_settings.resourcesPath = resourcesPath;
    CAIMap map;
    const int loaded = map.Load(mapPath.c_str());
    g_settings.resourcesPath = kept;
    if (loaded != 1) {
        error = mapPath + ": the zone map cannot be loaded for its path graph";
        return false;
    }
    CAIGraph& graph = map.GetGraph();
    graph.Build(&map, 0, graph.GetWidth(), 0, graph.GetHeight());
    CMemoryStream stream;
    graph.Save(stream);
    out.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    return true;
}

bool BuildZoneObjects(const std::string& text, const std::string& source, const std::string& mapPath,
                      const std::string& resourcesPath, std::vector<uint8_t>& out, std::string& error)
{
    CMobFile file;
    if (!ParseMobText(text, source, file, error))
        return false;
    // A zone whose script does not compile would play without it: the build stops instead.
    CScript script;
    if ((file.plainScript || file.scrambledScript) && script.Load(file.LastScript(), 0) == 0) {
        error = source + ": the zone script, line " + std::to_string(script.GetErrorLine()) + ": " +
                script.GetErrorText();
        return false;
    }
    std::vector<uint8_t> graph;
    if (!BuildCoarseGraph(mapPath, resourcesPath, graph, error))
        return false;
    file.graph = std::move(graph);
    out = file.WriteBytes();
    return true;
}
