// Orders and actions of units in the real server world: weapons taken up, scrolls read, casts with
// their glow, and actions whose target leaves the world.
#include <gtest/gtest.h>

#include <cmath>

#include "game/server/WorldServerFixture.h"
#include "world/effects/EffectParticle.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"

namespace {

class WorldServerUnitOrdersTest : public WorldServerTest {
protected:
    CUnit* Place(const CVector& at, const char* prototype = "unhuma Villager")
    {
        CUnit* unit = MakeUnit(at, -1, prototype);
        if (unit != nullptr)
            server.ActivateObject(unit);
        return unit;
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            server.WorldUpdate(false);
    }
    // Steps until the unit performs its action (motion state 5); false when it never does.
    bool StepUntilAction(CUnit* unit, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            Step();
            if (Half(unit)->GetMotionState() == MotionState::Action)
                return true;
        }
        return false;
    }
    // The server world makes no figures, so its units have no box of their own: a body 1.8 high
    // lifts the eyes of a unit that must see its target.
    // A hero at the first point with the spell, and a villager at the second, both with bodies;
    // the spell's slot.
    void CasterAndTarget(const CVector& from, const CVector& at, const char* spell, CUnit*& caster, CUnit*& target,
                         int& slot)
    {
        caster = Place(from, "Human Hero");
        target = Place(at);
        ASSERT_NE(caster, nullptr);
        ASSERT_NE(target, nullptr);
        GiveBody(caster);
        GiveBody(target);
        slot = caster->AddSpell(server.CreateSpellItem(spell));
        ASSERT_GE(slot, 0);
    }
    static void GiveBody(CUnit* unit)
    {
        unit->boxLow = {-0.3f, -0.3f, -0.9f};
        unit->boxHigh = {0.3f, 0.3f, 0.9f};
        unit->boundsFlags |= CObject3D::kBoxComputed;
    }
    size_t CastGlows()
    {
        size_t n = 0;
        for (auto& [key, effect] : server.effects)
            n += dynamic_cast<CEffectParticle*>(effect) != nullptr ? 1 : 0;
        return n;
    }
};

TEST_F(WorldServerUnitOrdersTest, AWeaponSlotIsWieldedOnlyWhileItHoldsAWeaponWithACount)
{
    CUnit* unit = Place({30.0f, 30.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = Half(unit);
    for (int slot = 0; slot < CUnit::kWeaponSlots; ++slot)
        unit->weapons[slot].Reset();
    CItem* sword = server.CreateItemByName("short sword.iron");
    ASSERT_NE(sword, nullptr);
    unit->weapons[1].Assign(sword);

    EXPECT_TRUE(half->SelectWeapon(1));
    EXPECT_EQ(unit->currentWeapon, 1);

    // An empty slot, and a stack used up, leave the hands empty; the wanted slot follows, so the
    // unit does not keep reaching for it.
    EXPECT_FALSE(half->SelectWeapon(2));
    EXPECT_EQ(unit->currentWeapon, -1);
    sword->SetCount(0);
    EXPECT_FALSE(half->SelectWeapon(1));
    EXPECT_EQ(unit->currentWeapon, -1);
    half->ResetOrders();
    Step(3);
    EXPECT_EQ(unit->currentWeapon, -1);
}

TEST_F(WorldServerUnitOrdersTest, AScrollIsReadAtOnceBookedThroughTheWorldAndLeavesItsSlotWhenUsedUp)
{
    CUnit* reader = Place({30.0f, 30.0f, 0.0f});
    CUnit* target = Place({33.0f, 30.0f, 0.0f});
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(target, nullptr);
    CItem* scroll = server.CreateItemByName("scroll of fire");
    ASSERT_NE(scroll, nullptr);
    scroll->SetCount(2);
    const int slot = reader->AddQuickItem(scroll);
    ASSERT_GE(slot, 0);
    const int32_t code = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(slot));

    Half(reader)->OrderUse(code, target, false);
    EXPECT_EQ(server.magicEffects.Size(), 1u) << "cast at once";
    EXPECT_NE(Half(reader)->GetNextOrder().type, OrderType::Use) << "no order is written";
    EXPECT_EQ(scroll->GetCount(), 1);
    EXPECT_TRUE(reader->quickItems[slot]);

    Half(reader)->OrderUseAt(code, target->m_LocalPosition, false);
    EXPECT_EQ(server.magicEffects.Size(), 2u);
    EXPECT_EQ(scroll->GetCount(), 0);
    EXPECT_FALSE(reader->quickItems[slot]) << "the used-up scroll leaves its quick slot";
}

// The healing potion that a new hero brings is drunk at once on himself: his wounds close and the
// flask is gone.
TEST_F(WorldServerUnitOrdersTest, TheSampleHealingPotionHealsItsDrinkerAndIsUsedUp)
{
    CUnit* hero = Place({30.0f, 30.0f, 0.0f}, "Human Hero");
    ASSERT_NE(hero, nullptr);
    WorldServerTest::GiveBody(hero, 100.0f, 90.0f);
    CItem* potion = server.CreateItemByName("healing potion");
    ASSERT_NE(potion, nullptr);
    const int slot = hero->AddQuickItem(potion);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(hero->CanUseQuickItem(slot), 0) << "the potion is a quick item a unit can use";
    const float before = hero->GetDefence().hitPoints;

    Half(hero)->OrderUse(static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(slot)), hero, false);
    EXPECT_GT(hero->GetDefence().hitPoints, before);
    EXPECT_FALSE(hero->quickItems[slot]) << "the emptied flask leaves its quick slot";
}

