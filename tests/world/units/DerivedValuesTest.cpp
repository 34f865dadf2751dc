// Maximum hit points and mana, damage-level factors, healing, regeneration, experience and the
// full recalculation, with the worked values of the rules.
#include <cmath>

#include "RuleFakes.h"

TEST_F(RulesTest, MaxHitPointsFollowExperienceAndStrength)
{
    struct Case {
        float experience, strength, perkBonus, expected;
    } cases[] = {
        {50.0f, 25.0f, 0, 30.0f},          // 1.1 ^ 0 x 1 x 30
        {80.5f, 25.0f, 0, 33.0f},          // one step of the logarithm base 1.61
        {50.0f, 50.0f, 0, 60.0f},          // twice the strength
        {50.0f, 25.0f, 10, 33.0f},         // perk group 16 adds 10 percent
        {0.0f, 25.0f, 0, 0.0f},            // no experience: no growth, not NaN
        {-20.0f, 25.0f, 0, 0.0f},          // negative experience has no logarithm either
    };
    FillPerkGroups(16);
    AddPerkGroup("vitality", 10, 20, 30);
    for (const Case& c : cases) {
        params.experience = c.experience;
        params.strength = c.strength;
        params.perkLevels[PERK_HIT_POINTS] = c.perkBonus > 0 ? 1 : 0;
        EXPECT_NEAR(params.GetMaxHitPoints(), c.expected, 1e-4f) << c.experience << " " << c.strength;
    }
    // Mana follows dexterity the same way and has no lower bound.
    params.perkLevels[PERK_HIT_POINTS] = 0;
    params.experience = 80.5f;
    params.dexterity = 50.0f;
    EXPECT_NEAR(params.GetMaxMana(), 66.0f, 1e-4f);
    params.experience = 0.0f;
    EXPECT_EQ(params.GetMaxMana(), 0.0f);
}

TEST_F(RulesTest, ZeroExperienceUnitGetsTheLowerBoundAndNoNaN)
{
    params.experience = 0.0f;
    unit.named = true;
    params.Recalculate(unit.defence, &unit);
    EXPECT_EQ(unit.defence.maxHitPoints, 1.0f);
    EXPECT_FALSE(std::isnan(unit.defence.hitPoints));
    // The preview has no lower bound: the parts get maximum 0 and the hit points stay numbers.
    params.Update(0.0f);
    EXPECT_EQ(params.bodyParts[1].maxHitPoints, 0.0f);
    EXPECT_EQ(params.GetCurrentHitPoints(0.0f), 0.0f);
}

TEST_F(RulesTest, LegDamageSlowsAWalkingUnit)
{
    struct Case {
        float legFraction, expectedFactor;
        int state;
    } cases[] = {
        {1.0f, 1.0f, HL_INTACT},      // at its maximum: left out
        {0.75f, 1.0f, HL_INTACT},
        {0.5f, 0.5f, HL_INTACT},
        {0.25f, 0.5f, HL_INTACT},
        {0.0f, 0.33f, HL_DEAD},
        {-2.0f, 0.33f, HL_DEAD},
        {-5.0f, 0.33f, HL_CRIPPLED},  // a crippled leg gives the second level
    };
    unit.named = false;
    params.fixedMaxHitPoints = 100.0f;
    params.movementType = 1;
    params.moveSpeedBase = 4.0f;
    for (const Case& c : cases) {
        CBodyPart& leg = params.bodyParts[ToIndex(HitLocation::RLeg)];
        leg.hitPoints = leg.maxHitPoints * c.legFraction;
        leg.state = c.state;
        params.Recalculate(unit.defence, &unit);
        EXPECT_FLOAT_EQ(params.legFactor, c.expectedFactor) << c.legFraction;
        EXPECT_FLOAT_EQ(params.moveSpeed, 4.0f * c.expectedFactor) << c.legFraction;
        EXPECT_EQ(params.armFactor, 1.0f);
    }
    // A unit that does not walk on legs keeps its speed.
    params.movementType = 2;
    params.Recalculate(unit.defence, &unit);
    EXPECT_EQ(params.moveSpeed, 4.0f);
    // Arms slow the action speed the same way.
    params.bodyParts[ToIndex(HitLocation::LHand)].hitPoints = 10.0f;
    params.Recalculate(unit.defence, &unit);
    EXPECT_FLOAT_EQ(params.armFactor, 0.5f);
    EXPECT_FLOAT_EQ(params.actionSpeed, 7.5f);
}

