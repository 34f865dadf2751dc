// The unit object as the character rules see it: named and unnamed units, server and client halves,
// acknowledgements, the defence record, items and figure shape; the rules run on real units; and a
// zone unit's stored parameter set, whole, partial and hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/GameRules.h"
#include "core/objects/NameObjectId.h"
#include "world/rules/DamageRecord.h"
#include "world/rules/RuleMath.h"
#include "world/rules/StoredParameters.h"
#include "world/units/UnitFixtures.h"
#include "world/rules/UnitParamsSummary.h"

using namespace unit_fixtures;

namespace {

// Gives each test a server and a client world over one installation. The helpers build an equipped
// server unit, reach its live parameters and test the marks on its update channels.
class UnitRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        // The game rules are a global shared by the whole test program, so they are reset here
        // lest one test's values reach the next.
        g_gameRules.SetDefaults();
    }

    // A unit of the server world made from a prototype with its items.
    CUnit* ServerUnit(const char* prototype, int32_t key = -1)
    {
        CUnit* unit = world.CreateUnit(50, key);
        world.objects.ApplyPrototype(unit, prototype);
        world.objects.EquipFromPrototype(unit, prototype);
        return unit;
    }
    // Returns the unit's own parameters and not a copy, so what a test writes here acts on the
    // unit at once.
    CUnitParams& Params(CUnit* unit) { return ServerUnitHalf(unit)->GetParams(); }
    CTestItem* Item(const char* name) { return static_cast<CTestItem*>(world.items.CreateItemByName(name)); }
    // The shift binds tighter than the &, so this moves the channel's bit down to bit 0 and then
    // masks it.
    static bool Marked(CUnit* unit, int channel) { return (unit->GetUpdateState().GetDirtyMask() >> channel & 1u) != 0; }

    CTestPlayer player{7, 2}; // outlives the units it owns
    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
    CUnitTestWorld client{false, installation};
};

CMapObjectEffect Effect(uint8_t type, float value)
{
    CMapObjectEffect effect;
    effect.type = type;
    effect.value = value;
    effect.remainingTicks = 100;
    return effect;
}

} // namespace

TEST_F(UnitRulesTest, UnitsAnswerByTheirKeyAndHalves)
{
    // A key made from a name makes a named unit, while the plain key 5 does not. The replica gets
    // the same name key, so being named must not depend on having a server half.
    CUnit* named = ServerUnit("Hero", NameToObjectId("Cora"));
    CUnit* plain = ServerUnit("Guard", 5);
    CUnit* replica = client.CreateUnit(50, NameToObjectId("Cora"));
    const CRuleUnit& a = *named;
    const CRuleUnit& b = *plain;
    const CRuleUnit& c = *replica;
    EXPECT_TRUE(a.IsNamed());
    EXPECT_FALSE(b.IsNamed());
    EXPECT_TRUE(c.IsNamed());
    EXPECT_TRUE(a.HasServerHalf());
    EXPECT_TRUE(a.IsServerUnit());
    EXPECT_TRUE(b.HasServerHalf());
    EXPECT_FALSE(c.HasServerHalf());
    EXPECT_FALSE(c.IsServerUnit());

    // The defence record is the server half's; the unit kind's record comes from the prototype.
    auto* server = dynamic_cast<CMapObjectServer*>(named->GetMapHalf());
    ASSERT_NE(server, nullptr);
    // The addresses are compared: GetDefence must return the half's own record, because a copy
    // would lose what the rules write to it.
    EXPECT_EQ(&named->GetDefence(), &server->defence);
    ASSERT_NE(a.GetBaseRecord(), nullptr);
    EXPECT_EQ(a.GetBaseRecord()->name, "human");

    // Effects: the largest value of the type; types that no effect can have answer 0.
    plain->AddEffect(Effect(EFFECT_SPEED, 2.0f));
    plain->AddEffect(Effect(EFFECT_SPEED, 5.0f));
    plain->AddEffect(Effect(EFFECT_SLOW, 1.0f));
    // Speed effects of 2 and 5 give 5, the largest, and not their sum of 7.
    EXPECT_EQ(b.GetEffectValue(EFFECT_SPEED), 5.0f);
    EXPECT_EQ(b.GetEffectValue(EFFECT_SLOW), 1.0f);
    // An effect's type is stored in one byte. If the query were cut to a byte as well, this would
    // wrap round to EFFECT_SPEED and answer 5.
    EXPECT_EQ(b.GetEffectValue(EFFECT_SPEED + 256), 0.0f);
    EXPECT_EQ(b.GetEffectValue(-1), 0.0f);
    replica->Release();
}