TEST_F(WorldServerUnitOrdersTest, OnlyUnitKindsThatShowCastingEffectsGlowAndScriptedControlEndsTheCast)
{
    struct SCase {
        const char* prototype;
        bool glows;
    };
    float x = 30.0f;
    for (const SCase& c : {SCase{"Human Hero", true}, SCase{"Wolf", false}}) {
        SCOPED_TRACE(c.prototype);
        CUnit* caster = Place({x, 30.0f, 0.0f}, c.prototype);
        CUnit* target = Place({x + 2.0f, 30.0f, 0.0f});
        x += 20.0f;
        ASSERT_NE(caster, nullptr);
        ASSERT_NE(target, nullptr);
        if (caster->GetSpell(0) == nullptr)
            caster->AddSpell(server.CreateSpellItem("heal"));
        ASSERT_NE(caster->GetSpell(0), nullptr);
        CUnitServer* half = Half(caster);
        half->OrderUse(0, target, false);
        ASSERT_TRUE(StepUntilAction(caster));
        for (int i = 0; i < 40 && half->GetPlan().startTick > server.tick; ++i)
            Step();
        ASSERT_EQ(half->GetMotionState(), MotionState::Action);
        EXPECT_EQ(CastGlows(), c.glows ? 1u : 0u);

        // A briefing takes the unit over mid-cast: the glow goes and the plan can no longer land.
        half->BeginScriptedControl();
        EXPECT_EQ(CastGlows(), 0u);
        EXPECT_TRUE(half->GetPlan().IsEmpty());
        EXPECT_EQ(half->GetPlan().reachSquared, CActionPlan::kNoReach);
        EXPECT_EQ(half->GetPlan().school, CActionPlan::kNoSchool);
        EXPECT_EQ(half->GetPlan().location, 1);
        Step(40);
        EXPECT_EQ(CastGlows(), 0u);
    }
}

TEST_F(WorldServerUnitOrdersTest, AnActionAtATargetThatLeavesTheWorldEndsAtOnce)
{
    CUnit* caster = Place({30.0f, 30.0f, 0.0f}, "Human Hero");
    ASSERT_NE(caster, nullptr);
    CUnitServer* half = Half(caster);
    // A blow at a unit that leaves the world stops as soon as it goes.
    CUnit* victim = Place({31.0f, 30.0f, 0.0f});
    ASSERT_NE(victim, nullptr);
    half->OrderAttack(victim, 6, false, CUnitServer::kNoAck);
    ASSERT_TRUE(StepUntilAction(caster));
    ASSERT_EQ(half->GetPlan().targetKey, victim->GetKey());
    server.RemoveObject(victim->GetKey());
    EXPECT_NE(half->GetMotionState(), MotionState::Action);
    EXPECT_TRUE(half->GetPlan().IsEmpty());
}

// A fireball aimed at a unit flies to where the unit stood: the caster turns along its aim instead
// of following the unit, and the unit's leaving does not cut the cast short there and then.
TEST_F(WorldServerUnitOrdersTest, AnAreaSpellAimedAtAUnitFollowsNoTarget)
{
    CUnit *caster = nullptr, *target = nullptr;
    int slot = -1;
    ASSERT_NO_FATAL_FAILURE(CasterAndTarget({30.0f, 22.0f, 0.0f}, {36.0f, 22.0f, 0.0f}, "fireball", caster, target, slot));
    CUnitServer* half = Half(caster);
    half->OrderUse(slot, target, false);
    ASSERT_TRUE(StepUntilAction(caster));
    ASSERT_FALSE(half->GetPlan().IsEmpty());
    EXPECT_EQ(half->GetPlan().targetKey, -1);
    EXPECT_NE(half->GetPath().goal.type, PathGoalType::Follow);

    server.RemoveObject(target->GetKey());
    EXPECT_EQ(half->GetMotionState(), MotionState::Action) << "the cast is not ended by the unit's leaving";
    EXPECT_FALSE(half->GetPlan().IsEmpty());
}