TEST_F(RulesTest, MovementLimit)
{
    params.loadLimit = 100.0f;
    params.load = 150.0f;
    EXPECT_EQ(params.GetMovementLimit(true), 2);
    EXPECT_EQ(params.GetMovementLimit(false), 0);
    params.bodyParts[ToIndex(HitLocation::LLeg)].hitPoints = 20.0f; // 0.4 of 50
    EXPECT_EQ(params.GetMovementLimit(false), 1);
    params.load = 50.0f;
    EXPECT_EQ(params.GetMovementLimit(true), 1);
}

TEST_F(RulesTest, CurrentHitPointsComeFromTheParts)
{
    EXPECT_FLOAT_EQ(params.GetCurrentHitPoints(100.0f), 100.0f);
    params.bodyParts[ToIndex(HitLocation::Body)].hitPoints = 50.0f; // half of the 40% share
    EXPECT_FLOAT_EQ(params.GetCurrentHitPoints(100.0f), 80.0f);
    params.bodyParts[ToIndex(HitLocation::Head)].hitPoints = -10.0f; // below 0: the whole share
    EXPECT_FLOAT_EQ(params.GetCurrentHitPoints(100.0f), 68.0f);
    // A part without a maximum loses nothing, instead of 0 / 0.
    params.bodyParts[ToIndex(HitLocation::LHand)].maxHitPoints = 0.0f;
    params.bodyParts[ToIndex(HitLocation::LHand)].hitPoints = 0.0f;
    EXPECT_FLOAT_EQ(params.GetCurrentHitPoints(100.0f), 68.0f);
}

TEST_F(RulesTest, BodyPartMaximaFollowTheWholeUnit)
{
    CBodyPart& body = params.bodyParts[ToIndex(HitLocation::Body)];
    CBodyPart& head = params.bodyParts[ToIndex(HitLocation::Head)];
    body.hitPoints = 50.0f;
    head.hitPoints = 50.0f;
    params.ScaleBodyParts(200.0f); // fractions kept
    EXPECT_FLOAT_EQ(body.maxHitPoints, 200.0f);
    EXPECT_FLOAT_EQ(body.hitPoints, 100.0f);
    EXPECT_FLOAT_EQ(head.hitPoints, 100.0f);
    params.SetBodyPartMaximum(100.0f); // hit points only cut
    EXPECT_FLOAT_EQ(body.hitPoints, 100.0f);
    EXPECT_FLOAT_EQ(head.hitPoints, 50.0f);
    params.SetBodyPartMaximum(300.0f);
    EXPECT_FLOAT_EQ(body.hitPoints, 100.0f);
    // A part that had maximum 0 keeps its hit points (cut) instead of dividing by 0.
    head.maxHitPoints = 0.0f;
    head.hitPoints = 10.0f;
    params.ScaleBodyParts(100.0f);
    EXPECT_FLOAT_EQ(head.hitPoints, 10.0f);
    EXPECT_FLOAT_EQ(head.maxHitPoints, 50.0f);
    // Without a body to measure by, the maxima stay.
    body.baseMax = 0.0f;
    params.ScaleBodyParts(1000.0f);
    EXPECT_FLOAT_EQ(head.maxHitPoints, 50.0f);
}

TEST_F(RulesTest, HealingSpreadsOverTheHurtParts)
{
    CBodyPart& body = params.bodyParts[ToIndex(HitLocation::Body)];
    CBodyPart& leg = params.bodyParts[ToIndex(HitLocation::LLeg)];
    body.hitPoints = 0.0f;
    body.state = HL_DEAD;
    leg.hitPoints = 25.0f;
    // k = 26 / (0.52 x 100) = 0.5: each hurt part gains half its maximum.
    params.Heal(100.0f, 26.0f);
    EXPECT_FLOAT_EQ(body.hitPoints, 50.0f);
    EXPECT_EQ(body.state, HL_INTACT);
    EXPECT_FLOAT_EQ(leg.hitPoints, 50.0f);

    // Amounts within 0.001 of 0 do nothing.
    body.hitPoints = 10.0f;
    params.Heal(100.0f, 0.001f);
    EXPECT_FLOAT_EQ(body.hitPoints, 10.0f);
}

