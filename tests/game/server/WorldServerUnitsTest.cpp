// Server units in the real server world: what their half answers from the record, how they plan and
// re-plan routes, where they aim and look from on the island's ground, and what their brains know
// of their spells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/brain/BrainServices.h"
#include "ai/brain/UnitBrain.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/CombatOptions.h"
#include "ai/perception/SenseValues.h"
#include "ai/navigation/map/VisibleCellGrid.h"
#include "ai/perception/AIPerception.h"
#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "game/server/WorldServerFixture.h"
#include "support/UnitWeapons.h"
#include "world/items/ItemDatabase.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/combat/CombatRecords.h"

namespace {

class WorldServerUnitsTest : public WorldServerTest {
protected:
    static CUnitServer* Half(CUnit* unit) { return dynamic_cast<CUnitServer*>(unit->GetHalf()); }
    CAIMap& Map() { return server.zoneMap.Map(); }
    bool MoveTo(CUnit* unit, const CVector& at) { return Map().GetObjectGrid().Move(unit, at); }
    // The server world makes no figures, so its units have no box of their own: give one a body
    // 1.8 high (its eyes at 1.62).
    static void GiveBody(CUnit* unit)
    {
        unit->boxLow = {-0.3f, -0.3f, -0.9f};
        unit->boxHigh = {0.3f, 0.3f, 0.9f};
        unit->boundsFlags |= CObject3D::kBoxComputed;
    }
};

// The island's west hill (data/zones/island.txt): its top at about 13 and, 12 units south, its
// flank at about 10 above the zone's zero.
const CVector kHillTop{86.0f, 132.0f, 0.0f};
const CVector kHillFoot{86.0f, 120.0f, 0.0f};

} // namespace

// The summary carries the hits since the last fill once; a change of the movement speeds has the
// unit plan its route again.
TEST_F(WorldServerUnitsTest, FillingTheSummaryClearsTheHitsAndAskForANewRouteOnNewSpeeds)
{
    CUnit* unit = MakeUnit({40, 40, 0});
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = Half(unit);
    half->OnEquipmentChanged();
    ASSERT_FALSE(half->IsReplanPending());

    half->GetParams().hitFlags = HIT_FLAG_HEAD;
    half->OnEquipmentChanged();
    EXPECT_EQ(unit->unitSummary.hitFlags, HIT_FLAG_HEAD);
    EXPECT_EQ(half->GetParams().hitFlags, 0);
    half->OnEquipmentChanged();
    EXPECT_EQ(unit->unitSummary.hitFlags, 0) << "a hit is shown once";
    EXPECT_FALSE(half->IsReplanPending()) << "the same speeds keep the route";

    half->GetParams().modeFactor2 *= 0.5f;
    half->OnEquipmentChanged();
    EXPECT_TRUE(half->IsReplanPending());
}

// The level is the consider curve of the experience, on both sides.
TEST_F(WorldServerUnitsTest, LevelFollowsTheExperienceOnBothSides)
{
    CUnit* unit = MakeUnit({40, 40, 0}, 1000000123);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->IsNamed());
    const float e = g_gameRules.considerModifier;
    const float q = g_gameRules.considerLogBase;
    struct SCase {
        float experience;
        int level;
    };
    const SCase cases[] = {{e, 0}, {e * q, 1}, {e * q * q * q, 3}, {e / q, -1}, {e * std::pow(q, 2.4f), 2},
                           {e * std::pow(q, 2.6f), 3}, {0.0f, INT32_MIN}};
    for (const SCase& c : cases) {
        Half(unit)->GetParams().experience = c.experience;
        EXPECT_EQ(unit->GetLevel(), c.level) << c.experience;
        CUnitClientSpecific client;
        client.SetUnit(unit);
        unit->unitSummary.experience = static_cast<int32_t>(std::lround(c.experience));
        EXPECT_EQ(client.GetLevel(), CUnitParams::LevelOfExperience(static_cast<float>(unit->unitSummary.experience)));
    }
    unit->unitSummary.experience = static_cast<int32_t>(std::lround(e * q * q));
    CUnitClientSpecific client;
    client.SetUnit(unit);
    EXPECT_EQ(client.GetLevel(), 2);
}

