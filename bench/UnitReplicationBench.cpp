// 1,000 walking units replicated from a server world to a client world. One iteration is one
// 55 ms tick: on the server every unit's trajectory is evaluated, the unit moved and its marked
// channels delta-written and packed (one unit in forty takes a new route each tick); on the client
// every block is read into the unit's copy and the copy's trajectory evaluated. The goal is under
// 2 ms per tick for each side on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/objects/ClientSpecificManager.h"
#include "core/objects/HalfKind.h"
#include "core/objects/ServerSpecificManager.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"

namespace {

// Builds two worlds in one process and passes each unit's changes between them as packed blocks of
// bytes. CReplication owns both worlds and the blocks: ServerTick fills one block per unit and
// ClientTick reads the same blocks, with no network between. Each world counts its own ticks, so a
// client tick has to follow its server tick for the counters and the deltas to match. The same
// class plays either side, with a flag choosing which kind of half its units get.
constexpr int kUnitCount = 1000;
// Spreads the new routes evenly: 1000 / 40 gives 25 units on each tick.
constexpr int kReplanPeriod = 40;

class CBenchUnits : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t) override { return new CUnit; }
    const char* GetClassName() const override { return "CBenchUnits"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
};

class CBenchWorld : public CManagerOwner, public CObjectWorld, public CUnitWorld {
public:
    explicit CBenchWorld(bool server) : isServer(server)
    {
        units.Create(this);
        halves.Create(this);
        serverHalves.Create(this);
        halves.GetFactories().Set(HalfKind::Unit, &CUnitClientSpecific::Make);
        serverHalves.GetFactories().Set(HalfKind::Unit, &CUnitServer::Make);
    }
    ~CBenchWorld() override
    {
        // The units go before the halves attached to them. Member destruction alone would run the
        // other way, from serverHalves back to units.
        units.DestroyAll();
        halves.DestroyAll();
        serverHalves.DestroyAll();
    }

    // Most world services are stubs: flat ground at height 0, free movement everywhere, no players
    // or items.
    CWorld* GetWorld() override { return nullptr; }
    CFigureManager* GetFigureManager() override { return nullptr; }
    CBaseManager* GetMapObjectManager() override { return &units; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override { return nullptr; }
    float GetHeight(float, float) override { return 0.0f; }
    // Only the client side stores the position here; on the server, ServerTick assigns it from the
    // evaluated motion.
    void MoveObject(CMapObject* object, const CVector& position) override
    {
        if (!isServer)
            object->m_LocalPosition = position;
    }
    int32_t GetUpdateCounter() override { return tick; }
    CMotionTarget* FindMotionTarget(int32_t key) override { return AsUnit(units.FindInstant(key)); }
    bool IsServerWorld() const override { return isServer; }
    int32_t GetCurrentTick() override { return tick; }
    float GetFlightBaseHeight(float, float) override { return 0.0f; }
    CUnitItemManager* GetItemManager() override { return nullptr; }
    CUnitOwner* GetLocalPlayer() override { return nullptr; }
    bool LinksEveryUnit() override { return false; }
    CUnitOwner* FindPlayer(int32_t) override { return nullptr; }
    float GetNightFactor() override { return 0.0f; }
    void AddSightCircle(const CVector&, float) override {}
    bool IsFreeForMovement(const CVector&, int) override { return true; }

    // Called with the same key in both worlds. The full update is written from equal values,
    // before any position or route is set, so the server's deltas and the client's copy start from
    // one base.
    CUnit* Create(int32_t key)
    {
        CUnit* unit = AsUnit(units.RegisterInstant(51, key));
        unit->AddRef();
        // The cast is needed because the conditional operator does not look for a common base
        // class of its two branches.
        CBaseManager& manager = isServer ? static_cast<CBaseManager&>(serverHalves) : halves;
        unit->AttachHalf(manager.RegisterInstant(TypeNumber(HalfKind::Unit), -1));
        unit->unitSummary.moveSpeed = 60;
        unit->unitSummary.modeFactors[0] = 200;
        unit->unitSummary.modeFactors[1] = 120;
        unit->WriteFullUpdate();
        return unit;
    }

    bool isServer;
    int32_t tick = 0;
    CBenchUnits units;
    CClientSpecificManager halves;
    CServerSpecificManager serverHalves;
};

// A route of 20 to 40 neighbouring cells with a few bends, from the unit's cell.
void NewRoute(CUnit* unit, int32_t tick, std::mt19937& random)
{
    CPathGoal& goal = unit->GetHalf()->GetPathGoal();
    goal.Set(unit->m_LocalPosition, {1.0f, 0.0f, 0.0f}, tick);
    // Cells are half a world unit wide, so x = 20 falls in cell 40.
    int x = static_cast<int>(unit->m_LocalPosition.x * 2.0f);
    int y = static_cast<int>(unit->m_LocalPosition.y * 2.0f);
    int length = 20 + static_cast<int>(random() % 20);
    int dx = 1;
    int dy = 0;
    for (int i = 0; i < length; ++i) {
        // Bends come at steps 6, 13, 20 and so on; until the first one the route runs along +x.
        if (i % 7 == 6) {
            dx = static_cast<int>(random() % 3) - 1;
            // When dx is 0, dy is forced to 1, so a step is never (0, 0).
            dy = dx == 0 ? 1 : static_cast<int>(random() % 3) - 1;
        }
        // The last column of units starts at cell 976, so a route can reach the limit of 1000;
        // clamping then holds that coordinate, and a cell may repeat.
        x = std::clamp(x + dx, 2, 1000);
        y = std::clamp(y + dy, 2, 1000);
        goal.cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 512, 0});
    }
    // The destination is the centre of the last cell, in cell coordinates.
    goal.SetRoute(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    unit->RestartMotion();
}

