// Combat options: what a unit's weapon and spells become, the score of an option against a
// target, the area and support rules, the choice with its failed candidates, and the saved forms.
#include <gtest/gtest.h>

#include "core/streams/MemoryStream.h"
#include "PerceptionFixtures.h"

using namespace perception_fixtures;

namespace {

class CombatOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    static CFakeBrain& Brain(CUnit* unit) { return CPerceptionWorld::Brain(unit); }
    static SSpellFacts Spell(int32_t position, float radius = 0.0f, float amount = 12.0f)
    {
        SSpellFacts spell;
        spell.prototypePosition = position;
        spell.range = 9.0f;
        spell.targetCount = 3;
        spell.effectRadius = radius;
        spell.effectAmount = amount;
        spell.effectDuration = 40.0f;
        spell.damageKind = 3;
        return spell;
    }

    CTestPlayer player{7, 1};
    CTestInstallation installation;
    CPerceptionWorld world{installation};
};

SCombatOption Weapon(int16_t slashing)
{
    SCombatOption option;
    option.damage[2] = slashing;
    return option;
}

} // namespace

TEST_F(CombatOptionsTest, RebuildSortsSpellsByTheirPrototypePosition)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CFakeBrain& brain = Brain(unit);
    brain.facts.weaponRange = 1.5f;
    brain.facts.weaponDamage[1] = 7;
    brain.spells = {{0, Spell(0)}, {1, Spell(3, 2.5f)}, {2, Spell(24)}, {3, Spell(12)}, {4, Spell(50)}, {5, Spell(42)}};
    brain.options.Rebuild(brain);
    const auto& attack = brain.options.GetAttack();
    const auto& support = brain.options.GetSupport();
    ASSERT_EQ(attack.size(), 3u);
    ASSERT_EQ(support.size(), 2u);
    EXPECT_EQ(attack[0].type, CombatOptionType::Weapon);
    EXPECT_FLOAT_EQ(attack[0].range, 1.5f);
    EXPECT_EQ(attack[1].type, CombatOptionType::DamageSingle);
    EXPECT_EQ(attack[1].extraTargets, 2);
    EXPECT_EQ(attack[1].damage[0], 0x7fff);
    EXPECT_EQ(attack[1].damage[1 + 3], 12);
    EXPECT_EQ(attack[2].type, CombatOptionType::DamageArea);
    EXPECT_FLOAT_EQ(attack[2].radiusOrAmount, 2.5f);
    EXPECT_EQ(support[0].type, CombatOptionType::Healing);
    EXPECT_FLOAT_EQ(support[0].radiusOrAmount, 12.0f);
    EXPECT_EQ(support[1].type, CombatOptionType::FriendEffectNotSupport);
    EXPECT_EQ(support[1].effectValue, 12);
    // The largest option value of the attack array: 12 x 1.3.
    EXPECT_FLOAT_EQ(brain.options.GetThreat(), 15.6f);

    // A body without a weapon casts with its natural reach.
    brain.facts.bodyKind = 16;
    brain.facts.naturalRange = 4.0f;
    brain.options.Rebuild(brain);
    EXPECT_EQ(brain.options.GetAttack()[0].type, CombatOptionType::DamageSingle);
    EXPECT_FLOAT_EQ(brain.options.GetAttack()[0].range, 4.0f);

    // A named unit fights only with its weapon.
    CUnit* named = world.Place({32.0f, 20.0f, 0.0f}, 1000000000, 0);
    Brain(named).spells = brain.spells;
    Brain(named).facts.bodyKind = 16;
    Brain(named).options.Rebuild(Brain(named));
    ASSERT_EQ(Brain(named).options.GetAttack().size(), 1u);
    EXPECT_EQ(Brain(named).options.GetAttack()[0].type, CombatOptionType::Weapon);
    EXPECT_TRUE(Brain(named).options.GetSupport().empty());
}

