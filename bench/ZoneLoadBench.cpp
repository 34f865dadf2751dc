// Loading a sample zone (its map archive, objects file with the coarse path graph, and zone script)
// into the server world, afresh each time: the landing beach (the new game's first zone) and the
// hill country. The goal is under 200 ms each. The process's kept AI map recalculations are left
// out, so every load computes its zone's map as a program's first load does.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/Settings.h"
#include "game/server/AppPaths.h"
#include "ai/navigation/map/AIMap.h"
#include "game/server/WorldServer.h"
#include "support/GameDatabases.h"

namespace {

const std::string kGame = std::string(BRANTOVELLE_GAME_DIR) + "/";

struct SSampleZone {
    const char* files; // the map and objects files' name
    const char* code;
};
constexpr SSampleZone kSampleZones[] = {{"island", "Tz1T"}, {"hills", "Tz2T"}};

void BM_LoadSampleZone(benchmark::State& state)
{
    const SSampleZone& zone = kSampleZones[state.range(0)];
    const std::string map = kGame + "maps/" + zone.files + ".mpr", objects = kGame + "maps/" + zone.files + ".mob";
    LoadInstallationDatabases(kGame + "res/");
    g_settings.resourcesPath = kGame + "res/";
    CAIMap::SetRecalcCacheEnabled(false);
    size_t count = 0;
    for (auto _ : state) {
        CWorldServer world;
        world.Create(g_settings);
        g_appPaths.workPath = kGame;
        if (!world.NewZone(map, objects, zone.code)) {
            state.SkipWithError("the sample zone does not load");
            break;
        }
        world.ReloadZoneScript(objects);
        count = world.objects.size();
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        world.Destroy();
        state.ResumeTiming();
    }
    CAIMap::SetRecalcCacheEnabled(true);
    state.SetLabel(zone.code);
    state.counters["objects"] = static_cast<double>(count);
    state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_LoadSampleZone)->ArgName("zone")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
