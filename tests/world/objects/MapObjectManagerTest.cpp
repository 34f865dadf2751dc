// The object factory: every kind with its class and halves, recycling, animation lookups in a
// model's database, defaults, prototypes, the hero fill and the equipment of a prototype.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/ReportError.h"
#include "world/objects/statics/TorchObject.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

// Fatal reports throw while a test of this fixture runs, which lets the tests expect them as
// CFatalReport; the teardown switches this off again for whatever test runs next in the same
// process.
class MapObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        // A fatal assertion in SetUp makes the test framework skip the test body, so no test runs
        // on an installation that failed to load.
        ASSERT_TRUE(installation.loaded);
    }
    void TearDown() override { SetFatalReportsThrow(false); }

    // Gives the caller one reference of its own, to be handed back with Release. The cast of a
    // null result stays null, so a kind the factory refuses comes out as null and not as a crash.
    CMapObject* Create(int32_t kind)
    {
        auto* object = dynamic_cast<CMapObject*>(world.objects.RegisterInstant(kind, -1));
        if (object != nullptr)
            object->AddRef();
        return object;
    }

    // The order of these two members matters: the world takes the installation in its constructor,
    // so the installation must be built first, and it is destroyed last.
    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
};

} // namespace

TEST_F(MapObjectManagerTest, BuildsEveryKindWithItsHalves)
{
    struct Case {
        int32_t kind;
        const char* className;
        ClassId id;
        int channels;
        bool unitHalf;
        bool torchHalf;
    };
    // The class name and the class id are separate answers: kind 57 is named CFakeUnit but has the
    // id of CUnit, and so needs a unit half like kinds 50 to 52. The channel counts differ by
    // class: 14 for units, 6 for the lever, 5 for the torch and 4 for the rest.
    const Case cases[] = {
        {50, "CUnit", ClassId::CUnit, 14, true, false},
        {51, "CUnit", ClassId::CUnit, 14, true, false},
        {52, "CUnit", ClassId::CUnit, 14, true, false},
        {53, "CTree", ClassId::CTree, 4, false, false},
        {54, "CBuilding", ClassId::CBuilding, 4, false, false},
        {55, "CStone", ClassId::CStone, 4, false, false},
        {56, "CStuffObject", ClassId::CStuffObject, 4, false, false},
        {57, "CFakeUnit", ClassId::CUnit, 14, true, false},
        {58, "CTorchObject", ClassId::CTorchObject, 5, false, true},
        {59, "CMagicTrapObject", ClassId::CMagicTrapObject, 4, false, false},
        {60, "CLeverObject", ClassId::CLeverObject, 6, false, false},
        {12304, "CTrapObject", ClassId::CTrapObject, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CMapObject* object = Create(c.kind);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetClassName(), c.className);
        EXPECT_EQ(object->GetClassId(), c.id);
        EXPECT_EQ(object->GetType(), c.kind);
        EXPECT_EQ(object->GetUpdateState().GetChannelCount(), c.channels);
        ASSERT_NE(object->GetAnimationSystem(), nullptr);
        EXPECT_NE(object->GetAnimationSystem()->GetAnimationOwner(), nullptr);
        ASSERT_NE(object->GetHalf3D(), nullptr);
        // Each half must point back to the object that carries it, as the halves reach their
        // object through this pointer.
        EXPECT_EQ(object->GetHalf3D()->GetObject(), object);
        ASSERT_NE(ServerHalf(object), nullptr);
        EXPECT_EQ(ServerHalf(object)->GetObject(), object);
        CUnit* unit = AsUnit(object);
        EXPECT_EQ(unit != nullptr, c.unitHalf);
        if (unit != nullptr) {
            ASSERT_NE(ServerUnitHalf(unit), nullptr);
            EXPECT_EQ(unit->GetHalf()->GetUnit(), unit);
            EXPECT_TRUE(unit->IsServerUnit());
        }
        auto* torch = dynamic_cast<CTorchObject*>(object);
        // For anything but a torch the cast gives null and the condition stops there, which
        // matches the false in the table.
        EXPECT_EQ(torch != nullptr && torch->GetTorchHalf() != nullptr, c.torchHalf);
    }
    // An unknown number next to the known ones gives null. It is no fatal report, which would
    // throw here and fail the test.
    EXPECT_EQ(world.objects.RegisterInstant(61, -1), nullptr);
    EXPECT_EQ(world.objects.RegisterInstant(12301, -1), nullptr);
}

