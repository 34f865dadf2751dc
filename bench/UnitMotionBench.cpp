// A zone of 1,000 walking units: the state of every unit's trajectory at each world tick (what the
// server does every 55 ms tick and the client every frame), building the trajectories from fresh
// goals, and sending the goals through update channel 10 and back. The aim is well under 2 ms per
// tick for the whole zone on one core.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/UpdateChannel.h"
#include "world/motion/PathGoal.h"
#include "world/motion/UnitMotion.h"

namespace {

constexpr int kUnits = 1000;
constexpr int kRouteCells = 40;
constexpr int32_t kStartTick = 1000;

// A route that wanders: mostly straight runs, with bends and diagonals.
CPathGoal MakeGoal(std::mt19937& random)
{
    static constexpr int kDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
    static constexpr int kDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
    CPathGoal goal;
    goal.type = PathGoalType::Route;
    int x = 100 + static_cast<int>(random() % 800);
    int y = 100 + static_cast<int>(random() % 800);
    goal.position[0] = static_cast<float>(x) + 0.37f;
    goal.position[1] = static_cast<float>(y) + 0.61f;
    goal.facing = static_cast<float>(random() % 628) / 100.0f - 3.14f;
    goal.startTick = kStartTick + static_cast<int32_t>(random() % 30);
    int direction = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < kRouteCells; ++i) {
        CRouteCell cell;
        cell.x = static_cast<int16_t>(x);
        cell.y = static_cast<int16_t>(y);
        cell.speed = static_cast<uint16_t>(400 + random() % 300);
        goal.cells.push_back(cell);
        if (random() % 5 == 0)
            direction = 1 + (direction + static_cast<int>(random() % 3)) % 8;
        x += kDx[direction];
        y += kDy[direction];
    }
    goal.SetRoute(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return goal;
}

struct CZone {
    std::vector<CPathGoal> goals;
    std::vector<CUnitMotion> motions;

    CZone()
    {
        std::mt19937 random(12345);
        goals.reserve(kUnits);
        motions.resize(kUnits);
        for (int i = 0; i < kUnits; ++i) {
            goals.push_back(MakeGoal(random));
            motions[i].SetSpeeds(0.2f + static_cast<float>(i % 7) * 0.02f, 0.15f);
            motions[i].Start(goals[i]);
        }
    }
};

// Every unit's state at each tick, ticks running through the whole walk (turns on the spot,
// segments, arrival) and starting over, as a restarted goal does.
void BM_EvaluateZoneTick(benchmark::State& state)
{
    CZone zone;
    constexpr int32_t kWalkTicks = 400;
    int32_t tick = kStartTick;
    int moving = 0;
    for (auto _ : state) {
        moving = 0;
        for (int i = 0; i < kUnits; ++i) {
            CMotionState out;
            moving += zone.motions[i].Evaluate(nullptr, zone.goals[i], tick, out) ? 1 : 0;
            benchmark::DoNotOptimize(out);
        }
        tick = tick + 1 < kStartTick + kWalkTicks ? tick + 1 : kStartTick;
    }
    state.counters["units"] = kUnits;
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_EvaluateZoneTick)->Unit(benchmark::kMicrosecond);

// Every unit gets a new goal in the same tick: 1,000 trajectories built.
void BM_StartZoneGoals(benchmark::State& state)
{
    CZone zone;
    for (auto _ : state) {
        for (int i = 0; i < kUnits; ++i) {
            zone.motions[i].ResetSegment();
            zone.motions[i].Start(zone.goals[i]);
        }
        benchmark::DoNotOptimize(zone.motions.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_StartZoneGoals)->Unit(benchmark::kMicrosecond);

// 1,000 goals written into channel 10 and read back by a client, then the client's trajectories.
void BM_SendAndRebuildZoneGoals(benchmark::State& state)
{
    CZone zone;
    std::vector<CUpdateChannel> server(kUnits);
    std::vector<CUpdateChannel> client(kUnits);
    std::vector<CPathGoal> received(kUnits);
    std::vector<CUnitMotion> rebuilt(kUnits);
    CMemoryStream packet;
    for (auto _ : state) {
        for (int i = 0; i < kUnits; ++i) {
            server[i].BeginWrite(false);
            zone.goals[i].Write(server[i]);
            server[i].End();
            packet.Reset();
            CMemoryStream& sent = server[i].GetOutputA();
            packet.Write(sent.GetBuffer(), sent.GetSize());
            packet.Seek(0);
            client[i].BeginRead(false, packet);
            received[i].Read(client[i]);
            client[i].End();
            rebuilt[i].Start(received[i]);
        }
        benchmark::DoNotOptimize(rebuilt.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_SendAndRebuildZoneGoals)->Unit(benchmark::kMicrosecond);

} // namespace