TEST_F(UnitRulesTest, ItemsAndWeightAsTheRulesSeeThem)
{
    CUnit* unit = ServerUnit("Hero"); // helmet, boots, sword, bow and a fireball
    CRuleUnit& rules = *unit;
    EXPECT_EQ(rules.GetWeapon(), nullptr); // no weapon in hand
    unit->currentWeapon = 1;
    EXPECT_EQ(rules.GetWeapon(), unit->weapons[1].Get());
    EXPECT_EQ(rules.GetEquipment(0), unit->equipment[0].Get());
    EXPECT_EQ(rules.GetEquipment(1), nullptr);
    EXPECT_EQ(rules.GetCarriedWeight(), 5.0f);

    CTestItem* potion = Item("sword");
    unit->AddQuickItem(potion);
    EXPECT_EQ(rules.GetQuickItem(0), potion);
    // The slot still refers to the item, but the rules must see an item with a count of 0 as no
    // item.
    potion->count = 0; // used up
    EXPECT_EQ(rules.GetQuickItem(0), nullptr);

    rules.ClearItems();
    EXPECT_EQ(rules.GetCarriedWeight(), 0.0f);
    // No instance may be left, which shows that clearing dropped the last references, the one to
    // the used-up quick item included.
    EXPECT_EQ(world.items.GetInstanceCount(), 0);
}

TEST_F(UnitRulesTest, AcknowledgementsGoThroughTheServerHalfToTheOwner)
{
    CUnit* unit = ServerUnit("Guard");
    unit->PlayAck(ACK_ARMOUR_BROKEN); // no player: nothing is sent
    unit->SetOwner(&player);
    // Four of the nine kinds get through: 0, 35 (ACK_ARMOUR_BROKEN), 41 and 48. Their neighbours
    // 42, 47 and 49 are dropped, as are -1 and 255.
    for (int kind : {0, 35, 41, 42, 47, 48, 49, -1, 255})
        unit->PlayAck(kind);
    EXPECT_EQ(player.sentValues, (std::vector<int32_t>{0, ACK_ARMOUR_BROKEN, 41, 48}));

    CUnit* replica = client.CreateUnit(50);
    replica->SetOwner(&player);
    // The replica has an owner but no server half, so the player's list must stay at four.
    replica->PlayAck(ACK_WEAPON_BROKEN);
    EXPECT_EQ(player.sentValues.size(), 4u);
    replica->Release();
}

TEST_F(UnitRulesTest, WornOutWeaponPlaysItsAcknowledgementOnARealUnit)
{
    CUnit* unit = ServerUnit("Hero");
    unit->SetOwner(&player);
    CTestItem* sword = static_cast<CTestItem*>(unit->weapons[0].Get());
    ASSERT_NE(sword, nullptr);
    WearItem(sword, unit, 20.0f, ACK_WEAPON_BROKEN, ACK_WEAPON_CRITICAL); // 50 -> 30: critical
    // 40 is more than the 30 that are left, so the sword breaks. Each of the two calls must send
    // just one acknowledgement, the one for the state it has reached.
    WearItem(sword, unit, 40.0f, ACK_WEAPON_BROKEN, ACK_WEAPON_CRITICAL); // broken
    EXPECT_EQ(player.sentValues, (std::vector<int32_t>{ACK_WEAPON_CRITICAL, ACK_WEAPON_BROKEN}));
    // Broken items leave the unit in this separate step, and the owner's list then holds the
    // sword's name.
    unit->ReleaseBrokenItems();
    EXPECT_EQ(player.received, (std::vector<std::string>{"sword"}));
}