TEST_F(MapObjectManagerTest, ClientWorldAttachesClientHalves)
{
    // The fixture's own world is a server world, so this test builds a second one over the same
    // installation with the flag off.
    CUnitTestWorld client(false, installation);
    CUnit* unit = client.CreateUnit(50);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsClientUnit());
    EXPECT_EQ(unit->GetHalf()->GetClassId(), ClassId::CUnitClientSpecific);
    EXPECT_EQ(unit->GetMapHalf()->GetClassId(), ClassId::CMapObjectClientSpecific);
    EXPECT_EQ(unit->GetHalf3D()->GetClassId(), ClassId::CObject3DClientSpecific);
}

TEST_F(MapObjectManagerTest, RecycledObjectsGetFreshHalvesAndAnimationSystems)
{
    CUnit* unit = AsUnit(Create(51));
    CUnitSpecific* firstHalf = unit->GetHalf();
    // The extra reference also keeps the old half's memory in use, so a new half cannot get the
    // same address and the comparison of the two pointers below means something.
    firstHalf->AddRef(); // keep it to see it let go
    unit->SetName("first");
    unit->Release();
    // Releasing the last reference detaches the half from the unit and puts the unit on the free
    // list of its kind, 51.
    EXPECT_EQ(firstHalf->GetUnit(), nullptr);
    EXPECT_EQ(world.objects.GetFreeCount(51), 1);

    CUnit* again = AsUnit(Create(51));
    // The factory hands out the very same object again, so anything left over from its first life
    // would show: the name must be blank and the half a new one.
    EXPECT_EQ(again, unit);
    EXPECT_STREQ(again->GetName(), "");
    ASSERT_NE(again->GetHalf(), nullptr);
    EXPECT_NE(again->GetHalf(), firstHalf);
    EXPECT_EQ(again->GetHalf()->GetUnit(), again);
    EXPECT_EQ(world.serverHalves.GetInstanceCount(), 4); // 3D, map object and unit half, and the kept one
    firstHalf->Release();
}

TEST_F(MapObjectManagerTest, AnimationLookupMatchesKindAndConditionBits)
{
    // The upper 16 bits of the key choose the kind of animation and the lower ones the conditions:
    // 4 with conditions 3 gives "walk", 4 with none gives "plain". A kind that exists but has no
    // entry for the conditions, as 8 with 4, gives no value, just like an unknown model.
    EXPECT_EQ(world.objects.FindAnimation("hero", 0x00040003), "walk");
    EXPECT_EQ(world.objects.FindAnimation("hero", 0x00040000), "plain");
    EXPECT_EQ(world.objects.FindAnimation("hero", 0x00080001), "Run");
    EXPECT_EQ(world.objects.FindAnimation("hero", 0x00080004), std::nullopt);
    EXPECT_EQ(world.objects.FindAnimation("nobody", 0x00040000), std::nullopt);
    // The lookup by name ignores case: "RUN" finds the entry stored as "Run".
    const uint8_t* entry = world.objects.FindAnimationEntry("hero", "RUN");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(CAnimationEntry(entry).GetIndex(), 2);
    EXPECT_EQ(world.objects.FindAnimationEntry("hero", "fly"), nullptr);
}