// A player's unit shows the speed of the weapon it wields; another unit keeps its own.
TEST_F(WorldServerUnitsTest, BattleInformationTakesTheWieldedWeaponsSpeedForAPlayersUnit)
{
    CUnit* hero = MakeUnit({40, 40, 0}, 1000000123);
    CUnit* villager = MakeUnit({44, 40, 0}, 5000);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(villager, nullptr);
    for (CUnit* unit : {hero, villager}) {
        ASSERT_TRUE(AddWeaponByName(server, unit, "dagger.iron"));
        unit->currentWeapon = 0;
    }
    CBattleInfo info;
    Half(hero)->GetBattleInfo(info);
    EXPECT_FLOAT_EQ(info.speed, 18.0f);
    Half(villager)->GetBattleInfo(info);
    EXPECT_FLOAT_EQ(info.speed, Half(villager)->GetParams().naturalSpeed);
    EXPECT_FLOAT_EQ(info.speed, 15.0f);
}

// A route planned with a length limit keeps it when it is planned again: from farther away the
// same limit no longer reaches.
TEST_F(WorldServerUnitsTest, ARoutePlannedAgainKeepsItsLengthLimit)
{
    // On the open grass between the landing beach and the village (data/zones/island.txt).
    const CVector goal{150, 84, 0};
    CUnit* unit = MakeUnit({150, 70, 0});
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = Half(unit);
    // Long routes run over the zone's coarse graph, which the bare map does not bring: it is built
    // over the grass round the walk (blocks of 8 cells, two cells a unit).
    Map().GetGraph().Build(&Map(), 96 * 2 / 8, 200 * 2 / 8, 56 * 2 / 8, 100 * 2 / 8);
    ASSERT_TRUE(half->PlanRoute(goal, 25.0f));
    EXPECT_FLOAT_EQ(half->GetPath().maxLength, 25.0f);
    ASSERT_EQ(half->GetMotionState(), MotionState::Walking);

    ASSERT_TRUE(MoveTo(unit, {110, 84, 0}));
    half->GetParams().modeFactor2 *= 0.5f;
    half->OnEquipmentChanged();
    ASSERT_TRUE(half->IsReplanPending());
    half->StepMotion();
    EXPECT_FALSE(half->IsReplanPending());
    EXPECT_EQ(half->GetMotionState(), MotionState::Idle) << "40 units away no route of at most 25 is found";

    ASSERT_TRUE(half->PlanRoute(goal, CUnitPath::kNoLengthLimit));
    EXPECT_EQ(half->GetMotionState(), MotionState::Walking) << "without the limit the route exists";
}

// The sight of a unit starts at its eyes over the ground of its cell and its own height above it.
TEST_F(WorldServerUnitsTest, AnObserversEyesStandOnItsGroundAndItsHeight)
{
    CUnit* unit = MakeUnit(kHillTop);
    ASSERT_NE(unit, nullptr);
    GiveBody(unit);
    unit->m_LocalPosition.z = 3.0f;
    const CVector eye = GetObserverEyePoint(&Map(), unit);
    const float ground = Map().GetCellHeight(aimap::CellOf(kHillTop.x), aimap::CellOf(kHillTop.y));
    ASSERT_GT(ground, 5.0f);
    EXPECT_FLOAT_EQ(eye.z, 3.0f + ground + 1.62f);
}

// The view that a visibility effect shows comes from the watched unit's perception: its cone of
// sight, its sense of life and its peripheral vision around it.
TEST_F(WorldServerUnitsTest, TheServerWorldComputesTheWatchedUnitsViewGrid)
{
    CUnit* watched = MakeUnit({40, 40, 0});
    CUnit* caster = MakeUnit({44, 40, 0});
    ASSERT_NE(watched, nullptr);
    ASSERT_NE(caster, nullptr);
    GiveBody(watched);
    GiveBody(caster);
    CVisibleCellGrid grid;
    server.ComputeViewGrid(*watched, *caster, grid);
    EXPECT_GT(grid.GetWidth(), 1);
    EXPECT_GT(grid.GetHeight(), 1);
    const int own = aimap::CellOf(40.0f);
    EXPECT_EQ(grid.Get(own, own), 1) << "a unit perceives the ground it stands on";
    int marked = 0;
    for (int row = 0; row < grid.GetHeight(); ++row)
        for (int column = 0; column < grid.GetWidth(); ++column)
            marked += grid.Get(grid.GetOriginX() + column, grid.GetOriginY() + row);
    EXPECT_GT(marked, 100);

    CVisibleCellGrid again;
    CAIPerception::ComputeViewGrid(*watched, *caster, again);
    EXPECT_EQ(again.GetOriginX(), grid.GetOriginX());
    EXPECT_EQ(again.GetWidth(), grid.GetWidth());
}

