// Blows through protections and armour layers into body parts: the worked examples of the damage
// model, crippling and killing, armour and weapon wear, whole-body blows, objects without body
// parts and the "rpg" log line.
#include <cmath>
#include <cstring>

#include "RuleFakes.h"
#include "runtime/ConsoleStream.h"
#include "world/rules/DamageRecord.h"

namespace {

// The console sink appends here, so the lines of several blows gather until a test clears the
// string. SetUp empties it so that no test sees the lines of another.
std::string g_consoleText;
void CaptureConsole(const std::string& text) { g_consoleText += text; }

// Builds a blow of one damage kind at amount 1 with neutral multipliers, so the power passed in is
// also the raw damage before protection: Blow(kDamageSlashing, 10, 1) brings 10 slashing to the
// body. Tests that need a second kind or another factor change the returned record.
CDamageRecord Blow(int kind, float power, int location)
{
    CDamageRecord blow;
    for (float& amount : blow.amounts)
        amount = 0.0f;
    blow.amounts[kind] = 1.0f;
    blow.power = power;
    blow.armourFactor = 1.0f;
    blow.location = location;
    blow.extraMultiplier = 1.0f;
    return blow;
}

// Adds console capture to the unit and body parameters of RulesTest. A test sets protections,
// sends blows through params.ApplyDamage and reads back the part, the worn items, the
// acknowledgements and the log. State carries over from blow to blow within a test, so later
// expected values build on earlier ones.
class DamageTest : public RulesTest {
protected:
    void SetUp() override
    {
        RulesTest::SetUp();
        g_consoleText.clear();
        // The sink and the filter mask are global, so TearDown has to undo both, or later tests
        // would go on writing into this string.
        SetConsoleTextSink(CaptureConsole);
        g_consoleFilterMask = CONSOLE_RPG;
    }
    void TearDown() override
    {
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = 0;
        RulesTest::TearDown();
    }
    // Returns a reference, so tests edit the part in place. The enum's indices match the location
    // numbers given to Blow: Head 0, Body 1, LHand 2, LLeg 4, RLeg 5.
    CBodyPart& Part(HitLocation location) { return params.bodyParts[ToIndex(location)]; }
};

} // namespace

// Protection 4 takes 4 of the 10 and lets 6 through. The body part loses those 6, while the sword
// wears by the 4 that were stopped, from 100 to 96.
TEST_F(DamageTest, ProtectionTakesItsShareAndTheWeaponWearsByIt)
{
    unit.defence.kinds[kDamageSlashing].protection = 4.0f;
    CFakeItem sword;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), &sword));
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 94.0f);
    EXPECT_FLOAT_EQ(sword.durability, 96.0f);
    // The unit's own points lose only 0.4 of the 6 that hurt the body, which leaves 97.6.
    EXPECT_FLOAT_EQ(unit.defence.hitPoints, 100.0f - 0.4f * 6.0f);
    EXPECT_EQ(unit.releases, 1);
    EXPECT_EQ(g_consoleText, "slashing passed damage = 6\n");
}

TEST_F(DamageTest, OuterArmourThatHoldsIsNotWornAndInnerLayersTakeNoPart)
{
    unit.defence.kinds[kDamageSlashing].protection = 2.0f;
    CArmourLayer& outer = Part(HitLocation::Body).layers[LAYER_OUTER];
    CArmourLayer& inner = Part(HitLocation::Body).layers[LAYER_INNER];
    outer.protection[kDamageSlashing] = 10.0f;
    outer.active = 3;
    inner.protection[kDamageSlashing] = 10.0f;
    inner.active = 3;
    CFakeItem mail, shirt, sword;
    unit.equipment[1] = &mail;
    unit.equipment[3] = &shirt;
    // The defence takes 2 and the outer layer's 10 is more than the 8 left, so nothing reaches the
    // body and the call returns false. Without passed damage no line is logged either.
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), &sword));
    EXPECT_EQ(Part(HitLocation::Body).hitPoints, 100.0f);
    EXPECT_EQ(mail.durability, 100.0f);
    EXPECT_EQ(shirt.durability, 100.0f);
    // 2 against the defence, 8 against the armour.
    EXPECT_FLOAT_EQ(sword.durability, 90.0f);
    EXPECT_EQ(g_consoleText, "");

    // A blow that passes the outer layer wears the outer item by what is left, then the inner.
    outer.protection[kDamageSlashing] = 3.0f;
    inner.protection[kDamageSlashing] = 1.0f;
    mail.hardness = 2;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), nullptr));
    // 10 less 2 for the defence and 3 for the outer layer leaves 5, and hardness 2 halves the wear
    // to 2.5. The inner layer then takes 1, so 4 wears the shirt and the same 4 hurts the body.
    EXPECT_FLOAT_EQ(mail.durability, 100.0f - 5.0f / 2.0f);
    EXPECT_FLOAT_EQ(shirt.durability, 96.0f);
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 96.0f);

    // Units that are not named skip the layers.
    unit.named = false;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), nullptr));
    // Only the defence's 2 is taken off now: 8 passes and the body falls from 96 to 88.
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 88.0f);
}

