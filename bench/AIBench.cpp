// The AI of the sample zones, loaded as the game loads them and run for 1,000 server ticks with
// the real brains:
// - a busy zone: the hill country with 500 AI units of its sides added (villager guards, bandit
//   patrols, wolf sentries, and pairs of guards and patrols fighting in the middle) and 4 players
//   with 4 heroes each;
// - the landing beach, the new game's zone, with the units its objects file places and one hero.
// Reported: the mean and the 99th percentile of the milliseconds per tick, and the path requests
// and visibility tests per tick. The goal is a mean under 5 ms and a 99th percentile under 10 ms
// on one core (the server tick is 55 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "aiscenario/AIScenario.h"
#include "BenchSmoke.h"

namespace {

const int kTicks = BenchSize(1000, 5);

struct SFigures {
    double mean;
    double p99;
    double max;
};

SFigures Summarise(std::vector<double> ms)
{
    double sum = 0.0;
    for (double v : ms)
        sum += v;
    std::sort(ms.begin(), ms.end());
    return {sum / static_cast<double>(ms.size()), ms[static_cast<size_t>(0.99 * static_cast<double>(ms.size() - 1))],
            ms.back()};
}

// Runs the scenario for the ticks and reports the figures.
void RunScenario(benchmark::State& state, const SScenarioSetup& setup)
{
    for (auto _ : state) {
        state.PauseTiming();
        CAIScenario scenario(setup);
        if (!scenario.IsReady()) {
            state.SkipWithError(scenario.GetError().c_str());
            return;
        }
        const SAIMapCounters before = scenario.GetMap().GetCounters();
        std::vector<double> wall;
        std::vector<double> cpu;
        wall.reserve(kTicks);
        cpu.reserve(kTicks);
        state.ResumeTiming();
        for (int t = 0; t < kTicks; ++t) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadMilliseconds();
            scenario.Tick();
            cpu.push_back(ThreadMilliseconds() - cpuStart);
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        const SAIMapCounters after = scenario.GetMap().GetCounters();
        const SFigures w = Summarise(wall);
        const SFigures c = Summarise(cpu);
        state.counters["units"] = static_cast<double>(scenario.GetUnits().size());
        state.counters["mean_ms"] = w.mean;
        state.counters["p99_ms"] = w.p99;
        state.counters["max_ms"] = w.max;
        state.counters["cpu_mean_ms"] = c.mean;
        state.counters["cpu_p99_ms"] = c.p99;
        state.counters["paths_per_tick"] = static_cast<double>(after.pathRequests - before.pathRequests) / kTicks;
        state.counters["sight_tests_per_tick"] =
            static_cast<double>(after.visibilityTests - before.visibilityTests) / kTicks;
        state.ResumeTiming();
    }
}

// The argument is the number of units in fighting pairs (the rest of the 500 are guards and
// patrols in equal numbers, and 100 sentries); the run without pairs shows the zone at peace.
void BM_BusyZoneTick(benchmark::State& state)
{
    SScenarioSetup setup;
    setup.fighters = static_cast<int>(state.range(0));
    setup.guards = (400 - setup.fighters) / 2;
    setup.patrols = 400 - setup.fighters - setup.guards;
    setup.sentries = 100;
    setup.players = 4;
    setup.heroesPerPlayer = 4;
    setup.playerOrderPeriod = 150;
    RunScenario(state, setup);
}
BENCHMARK(BM_BusyZoneTick)->Arg(100)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The new game's zone as it is played: the landing beach's AI map with the units its objects file
// places (some forty: the villagers at work on their rounds across the south, the bandits at their
// camp and in their bands beyond the ridge, the wolf packs in the north woods), every one kept in
// play, and one player whose hero walks about the beach and the meadows.
void BM_LandingBeachTick(benchmark::State& state)
{
    SScenarioSetup setup;
    setup.mapFile = "island.mpr";
    setup.objectsFile = "island.mob";
    setup.zoneCode = "Tz1T";
    setup.guards = 0;
    setup.patrols = 0;
    setup.sentries = 0;
    setup.players = 1;
    setup.heroesPerPlayer = 1;
    setup.playerOrderPeriod = 150;
    RunScenario(state, setup);
}
BENCHMARK(BM_LandingBeachTick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
