// The update channels of a unit, read by a client's copy: a first update against the creation
// state, then the same bytes as a later update.
#include "FuzzTarget.h"
#include "FuzzInstallation.h"

using namespace unit_fixtures;

namespace {

// Shared by the client's unit in Run and the server's unit in Seeds, so both stand for the same
// object. Seeds changes a server unit and keeps the packed bytes of two successive delta updates;
// Run feeds its input twice to a client unit and then evaluates the motion that results.
constexpr int32_t kUnitKey = 1000;

void Run(const uint8_t* data, size_t size)
{
    CTestPlayer localPlayer{7, 0};
    CUnitTestWorld client(false, FuzzInstallation());
    client.localPlayer = &localPlayer;
    CUnit* unit = client.CreateUnit(50, kUnitKey);
    // Gives the unit the creation state that the first block is read against, so it has to precede
    // both reads.
    unit->WriteFullUpdate();
    ReadBlock(unit, 0, FuzzBytes(data, data + size));
    ReadBlock(unit, 1, FuzzBytes(data, data + size));
    client.tick = 20;
    unit->EvaluateMotion(client.tick);
}

void Seeds(CFuzzSeeds& seeds)
{
    CTestPlayer player{7, 2};
    CUnitTestWorld server(true, FuzzInstallation());
    server.players.push_back(&player);
    CUnit* unit = server.CreateUnit(50, kUnitKey);
    // Written before the changes below, so that the delta update has a starting state to differ
    // from.
    unit->WriteFullUpdate();
    server.objects.ApplyPrototype(unit, "Hero");
    server.objects.EquipFromPrototype(unit, "Hero");
    unit->SetName("Aldo");
    unit->SetChanged(CUnit::kChannelName);
    unit->SetSide(3);
    unit->SetHostileSides(0x30);
    unit->SetOwner(&player);
    unit->SetMovementModes(3, 3);
    unit->SetAnimationState(2, 254, 5, 0);
    unit->perception[3] = 0x5A;
    // The array element is assigned directly, so nothing else marks this channel as changed; the
    // same holds for the moving flag below.
    unit->SetChanged(CUnit::kChannelPerception);
    CPathGoal& goal = ServerUnitHalf(unit)->GetPathGoal();
    goal.Set({20.0f, 20.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0);
    goal.SetRoute(42.5f, 40.5f);
    // Adds cells (40, 40), (41, 40) and (42, 40); the last one contains the route's end at 42.5,
    // 40.5.
    for (int16_t i = 0; i < 3; ++i)
        goal.cells.push_back({static_cast<int16_t>(40 + i), 40, 512, 0});
    unit->RestartMotion();
    unit->moving = 1;
    unit->SetChanged(CUnit::kChannelMotionFlags);
    unit->WriteDeltaUpdate();
    // The first delta is taken from A and the second from B, matching the two reads in Run.
    seeds.Add("first", StreamBytes(unit->GetUpdateState().GetPackedA()));
    CDamageRecord blow;
    blow.power = 9.0f;
    blow.amounts[1] = 1.0f;
    ServerHalf(unit)->ApplyDamage(blow);
    unit->SetCommandFlag(1);
    unit->WriteDeltaUpdate();
    seeds.Add("later", StreamBytes(unit->GetUpdateState().GetPackedB()));
}

const CFuzzTarget target("UnitChannels", Run, Seeds);

} // namespace
