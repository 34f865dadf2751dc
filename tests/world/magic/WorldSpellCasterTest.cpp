// How the world chooses the targets of a cast: the nearest living units, the given target first,
// only what the caster's player sees, missiles aimed once, and the anger of hostile spells.
#include <gtest/gtest.h>

#include "world/magic/WorldSpellCaster.h"
#include "world/magic/MagicFixtures.h"

using namespace magic_fixtures;

namespace {

// The units that the running effects were cast at, in order.
std::vector<CMapObject*> Targets(CMagicWorldFake& world)
{
    std::vector<CMapObject*> targets;
    for (const auto& effect : world.running.GetEffects())
        targets.push_back(effect->target.Get());
    return targets;
}

// A multi-target spell of a prototype whose effect is laid on its targets.
void MultiTarget(CSpell& spell, int32_t count)
{
    MakeSpell(spell, 12, 10.0f, 10);
    spell.targetCount = count;
    spell.range = 20.0f;
}

struct CViewerOf : CEffectViewer {
    bool SeesObject(const CMapObject& object) const override { return visible.count(&object) != 0; }
    std::set<const CMapObject*> visible;
};

} // namespace

TEST(WorldSpellCaster, PicksTheNearestLivingUnitsToThePoint)
{
    CMagicWorldFake world;
    std::vector<CUnit*> units;
    for (float x : {5.0f, 1.0f, 4.0f, 2.0f, 3.0f})
        units.push_back(world.AddUnit({x, 0, 0}));
    units[1]->dead = 1; // the nearest is dead
    CSpell spell;
    MultiTarget(spell, 3);
    CWorldSpellCaster(world).CastSpell(&spell, nullptr, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    EXPECT_EQ(Targets(world), (std::vector<CMapObject*>{units[3], units[4], units[2]}));

    // A unit given as target comes first even when others stand nearer the point.
    CMagicWorldFake second;
    CUnit* near = second.AddUnit({1, 0, 0});
    CUnit* given = second.AddUnit({9, 0, 0});
    MultiTarget(spell, 2);
    CWorldSpellCaster(second).CastSpell(&spell, nullptr, {0, 0, 0}, given, {0, 0, 0}, 0);
    EXPECT_EQ(Targets(second), (std::vector<CMapObject*>{given, near}));
}

TEST(WorldSpellCaster, APlayersUnitReachesOnlyWhatItsPlayerSees)
{
    CMagicWorldFake world;
    CUnit* hero = world.AddUnit({0, 0, 0});
    CUnit* seen = world.AddUnit({4, 0, 0});
    world.AddUnit({1, 0, 0}); // nearer but unseen
    CViewerOf viewer;
    viewer.visible = {seen};
    world.viewer = &viewer;
    CSpell spell;
    MultiTarget(spell, 3);
    CWorldSpellCaster(world).CastSpell(&spell, hero, {}, nullptr, {0, 0, 0}, 0);
    EXPECT_EQ(Targets(world), (std::vector<CMapObject*>{seen}));
}

TEST(WorldSpellCaster, AMissileWithAFilterAimsOnceAtTheGivenTarget)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, 0, 0});
    CUnit* victim = world.AddUnit({6, 0, 0});
    world.AddUnit({2, 0, 0});
    CSpell spell;
    MakeSpell(spell, 3, 10.0f, 0, 1.0f);
    spell.flags = CSpell::kMissile | CSpell::kFilterHostile;
    spell.targetCount = 1;
    spell.range = 20.0f;
    CWorldSpellCaster(world).CastSpell(&spell, mage, {}, victim, victim->m_LocalPosition, 0);
    ASSERT_EQ(world.running.Size(), 1u);
    // A missile flies to the aim point, with no target object.
    EXPECT_EQ(world.running.GetEffects()[0]->target.Get(), nullptr);
    EXPECT_FLOAT_EQ(world.running.GetEffects()[0]->targetPoint.x, 6.0f);
    EXPECT_FLOAT_EQ(world.running.GetEffects()[0]->targetPoint.z, 0.3f);
}

TEST(WorldSpellCaster, UnitsCastOnlyInAGameZoneAndSomeTypesNever)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, 0, 0});
    CUnit* victim = world.AddUnit({3, 0, 0});
    CSpell spell;
    MakeSpell(spell, 12, 10.0f, 10);
    world.gameMode = 2;
    CWorldSpellCaster(world).CastSpell(&spell, mage, {}, victim, {}, 0);
    EXPECT_EQ(world.running.Size(), 0u);
    // Traps and scripts cast without a caster in every mode.
    CWorldSpellCaster(world).CastSpell(&spell, nullptr, {}, victim, {}, 0);
    EXPECT_EQ(world.running.Size(), 1u);
    world.gameMode = 1;
    for (int type : {21, 27, 36}) {
        MakeSpell(spell, type, 10.0f, 10);
        CWorldSpellCaster(world).CastSpell(&spell, mage, {}, victim, {}, 0);
    }
    EXPECT_EQ(world.running.Size(), 1u);
}

TEST(WorldSpellCaster, AHostileSpellAngersItsTargetEvenWhenItEndsAtOnce)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, 0, 0});
    CUnit* victim = world.AddUnit({3, 0, 0});
    CSpell spell;
    MakeSpell(spell, 25, 10.0f, 10);
    CWorldSpellCaster(world).CastSpell(&spell, mage, {}, victim, {}, 0);
    EXPECT_EQ(world.attacked, (std::vector<CUnit*>{victim}));
    EXPECT_NE(victim->GetState() & CUnit::kHostilityChanged, 0u);
    EXPECT_NE(mage->GetState() & CUnit::kHostilityChanged, 0u);
    // A friendly type does not.
    MakeSpell(spell, 24, 10.0f);
    CWorldSpellCaster(world).CastSpell(&spell, mage, {}, victim, {}, 0);
    EXPECT_EQ(world.attacked.size(), 1u);
}