TEST_F(UnitRulesTest, RebuildArmourReadsTheUnitsEquipment)
{
    CUnit* unit = ServerUnit("Hero");
    auto* helmet = static_cast<CTestItem*>(unit->equipment[0].Get());
    auto* boots = static_cast<CTestItem*>(unit->equipment[5].Get());
    ASSERT_NE(helmet, nullptr);
    ASSERT_NE(boots, nullptr);
    // The helmet's protection differs for each kind, k + 1, so a mixed-up index shows; the boots
    // give 10 throughout, which tells the two items apart.
    for (int k = 0; k < kDamageKindCount; ++k) {
        helmet->protection[k] = static_cast<float>(k + 1);
        boots->protection[k] = 10.0f;
    }
    CUnitParams& params = Params(unit);
    // Nothing worn covers body part 1, so the rebuild has to clear this 99 to 0. Adding onto the
    // old layers would leave it standing.
    params.bodyParts[1].layers[LAYER_OUTER].protection[0] = 99.0f; // left over from before
    params.RebuildArmour(*unit);
    EXPECT_EQ(params.bodyParts[0].layers[LAYER_OUTER].protection[6], 7.0f);
    EXPECT_EQ(params.bodyParts[0].layers[LAYER_OUTER].active, 3);
    EXPECT_EQ(params.bodyParts[1].layers[LAYER_OUTER].protection[0], 0.0f);
    // The boots count for two body parts, 4 and 5, and go into the inner layer, while the helmet
    // fills the outer layer of part 0.
    EXPECT_EQ(params.bodyParts[4].layers[LAYER_INNER].protection[2], 10.0f);
    EXPECT_EQ(params.bodyParts[5].layers[LAYER_INNER].protection[2], 10.0f);

    helmet->durability = 0.4f; // rounds to 0: worn out, gives nothing
    params.RebuildArmour(*unit);
    EXPECT_EQ(params.bodyParts[0].layers[LAYER_OUTER].protection[6], 0.0f);
}

TEST_F(UnitRulesTest, StatGiftsChangeTheServerUnitAndMarkItsChannels)
{
    CUnit* unit = ServerUnit("Hero", NameToObjectId("Cora"));
    CUnitParams& params = Params(unit);
    const float strength = params.strengthBase;
    const float dexterity = params.dexterityBase;
    // Building the unit has marked channels already. They are cleared here, and again before each
    // later gift, so the marks checked belong to that gift alone.
    unit->GetUpdateState().Reset();

    ASSERT_TRUE(params.GiveStrength(5, unit));
    EXPECT_EQ(params.strengthBase, strength + 5.0f);
    EXPECT_EQ(params.strength, strength + 5.0f);
    // The gift of 5 ends at 0.45, and so does the gift of 1 in the next test: the step in shape
    // does not grow with the points given.
    EXPECT_FLOAT_EQ(unit->baseShape[1], 0.45f); // both places grow by 0.2
    EXPECT_FLOAT_EQ(unit->GetMorphParameters()[1], 0.45f);
    EXPECT_TRUE(Marked(unit, CMapObject::kChannelShape));
    EXPECT_TRUE(Marked(unit, CUnit::kChannelParams));
    const CDefenceRecord& defence = unit->GetDefence();
    // The gift must also bring the defence record up to date. Its maximum is held at 1 or more,
    // even where the stats would give less.
    EXPECT_EQ(defence.maxHitPoints, std::max(1.0f, params.GetMaxHitPoints()));
    EXPECT_EQ(defence.maxMana, params.GetMaxMana());

    unit->GetUpdateState().Reset();
    ASSERT_TRUE(params.GiveDexterity(2, unit));
    EXPECT_EQ(params.dexterityBase, dexterity + 2.0f);
    EXPECT_FLOAT_EQ(unit->baseShape[2], 0.55f);
    EXPECT_FLOAT_EQ(unit->GetMorphParameters()[2], 0.55f);
    EXPECT_TRUE(Marked(unit, CMapObject::kChannelShape));
    EXPECT_TRUE(Marked(unit, CUnit::kChannelParams));

    // Intelligence marks no channel.
    unit->GetUpdateState().Reset();
    ASSERT_TRUE(params.GiveIntelligence(1, unit));
    // The whole mask is compared with 0, so a mark on any channel fails, not only one on the shape
    // or parameters.
    EXPECT_EQ(unit->GetUpdateState().GetDirtyMask(), 0u);
}