TEST_F(MapObjectManagerTest, UnknownPrototypeGivesDefaults)
{
    CMapObject* stone = Create(55);
    // Set to something other than 0 first, so that the 0 checked below proves the defaults reset
    // it.
    stone->SetUserValue(7);
    world.objects.ApplyPrototype(stone, "Nobody");
    const CDefenceRecord& defence = ServerHalf(stone)->defence;
    EXPECT_EQ(defence.hitPoints, 1000.0f);
    EXPECT_EQ(defence.maxHitPoints, 1000.0f);
    EXPECT_EQ(defence.manaRegeneration, 10.0f);
    for (const CDefencePair& pair : defence.kinds) {
        EXPECT_EQ(pair.first, 100.0f);
        EXPECT_EQ(pair.protection, 100.0f);
    }
    EXPECT_EQ(stone->GetUserValue(), 0);

    // A unit gets the same treatment as the stone and has its parameters filled with defaults as
    // well, every checked body part and sense at 100.
    CUnit* unit = AsUnit(Create(51));
    world.objects.ApplyPrototype(unit, "Nobody");
    const CUnitParams& params = ServerUnitHalf(unit)->GetParams();
    EXPECT_EQ(params.strengthBase, 50.0f);
    EXPECT_EQ(params.modeFactor2, 0.13333334f);
    EXPECT_EQ(params.bodyParts[3].state, HL_INTACT);
    EXPECT_EQ(params.bodyParts[3].maxHitPoints, 100.0f);
    EXPECT_EQ(params.senses[5].current, 100.0f);
    EXPECT_EQ(unit->GetUserValue(), 0);
}

TEST_F(MapObjectManagerTest, PrototypeFillsDefenceParametersAndShape)
{
    // The wolf's numbers differ from the defaults of an unknown prototype, 60 hit points against
    // 1000 for instance, so a lookup that failed and fell back would be noticed.
    CUnit* wolf = AsUnit(Create(52));
    world.objects.ApplyPrototype(wolf, "Wolf");
    EXPECT_EQ(wolf->GetUserValue(), 2);
    EXPECT_EQ(wolf->voicePrototype, 2);
    const CDefenceRecord& defence = ServerHalf(wolf)->defence;
    EXPECT_EQ(defence.flags & CDefenceRecord::kFromPrototype, CDefenceRecord::kFromPrototype);
    EXPECT_EQ(defence.maxHitPoints, 60.0f);
    EXPECT_EQ(defence.hitPointRegeneration, 0.5f);
    EXPECT_EQ(defence.kinds[3].protection, 8.0f); // base 4 x multiplier 2
    const CUnitParams& params = ServerUnitHalf(wolf)->GetParams();
    EXPECT_EQ(params.reserved & 1, 1);
    EXPECT_EQ(params.fixedMaxHitPoints, 60.0f);
    // Strength is derived from the hit points, a third of 60, or about 20. The comparison is
    // exact, so the factor must be the same float as in the code under test.
    EXPECT_EQ(params.strengthBase, 60.0f * 0.33333334f);
    EXPECT_EQ(params.intelligence, 25.0f);
    EXPECT_EQ(params.actionSpeedBase, 15.0f);
    EXPECT_EQ(params.moveSpeedBase, 0.8f);
    // The unit recomputes the record it is given and starts whole: its legs are unhurt.
    EXPECT_EQ(params.moveSpeed, 0.8f);
    EXPECT_EQ(defence.hitPoints, 60.0f);
    EXPECT_EQ(params.modeFactor3, 0.9f);
    EXPECT_EQ(params.modeFactor0, 0.1f);
    // Speed classes: the low 16 bits of the base record's words, the second word twice.
    EXPECT_EQ(params.speedClass1, 3);
    EXPECT_EQ(params.speedClass2, 5);
    EXPECT_EQ(params.speedClass3, 5);
    // The sight angle is kept as a cosine: 60 degrees gives 0.5. It is computed in double and only
    // then narrowed, since the exact comparison depends on the last bit.
    EXPECT_EQ(params.sightCosine, static_cast<float>(std::cos(60.0 * 3.14159265358979323846 / 180.0)));
    EXPECT_NE(params.auxCosine, 0.0f);
    EXPECT_EQ(params.useSkills[0], 8); // round(7.5) to even
    EXPECT_EQ(params.useSkills[2], 2);
    EXPECT_EQ(params.skills[0], 5);
    EXPECT_EQ(params.skills[3], 3); // truncated
    EXPECT_EQ(params.skills[5], 6);
    // The defaults leave this same part intact, so its absence comes from the prototype.
    EXPECT_EQ(params.bodyParts[3].state, HL_ABSENT); // the beast has no right hand
    EXPECT_EQ(params.bodyParts[4].state, HL_INTACT);
    EXPECT_EQ(params.bodyParts[4].kind, 3);
    EXPECT_EQ(params.bodyParts[4].instantMask, 48);
    EXPECT_EQ(params.bodyParts[4].baseMax, 50.0f);
    EXPECT_EQ(wolf->GetMorphParameters()[1], 0.25f);
    EXPECT_EQ(wolf->baseShape[2], 0.75f);
    EXPECT_EQ(wolf->modelOffset.y, -0.125f);
    // A name without a prototype counts as kind 51 and raises no report.
    EXPECT_EQ(GetUnitKind("Wolf"), 52);
    EXPECT_EQ(GetUnitKind("Nobody"), 51);
}