TEST_F(DamageTest, PartsDieThenCrippleAndAcknowledge)
{
    CBodyPart& arm = Part(HitLocation::LHand);
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageCrushing, 60.0f, 2), nullptr));
    // The hand's maximum is 50, so 60 leaves it at -10. That is dead but not crippled, because the
    // crippling limit is -5 x 50 = -250.
    EXPECT_EQ(arm.state, HL_DEAD);
    EXPECT_FLOAT_EQ(arm.hitPoints, -10.0f);
    EXPECT_EQ(g_consoleText, "crushing passed damage = 60 HL is dead\n");
    // A dead part keeps taking damage until it passes -5 x its maximum.
    g_consoleText.clear();
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageCrushing, 200.0f, 2), nullptr));
    EXPECT_EQ(arm.state, HL_DEAD);
    // The 200 brings the hand to -210, still above the limit, and dying alone has played no
    // acknowledgement.
    EXPECT_TRUE(unit.acks.empty());
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageCrushing, 41.0f, 2), nullptr));
    EXPECT_EQ(arm.state, HL_CRIPPLED);
    // -210 less 41 would be -251, which passes the limit, so the part is crippled and its points
    // are held at -250.
    EXPECT_FLOAT_EQ(arm.hitPoints, -250.0f);
    EXPECT_EQ(unit.acks, std::vector<int>{ACK_ARM_CRIPPLED});
    // The log was not cleared after the blow of 200 and holds that line too, hence a search and
    // not an exact comparison.
    EXPECT_NE(g_consoleText.find("crushing passed damage = 41 HL was crippled\n"), std::string::npos);
    // Crippled parts take nothing more.
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageCrushing, 41.0f, 2), nullptr));

    // A single blow of a kind in the instant mask at least as large as the maximum cripples at once.
    CBodyPart& leg = Part(HitLocation::RLeg);
    leg.instantMask = 1 << kDamageImpaling;
    params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 50.0f, 5), nullptr);
    // Slashing is not in the mask, so the same 50 only brings the leg to 0, which already counts
    // as dead.
    EXPECT_EQ(leg.state, HL_DEAD);
    // State and points are both put back, so that the next blow meets a whole leg and differs from
    // the last one only in its kind.
    leg.state = HL_INTACT;
    leg.hitPoints = 50.0f;
    params.ApplyDamage(&unit, unit.defence, Blow(kDamageImpaling, 50.0f, 5), nullptr);
    EXPECT_EQ(leg.state, HL_CRIPPLED);
    EXPECT_EQ(unit.acks, (std::vector<int>{ACK_ARM_CRIPPLED, ACK_LEG_CRIPPLED}));
    // Only the server half plays acknowledgements.
    unit.serverUnit = false;
    // Mask 1 sets bit 0 alone, so this blow cripples at once only as long as kDamageImpaling is
    // kind 0.
    Part(HitLocation::LLeg).instantMask = 1;
    params.ApplyDamage(&unit, unit.defence, Blow(kDamageImpaling, 50.0f, 4), nullptr);
    EXPECT_EQ(Part(HitLocation::LLeg).state, HL_CRIPPLED);
    EXPECT_EQ(unit.acks.size(), 2u);
}

