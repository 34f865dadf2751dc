// 500 server units on the sample zone, each walking ordered paths of the path finder: the time of
// the units' part of one server tick (every unit's Segment: orders, route planning, the walk, the
// animation step). A unit that ends its order gets the next point of its own list, so the measured
// ticks mix walking with the planning of new routes. The aim is under 2 ms per tick on one core.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "world/units/ServerUnitFixtures.h"
#include "BenchSmoke.h"

using namespace unit_fixtures;

namespace {

const int kUnits = BenchSize(500, 40);
const int kWarmUpTicks = BenchSize(40, 4);

struct CBenchZone {
    CTestInstallation installation;
    CServerUnitTestWorld server{installation};
    std::vector<CUnit*> units;
    std::vector<CVector> places;
    std::mt19937 random{2026};

    CBenchZone()
    {
        server.recording = false;
        // Places where a walker can stand, a little apart.
        for (float y = 4.0f; y < 60.0f; y += 2.25f)
            for (float x = 4.0f; x < 60.0f; x += 2.25f)
                if (server.map.IsPassable(3, {x, y, 0.0f}))
                    places.push_back({x, y, 0.0f});
        std::shuffle(places.begin(), places.end(), random);
        for (int i = 0; i < kUnits && i < static_cast<int>(places.size()); ++i) {
            CUnit* unit = server.PlaceUnit(places[static_cast<size_t>(i)], 1000 + i);
            ServerUnitHalf(unit)->ResetOrders();
            units.push_back(unit);
        }
        for (int i = 0; i < kWarmUpTicks; ++i)
            Tick();
    }

    void Tick()
    {
        for (CUnit* unit : units) {
            CUnitServer* half = ServerUnitHalf(unit);
            if (half->GetCurrentOrder().type == OrderType::Stop && half->GetNextOrder().type == OrderType::None)
                half->OrderMoveTo(places[random() % places.size()], false, false, 1.0e6f);
        }
        server.Tick(units);
    }
};

void BM_ServerUnitsTick(benchmark::State& state)
{
    CBenchZone zone;
    if (zone.units.size() < static_cast<size_t>(kUnits)) {
        state.SkipWithError("the sample zone has too few free places");
        return;
    }
    int walking = 0;
    for (auto _ : state) {
        zone.Tick();
        for (CUnit* unit : zone.units)
            walking += ServerUnitHalf(unit)->GetMotionState() == MotionState::Walking ? 1 : 0;
    }
    state.counters["units"] = static_cast<double>(zone.units.size());
    state.counters["walking"] = benchmark::Counter(static_cast<double>(walking), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerUnitsTick)->Unit(benchmark::kMillisecond);

} // namespace
