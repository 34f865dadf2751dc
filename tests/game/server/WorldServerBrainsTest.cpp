// The server world with the real unit brains: alarms reach them, and they read their world's
// alarm points, saved keys, the danger of their player and the player's units.
#include "WorldServerFixture.h"

#include <algorithm>
#include <cmath>

#include "ai/brain/UnitBrain.h"
#include "ai/perception/CombatOptions.h"
#include "ai/records/UnitAIRecord.h"
#include "game/players/PlayerServer.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/rules/UnitsDatabase.h"

namespace {

class WorldServerBrainsTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
    }
    static CUnitBrain* RealBrain(CUnit* unit)
    {
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        return dynamic_cast<CUnitBrain*>(half->GetBrain());
    }
    // A tick of the world with the units around the point kept awake, as a party keeps them.
    void TickAround(const CVector& at)
    {
        server.ActivateAround(at, 20.0f);
        server.Tick();
    }
    // The point at the distance before the unit's eyes, turned to its left by the angle.
    static CVector Before(CUnit* unit, float distance, float angle = 0.0f)
    {
        CVector facing;
        CQuaternion::GetAxisY(unit->m_LocalOrientation, facing);
        const float c = std::cos(angle), s = std::sin(angle);
        const float x = -(c * facing.x - s * facing.y), y = -(s * facing.x + c * facing.y);
        return {unit->m_LocalPosition.x + distance * x, unit->m_LocalPosition.y + distance * y, 0.0f};
    }
};

TEST_F(WorldServerBrainsTest, AnAlarmSelectsTheRecordOfTheRealBrainAndWakesItsUnit)
{
    CUnit* unit = MakeUnit({40, 40, 0});
    ASSERT_NE(unit, nullptr);
    CUnitBrain* brain = RealBrain(unit);
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(GetBrainWorld(unit), static_cast<CBrainWorld*>(&server));
    CUnitAIRecord records[3];
    records[2].answersAlarms = 1;
    records[2].flags = CUnitAIRecord::kWakesOnAlarmsFlag;
    brain->SetRecords(records, 3);
    server.activeObjects.erase(unit->GetKey());

    server.InvokeAlarm(2, {12, 34, 0}, false);
    EXPECT_EQ(brain->GetRecordIndex(), 2);
    EXPECT_EQ(server.activeObjects.count(unit->GetKey()), 1u);
    const CVector point = server.GetAlarmPoint(2);
    EXPECT_FLOAT_EQ(point.x, 12.0f);
    EXPECT_FLOAT_EQ(point.y, 34.0f);
    // Slots outside the five answer the origin instead of reading past the alarms.
    EXPECT_FLOAT_EQ(server.GetAlarmPoint(5).x, 0.0f);
    EXPECT_EQ(server.FindObjectByKey(unit->GetKey()), unit);
}

TEST_F(WorldServerBrainsTest, APlayerOwnsItsUnitsItselfAndTheBrainsReadItsDanger)
{
    CPlayer* player = AddPlayer(1);
    CUnit* first = MakeUnit({40, 40, 0});
    CUnit* second = MakeUnit({42, 40, 0});
    first->SetOwner(server.FindPlayer(1));
    second->SetOwner(player);
    EXPECT_EQ(first->GetOwnerPlayer(), player);
    EXPECT_EQ(server.GetPlayerLink(player), dynamic_cast<CPlayerServer*>(player->GetConnection()));

    std::vector<CUnit*> units;
    server.GetPlayerUnits(player, units);
    EXPECT_EQ(units.size(), 2u);
    auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection());
    ASSERT_NE(end, nullptr);
    end->danger = 2;
    EXPECT_EQ(server.GetDangerLevel(player), 2);
    EXPECT_EQ(server.GetDangerLevel(nullptr), 0);

    server.ForgetPlayerUnits(*player);
    EXPECT_FALSE(first->HasOwner());
    units.clear();
    server.GetPlayerUnits(player, units);
    EXPECT_TRUE(units.empty());
}

// A unit standing its ground with the reactions of a unit that attacks what it sees.
void StandGuard(CUnitBrain* brain, const CVector& at)
{
    CUnitAIRecord record;
    record.kind = static_cast<int32_t>(AIRecordKind::Sentry);
    record.point[0] = at.x;
    record.point[1] = at.y;
    brain->SetRecords(&record, 1);
}