TEST_F(RulesTest, HealingLeavesCrippledPartsAndRevivesDeadOnesAtTheThreshold)
{
    for (CBodyPart& part : params.bodyParts)
        part.hitPoints = part.maxHitPoints;
    CBodyPart& arm = params.bodyParts[ToIndex(HitLocation::LHand)];
    arm.state = HL_CRIPPLED;
    arm.hitPoints = -5.0f * arm.maxHitPoints;
    params.Heal(100.0f, 50.0f); // the only hurt part is crippled: S = 0
    EXPECT_EQ(arm.hitPoints, -5.0f * arm.maxHitPoints);
    EXPECT_EQ(arm.state, HL_CRIPPLED);

    // A dead body part alone (share 0.4, maximum 100): amount a lifts it by a / 40 x 100.
    arm.state = HL_INTACT;
    arm.hitPoints = arm.maxHitPoints;
    CBodyPart& body = params.bodyParts[ToIndex(HitLocation::Body)];
    struct Case {
        float amount, expected;
        int state;
    } cases[] = {{0.0102f, 0.0005f, HL_DEAD}, {0.01041f, 0.001025f, HL_INTACT}};
    for (const Case& c : cases) {
        body.state = HL_DEAD;
        body.hitPoints = -0.025f;
        params.Heal(100.0f, c.amount);
        EXPECT_NEAR(body.hitPoints, c.expected, 2e-5f);
        EXPECT_EQ(body.state, c.state) << c.amount;
    }
    // Healing without a maximum does nothing rather than dividing by 0.
    body.hitPoints = 1.0f;
    params.Heal(0.0f, 10.0f);
    EXPECT_EQ(body.hitPoints, 1.0f);
}

TEST_F(RulesTest, RegenerationActsOnEveryFifteenthCall)
{
    CDefenceRecord& d = unit.defence;
    d.hitPointRegeneration = 0.1f;
    d.manaRegeneration = 0.05f;
    d.maxMana = 40.0f;
    d.mana = 10.0f;
    params.bodyParts[ToIndex(HitLocation::Body)].hitPoints = 50.0f;
    d.hitPoints = params.GetCurrentHitPoints(100.0f);
    for (int call = 1; call <= 14; ++call)
        EXPECT_FALSE(RegenerateDefence(d, params, &unit, false)) << call;
    EXPECT_TRUE(RegenerateDefence(d, params, &unit, false));
    EXPECT_EQ(d.regenerationTick, 0);
    EXPECT_FLOAT_EQ(d.mana, 12.0f); // + 0.05 x 40
    // 10 hit points spread over the only hurt part (share 0.4): a quarter of its maximum.
    EXPECT_FLOAT_EQ(params.bodyParts[ToIndex(HitLocation::Body)].hitPoints, 75.0f);
    EXPECT_FLOAT_EQ(d.hitPoints, 90.0f);

    // Busy units gain no mana; the regeneration effect multiplies the rate.
    unit.effects[EFFECT_REGENERATION] = 2.0f;
    d.regenerationTick = 14;
    EXPECT_TRUE(RegenerateDefence(d, params, &unit, true));
    EXPECT_FLOAT_EQ(d.mana, 12.0f);
    EXPECT_FLOAT_EQ(params.bodyParts[ToIndex(HitLocation::Body)].hitPoints, 100.0f);

    // A wrapped counter acts at once; a unit at full strength reports no change.
    d.regenerationTick = 2147483647;
    d.mana = d.maxMana;
    d.hitPoints = d.maxHitPoints;
    EXPECT_FALSE(RegenerateDefence(d, params, &unit, false));
    EXPECT_EQ(d.regenerationTick, 0);
}

TEST_F(RulesTest, ExperienceWaitsForPendingDebt)
{
    params.pendingExperience = -100.0f;
    params.experience = 500.0f;
    params.AddExperience(60.0f);
    EXPECT_EQ(params.experience, 500.0f);
    EXPECT_EQ(params.pendingExperience, -40.0f);
    params.AddExperience(100.0f);
    EXPECT_EQ(params.experience, 560.0f);
    EXPECT_EQ(params.pendingExperience, 0.0f);

    params.intelligence = 26.0f; // 1.04 per point above 25
    params.AddExperience(100.0f);
    EXPECT_FLOAT_EQ(params.experience, 664.0f);
    params.AddExperienceRaw(100.0f);
    EXPECT_FLOAT_EQ(params.experience, 764.0f);
    params.SpendExperience(50.0f);
    EXPECT_EQ(params.pendingExperience, -50.0f);
    EXPECT_FLOAT_EQ(params.experience, 764.0f);
}

