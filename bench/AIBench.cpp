// The AI of a busy zone: 500 AI units of three sides (guards, patrols, sentries, and pairs of
// guards and patrols fighting in the middle) and 4 players with 4 heroes each, run for 1,000
// server ticks. Reported: the mean and the 99th percentile of the milliseconds per tick, and the
// path requests and visibility tests per tick. The goal is a mean under 5 ms and a 99th
// percentile under 10 ms on one core (the server tick is 55 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "aiscenario/AIScenario.h"

namespace {

constexpr int kTicks = 1000;

void BM_BusyZoneTick(benchmark::State& state)
{
    SScenarioSpec spec;
    spec.sectors = 4;
    spec.guards = 150;
    spec.patrols = 150;
    spec.sentries = 100;
    spec.fighters = 100;
    spec.players = 4;
    spec.heroesPerPlayer = 4;
    spec.playerOrderPeriod = 150;
    for (auto _ : state) {
        state.PauseTiming();
        CAIScenario scenario(spec);
        if (!scenario.IsReady()) {
            state.SkipWithError(scenario.GetError().c_str());
            return;
        }
        const SAIMapCounters before = scenario.GetMap().GetCounters();
        std::vector<double> ms;
        ms.reserve(kTicks);
        state.ResumeTiming();
        for (int t = 0; t < kTicks; ++t) {
            const auto start = std::chrono::steady_clock::now();
            scenario.Tick();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        const SAIMapCounters after = scenario.GetMap().GetCounters();
        double sum = 0.0;
        for (double v : ms)
            sum += v;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters["units"] = static_cast<double>(scenario.GetUnits().size());
        state.counters["mean_ms"] = sum / kTicks;
        state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * (kTicks - 1))];
        state.counters["max_ms"] = sorted.back();
        state.counters["paths_per_tick"] = static_cast<double>(after.pathRequests - before.pathRequests) / kTicks;
        state.counters["sight_tests_per_tick"] =
            static_cast<double>(after.visibilityTests - before.visibilityTests) / kTicks;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BusyZoneTick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