// The Wisp carries a spark: its brain's combat options hold it beside its natural attack.
TEST_F(WorldServerUnitsTest, ABrainWeighsTheSpellsInItsUnitsSlots)
{
    server.brainFactory = MakeUnitBrain;
    CUnit* wisp = MakeUnit({40, 40, 0}, -1, "Wisp");
    ASSERT_NE(wisp, nullptr);
    ASSERT_NE(wisp->GetSpellRecord(0), nullptr) << "the prototype's spell is in slot 0";
    CUnitServer* half = Half(wisp);
    half->Segment();
    auto* brain = dynamic_cast<CUnitBrain*>(half->GetBrain());
    ASSERT_NE(brain, nullptr);
    brain->ReevaluateArmament();
    const auto& attack = brain->GetCombatOptions().GetAttack();
    const auto spark = std::find_if(attack.begin(), attack.end(), [](const SCombatOption& o) { return o.slot == 0; });
    ASSERT_NE(spark, attack.end());
    EXPECT_EQ(spark->type, CombatOptionType::DamageSingle);
    EXPECT_FLOAT_EQ(spark->range, 18.0f);
    EXPECT_EQ(spark->damage[0], 0x7fff);
    EXPECT_EQ(spark->damage[1 + kDamageElectrical], 10);

    SSpellFacts facts;
    EXPECT_FALSE(GetServerUnitActions().GetSpellFacts(*half, 1, facts)) << "an empty slot";
    EXPECT_FALSE(GetServerUnitActions().GetSpellFacts(*half, 8, facts));
}

// Heights of a swing are taken above the zone's zero: a unit on the hill's top is wholly above a
// unit at its foot, so its swing is low at once, with no aim height drawn over the bodies' overlap.
TEST_F(WorldServerUnitsTest, ASwingFromTheHillTopDrawsNoAimOverAUnitBelow)
{
    CUnit* above = MakeUnit(kHillTop);
    CUnit* below = MakeUnit(kHillFoot);
    ASSERT_NE(above, nullptr);
    ASSERT_NE(below, nullptr);
    GiveBody(above);
    GiveBody(below);
    ASSERT_GT(server.GetHeight(kHillTop.x, kHillTop.y) - server.GetHeight(kHillFoot.x, kHillFoot.y), 1.8f);
    CUnitServer* half = Half(above);
    GetIsaacRandom().Init();
    for (CUnit* target : {below, above}) {
        CIsaacRandom before = GetIsaacRandom();
        CActionPlan plan;
        plan.location = 1;
        CUnitSequence sequence;
        half->ChooseSwing(plan, sequence, target);
        const bool drew = GetIsaacRandom().Next() != before.Next();
        EXPECT_EQ(drew, target == above) << "only bodies at the same height draw where to strike";
    }
}

// A unit aims at the middle of its target above the ground it stands on: at the hill's top the
// target is in sight of a unit on the slope, though its own z is 0.
TEST_F(WorldServerUnitsTest, AnAttackAimsAtTheTargetAboveItsGround)
{
    const CVector slope{86.0f, 128.0f, 0.0f};
    CUnit* attacker = MakeUnit(slope);
    CUnit* target = MakeUnit(kHillTop);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(target, nullptr);
    GiveBody(attacker);
    GiveBody(target);
    CUnitOrder attack;
    attack.type = OrderType::Attack;
    attack.target.Assign(target);
    EXPECT_TRUE(Half(attacker)->CanActFrom(attack, target->m_LocalPosition, server.GetWorldTick()));
}

// A unit whose shape changes where no cell around it takes him (on the island's ridge, whose
// cliffs no walker climbs) is moved to the nearest cell he can stand on, beside the ridge, and
// lives: he is not looked for at the far corner of the map, nor killed for want of a place.
TEST_F(WorldServerUnitsTest, AUnitThatGrowsWhereNoCellTakesHimMovesToTheNearestFreeCell)
{
    // The ridge crosses the island at y 196, its door well to the west (data/zones/island.txt).
    const CVector onTheRidge{250.25f, 196.25f, 0.0f};
    CUnit* unit = MakeUnit(onTheRidge);
    ASSERT_NE(unit, nullptr);
    ASSERT_FALSE(Map().HasFreeNeighbour(unit));
    CMapObjectEffect grow;
    grow.type = CMapObject::kEffectGrow;
    grow.remainingTicks = 100;
    grow.value = 1.0f;
    unit->AddEffect(grow);
    EXPECT_FALSE(unit->dead);
    EXPECT_LT(std::hypot(unit->m_LocalPosition.x - onTheRidge.x, unit->m_LocalPosition.y - onTheRidge.y), 4.0f)
        << unit->m_LocalPosition.x << " " << unit->m_LocalPosition.y;
    EXPECT_TRUE(Map().HasFreeNeighbour(unit));
}