TEST_F(RulesTest, GainingExperienceRaisesTheMaximaOnTheServerOnly)
{
    params.experience = 30.5f;
    unit.serverHalf = false;
    params.GainExperience(&unit, 50.0f);
    EXPECT_EQ(params.experience, 30.5f);

    unit.serverHalf = true;
    params.bodyParts[ToIndex(HitLocation::Body)].hitPoints = 50.0f;
    params.GainExperience(&unit, 50.0f); // 80.5: H = 33, M = 33
    EXPECT_NEAR(unit.defence.maxHitPoints, 33.0f, 1e-4f);
    EXPECT_NEAR(unit.defence.maxMana, 33.0f, 1e-4f);
    EXPECT_NEAR(params.bodyParts[ToIndex(HitLocation::Body)].maxHitPoints, 33.0f, 1e-4f);
    EXPECT_NEAR(params.bodyParts[ToIndex(HitLocation::Body)].hitPoints, 16.5f, 1e-4f);
    EXPECT_NEAR(unit.defence.hitPoints, 26.4f, 1e-4f);
}

TEST_F(RulesTest, RecomputeMaxHitPointsKeepsFractionsAndFlagsLife)
{
    unit.named = false;
    params.fixedMaxHitPoints = 50.0f;
    unit.effects[EFFECT_STRENGTHEN] = 100.0f; // vitality x 1.5
    params.bodyParts[ToIndex(HitLocation::Body)].hitPoints = 50.0f;
    params.RecomputeMaxHitPoints(unit.defence, &unit);
    EXPECT_FLOAT_EQ(unit.defence.maxHitPoints, 75.0f);
    EXPECT_FLOAT_EQ(params.bodyParts[ToIndex(HitLocation::Body)].hitPoints, 37.5f);
    EXPECT_FLOAT_EQ(unit.defence.hitPoints, 60.0f);
    EXPECT_EQ(params.hitFlags & HIT_FLAG_ALIVE, HIT_FLAG_ALIVE);
}

TEST_F(RulesTest, ChooseHitLocationFallsBackInListOrder)
{
    struct Case {
        int aimed;
        std::vector<int> notIntact;
        int expected;
    } cases[] = {
        {4, {}, 4},
        {4, {4, 5}, 1},       // both legs crippled: the body
        {4, {4}, 5},
        {0, {0, 1}, 2},
        {1, {1, 0, 2, 3}, 4},
        {3, {3}, 2},
    };
    for (const Case& c : cases) {
        MakeHumanBody(params, 100.0f);
        for (int p : c.notIntact)
            params.bodyParts[p].state = HL_CRIPPLED;
        EXPECT_EQ(params.ChooseHitLocation(c.aimed), c.expected) << c.aimed;
    }
    // Nothing on the list: a random intact part; nothing intact at all: the body.
    MakeHumanBody(params, 100.0f);
    for (int p : {0, 1, 2, 3})
        params.bodyParts[p].state = HL_DEAD;
    for (int i = 0; i < 10; ++i) {
        int chosen = params.ChooseHitLocation(0);
        EXPECT_TRUE(chosen == 4 || chosen == 5) << chosen;
    }
    for (CBodyPart& part : params.bodyParts)
        part.state = HL_ABSENT;
    EXPECT_EQ(params.ChooseHitLocation(3), 1);
}