TEST_F(UnitRulesTest, ShapeEffectKeepsItsShareWhenAGiftMovesTheBaseShape)
{
    CUnit* unit = ServerUnit("Hero", NameToObjectId("Cora"));
    unit->AddEffect(Effect(CMapObject::kEffectEnlarge, 1.0f));
    // Strength moves entry 1 of the shape, the same entry that this effect alters, so what is
    // shown is now the base plus the effect's share.
    const float shown = unit->GetMorphParameters()[1];
    ASSERT_NE(shown, unit->baseShape[1]);
    ASSERT_TRUE(Params(unit).GiveStrength(1, unit));
    EXPECT_FLOAT_EQ(unit->baseShape[1], 0.45f);
    // The gift adds its 0.2 to the shown value as well as to the base, so the difference between
    // them, the effect's share, stays what it was.
    EXPECT_FLOAT_EQ(unit->GetMorphParameters()[1], shown + 0.2f);
}

TEST_F(UnitRulesTest, ShapeEffectsWearOffAndDoNotCompound)
{
    CUnit* unit = ServerUnit("Wolf");
    const float base[3] = {unit->baseShape[0], unit->baseShape[1], unit->baseShape[2]};
    CMapObjectEffect grow = Effect(CMapObject::kEffectGrow, 1.0f);
    // Two ticks instead of the usual 100, so that two calls of Segment are enough to end both
    // effects.
    grow.remainingTicks = 2;
    unit->AddEffect(grow);
    const float grown = unit->GetMorphParameters()[0];
    ASSERT_NE(grown, base[0]);
    unit->AddEffect(grow); // a second grow effect does not grow the unit again
    EXPECT_EQ(unit->GetMorphParameters()[0], grown);
    unit->UpdateEffects();
    // UpdateEffects works the shape out anew, and must do so from the base. Starting from the
    // shown value would enlarge the unit at each call.
    EXPECT_EQ(unit->GetMorphParameters()[0], grown);
    auto* half = dynamic_cast<CMapObjectServer*>(unit->GetMapHalf());
    ASSERT_NE(half, nullptr);
    half->Segment();
    half->Segment(); // both effects expire
    EXPECT_EQ(unit->HasEffect(CMapObject::kEffectGrow), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unit->GetMorphParameters()[i], base[i]) << i;
}

TEST_F(UnitRulesTest, HealthOfACreatureComesFromItsFixedMaximum)
{
    CUnit* wolf = ServerUnit("Wolf"); // not a named unit
    EXPECT_EQ(wolf->summary.maxHitPoints, 60);
    EXPECT_EQ(wolf->summary.hitPoints, 60);
    CUnit* hero = ServerUnit("Hero", NameToObjectId("Cora")); // named: the stats decide
    // The summary keeps whole numbers, so the float maximum is rounded to the nearest one before
    // the cast, which alone would cut the fraction off.
    EXPECT_EQ(hero->summary.maxHitPoints, static_cast<int16_t>(std::lround(Params(hero).GetMaxHitPoints())));
}