TEST_F(CombatOptionsTest, WeaponScoreWeighsArmourDistanceAndKillingTime)
{
    CUnit* caster = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* target = world.Place({30.0f, 16.0f, 0.0f}, 2, 1);
    Brain(target).facts.protection[1] = 5;
    Brain(target).facts.hitPoints = 45;
    const std::vector<CUnit*> enemies{target};
    const SCombatOption weapon = Weapon(20);
    // 15 after armour, 4 units away: 15 - 100, then 2 x (45 / 15) for the time to kill.
    EXPECT_FLOAT_EQ(CCombatOptions::Score(caster->m_LocalPosition, Brain(caster), enemies, nullptr, target,
                                          CCombatOptions::kThreshold, weapon),
                    -91.0f);
    // Below the threshold already, it is returned before the distance.
    EXPECT_FLOAT_EQ(CCombatOptions::Score(caster->m_LocalPosition, Brain(caster), enemies, nullptr, target, 100.0f,
                                          weapon),
                    15.0f);
    // The current target earns a bonus of 10; no damage at all takes 20 x 2 for the killing time.
    EXPECT_FLOAT_EQ(CCombatOptions::Score(target->m_LocalPosition, Brain(caster), enemies, target, target,
                                          CCombatOptions::kThreshold, Weapon(3)),
                    10.0f - 40.0f);
}

TEST_F(CombatOptionsTest, HealingHelpsOnlyTheWoundedAndTheBadlyWoundedFirst)
{
    CUnit* healer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* patient = world.Place({31.0f, 20.0f, 0.0f}, 2, 0);
    Brain(healer).facts.hitPoints = Brain(healer).facts.maxHitPoints = 50;
    Brain(patient).options.SetThreat(8.0f);
    SCombatOption heal;
    heal.type = CombatOptionType::Healing;
    heal.slot = 0;
    heal.range = 5.0f;
    heal.extraTargets = 2;
    const std::vector<CUnit*> friends{healer, patient};
    struct Case {
        int32_t hitPoints;
        float score;
    };
    // 99 of 100 needs nothing; below a third: 3 x threat, and once more for a healer at full health;
    // otherwise 3 + 2 + 2 x min(n - 1, extra targets).
    for (const Case& c : {Case{99, CCombatOptions::kNoScore}, Case{30, 32.0f}, Case{50, 7.0f}}) {
        SCOPED_TRACE(c.hitPoints);
        Brain(patient).facts.hitPoints = c.hitPoints;
        Brain(patient).facts.healthyMaxHitPoints = 100;
        EXPECT_FLOAT_EQ(CCombatOptions::Score(healer->m_LocalPosition, Brain(healer), friends, nullptr, patient,
                                              CCombatOptions::kThreshold, heal),
                        c.score);
    }
    // Beyond its range a support option loses 250 a unit.
    Brain(patient).facts.hitPoints = 50;
    EXPECT_FLOAT_EQ(CCombatOptions::Score({24.0f, 20.0f, 0.0f}, Brain(healer), friends, nullptr, patient,
                                          CCombatOptions::kThreshold, heal),
                    7.0f - 250.0f * 2.0f);
}

TEST_F(CombatOptionsTest, AreaSpellsSpareFriendsAndTheCaster)
{
    CUnit* caster = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemy = world.Place({30.0f, 10.0f, 0.0f}, 2, 1);
    CUnit* mate = world.Place({34.0f, 10.0f, 0.0f}, 3, 0);
    CFakeBrain& brain = Brain(caster);
    brain.spells = {{0, Spell(3, 3.0f)}};
    brain.options.Rebuild(brain);
    brain.perception.Update(caster);
    ASSERT_FALSE(brain.perception.GetCandidates().empty());
    const SCombatChoice area{0, enemy};
    EXPECT_FALSE(brain.options.CanUse(brain, area));
    mate->m_LocalPosition.x = 40.0f;
    EXPECT_TRUE(brain.options.CanUse(brain, area));
    enemy->m_LocalPosition.y = 18.0f;
    EXPECT_FALSE(brain.options.CanUse(brain, area));
    // The weapon has no such rule; a slot without an option cannot be used.
    EXPECT_TRUE(brain.options.CanUse(brain, {-1, enemy}));
    EXPECT_FALSE(brain.options.CanUse(brain, {5, enemy}));
}

