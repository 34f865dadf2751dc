// The data builder's last zone step: the coarse path graph of a zone with its objects standing. The
// zone is loaded into a server world as the game loads it, so that huts, walls, stones, trees and
// shut gates lie on its AI map where the game lays them, and the graph is built over that map.
#include <cstdio>
#include <string>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/records/MobFile.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// The databases a zone's objects are made from, read from the installation being built. They are
// read once: every zone is built after the database archives.
void LoadDatabasesOnce(const std::string& resources)
{
    static bool loaded = false;
    if (loaded)
        return;
    const std::string archive = resources + "database.res";
    LoadPerksDatabase(g_perksDatabase, archive);
    LoadUnitsDatabase(g_unitsDatabase, archive);
    LoadSpellDatabase(resources, "database.res");
    LoadItemDatabase(resources, "database.res");
    LoadQuestDatabase(resources);
    LoadLeversDatabase(g_leversDatabase, archive);
    loaded = true;
}

// What the zone load reports goes with the builder's own message.
int PrintReport(const char* text, uint32_t)
{
    std::fprintf(stderr, "databuilder: %s\n", text);
    return 0;
}

} // namespace

// The objects file of the zone gets the graph of its map with its objects laid on it. The game folder
// ends with a separator; the map and the objects file are named from it.
bool StoreObjectGraph(const std::string& game, const std::string& map, const std::string& objects, std::string& error)
{
    const std::string resources = game + "res/";
    LoadDatabasesOnce(resources);
    const CSettings keptSettings = g_settings;
    const std::string keptWork = g_appPaths.workPath;
    g_settings.resourcesPath = resources;
    g_settings.workPath = g_appPaths.workPath = game;
    g_gameRules.Load(game + "config/ai.reg");

    std::vector<uint8_t> graphBytes;
    {
        CWorldServer server;
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        SetErrorBoxFunction(PrintReport);
        const bool loaded = server.NewZone(map, objects, nullptr);
        if (loaded) {
            CAIMap& aiMap = server.zoneMap.Map();
            CAIGraph& graph = aiMap.GetGraph();
            graph.Build(&aiMap, 0, graph.GetWidth(), 0, graph.GetHeight());
            CMemoryStream stream;
            graph.Save(stream);
            graphBytes.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
        }
        server.Destroy();
        if (!loaded)
            error = objects + ": the zone does not load for its path graph";
    }
    g_settings = keptSettings;
    g_appPaths.workPath = keptWork;
    if (graphBytes.empty())
        return false;

    CMobFile file;
    if (!file.Read(game + objects, error))
        return false;
    file.graph = std::move(graphBytes);
    return file.Write(game + objects, error);
}