struct CReplication {
    CBenchWorld server{true};
    CBenchWorld client{false};
    std::vector<CUnit*> originals;
    std::vector<CUnit*> copies;
    std::vector<CMemoryStream> blocks;
    // The fixed seed gives the same sequence of routes on every run.
    std::mt19937 random{5};

    CReplication()
    {
        blocks.resize(kUnitCount);
        for (int i = 0; i < kUnitCount; ++i) {
            CUnit* unit = server.Create(i + 1);
            // A grid of 40 columns and 25 rows: unit 999 stands at x = 20 + 39 * 12 = 488, y = 20
            // + 24 * 18 = 452.
            unit->m_LocalPosition = {static_cast<float>(20 + (i % 40) * 12), static_cast<float>(20 + (i / 40) * 18), 0};
            NewRoute(unit, 0, random);
            originals.push_back(unit);
            copies.push_back(client.Create(i + 1));
        }
        // One tick on each side before any timing, so the first deltas after the starting
        // positions and routes are not measured.
        ServerTick();
        ClientTick();
    }

    void ServerTick()
    {
        int32_t tick = ++server.tick;
        for (int i = 0; i < kUnitCount; ++i) {
            CUnit* unit = originals[i];
            CMotionState state = unit->EvaluateMotion(tick);
            unit->m_LocalPosition = state.position;
            unit->SetChanged(CMapObject::kChannelPlacement);
            // At tick 1 this picks units 39, 79, up to 999. It comes after the move, since
            // NewRoute starts from the unit's current position, and before the delta write, which
            // has to see the new route.
            if ((i + tick) % kReplanPeriod == 0)
                NewRoute(unit, tick, random);
            unit->WriteDeltaUpdate();
            CMemoryStream& packed = unit->GetUpdateState().GetPackedB();
            CMemoryStream& block = blocks[i];
            block.Reset();
            block.Write(packed.GetBuffer(), packed.GetSize());
        }
    }

    // Every copy was built before the first tick, so every block reads against the last state.
    void ClientTick()
    {
        int32_t tick = ++client.tick;
        for (int i = 0; i < kUnitCount; ++i) {
            CMemoryStream& block = blocks[i];
            // Writing left the stream at its end, so reading must go back to the start.
            block.Seek(0);
            copies[i]->ReadUpdate(1, block);
            // Nothing else uses the result; without this the compiler could drop the evaluation.
            benchmark::DoNotOptimize(copies[i]->EvaluateMotion(tick));
        }
    }
};

void BM_ServerUnitsTick(benchmark::State& state)
{
    CReplication replication;
    int64_t bytes = 0;
    for (auto _ : state) {
        replication.ServerTick();
        for (CMemoryStream& block : replication.blocks)
            bytes += block.GetSize();
    }
    // The average over the timed ticks; the constructor's tick is not in the sum.
    state.counters["bytes/tick"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ServerUnitsTick)->Unit(benchmark::kMillisecond);

void BM_ClientUnitsTick(benchmark::State& state)
{
    CReplication replication;
    for (auto _ : state) {
        state.PauseTiming();
        // Each client tick needs fresh deltas, made here with the clock stopped.
        replication.ServerTick();
        state.ResumeTiming();
        replication.ClientTick();
    }
}
BENCHMARK(BM_ClientUnitsTick)->Unit(benchmark::kMillisecond);

} // namespace