// What the brain's choice weighs of its targets comes from the units themselves: the hit points
// that healing can give back leave out the crippled parts, so a friend whose only wounds are its
// crippled legs is not healed.
TEST_F(WorldServerBrainsTest, AHealerLeavesAFriendWhoseOnlyWoundsAreCrippledLegs)
{
    struct SCase {
        const char* what;
        HitLocationState legs;
        bool healed;
    };
    for (const SCase& c : {SCase{"crippled legs", HL_CRIPPLED, false}, SCase{"the same wound open", HL_DEAD, true}}) {
        SCOPED_TRACE(c.what);
        CUnit* healer = MakeUnit(kOpen, -1, "Wisp");
        ASSERT_NE(healer, nullptr);
        CUnit* friendUnit = MakeUnit(Before(healer, 1.5f));
        ASSERT_NE(friendUnit, nullptr);
        ASSERT_GE(healer->AddSpell(server.itemManager.CreateSpellItem("heal")), 0);
        CUnitBrain* brain = RealBrain(healer);
        StandGuard(brain, healer->m_LocalPosition);
        ASSERT_FALSE(brain->GetCombatOptions().GetSupport().empty()) << "the heal is a way of helping friends";
        // Every part whole but the legs, which have lost all they had.
        CUnitParams& params = Half(friendUnit)->GetParams();
        GiveBody(friendUnit, 10.0f);
        for (CBodyPart& part : params.bodyParts)
            part.hitPoints = part.maxHitPoints;
        for (HitLocation leg : {HitLocation::LLeg, HitLocation::RLeg}) {
            CBodyPart& part = params.bodyParts[ToIndex(leg)];
            part.state = c.legs;
            part.hitPoints = c.legs == HL_CRIPPLED ? -6.0f * part.maxHitPoints : 0.0f;
        }
        params.Recalculate(friendUnit->GetDefence(), friendUnit);
        ASSERT_LT(friendUnit->GetDefence().hitPoints, friendUnit->GetDefence().maxHitPoints - 2.0f);
        bool healing = false;
        for (int i = 0; i < 40 && !healing; ++i) {
            TickAround(kOpen);
            healing = brain->GetActionState() == BrainAction::Using && brain->GetActionObject() == friendUnit;
        }
        EXPECT_EQ(healing, c.healed);
        server.RemoveObject(healer);
        server.RemoveObject(friendUnit);
    }
}

// The part of a blow that a foe's protection stops weighs nothing: of two foes about as near, the
// unit goes for the one its weapon hurts.
TEST_F(WorldServerBrainsTest, AUnitGoesForTheFoeThatItsBlowsHurtMost)
{
    // The bandit's sword crushes; a wisp's body stops five of its six points, a villager's none.
    // The wisp stands a little nearer and holds out longer against whole blows.
    CUnit* bandit = MakeUnit(kOpen, -1, "unhuma Bandit");
    ASSERT_NE(bandit, nullptr);
    CUnit* wisp = MakeUnit(Before(bandit, 2.9f, 0.3f), -1, "Wisp");
    CUnit* villager = MakeUnit(Before(bandit, 3.0f, -0.3f));
    ASSERT_NE(wisp, nullptr);
    ASSERT_NE(villager, nullptr);
    for (CUnit* foe : {wisp, villager})
        foe->SetSide(1);
    bandit->SetHostileSides(1u << 1);
    CUnitBrain* brain = RealBrain(bandit);
    StandGuard(brain, bandit->m_LocalPosition);
    ASSERT_EQ(brain->GetCombatOptions().GetAttack().size(), 1u) << "the sword";
    // The first one seen is taken at once; once both are seen the choice weighs them.
    for (int i = 0; i < 40; ++i)
        TickAround(kOpen);
    EXPECT_EQ(brain->GetAggressionTarget(), villager);
}

// A body without a weapon of its own (kind 16) fights with its spells alone, and they reach as
// far as its natural reach.
TEST_F(WorldServerBrainsTest, ABodyWithoutAWeaponFightsWithItsSpellsAtItsNaturalReach)
{
    auto* wisp = const_cast<CUnitPrototype*>(g_unitsDatabase.FindPrototype("Wisp"));
    ASSERT_NE(wisp, nullptr);
    const int32_t kind = wisp->naturalWeaponType;
    for (int32_t body : {kind, 16}) {
        SCOPED_TRACE(body);
        wisp->naturalWeaponType = body;
        CUnit* unit = MakeUnit(kOpen, -1, "Wisp");
        wisp->naturalWeaponType = kind;
        ASSERT_NE(unit, nullptr);
        CUnitBrain* brain = RealBrain(unit);
        StandGuard(brain, unit->m_LocalPosition);
        const std::vector<SCombatOption>& attack = brain->GetCombatOptions().GetAttack();
        const bool weapon = std::any_of(attack.begin(), attack.end(), [](const SCombatOption& o) { return o.slot < 0; });
        EXPECT_EQ(weapon, body != 16);
        const auto spark = std::find_if(attack.begin(), attack.end(), [](const SCombatOption& o) { return o.slot >= 0; });
        ASSERT_NE(spark, attack.end()) << "the wisp's spark";
        const float spellRange = dynamic_cast<const CSpell*>(unit->GetSpellRecord(spark->slot))->range;
        EXPECT_FLOAT_EQ(spark->range, body == 16 ? wisp->naturalReach : spellRange);
        server.RemoveObject(unit);
    }
}

} // namespace
