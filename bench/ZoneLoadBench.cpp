// Loading the larger sample zone ("hills": its map archive, objects file with the coarse path graph,
// and zone script) into the server world, afresh each time; the goal is under 200 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/Settings.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "support/GameDatabases.h"

namespace {

const std::string kGame = std::string(BRANTOVELLE_GAME_DIR) + "/";

void BM_LoadLargerSampleZone(benchmark::State& state)
{
    LoadInstallationDatabases(kGame + "res/");
    g_settings.resourcesPath = kGame + "res/";
    for (auto _ : state) {
        CWorldServer world;
        world.Create(g_settings);
        g_appPaths.workPath = kGame;
        if (!world.NewZone(kGame + "maps/hills.mpr", kGame + "maps/hills.mob", "Tz2T")) {
            state.SkipWithError("the sample zone does not load");
            break;
        }
        world.ReloadZoneScript(kGame + "maps/hills.mob");
        benchmark::DoNotOptimize(world.objects.size());
        state.PauseTiming();
        world.Destroy();
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_LoadLargerSampleZone)->Unit(benchmark::kMillisecond);

} // namespace