TEST_F(MapObjectManagerTest, HeroFillTakesTheTemplateAndSetsPairsAlike)
{
    // The fill works on a bare parameter record, with no unit behind it.
    CUnitParams params;
    ASSERT_EQ(world.objects.FillHeroParameters(params, "Hero"), 1);
    EXPECT_EQ(params.strengthBase, 40.0f);
    EXPECT_EQ(params.dexterity, 30.0f);
    EXPECT_EQ(params.senses[2].current, 13.0f);
    EXPECT_EQ(params.useSkills[1], 2);
    EXPECT_EQ(params.skills[7], 11);
    // Unlike the wolf's record, which fixes the maximum at 60, a hero's record leaves it at 0.
    EXPECT_EQ(params.fixedMaxHitPoints, 0.0f);
    EXPECT_EQ(params.bodyParts[1].hitPoints, params.bodyParts[1].maxHitPoints);

    CUnitParams guard;
    ASSERT_EQ(world.objects.FillHeroParameters(guard, "Guard"), 1); // no template: goes on without
    EXPECT_EQ(guard.intelligence, 25.0f);
    // An unknown name is fatal here, whereas ApplyPrototype falls back to defaults for it.
    EXPECT_THROW(world.objects.FillHeroParameters(guard, "Nobody"), CFatalReport);
}