TEST_F(UnitRulesTest, GiftsOnAClientUnitAreRefused)
{
    CUnit* replica = client.CreateUnit(50, NameToObjectId("Cora"));
    replica->baseShape[1] = 0.3f;
    replica->GetUpdateState().Reset();
    // These parameters stand apart from the replica's. The refusal has to come from the unit
    // passed in, and it must leave the parameters, the shape and the update marks untouched.
    CUnitParams params;
    params.strengthBase = params.dexterityBase = params.intelligenceBase = 25.0f;
    EXPECT_FALSE(params.GiveStrength(5, replica));
    EXPECT_FALSE(params.GiveDexterity(5, replica));
    EXPECT_FALSE(params.GiveIntelligence(5, replica));
    EXPECT_FALSE(params.GiveSkill(SKILL_MELEE, 1, replica));
    EXPECT_EQ(params.strengthBase, 25.0f);
    EXPECT_EQ(replica->baseShape[1], 0.3f);
    EXPECT_EQ(replica->GetUpdateState().GetDirtyMask(), 0u);
    replica->Release();
}

// ---- the stored parameter set ----

namespace {

// Builds a stored set by writing values at byte offsets, so the tests fix the layout of the image
// without relying on any struct of the code they check.
struct StoredImage {
    CStoredParameters stored;

    void Int(int offset, int32_t v) { PutI32(stored.image + offset, v); }
    void Float(int offset, float v) { PutF32(stored.image + offset, v); }
    void Byte(int offset, uint8_t v) { stored.image[offset] = v; }
};

// Every field of the image, each with its own value.
StoredImage FullImage()
{
    // The values in each run of floats rise by one, so a field read from its neighbour's offset
    // comes out wrong by a visible amount.
    StoredImage s;
    s.Int(0, 50);
    s.Int(4, 80);
    s.Int(8, 7);
    s.Int(12, 9);
    for (int i = 0; i < 10; ++i) // move and action speed, mode factors, sight values, reach factor
        s.Float(16 + 4 * i, 1.5f + static_cast<float>(i));
    s.Byte(56, 3);
    s.Byte(57, 4);
    // Offsets 60 to 108 hold 20 to 32: six natural values, then the damage shares, which therefore
    // start at 26.
    for (int i = 0; i < 13; ++i) // natural values and damage shares
        s.Float(60 + 4 * i, 20.0f + static_cast<float>(i));
    s.Byte(112, 3);
    // Offsets 116 to 160 hold 40 to 51: six senses, then six presence values starting at 46.
    for (int i = 0; i < 12; ++i) // senses and presence
        s.Float(116 + 4 * i, 40.0f + static_cast<float>(i));
    s.Byte(164, 5);
    s.Byte(165, 6);
    s.Byte(166, 7);
    s.stored.fullSetup = 1;
    s.stored.List(StoredItemList::Inventory) = {"boots"};
    s.stored.List(StoredItemList::Quick) = {"sword"};
    s.stored.List(StoredItemList::Spells) = {"heal", "fireball"};
    s.stored.List(StoredItemList::Weapons) = {"bow", "unknown thing"};
    s.stored.List(StoredItemList::Equipment) = {"helmet"};
    return s;
}

// Saves the parameters to bytes, so that two states can be compared whole without naming their
// fields.
std::vector<uint8_t> Image(const CUnitParams& params)
{
    CMemoryStream stream;
    params.Save(stream);
    return StreamBytes(stream);
}

} // namespace

