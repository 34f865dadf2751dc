// Saving and loading a game of the sample installation with both sample zones visited: the beach's
// state file kept while the party stands in the hill country. Goal: under 100 ms each.
//
// A load first checks every zone state of the save in a scratch world, then loads the party's zone.
// The AI map keeps the results of its whole-map recalculations, so a zone loaded before in the
// process is not recalculated again. The load is measured three ways: as the game goes on (the
// zones' results kept from the play before), as the first load of a process (nothing kept: the
// check computes each zone's, the load takes the one of its zone), and with nothing ever kept
// (every zone load computes its own).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ai/navigation/map/AIMap.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/PlayerInfo.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"

namespace {

const std::string kSaveBenchGame = BRANTOVELLE_GAME_DIR;

// A game on the beach that went on to the hills, with the server world alone (no client).
class CVisitedGame {
public:
    CVisitedGame()
    {
        RegisterPlayerFactories();
        LoadInstallationDatabases(kSaveBenchGame + "/res/");
        CTextManager texts;
        texts.AddArchive(kSaveBenchGame + "/res/texts.res");
        g_mapList.Load(texts);
        std::filesystem::create_directories(work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob"})
            std::filesystem::copy_file(kSaveBenchGame + "/maps/" + name, work.File(std::string("maps/") + name));
        CSettings settings;
        settings.resourcesPath = kSaveBenchGame + "/res/";
        settings.workPath = work.Path() + "/";
        g_settings.resourcesPath = settings.resourcesPath;
        g_worldServer.Create(settings);
        g_gameFlow.NewGame();
        g_gameFlow.ProcessCommand();
        for (int i = 0; i < 50; ++i)
            g_worldServer.Tick();
        CParty party;
        g_partyStore.LoadNamedParty(party);
        party.zone = "Tz2T";
        party.entrance = 0;
        g_partyStore.StoreNamedParty(party);
        g_gameFlow.OrderGoToZone("Tz2T", 0);
        g_gameFlow.ProcessCommand();
        for (int i = 0; i < 50; ++i)
            g_worldServer.Tick();
    }
    ~CVisitedGame() { g_worldServer.Destroy(); }

    TempDir work;
};

CVisitedGame& Game()
{
    static CVisitedGame game;
    return game;
}

void BM_SaveGame(benchmark::State& state)
{
    Game();
    for (auto _ : state)
        if (!g_gameFlow.SaveGame("bench"))
            state.SkipWithError("the game did not save");
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state)
{
    Game();
    // A world without players counts as a local game only while the flow says so.
    g_worldServer.SetConnectionMode(CGameFlow::kConnectLocal);
    if (!g_gameFlow.SaveGame("bench")) {
        state.SkipWithError(("the game did not save, connection mode " + std::to_string(g_worldServer.connectionMode)).c_str());
        return;
    }
    const int64_t kept = state.range(0);
    state.SetLabel(kept == 0 ? "kept" : kept == 1 ? "first in the process" : "never kept");
    if (kept == 2)
        CAIMap::SetRecalcCacheEnabled(false);
    for (auto _ : state) {
        if (kept == 1) {
            state.PauseTiming();
            CAIMap::SetRecalcCacheEnabled(false);
            CAIMap::SetRecalcCacheEnabled(true);
            state.ResumeTiming();
        }
        g_gameFlow.OrderLoadGame("bench", 0);
        g_gameFlow.ProcessCommand();
        if (g_worldServer.zoneName != "Tz2T")
            state.SkipWithError("the game did not load");
    }
    CAIMap::SetRecalcCacheEnabled(true);
}
BENCHMARK(BM_LoadGame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
