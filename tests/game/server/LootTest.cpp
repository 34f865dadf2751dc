// The loot object on units of the unit tests' world: what a corpse gives, once; heroes give their
// weapons and equipment; the money draws and their chances.
#include <gtest/gtest.h>

#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "game/server/zone/Hoover.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

class LootTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installation.loaded); }
    void TearDown() override
    {
        for (CUnit* unit : units)
            unit->Release();
    }
    CUnit* Unit(const char* prototype, int32_t key = -1)
    {
        CUnit* unit = world.CreateUnit(50, key);
        world.objects.ApplyPrototype(unit, prototype);
        units.push_back(unit);
        return unit;
    }
    // The prototype's loot fields, which the tests' units database leaves empty.
    static CUnitPrototype& Writable(const CUnit* unit) { return const_cast<CUnitPrototype&>(*unit->GetPrototype()); }
    static std::vector<std::string> Names(const CLootList& list)
    {
        std::vector<std::string> names;
        for (const auto& item : list)
            names.push_back(static_cast<CTestItem*>(item.Get())->name);
        return names;
    }
    // A unit carrying a weapon, a helmet, a quick item, an empty quick item and a carried item.
    CUnit* Carrying(CUnit* unit)
    {
        unit->AddWeapon(world.items.CreateItemByName("sword"));
        unit->EquipItem(world.items.CreateItemByName("helmet"));
        unit->AddQuickItem(world.items.CreateItemByName("bow"));
        auto* empty = static_cast<CTestItem*>(world.items.CreateItemByName("boots"));
        empty->count = 0;
        unit->AddQuickItem(empty);
        unit->AddInventoryItem(world.items.CreateItemByName("sword"));
        return unit;
    }

    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
    std::vector<CUnit*> units;
    CHoover hoover;
};

TEST_F(LootTest, ACorpseGivesItsQuickAndCarriedItemsOnceAndKeepsItsWeapons)
{
    CUnit* unit = Carrying(Unit("Guard"));
    CLootList loot, made;
    int32_t money = -1;
    ASSERT_EQ(1, hoover.Loot(&world.items, *unit, loot, made, money));
    EXPECT_EQ(Names(loot), (std::vector<std::string>{"bow", "sword"}));
    EXPECT_EQ(0, money);
    EXPECT_EQ(nullptr, unit->GetQuickItem(0));
    EXPECT_EQ(nullptr, unit->GetQuickItem(1)); // an empty quick item is dropped, not looted
    EXPECT_TRUE(unit->GetInventory().empty());
    EXPECT_NE(nullptr, unit->GetWeapon(0));
    EXPECT_NE(nullptr, unit->GetEquippedItem(0));
    EXPECT_TRUE(unit->GetState() & CHoover::kLooted);

    CLootList again;
    EXPECT_EQ(0, hoover.Loot(&world.items, *unit, again, made, money));
    EXPECT_TRUE(again.empty());
}

TEST_F(LootTest, AHeroGivesItsWeaponsAndEquipmentToo)
{
    CUnit* hero = Carrying(Unit("Guard", NameToObjectId("Aldo")));
    CLootList loot, made;
    int32_t money = 0;
    ASSERT_EQ(1, hoover.Loot(&world.items, *hero, loot, made, money));
    EXPECT_EQ(Names(loot), (std::vector<std::string>{"bow", "sword", "helmet", "sword"}));
    EXPECT_EQ(nullptr, hero->GetWeapon(0));
    EXPECT_EQ(nullptr, hero->GetEquippedItem(0));
}

TEST_F(LootTest, ThePrototypesItemsAndMoneyAreMade)
{
    CUnit* unit = Unit("Guard");
    CUnitPrototype& prototype = Writable(unit);
    prototype.kept29 = {"sword", "no such item", "boots"};
    const CUnitPrototype kept = prototype;
    prototype.kept27[0] = 100; // always: exactly 7
    prototype.kept27[1] = 7;
    prototype.kept27[2] = 7;
    prototype.kept28[0] = 0; // never
    prototype.kept28[1] = 50;
    prototype.kept28[2] = 90;
    CLootList loot, made;
    int32_t money = 0;
    hoover.Loot(&world.items, *unit, loot, made, money);
    EXPECT_EQ(Names(made), (std::vector<std::string>{"sword", "boots"}));
    EXPECT_EQ(Names(loot), Names(made));
    EXPECT_EQ(7, money);
    prototype = kept;
}

TEST(LootMoney, DrawsAndChances)
{
    // Equal bounds give the rounded minimum without a draw of the generator.
    CIsaacRandom& random = GetIsaacRandom();
    random.InitSeeded({});
    CIsaacRandom before = random;
    EXPECT_EQ(3, CHoover::DrawAmount({100.0f, 2.6f, 2.6f}));
    EXPECT_EQ(before.Next(), random.Next());
    for (int i = 0; i < 200; ++i) {
        const int32_t amount = CHoover::DrawAmount({100.0f, 10.0f, 20.0f});
        EXPECT_GE(amount, 10);
        EXPECT_LT(amount, 20);
    }
    CrtSrand(1);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(CHoover::ChanceHolds(100.0f));
        EXPECT_FALSE(CHoover::ChanceHolds(0.0f));
    }
    // About half of the draws hold at 50 percent.
    int held = 0;
    for (int i = 0; i < 1000; ++i)
        held += CHoover::ChanceHolds(50.0f) ? 1 : 0;
    EXPECT_NEAR(500, held, 80);
}

} // namespace
