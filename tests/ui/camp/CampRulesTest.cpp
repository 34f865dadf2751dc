// The camp's price rules and the skills panel's number format, on items of the sample databases.
#include <gtest/gtest.h>

#include "game/players/Party.h"
#include "support/GameDatabases.h"
#include "ui/camp/CampPrices.h"
#include "ui/camp/SkillsPanel.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"

namespace {

// The factors are fixed here so that the expected prices can be worked out by hand: the cases
// below come out with 1.0 for buying, 0.5 for selling and 0.2 for repairing.
constexpr float kDefaultFactors[kCampPriceFactorCount] = {1.0f, 0.5f, 0.2f, 0.1f, 1.0f, 0.5f, 0.2f, 0.1f, 0.2f};

class CampRulesTest : public ::testing::Test {
protected:
    // Runs once for the suite, before any test: items are created by name, so the databases must
    // be loaded first.
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }
    // A fatal failure here skips the test body, so no test works on a party that did not
    // initialise.
    void SetUp() override { ASSERT_EQ(party.Init(), 1); }
    void TearDown() override { party.Done(); }
    // An item of the name, held by the party, with the given value and durability.
    CItem* Make(const char* name, float value, float durability, float maximum)
    {
        CInstanceRef<CItem> made(party.GetItemManager()->CreateItemByName(std::string(name)));
        EXPECT_TRUE(made) << name;
        // The returned pointer is borrowed: the local reference ends with this call, and the party
        // keeps the item until TearDown.
        CItem* item = party.AddItem(made.Get(), false, false);
        item->value = value;
        item->durability = durability;
        item->maxDurability = maximum;
        return item;
    }
    CParty party;
};

// The repair part is value x missing share of durability x 0.2. The helmet has lost 80 of 100, so
// it sells for 80 x 0.5 - 80 x 0.8 x 0.2 = 27.2, truncated to 27. The worn ring's repair costs 50
// x 0.8 x 0.2 = 8, yet its sale price stays at 25.
TEST_F(CampRulesTest, PricesFollowTheFactorsAndAWornItemIsWorthLessByItsRepair)
{
    struct SCase {
        const char* name;
        float value, durability, maximum;
        int action;
        int expected;
    } cases[] = {
        // A due repair costs at least 1, even when its share truncates to 0.
        {"short sword.iron", 10, 99.5f, 100, kPriceRepair, 1},
        {"short sword.iron", 10, 100, 100, kPriceRepair, 0},
        // 100 x 0.5 less the repair part 100 x 0.2 x 0.5.
        {"short sword.iron", 100, 50, 100, kPriceSellItem, 40},
        {"short sword.iron", 100, 50, 100, kPriceBuyItem, 90},
        {"short sword.iron", 100, 50, 100, kPriceRepair, 10},
        {"helmet.iron", 80, 20, 100, kPriceSellItem, 27},
        // Other items keep their whole value at the factor.
        {"gold ring", 50, 0.2f, 1, kPriceSellItem, 25},
        {"gold ring", 50, 0.2f, 1, kPriceRepair, 8},
        {"gold ring", 51, 1, 1, kPriceBuyItem, 51},
        // An item without a maximum durability cannot need a repair.
        {"short sword.iron", 100, 0, 0, kPriceRepair, 0},
        {"short sword.iron", 100, 0, 0, kPriceSellItem, 50},
        {"short sword.iron", 100, 50, 100, kPriceNone, 0},
    };
    for (const SCase& c : cases) {
        CItem* item = Make(c.name, c.value, c.durability, c.maximum);
        EXPECT_EQ(GetCampItemCost(*item, c.action, kDefaultFactors), c.expected)
            << c.name << " value " << c.value << " durability " << c.durability << " action " << c.action;
    }
}

TEST_F(CampRulesTest, PartyBestIsTheLargestOverTheHeroesAndZeroForNone)
{
    // Starting at -1 shows that an empty party has 0 written to both results, not left untouched.
    int skill = -1, mana = -1;
    GetPartyBestOf(party, 0, skill, mana);
    EXPECT_EQ(skill, 0);
    EXPECT_EQ(mana, 0);
    ASSERT_NE(party.AddHero("a", "Human Hero", "A"), nullptr);
    ASSERT_NE(party.AddHero("b", "Human Hero", "B"), nullptr);
    party.heroes[0].params.intelligence = 25;
    party.heroes[1].params.intelligence = 35;
    party.heroes[1].params.skills[SKILL_ELEMENTAL] = 7;
    GetPartyBestOf(party, 0, skill, mana);
    EXPECT_EQ(skill, static_cast<int>(std::lround(party.heroes[1].params.GetSkillValue(0))));
    // The mana result is the maximum mana divided by the hero's cost factor, cut to a whole number
    // per hero before the larger is taken.
    const auto reserve = [](const CUnitParams& p) {
        return static_cast<int>(p.GetMaxMana() / p.GetManaCostFactor());
    };
    EXPECT_EQ(mana, std::max(reserve(party.heroes[0].params), reserve(party.heroes[1].params)));
}

// One digit before the suffix brings a rounded decimal, so 1250 gives 1.3k and 9999 gives 10.0k;
// longer numbers are truncated, so 999999 stays 999k. A negative value reads as a huge one.
TEST(CampNumbers, CostsReadCompactly)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {{950, "950"},       {1250, "1.3k"},         {25000, "25k"},    {2500000, "2.5m"},
                 {2000000000, "2.0g"}, {-5, "2.1g"},          {0, "0"},          {999999, "999k"},
                 {12345678, "12m"},    {9999, "10.0k"}};
    for (const auto& c : cases)
        EXPECT_EQ(CSkillsPanel::FormatCompactNumber(c.value), c.text) << c.value;
    EXPECT_EQ(CSkillsPanel::PerkBaseName("Toughness2"), "Toughness0");
    // The whole run of trailing digits gives way to a single 0, not just the last digit.
    EXPECT_EQ(CSkillsPanel::PerkBaseName("Ranger312"), "Ranger0");
}

} // namespace