TEST_F(DamageTest, WholeBodyBlowsSpreadOverTheLivingParts)
{
    // Only the body is left to take the blow: 30 less the protection of 10 is 20, all of which
    // lands there.
    for (int p : {0, 2, 3, 4, 5})
        params.bodyParts[p].state = HL_CRIPPLED;
    Part(HitLocation::Body).share = 1.0f;
    unit.defence.kinds[kDamageGeneral].protection = 10.0f;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageGeneral, 30.0f, kWholeBody), nullptr));
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 80.0f);

    // Two living parts of equal share each take their maximum's part of the blow.
    MakeHumanBody(params, 100.0f);
    for (int p : {0, 2, 3, 4})
        params.bodyParts[p].state = HL_ABSENT;
    Part(HitLocation::Body).share = 0.5f;
    Part(HitLocation::RLeg).share = 0.5f;
    unit.defence.kinds[kDamageGeneral].protection = 0.0f;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageGeneral, 30.0f, kWholeBody), nullptr));
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 70.0f);
    // The body, with maximum 100, loses the full 30; the leg, with maximum 50, loses half of that,
    // 15.
    EXPECT_FLOAT_EQ(Part(HitLocation::RLeg).hitPoints, 35.0f);

    // Nothing alive, or no maximum to spread over: nothing is hit and nothing becomes NaN.
    for (CBodyPart& part : params.bodyParts)
        part.state = HL_CRIPPLED;
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageGeneral, 30.0f, kWholeBody), nullptr));
    // The parts live again here, so the zero maximum alone makes the next blow fail.
    MakeHumanBody(params, 100.0f);
    unit.defence.maxHitPoints = 0.0f;
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageGeneral, 30.0f, kWholeBody), nullptr));
    for (const CBodyPart& part : params.bodyParts)
        EXPECT_FALSE(std::isnan(part.hitPoints));
}

TEST_F(DamageTest, HitFlagsDifficultyAndRefusedBlows)
{
    CDamageRecord blow = Blow(kDamageElectrical, 10.0f, 0);
    blow.extraMultiplier = 0.5f; // does not reduce, but is flagged
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, blow, nullptr));
    EXPECT_FLOAT_EQ(Part(HitLocation::Head).hitPoints, 40.0f);
    EXPECT_EQ(params.hitFlags, HIT_FLAG_EXTRA_MULTIPLIER | HIT_FLAG_HEAD | HIT_FLAG_ELECTRICAL);

    // Cleared by hand so that the comparison below shows the flags of the next blow alone.
    params.hitFlags = 0;
    blow = Blow(kDamageSlashing, 10.0f, 1);
    blow.extraMultiplier = 1.5f;
    params.ApplyDamage(&unit, unit.defence, blow, nullptr);
    // A multiplier above 1 does count: 10 x 1.5 = 15 off the body's 100. It sets the same flag as
    // the 0.5 above.
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 85.0f);
    EXPECT_EQ(params.hitFlags, HIT_FLAG_EXTRA_MULTIPLIER);

    // The difficulty scales the protection of units without an owner.
    g_settings.difficulty = 1;
    g_gameRules.absorption[1] = 2.0f;
    unit.defence.kinds[kDamageSlashing].protection = 3.0f;
    params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), nullptr);
    // Protection 3 x absorption 2 = 6, so 4 of the 10 passes and 85 becomes 81. Once the unit is
    // owned the plain 3 applies, 7 passes and 81 becomes 74.
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 81.0f);
    unit.owned = true;
    params.ApplyDamage(&unit, unit.defence, Blow(kDamageSlashing, 10.0f, 1), nullptr);
    EXPECT_FLOAT_EQ(Part(HitLocation::Body).hitPoints, 74.0f);

    // Location 7 and power 0 are refused; only step 2's flags may change.
    params.hitFlags = 0;
    // A bad location is turned away before any flag is set, while a blow without power is turned
    // away only after its flags are set.
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageElectrical, 10.0f, 7), nullptr));
    EXPECT_EQ(params.hitFlags, 0);
    EXPECT_FALSE(params.ApplyDamage(&unit, unit.defence, Blow(kDamageElectrical, 0.0f, 0), nullptr));
    EXPECT_EQ(params.hitFlags, HIT_FLAG_HEAD | HIT_FLAG_ELECTRICAL);
    EXPECT_FLOAT_EQ(Part(HitLocation::Head).hitPoints, 40.0f);
}