TEST_F(RulesTest, FullRecalculationAppliesPerksAndEffects)
{
    FillPerkGroups(15);
    AddPerkGroup("eyes", 50, 0, 0);        // 15 senses entry 1
    FillPerkGroups(4);                     // 16..19
    AddPerkGroup("quick", 20, 0, 0);       // 20 action speed
    AddPerkGroup("porter", 50, 0, 0);      // 21 load limit
    AddPerkGroup("stab", 100, 0, 0);       // 22 backstab
    AddPerkGroup("strong", 5, 0, 0);       // 23 strength
    params.perkLevels[15] = params.perkLevels[20] = params.perkLevels[21] = params.perkLevels[22] = 1;
    params.perkLevels[23] = 1;
    params.senses[1].base = 40.0f;
    params.presence[0].base = 1.0f;
    params.presence[3].base = 5.0f;
    unit.defence.kinds[kDamageThermal].first = 2.0f;
    unit.effects = {{EFFECT_FIRE_SHIELD, 3.0f}, {EFFECT_ANTIMAGIC, 5.0f}, {EFFECT_INVISIBILITY, 30.0f},
                    {EFFECT_SILENCE, 9.0f}, {EFFECT_SPEED, 2.0f}, {EFFECT_EAGLE_SIGHT, -4.0f}};
    unit.carried = 33.0f;
    params.experience = 50.0f;
    params.Recalculate(unit.defence, &unit);

    EXPECT_FLOAT_EQ(params.strength, 30.0f);
    EXPECT_FLOAT_EQ(params.senses[1].current, 60.0f);
    EXPECT_FLOAT_EQ(params.senses[0].current, 0.0f); // negative effects count as 0
    EXPECT_FLOAT_EQ(unit.defence.kinds[kDamageThermal].protection, 7.0f);
    EXPECT_FLOAT_EQ(unit.defence.kinds[kDamageChemical].protection, 5.0f);
    EXPECT_FLOAT_EQ(params.presence[0].current, 0.7f);
    EXPECT_FLOAT_EQ(params.presence[3].current, 0.0f);
    EXPECT_FLOAT_EQ(unit.defence.maxHitPoints, 36.0f); // 30 x 30 / 25
    EXPECT_FLOAT_EQ(params.sightCosine, -2.0f);
    EXPECT_FLOAT_EQ(params.loadLimit, 30.0f * 12.0f * 1.5f);
    EXPECT_FLOAT_EQ(params.load, 33.0f);
    EXPECT_FLOAT_EQ(params.actionSpeedBase, 15.0f);
    EXPECT_FLOAT_EQ(params.actionSpeed, 1.2f * 15.0f + 2.0f);
    EXPECT_FLOAT_EQ(params.GetBackstabBonus(), 4.0f);
    EXPECT_FLOAT_EQ(unit.defence.hitPoints, 36.0f);

    // Units that are not named keep fixed values; the slow effect cannot take the speed below 1.
    unit.named = false;
    params.fixedMaxHitPoints = 80.0f;
    unit.effects[EFFECT_SLOW] = 100.0f;
    params.Recalculate(unit.defence, &unit);
    EXPECT_FLOAT_EQ(unit.defence.maxHitPoints, 80.0f);
    EXPECT_FLOAT_EQ(params.loadLimit, 1000000.0f);
    EXPECT_FLOAT_EQ(params.actionSpeed, 1.0f);
}

TEST_F(RulesTest, VitalityAndStrengthFactors)
{
    EXPECT_EQ(GetVitalityFactor(nullptr), 1.0f);
    unit.effects = {{EFFECT_STRENGTHEN, 100.0f}, {EFFECT_WEAKEN, 100.0f}};
    EXPECT_FLOAT_EQ(GetVitalityFactor(&unit), 1.0f);
    unit.effects = {{EFFECT_WEAKEN, 200.0f}};
    EXPECT_FLOAT_EQ(GetVitalityFactor(&unit), 0.5f);
    EXPECT_FLOAT_EQ(ApplyVitalityFactor(&unit, 1.5f), 1.0f);
    EXPECT_FLOAT_EQ(ApplyStrengthFactor(&unit, 32.0f), 20.0f);
    params.bodyParts[ToIndex(HitLocation::LLeg)].state = HL_CRIPPLED;
    EXPECT_FLOAT_EQ(params.GetUncrippledShare(50.0f), 44.0f);
}

TEST_F(RulesTest, WoundLevelCountsOverloadThenAnyPartBelowTheRunLimit)
{
    params.loadLimit = 100.0f;
    params.load = 100.0f;
    EXPECT_EQ(params.GetWoundLevel(), 0);
    CBodyPart& hand = params.bodyParts[ToIndex(HitLocation::LHand)];
    hand.hitPoints = 0.45f * hand.maxHitPoints;
    EXPECT_EQ(params.GetWoundLevel(), 1) << "an arm counts as much as a leg";
    params.load = 150.0f;
    EXPECT_EQ(params.GetWoundLevel(), 2);
    params.load = 0.0f;
    // A part the unit lacks, or one without hit points, is no wound.
    hand.state = HL_ABSENT;
    params.bodyParts[ToIndex(HitLocation::RHand)].maxHitPoints = 0.0f;
    params.bodyParts[ToIndex(HitLocation::RHand)].hitPoints = 0.0f;
    EXPECT_EQ(params.GetWoundLevel(), 0);
}