TEST_F(UnitRulesTest, FullSetupReplacesTheUnitsStartingParameters)
{
    CUnit* unit = ServerUnit("Guard"); // a helmet, a sword and two spells from the prototype
    CUnitParams& params = Params(unit);
    // Keeps the old helmet alive past the replacement. A count of 1 afterwards shows that this is
    // the only reference left and the unit has let go of its own.
    CInstanceRef<CUnitItem> oldHelmet(unit->equipment[0].Get());
    params.bodyParts[1].hitPoints = 1.0f;           // hurt: healed to the new maximum
    params.bodyParts[2].state = HL_CRIPPLED;        // crippled: stays as it is
    params.bodyParts[2].hitPoints = -3.0f;
    // Both shares are read before the set is applied. Part 1 takes the full maximum of 80, and the
    // other parts are scaled by their share against part 1's.
    const float bodyShare = params.bodyParts[1].baseMax;
    const float armShare = params.bodyParts[2].baseMax;

    StoredImage s = FullImage();
    ApplyStoredParameters(s.stored, params, *unit);

    const CDefenceRecord& d = unit->GetDefence();
    EXPECT_EQ(d.hitPoints, 50.0f);
    EXPECT_EQ(d.maxHitPoints, 80.0f);
    EXPECT_EQ(d.mana, 7.0f);
    EXPECT_EQ(d.maxMana, 9.0f);
    EXPECT_EQ(params.fixedMaxHitPoints, 80.0f);
    EXPECT_FLOAT_EQ(params.bodyParts[1].maxHitPoints, 80.0f);
    EXPECT_EQ(params.bodyParts[1].hitPoints, params.bodyParts[1].maxHitPoints);
    EXPECT_FLOAT_EQ(params.bodyParts[2].maxHitPoints, 80.0f * armShare / bodyShare);
    EXPECT_EQ(params.bodyParts[2].hitPoints, -3.0f);

    EXPECT_EQ(params.moveSpeed, 1.5f);
    EXPECT_EQ(params.actionSpeed, 2.5f);
    // The mode factors are stored from 3 down to 0: factor 3 lies at offset 24 and factor 0 at 36.
    // Reading them in rising order would swap these two values.
    EXPECT_EQ(params.modeFactor3, 3.5f);
    EXPECT_EQ(params.modeFactor0, 6.5f);
    EXPECT_EQ(params.sightCosine, 7.5f);
    EXPECT_EQ(params.sightExtra, 8.5f);
    EXPECT_EQ(params.auxCosine, 9.5f);
    EXPECT_EQ(params.reachFactor, 10.5f);
    EXPECT_EQ(params.speedClass1, 3);
    // Speed classes 2 and 3 both come from the byte at offset 57; the image has no separate value
    // for class 3.
    EXPECT_EQ(params.speedClass2, 4);
    EXPECT_EQ(params.speedClass3, 4);
    const float natural[] = {params.naturalReach,  params.naturalAttack,    params.naturalDefence,
                             params.naturalSpeed, params.naturalMinDamage, params.naturalDamageRange};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(natural[i], 20.0f + static_cast<float>(i)) << i;
    for (int k = 0; k < kDamageKindCount; ++k) {
        EXPECT_EQ(params.naturalDamageShares[k], 26.0f + static_cast<float>(k)) << k;
        // Three times the human kind's protections 1..7, base and current alike.
        EXPECT_EQ(d.kinds[k].first, 3.0f * static_cast<float>(k + 1)) << k;
        EXPECT_EQ(d.kinds[k].protection, 3.0f * static_cast<float>(k + 1)) << k;
    }
    for (int i = 0; i < kSenseCount; ++i) {
        EXPECT_EQ(params.senses[i].base, 40.0f + static_cast<float>(i)) << i;
        EXPECT_EQ(params.senses[i].current, 40.0f + static_cast<float>(i)) << i;
        EXPECT_EQ(params.presence[i].base, 46.0f + static_cast<float>(i)) << i;
        EXPECT_EQ(params.presence[i].current, 46.0f + static_cast<float>(i)) << i;
    }
    EXPECT_EQ(params.useSkills[0], 5);
    EXPECT_EQ(params.useSkills[2], 7);

    // The prototype's items were let go; the set's were made spells first, then quick items,
    // inventory, equipment and weapons (item keys count up as they are made).
    EXPECT_EQ(oldHelmet->GetRefCount(), 1);
    // The keys below are read through these references, so an empty slot has to end the test here.
    ASSERT_TRUE(unit->spells[1] && unit->quickItems[0] && unit->equipment[0] && unit->weapons[0]);
    ASSERT_EQ(unit->GetInventory().size(), 1u);
    const std::vector<int32_t> keys = {unit->spells[0]->GetKey(), unit->spells[1]->GetKey(),
                                       unit->quickItems[0]->GetKey(), unit->GetInventory()[0]->GetKey(),
                                       unit->equipment[0]->GetKey(), unit->weapons[0]->GetKey()};
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(static_cast<CTestItem*>(unit->weapons[0].Get())->name, "bow");
    EXPECT_FALSE(unit->weapons[1]); // the unknown name makes nothing
    EXPECT_NE(unit->equipment[0].Get(), oldHelmet.Get());
}