TEST_F(DamageTest, ItemWearPlaysBrokenAndCriticalAcknowledgements)
{
    CFakeItem item;
    item.maxDurability = 100.0f;
    item.durability = 31.0f;
    WearItem(&item, &unit, 2.0f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL);
    // 31 less 2 is 29, and the acknowledgement plays because this step crosses the critical mark.
    // The next wear starts below it, at 29, and stays silent.
    EXPECT_EQ(unit.acks, std::vector<int>{ACK_ARMOUR_CRITICAL});
    WearItem(&item, &unit, 2.0f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL); // already below: no repeat
    EXPECT_EQ(unit.acks.size(), 1u);
    WearItem(&item, &unit, 26.6f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL); // 0.4 rounds to 0
    EXPECT_EQ(unit.acks.back(), ACK_ARMOUR_BROKEN);
    // Negative wear must not repair the item, and without a unit nothing is worn; both calls leave
    // the 0.4 as it was.
    WearItem(&item, &unit, -5.0f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL);
    WearItem(&item, nullptr, 5.0f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL);
    // Taking 26.6 from 27 in floats loses low bits that matter at 0.4, so a tolerance is used
    // instead of EXPECT_FLOAT_EQ.
    EXPECT_NEAR(item.durability, 0.4f, 1e-5f);
    unit.serverUnit = false;
    WearItem(&item, &unit, 5.0f, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL);
    // Wear still counts off the server, and durability has no floor at 0: 0.4 - 5 = -4.6.
    EXPECT_NEAR(item.durability, -4.6f, 1e-5f);
    EXPECT_EQ(unit.acks.size(), 2u);
}

TEST_F(DamageTest, ObjectsWithoutBodyPartsStopAtTheirFloor)
{
    CDefenceRecord tree;
    tree.maxHitPoints = 100.0f;
    tree.hitPoints = 100.0f;
    tree.kinds[kDamageCrushing].protection = 5.0f;
    CDamageRecord blow = Blow(kDamageCrushing, 4.0f, 1);
    blow.amounts[kDamageSlashing] = 2.0f;
    blow.armourFactor = 100.0f;       // not applied here
    blow.extraMultiplier = 10.0f;     // nor this
    EXPECT_EQ(tree.ApplyDamage(blow), 1);
    // Each kind meets its own protection. Crushing 1 x 4 stays under 5 and adds nothing, slashing
    // 2 x 4 = 8 passes whole, so 92 is left; pooling the kinds would have taken 12 - 5 = 7.
    EXPECT_FLOAT_EQ(tree.hitPoints, 92.0f);
    blow.power = 1000.0f;
    tree.ApplyDamage(blow);
    // The floor is -5 x the maximum of 100, and a further blow leaves the points there.
    EXPECT_FLOAT_EQ(tree.hitPoints, -500.0f);
    tree.ApplyDamage(blow);
    EXPECT_FLOAT_EQ(tree.hitPoints, -500.0f);
}

// Init alone fills the record: a power that dwarfs a protection of 1000, aimed at location 6,
// which reaches every part.
TEST_F(DamageTest, OverwhelmingBlowPassesEveryProtection)
{
    CDamageRecord blow;
    blow.Init();
    uint32_t bits;
    // Copying the bytes compares the exact bit pattern without reading a float through an integer
    // pointer, which C++ does not allow.
    std::memcpy(&bits, &blow.power, 4);
    EXPECT_EQ(bits, 0x7C23D70Au);
    EXPECT_EQ(blow.location, 6);
    EXPECT_EQ(blow.armourFactor, 1.0f);
    EXPECT_TRUE(HasElementalDamage(blow));
    for (CDefencePair& pair : unit.defence.kinds)
        pair.protection = 1000.0f;
    EXPECT_TRUE(params.ApplyDamage(&unit, unit.defence, blow, nullptr));
    for (const CBodyPart& part : params.bodyParts)
        EXPECT_EQ(part.state, HL_CRIPPLED);
    // The unit's own points end at about 0 and do not follow the power far below it.
    EXPECT_NEAR(unit.defence.hitPoints, 0.0f, 1e-3f);
    EXPECT_FALSE(HasElementalDamage(Blow(kDamageGeneral, 1.0f, 1)));
}