// The spells that lay their effect on a unit are aimed at units, so the battle screen sends them at
// the unit clicked (rather than at its point); the hero's cast reaches the unit and leaves the
// effect on it. Feeble Mind's effect takes the unit's voice: it can cast no more.
TEST_F(WorldServerUnitOrdersTest, SilenceAndFeebleMindCastAtAUnitLayTheirEffectOnIt)
{
    struct SCase {
        const char* spell;
        uint8_t effect;
        bool silences;
    };
    float x = 30.0f;
    for (const SCase& c : {SCase{"silence", 16, false}, SCase{"feeblemind", 32, true}}) {
        SCOPED_TRACE(c.spell);
        CUnit* caster = Place({x, 22.0f, 0.0f}, "Human Hero");
        CUnit* target = Place({x + 5.0f, 22.0f, 0.0f});
        x += 20.0f;
        ASSERT_NE(caster, nullptr);
        ASSERT_NE(target, nullptr);
        GiveBody(caster);
        GiveBody(target);
        const int slot = caster->AddSpell(server.CreateSpellItem(c.spell));
        ASSERT_GE(slot, 0);
        const auto* spell = dynamic_cast<const CSpell*>(caster->GetSpellRecord(slot));
        ASSERT_NE(spell, nullptr);
        EXPECT_NE(spell->flags & CSpell::kArealess, 0u) << "aimed at a unit, not at a point";
        EXPECT_EQ(spell->flags & CSpell::kMissile, 0u);

        const auto laid = [&] {
            for (const CMapObjectEffect& effect : target->GetEffects())
                if (effect.type == c.effect)
                    return true;
            return false;
        };
        Half(caster)->OrderUse(slot, target, false);
        for (int i = 0; i < 120 && !laid(); ++i)
            Step();
        ASSERT_TRUE(laid()) << "the spell reached the unit";
        Step();
        EXPECT_EQ((target->GetState() & 0x10000000u) != 0, c.silences);
    }
}

// Across the ridge the target is within the spell's reach from the start but out of sight: the
// estimate runs on to where the walk through the door brings it into view.
TEST_F(WorldServerUnitOrdersTest, TheApproachEstimateWaitsForALineOfFire)
{
    // Either side of the island's ridge (y 196), east of its door (x 159 to 163).
    CUnit *caster = nullptr, *target = nullptr;
    int slot = -1;
    ASSERT_NO_FATAL_FAILURE(
        CasterAndTarget({170.25f, 192.25f, 0.0f}, {170.25f, 200.25f, 0.0f}, "firearrow", caster, target, slot));
    CUnitServer* half = Half(caster);
    CUnitOrder order;
    order.type = OrderType::Use;
    order.param = slot;
    order.target.Assign(target);
    ASSERT_FALSE(half->HasLineOfFireFrom(order, caster->m_LocalPosition, target->m_LocalPosition));
    ASSERT_LT(half->GetActionReach(order), 20.5f);

    // Facing the way to the door: the walk starts at once, with no turn on the spot.
    caster->m_LocalOrientation = CQuaternion{std::cos(-0.25f * kPi), 0.0f, 0.0f, std::sin(-0.25f * kPi)};
    CUnitPath path;
    ASSERT_TRUE(server.zoneMap.Map().FindPath(caster, {167.0f, 200.0f, 0.0f}, path, 1.0e6f, 0.0f));
    const float estimate = half->EstimateApproachTime(order, path);
    EXPECT_GT(estimate, 20.0f) << "the way to the door takes many ticks";
    EXPECT_LT(estimate, 1.0e6f);
}

// A group move frees the path of the units that move too however far off they are: the route runs
// through the cell of a unit walking nine units away, round which a move of its own bends.
TEST_F(WorldServerUnitOrdersTest, AGroupMovePassesThroughItsCompanionsAnywhere)
{
    // On the open grass north of the landing beach.
    const CVector from{150.25f, 80.25f, 0.0f};
    const CVector goal{161.75f, 80.25f, 0.0f};
    const CVector between{159.25f, 80.25f, 0.0f};
    for (bool group : {false, true}) {
        SCOPED_TRACE(group ? "group move" : "own move");
        CUnit* mover = Place(from);
        CUnit* other = Place(between);
        ASSERT_NE(mover, nullptr);
        ASSERT_NE(other, nullptr);
        Half(other)->OrderMoveTo({159.25f, 70.25f, 0.0f}, false, true, CUnitPath::kNoLengthLimit);
        Step();
        ASSERT_EQ(Half(other)->GetMotionState(), MotionState::Walking);
        CUnitServer* half = Half(mover);
        half->OrderMoveTo(goal, false, group, CUnitPath::kNoLengthLimit);
        ASSERT_TRUE(half->StartNextOrder());
        const CUnitPath& path = half->GetPath();
        const int cx = aimap::CellOf(other->m_LocalPosition.x);
        const int cy = aimap::CellOf(other->m_LocalPosition.y);
        bool through = false;
        for (const CRouteList* cells : {&path.goal.cells, &path.cells})
            for (const CRouteCell& cell : *cells)
                through |= cell.x == cx && cell.y == cy;
        EXPECT_EQ(through, group);
        EXPECT_TRUE(other->inAIGrid);
        server.RemoveObject(mover->GetKey());
        server.RemoveObject(other->GetKey());
    }
}

} // namespace