TEST_F(MapObjectManagerTest, EquipmentFollowsTheUnitsTypeNumber)
{
    CUnit* hero = AsUnit(Create(50));
    world.objects.EquipFromPrototype(hero, "Hero");
    EXPECT_EQ(CUnit::ItemId(hero->equipment[0]), 0x30005);
    EXPECT_EQ(CUnit::ItemId(hero->equipment[5]), 0x40005);
    EXPECT_EQ(CUnit::ItemId(hero->weapons[0]), 0x10004);
    EXPECT_EQ(CUnit::ItemId(hero->weapons[1]), 0x20004);
    // With both weapon slots filled the previous weapon is slot 0; the guard below, who has just
    // one weapon, gets -1.
    EXPECT_EQ(hero->previousWeapon, 0);
    EXPECT_EQ(CUnit::ItemId(hero->spells[0]), 0x60008);
    // The slot holds the only reference, so the item goes when the slot lets go of it.
    EXPECT_EQ(hero->equipment[0]->GetRefCount(), 1);

    CUnit* guard = AsUnit(Create(50));
    world.objects.EquipFromPrototype(guard, "Guard"); // weapon 1 "none": slot 0 goes to weapon 2
    EXPECT_EQ(CUnit::ItemId(guard->weapons[0]), 0x10004);
    EXPECT_EQ(guard->previousWeapon, -1);
    EXPECT_EQ(CUnit::ItemId(guard->spells[1]), 0x60008);

    CUnit* wolf = AsUnit(Create(51));
    // The wolf receives its spell but no armour and no weapon, so its empty slots are a normal
    // result and not an error.
    world.objects.EquipFromPrototype(wolf, "Wolf");
    EXPECT_FALSE(wolf->equipment[0]);
    EXPECT_FALSE(wolf->weapons[0]);
    EXPECT_EQ(CUnit::ItemId(wolf->spells[0]), 0x70008);

    EXPECT_THROW(world.objects.EquipFromPrototype(wolf, "Nobody"), CFatalReport);
    CStringArray armours;
    CStringArray spells;
    std::string weapon1;
    std::string weapon2;
    // The item names come back as the prototype states them, "none" included. Skipping that word
    // is left to the equipping, as the guard's weapons above show.
    world.objects.GetPrototypeItems("Guard", armours, weapon1, weapon2, spells);
    EXPECT_EQ(armours, CStringArray{"helmet"});
    EXPECT_EQ(weapon1, "none");
    EXPECT_EQ(spells.size(), 2u);
    EXPECT_THROW(world.objects.GetPrototypeItems("Nobody", armours, weapon1, weapon2, spells), CFatalReport);
}

// This test needs prototypes of its own and so stands outside the fixture, which means it must
// switch the throwing of reports on and off itself.
TEST(MapObjectManagerUnknownItems, ItemsThatCannotBeMadeAreFatal)
{
    SetFatalReportsThrow(true);
    // Each prototype has a single item that cannot be made, one an armour and the other a spell,
    // so each throw below can be traced to its own kind of item.
    TestPrototype odd{"Odd", "human"};
    odd.armour = {"crown"};
    TestPrototype caster{"Caster", "beast"};
    caster.spells = {"meteor"};
    CTestInstallation installation({odd, caster});
    CUnitTestWorld world(true, installation);
    CUnit* unit = world.CreateUnit(50);
    EXPECT_THROW(world.objects.EquipFromPrototype(unit, "Odd"), CFatalReport);
    EXPECT_THROW(world.objects.EquipFromPrototype(unit, "Caster"), CFatalReport);
    SetFatalReportsThrow(false);
}

TEST_F(MapObjectManagerTest, ApplyDefaultParametersClearsTheUserValue)
{
    CMapObject* tree = Create(53);
    // A tree is no unit; the defaults must reset its user value all the same.
    tree->SetUserValue(3);
    world.objects.ApplyDefaultParameters(tree);
    EXPECT_EQ(ServerHalf(tree)->defence.maxMana, 1000.0f);
    EXPECT_EQ(tree->GetUserValue(), 0);
}

TEST_F(MapObjectManagerTest, SummaryFromAPrototypeTakesItsToughness)
{
    CMapObject* stone = Create(55);
    // The prototype need not fit the object's kind: a stone takes the wolf's 60 hit points into
    // its summary.
    stone->SetSummaryFromPrototype("Wolf");
    EXPECT_EQ(stone->summary.maxHitPoints, 60);
    EXPECT_EQ(stone->summary.protection[3], 8); // base 4 x multiplier 2
    stone->SetSummaryFromPrototype("Nobody"); // the defaults
    EXPECT_EQ(stone->summary.maxHitPoints, 1000);
    EXPECT_EQ(stone->summary.protection[0], 100);

    CUnit* wolf = AsUnit(Create(52));
    // The call goes through the base type on purpose, to show that it still reaches the unit's own
    // version.
    CMapObject* asObject = wolf;
    asObject->SetSummaryFromPrototype("Wolf"); // the unit's own fill, with its parameter summary
    EXPECT_EQ(wolf->summary.maxHitPoints, 60);
    stone->Release();
    wolf->Release();
}
