// A unit's save, in the current format and in the older ones that stop early or carry one
// prototype name.
#include "FuzzTarget.h"
#include "FuzzInstallation.h"

using namespace unit_fixtures;

namespace {

// Reads the same input once for each listed stream version, each time into a new unit of one
// shared server world, and saves that unit again. Seeds writes three units in the stream's default
// version: a guard with most of its state set, a unit left as created, and a wolf with only a
// prototype, equipment and a position.
void Run(const uint8_t* data, size_t size)
{
    // Declared before the world, which keeps a pointer to it, so that the player is still there
    // when the world is destroyed.
    CTestPlayer player{7, 2};
    CUnitTestWorld world(true, FuzzInstallation());
    world.players.push_back(&player);
    // Each format into a unit of its own.
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion, 100, 75, 70}, [&world](CDataStream& stream) {
        // Created inside the callback so that nothing one version loaded is left in the unit for
        // the next; the world itself is carried over.
        CUnit* unit = world.CreateUnit(50);
        unit->Load(stream);
        CMemoryStream saved;
        unit->Save(saved);
    });
}

void Seeds(CFuzzSeeds& seeds)
{
    CTestPlayer player{7, 2};
    CUnitTestWorld world(true, FuzzInstallation());
    world.players.push_back(&player);
    CUnit* unit = world.CreateUnit(50);
    world.objects.ApplyPrototype(unit, "Guard");
    world.objects.EquipFromPrototype(unit, "Guard");
    unit->SetVoicePrototype(2);
    unit->SetName("Bera");
    unit->SetSide(4);
    unit->SetOwner(&player);
    unit->SetMovementModes(1, 3);
    unit->AddInventoryItem(world.items.CreateItemByName("boots"));
    unit->m_LocalPosition = {10.0f, 12.0f, 0.0f};
    CPathGoal& goal = ServerUnitHalf(unit)->GetPathGoal();
    // The goal is placed where the unit already stands, so the position has to be assigned first.
    goal.Set(unit->m_LocalPosition, {0.0f, 1.0f, 0.0f}, 5);
    goal.SetRoute(26.5f, 30.5f);
    goal.cells.push_back({20, 24, 512, 0});
    // Comes after the goal, its route and its cell are filled in, so that the motion starts from
    // the finished goal.
    unit->RestartMotion();
    CMemoryStream stream;
    unit->Save(stream);
    seeds.Add("guard", StreamBytes(stream));

    // No prototype is applied, so this save holds a unit's initial values.
    CUnit* plain = world.CreateUnit(51);
    CMemoryStream plainStream;
    plain->Save(plainStream);
    seeds.Add("plain", StreamBytes(plainStream));

    CUnit* wolf = world.CreateUnit(52);
    world.objects.ApplyPrototype(wolf, "Wolf");
    world.objects.EquipFromPrototype(wolf, "Wolf");
    wolf->m_LocalPosition = {3.0f, 4.0f, 1.0f};
    CMemoryStream wolfStream;
    wolf->Save(wolfStream);
    seeds.Add("wolf", StreamBytes(wolfStream));
}

const CFuzzTarget target("UnitSave", Run, Seeds);

} // namespace