TEST_F(CombatOptionsTest, ChoiceAttacksTheBestTargetAndIgnoresOneItCannotReach)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* near = world.Place({30.0f, 18.0f, 0.0f}, 2, 1);
    CUnit* far = world.Place({30.0f, 12.0f, 0.0f}, 3, 1);
    CFakeBrain& brain = Brain(unit);
    brain.facts.weaponDamage[1] = 30;
    brain.options.Rebuild(brain);
    const std::vector<CUnit*> enemies{near, far};

    SCombatChoice choice;
    brain.options.Choose(brain, choice, enemies, unit->m_LocalPosition, false, true);
    EXPECT_EQ(choice.target, near);
    EXPECT_EQ(choice.slot, -1);
    brain.options.Apply(brain, choice);
    EXPECT_EQ(brain.orders, std::vector<std::string>{"attack 2"});
    // Applying the running choice again gives no new order.
    brain.options.Apply(brain, choice);
    EXPECT_EQ(brain.orders.size(), 1u);

    // The nearer one cannot be attacked: it is ignored for 20 ticks and the other is chosen.
    brain.SetAction(BrainAction::Idle, nullptr, 0);
    brain.refused[near] = true;
    brain.options.Choose(brain, choice, enemies, unit->m_LocalPosition, false, true);
    EXPECT_EQ(choice.target, far);
    ASSERT_EQ(brain.perception.GetIgnored().size(), 1u);
    EXPECT_EQ(brain.perception.GetIgnored()[0].unit.Get(), near);
    EXPECT_EQ(brain.perception.GetIgnored()[0].ticks, 20);

    // Without options to choose from, the choice is empty.
    CUnit* bare = world.Place({31.0f, 20.0f, 0.0f}, 4, 0);
    Brain(bare).facts.bodyKind = 16;
    Brain(bare).options.Rebuild(Brain(bare));
    Brain(bare).options.Choose(Brain(bare), choice, enemies, bare->m_LocalPosition, false, true);
    EXPECT_EQ(choice.target, nullptr);
}

TEST_F(CombatOptionsTest, SpellChoicesBecomeUseOrders)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemy = world.Place({30.0f, 18.0f, 0.0f}, 2, 1);
    CFakeBrain& brain = Brain(unit);
    brain.options.Apply(brain, {3, enemy});
    EXPECT_EQ(brain.orders, std::vector<std::string>{"use 3 2"});
    EXPECT_EQ(brain.GetActionState(), BrainAction::Using);
    const SCombatChoice current = CCombatOptions::GetCurrentChoice(brain);
    EXPECT_EQ(current.slot, 3);
    EXPECT_EQ(current.target, enemy);
}

TEST_F(CombatOptionsTest, SavedOptionsHaveTheirBytesAndOldFormsLoad)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CFakeBrain& brain = Brain(unit);
    brain.facts.weaponRange = 2.0f;
    brain.facts.weaponDamage[0] = 5;
    brain.options.Rebuild(brain);
    CMemoryStream stream;
    brain.options.Save(stream);
    // clang-format off
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0,                                   // one attack option
        0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,           // type 0, slot -1
        0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // range 2, extra targets, radius, effect
        0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // damage record
        0, 0, 0, 0,                                   // no support option
        0, 0, 0xA0, 0x40,                             // threat 5
    };
    // clang-format on
    ASSERT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()), expected);
    CCombatOptions loaded;
    stream.Seek(0);
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.GetAttack().size(), 1u);
    EXPECT_FLOAT_EQ(loaded.GetThreat(), 5.0f);

    // Before 90: only the attack array, 24 bytes an option.
    CMemoryStream old;
    old.SetVersion(89);
    old.WriteInt32(2);
    for (int32_t slot : {-1, 4}) {
        old.WriteInt32(slot);
        old.WriteInt32(0x55555555);
        for (int i = 0; i < 8; ++i)
            old.WriteInt16(static_cast<int16_t>(i));
    }
    old.Seek(0);
    ASSERT_TRUE(loaded.Load(old));
    ASSERT_EQ(loaded.GetAttack().size(), 2u);
    EXPECT_EQ(loaded.GetAttack()[0].type, CombatOptionType::Weapon);
    EXPECT_EQ(loaded.GetAttack()[1].type, CombatOptionType::DamageSingle);
    EXPECT_FLOAT_EQ(loaded.GetAttack()[1].range, 1.0f);
    EXPECT_EQ(loaded.GetAttack()[1].damage[7], 7);
    EXPECT_TRUE(loaded.GetSupport().empty());
    EXPECT_EQ(old.GetPosition(), old.GetSize());

    // Before 75 there is nothing to read; an unknown type or a count past the end loads nothing.
    CMemoryStream none;
    none.SetVersion(74);
    EXPECT_TRUE(loaded.Load(none));
    EXPECT_TRUE(loaded.GetAttack().empty());
    for (int32_t first : {1, 1000}) {
        CMemoryStream bad;
        bad.Write(expected.data(), static_cast<int>(expected.size()));
        bad.Seek(0);
        bad.WriteInt32(first);
        if (first == 1)
            bad.WriteInt32(9);
        bad.Seek(0);
        EXPECT_FALSE(loaded.Load(bad));
    }
}