TEST_F(UnitRulesTest, WithoutAFullSetupOnlyQuickAndInventoryItemsAreGiven)
{
    struct Case {
        const char* what;
        int32_t flag;
        int offset; // the one nonzero word besides maximum mana, or -1
    };
    // Each case misses a full setup for another reason: no deciding word is set, the flag is
    // missing, or the speed is -0.0, which has a nonzero bit pattern but equals zero as a float.
    const Case cases[] = {
        {"only a maximum mana", 1, -1},
        {"no flag", 0, 4},
        {"a negative zero speed", 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnit* unit = ServerUnit("Guard");
        CUnitParams& params = Params(unit);
        const std::vector<uint8_t> before = Image(params);
        const CDefenceRecord defence = unit->GetDefence();
        StoredImage s = FullImage();
        // Clears the image only. The item lists from FullImage stay filled, so items that must not
        // be given are there to be given by mistake.
        std::memset(s.stored.image, 0, sizeof s.stored.image);
        s.Int(12, 40); // maximum mana
        s.stored.fullSetup = c.flag;
        if (c.offset == 4)
            s.Int(4, 80);
        else if (c.offset == 16)
            s.Float(16, -0.0f);
        ApplyStoredParameters(s.stored, params, *unit);

        EXPECT_EQ(Image(params), before);
        EXPECT_EQ(std::memcmp(&unit->GetDefence(), &defence, sizeof defence), 0);
        EXPECT_TRUE(unit->equipment[0]); // the prototype's helmet stays
        EXPECT_TRUE(unit->spells[1]);
        // The prototype's two spells fill slots 0 and 1, so a spell taken from the set would show
        // up in slot 2.
        EXPECT_FALSE(unit->spells[2]); // no spell from the set
        EXPECT_FALSE(unit->weapons[2]);
        ASSERT_TRUE(unit->quickItems[0]);
        EXPECT_EQ(static_cast<CTestItem*>(unit->quickItems[0].Get())->name, "sword");
        ASSERT_EQ(unit->GetInventory().size(), 1u);
        EXPECT_LT(unit->quickItems[0]->GetKey(), unit->GetInventory()[0]->GetKey()); // quick items first
        unit->Release();
    }
}

TEST_F(UnitRulesTest, FullSetupNeedsTheFlagAndOneOfItsThreeWords)
{
    struct Case {
        int32_t flag;
        int offset;
        bool full;
    };
    // The deciding words lie at offsets 4, 16 and 20; those at 0 and 8 do not count. The flag has
    // to be exactly 1, as the case with 2 shows.
    const Case cases[] = {{1, 4, true}, {1, 16, true}, {1, 20, true}, {1, 0, false},
                          {1, 8, false}, {2, 20, true}, {0, 16, false}};
    for (const Case& c : cases) {
        StoredImage s;
        s.stored.fullSetup = c.flag;
        if (c.offset == 4 || c.offset == 0 || c.offset == 8)
            s.Int(c.offset, 1);
        else
            s.Float(c.offset, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(s.stored.IsFullSetup(), c.full) << c.flag << " " << c.offset;
    }
}

// Images from a damaged or hostile zone file: NaN and infinite floats, extreme integers, every byte
// at its largest, and random bytes. The unit takes them and the rules keep running on it.
TEST_F(UnitRulesTest, HostileImagesDoNotBreakTheUnit)
{
    CUnit* unit = ServerUnit("Hero", NameToObjectId("Cora"));
    CUnitParams& params = Params(unit);
    std::mt19937 random(1797);
    // Rounds 0 to 2 are fixed images and the other 117 are random. They all go to the same unit,
    // so each round starts from whatever the one before left behind.
    for (int round = 0; round < 120; ++round) {
        StoredImage s;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        if (round == 0) {
            for (int offset = 16; offset + 4 <= CStoredParameters::kImageSize; offset += 4)
                s.Float(offset, nan);
            s.Int(0, INT32_MIN);
            s.Int(4, INT32_MAX);
            s.Int(8, INT32_MIN);
            s.Int(12, INT32_MAX);
        } else if (round == 1) {
            // Every integer word becomes -1, every float a NaN and every single byte 255.
            std::memset(s.stored.image, 0xFF, sizeof s.stored.image);
        } else if (round == 2) {
            // The loop starts at 0, so the four integer words also receive the bit patterns of
            // infinities.
            for (int offset = 0; offset + 4 <= CStoredParameters::kImageSize; offset += 4)
                s.Float(offset, offset % 8 == 0 ? inf : -inf);
        } else {
            for (uint8_t& b : s.stored.image)
                b = static_cast<uint8_t>(random());
        }
        s.stored.fullSetup = 1;
        ApplyStoredParameters(s.stored, params, *unit);

        CDefenceRecord& d = unit->GetDefence();
        // The rules now run on the stored values: recalculation, damage, regeneration, healing,
        // protection, summary and delta. The round passes when each call returns.
        params.Recalculate(d, unit);
        params.RecomputeMaxHitPoints(d, unit);
        CDamageRecord blow;
        blow.Init();
        blow.power = 10.0f;
        // Takes the locations 0 to 6 in turn, so over the rounds each of them is struck under many
        // different images.
        blow.location = round % 7;
        params.ApplyDamage(unit, d, blow, nullptr);
        RegenerateDefence(d, params, unit, false);
        params.Heal(d.maxHitPoints, 5.0f);
        CProtectionTail tail;
        params.SumBodyProtection(unit, d, tail);
        unit->SyncSummary();
        unit->WriteDeltaUpdate();
        params.GetMovementLimit(true);
        params.ChooseHitLocation(round % 6);
    }
    // Both classes come from the same byte of the image, so they must agree whatever bytes the
    // rounds put there.
    EXPECT_EQ(params.speedClass2, params.speedClass3);
}

// Floats of the units database that no int holds are held at the ends of the range, not cast.
TEST(UnitDatabaseValues, SkillLevelsBeyondTheIntegerRangeAreHeld)
{
    TestPrototype giant{"Giant", "beast"};
    // Above INT32_MAX, which is 2147483647. Casting such a float to an int is undefined in C++, so
    // the value must be limited before the conversion.
    giant.skillLevel = 3.0e9f;
    giant.magicSkills[0] = 1.0e20f;
    giant.magicSkills[1] = -1.0e20f;
    giant.magicSkills[2] = std::numeric_limits<float>::quiet_NaN();
    CTestInstallation installation({giant});
    ASSERT_TRUE(installation.loaded);
    CUnitTestWorld world{true, installation};
    CUnit* unit = world.CreateUnit(51);
    world.objects.ApplyPrototype(unit, "Giant");
    EXPECT_EQ(unit->GetLevel(), INT32_MAX);
    const CUnitParams& params = ServerUnitHalf(unit)->GetParams();
    // The skill is held at the int range first and then cut to its low byte, so the largest int is
    // stored as 255 and the smallest as 0. NaN gives 0.
    EXPECT_EQ(params.skills[SKILL_ELEMENTAL], static_cast<uint8_t>(INT32_MAX));
    EXPECT_EQ(params.skills[SKILL_SENSE], static_cast<uint8_t>(INT32_MIN));
    EXPECT_EQ(params.skills[SKILL_ASTRAL], 0);
    unit->Release();
}
