// The magic effects' rules by effect type: intensities and laid powers, the fireball's timing and
// sounds, walls and clouds and whom they hit, missiles, removal of caster and target, and the save.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/streams/MemoryStream.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectSound.h"
#include "world/effects/EffectSoundSeq.h"
#include "world/effects/EffectWall.h"
#include "world/magic/WorldSpellCaster.h"
#include "world/magic/MagicFixtures.h"

using namespace magic_fixtures;

namespace {

// Casts through the world's caster and steps nothing more.
void Cast(CMagicWorldFake& world, const CSpell& spell, CUnit* caster, CMapObject* target, CVector point)
{
    // The caster object is a temporary. What a cast leaves behind is in world.running and
    // world.effectMap, and the cases tick the world from there.
    CWorldSpellCaster(world).CastSpell(&spell, caster, {}, target, point, 0);
}

} // namespace

TEST(MagicEffect, IntensityGivesThePowerOfTheLaidEffect)
{
    // Pairs of spell amount and expected power. The table's base amount is 10, so these are 1, 2,
    // 8, 0.1 and 80 times the base. A tenth gives the same 12 as the base itself, and 80 times the
    // same 28 as 8 times: the power is held at both ends.
    const std::pair<float, int> cases[] = {{10.0f, 12}, {20.0f, 16}, {80.0f, 28}, {1.0f, 12}, {800.0f, 28}};
    for (auto [amount, power] : cases) {
        CMagicWorldFake world;
        CTarget* stone = world.AddTarget({1, 1, 0});
        CSpell spell;
        MakeSpell(spell, 12, amount, 50);
        Cast(world, spell, nullptr, stone, {});
        ASSERT_EQ(stone->GetEffects().size(), 1u) << amount;
        EXPECT_EQ(stone->GetEffects()[0].power, power) << amount;
        // The spell's duration goes over to the laid effect unchanged.
        EXPECT_EQ(stone->GetEffects()[0].remainingTicks, 50);
        // It ends at its next tick, having built nothing.
        EXPECT_EQ(world.running.Size(), 1u);
        world.Tick();
        EXPECT_EQ(world.running.Size(), 0u);
        EXPECT_TRUE(world.effectMap.empty());
    }
    EXPECT_FLOAT_EQ(CMagicEffect::Intensity(1.0f), 0.8f);
}

TEST(MagicEffect, DamageRecordByTypeAndDuration)
{
    // No world is set, since the record is built from the spell alone.
    CMagicEffect effect;
    MakeSpell(effect.spell, 6, 12.0f, 16);
    CDamageRecord fire = effect.BuildDamage();
    EXPECT_EQ(fire.amounts[kDamageThermal], 1.0f);
    EXPECT_EQ(fire.extraWord, 1);
    EXPECT_EQ(fire.armourFactor, 0.25f);
    // For a duration of 16 ticks the power is a quarter of the amount 12. The fire arrow below has
    // no duration and delivers its whole amount.
    EXPECT_EQ(fire.power, 3.0f);
    EXPECT_EQ(fire.location, 6);
    // Type 12 does no damage of its own: the same amount of 12 leaves every kind and the power at
    // 0.
    MakeSpell(effect.spell, 12, 12.0f);
    CDamageRecord none = effect.BuildDamage();
    for (float amount : none.amounts)
        EXPECT_EQ(amount, 0.0f);
    EXPECT_EQ(none.power, 0.0f);
}

// speed 5: a target 2 x 5 / 15 away gives the timer round(2) - 2 = 0.
TEST(MagicEffect, FireballTimingAndItsStartSounds)
{
    struct Case {
        float distance;
        bool sequence;
        int explodesOnTick;
    };
    // The flight lasts distance / speed x 15 ticks: 6 / 5 x 15 = 18 and 7 / 5 x 15 = 21. The timer
    // starts 2 below that and the explosion comes 2 ticks after the timer's count, so the hit
    // falls on ticks 18 and 21. The sums are written out to show both steps.
    for (Case c : {Case{2.0f * 5.0f / 15.0f, false, 2}, Case{6.0f, false, 18 - 2 + 2}, Case{7.0f, true, 21 - 2 + 2}}) {
        CMagicWorldFake world;
        CUnit* mage = world.AddUnit({0, 0, 0});
        CUnit* victim = world.AddUnit({c.distance, 0, 0});
        CSpell spell;
        // With the radius 0.3 the mage is out of reach even in the shortest case, where the target
        // point is about 0.67 away.
        MakeSpell(spell, 3, 10.0f, 0, 0.3f);
        spell.speed = 5.0f;
        spell.flags = CSpell::kMissile;
        Cast(world, spell, mage, nullptr, {c.distance, 0, 0});
        // Start timers of 0 and 16 get the single sound and 19 gets the sequence, so the choice
        // changes somewhere between 16 and 19.
        EXPECT_EQ(world.Effects<CEffectSoundSeq>().size(), c.sequence ? 1u : 0u) << c.distance;
        EXPECT_EQ(world.Effects<CEffectSound>().size(), c.sequence ? 0u : 1u) << c.distance;
        int tick = 0;
        // The limit only stops the loop if nothing explodes; the latest expected hit is on tick
        // 21.
        while (world.hits.empty() && tick < 40) {
            world.Tick();
            ++tick;
        }
        EXPECT_EQ(tick, c.explodesOnTick) << c.distance;
        ASSERT_EQ(world.hits.size(), 1u);
        EXPECT_EQ(world.hits[0].target, victim);
        EXPECT_EQ(world.hits[0].attacker, mage);
        EXPECT_EQ(world.noises, 1);
    }
}

TEST(MagicEffect, WallOfFireHitsAlongItsLineAndNamesTheCasterOnce)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, -10, 0});
    // The wall stands across the line from the caster: along x through (0, 0).
    CUnit* near = world.AddUnit({1.0f, 0.4f, 0});
    // The second coordinate is the distance from the wall's line: 0.4 is hit and 0.6 is not. The
    // unit at 3.5 stands on the line but past its end, as the wall reaches 3 to each side.
    CUnit* far = world.AddUnit({1.0f, 0.6f, 0});
    CUnit* outside = world.AddUnit({3.5f, 0.0f, 0});
    CSpell spell;
    MakeSpell(spell, 6, 10.0f, 8, 3.0f);
    spell.flags = CSpell::kMissile;
    Cast(world, spell, mage, nullptr, {0, 0, 0});
    ASSERT_EQ(world.Effects<CEffectWall>().size(), 1u);
    // The sign depends on which way the wall was laid, so only the length is compared.
    EXPECT_FLOAT_EQ(std::fabs(world.Effects<CEffectWall>()[0]->extent.x), 3.0f);
    for (int i = 0; i < 10; ++i)
        world.Tick();
    // Timer 8, 4 and 0.
    ASSERT_EQ(world.hits.size(), 3u);
    for (const SHit& hit : world.hits)
        EXPECT_EQ(hit.target, near);
    // Only the first hit names an attacker; the later ones carry null although the mage is still
    // in the world.
    EXPECT_EQ(world.hits[0].attacker, mage);
    EXPECT_EQ(world.hits[1].attacker, nullptr);
    (void)far;
    (void)outside;
    // At timer -1 the wall and its sequence go, the end sound plays and the light rises.
    world.Tick();
    EXPECT_TRUE(world.Effects<CEffectWall>().empty());
    EXPECT_TRUE(world.Effects<CEffectSoundSeq>().empty());
    ASSERT_EQ(world.Effects<CEffectPointLight>().size(), 1u);
    // The table gives a light strength of 2 and a rise divisor of 4, hence 2 / 4 = 0.5 a tick.
    EXPECT_FLOAT_EQ(world.Effects<CEffectPointLight>()[0]->velocity.z, 0.5f);
    // The light stays until the timer is below -80.
    int more = 0;
    // From -1 down to -81, the first value below -80, it takes 80 ticks. The limit of 200 only
    // guards against a light that stays.
    while (world.running.Size() > 0 && more < 200) {
        world.Tick();
        ++more;
    }
    EXPECT_NEAR(more, 80, 1);
    EXPECT_TRUE(world.effectMap.empty() || world.Effects<CEffectPointLight>().empty());
}

TEST(MagicEffect, FireArrowHitsWhenItsMissileArrives)
{
    CMagicWorldFake world;
    CUnit* archer = world.AddUnit({0, 0, 0});
    CUnit* victim = world.AddUnit({3, 0, 0});
    CSpell spell;
    MakeSpell(spell, 0, 20.0f);
    Cast(world, spell, archer, victim, {});
    // These pointers carry no reference. They are read before the world ticks, because the arrow
    // is released when it arrives.
    auto arrows = world.Effects<CEffectArrow>();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0]->particleType, 8209);
    EXPECT_EQ(arrows[0]->shooterKey, archer->GetKey());
    EXPECT_EQ(arrows[0]->soundName, "magic\\Firearrow\\circle.wav");
    // The loop stops at the first hit, so the checks below see the world as it is right after the
    // impact.
    for (int i = 0; i < 8 && world.hits.empty(); ++i)
        world.Tick();
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].target, victim);
    EXPECT_EQ(world.hits[0].damage.power, 20.0f);
    EXPECT_TRUE(world.Effects<CEffectArrow>().empty());
    // The burn rides on the target.
    auto burns = world.Effects<CEffectParticle>();
    ASSERT_EQ(burns.size(), 1u);
    EXPECT_EQ(burns[0]->particleType, 8257);
    EXPECT_EQ(burns[0]->carrierKey, victim->GetKey());

    // At a stone the missile spell ends at once without visuals.
    CTarget* stone = world.AddTarget({5, 5, 0});
    // The burn on the first victim may still be there, so the sizes before and after are compared
    // instead of expecting an empty map.
    size_t before = world.effectMap.size();
    Cast(world, spell, archer, stone, {});
    EXPECT_EQ(world.effectMap.size(), before);
}

TEST(MagicEffect, RemovingTheCasterKeepsItRemovingTheTargetDropsIt)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, 0, 0});
    CUnit* watched = world.AddUnit({5, 0, 0});
    CSpell spell;
    MakeSpell(spell, 24, 10.0f);
    Cast(world, spell, mage, watched, {});
    ASSERT_EQ(world.running.Size(), 1u);
    // The heal happens in the cast itself, as no tick has run yet.
    ASSERT_EQ(world.heals.size(), 1u);
    // The fake keeps the removed object alive, so the null caster below comes from the notice
    // given to the effects and not from a deletion.
    world.Remove(mage);
    EXPECT_EQ(world.running.Size(), 1u);
    EXPECT_EQ(world.running.GetEffects()[0]->caster.Get(), nullptr);
    // The target's removal ends the effect at once, without waiting for a tick.
    world.Remove(watched);
    EXPECT_EQ(world.running.Size(), 0u);
}

TEST(MagicEffect, SaveLayoutAndLoadFindsTheVisualsByKey)
{
    CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0, 0, 0});
    CSpell spell;
    MakeSpell(spell, 8, 10.0f, 40, 2.5f);
    spell.flags = CSpell::kMissile;
    Cast(world, spell, mage, nullptr, {4, 0, 0});
    ASSERT_EQ(world.running.Size(), 1u);
    CMagicEffect& cloud = *world.running.GetEffects()[0];
    CMemoryStream saved;
    cloud.Save(saved);
    ASSERT_EQ(saved.GetSize(), CMagicEffect::kSavedSize);
    const uint8_t* bytes = saved.GetBuffer();
    // Words are copied out because offsets such as 98 and 102 are not multiples of 4, and reading
    // them through an int pointer would be undefined.
    auto word = [&](int at) {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    EXPECT_EQ(word(12), mage->GetKey());
    EXPECT_EQ(word(16), -1);                        // no target object
    EXPECT_EQ(word(32), CMagicEffect::kLasting);
    // The spell starts at 36 and takes 62 bytes, so this word is at 98. It holds the type in its
    // upper half, as MakeSpell sets it.
    EXPECT_EQ(word(36 + 62), 8 << 16);              // the kind word after the spell
    EXPECT_EQ(word(102), cloud.mainEffect.GetKey()); // main, sound, light
    EXPECT_EQ(word(106), cloud.soundEffect.GetKey());
    EXPECT_EQ(word(110), cloud.lightEffect.GetKey());
    // No tick has run since the cast, so the timer still equals the duration.
    EXPECT_EQ(word(114), 40);                       // timer
    float x;
    std::memcpy(&x, bytes + 122, 4);
    EXPECT_EQ(x, 4.0f); // the origin again

    CMagicEffect loaded;
    saved.Seek(0);
    ASSERT_TRUE(loaded.Load(saved, &world));
    // Only keys were saved; the load looks them up in the world, so both effects now refer to the
    // very same visuals.
    EXPECT_EQ(loaded.mainEffect.Get(), cloud.mainEffect.Get());
    EXPECT_EQ(loaded.caster.Get(), mage);
    EXPECT_EQ(loaded.GetType(), 8);
    EXPECT_EQ(loaded.spell.effect.radius, 2.5f);
    // The visuals belong to the cloud, which is still running, so the second effect is abandoned
    // before it is destroyed.
    loaded.Abandon();

    // A short or damaged save is refused and takes nothing.
    CMagicEffectList list;
    CMemoryStream cut;
    // The list starts with a count byte. It announces one effect, but 100 bytes cannot hold one:
    // the origin alone reaches up to byte 126.
    cut.WriteUInt8(1);
    cut.Write(saved.GetBuffer(), 100);
    cut.Seek(0);
    EXPECT_FALSE(list.Load(cut, &world));
    EXPECT_EQ(list.Size(), 0u);
    CMemoryStream whole;
    world.running.Save(whole);
    whole.Seek(0);
    EXPECT_TRUE(list.Load(whole, &world));
    EXPECT_EQ(list.Size(), 1u);
    // These too are duplicates of effects that the world is still running.
    for (const auto& effect : list.GetEffects())
        effect->Abandon();
}

TEST(MagicEffect, CharmTurnsTheTargetOrTheCasterComplains)
{
    for (bool works : {true, false}) {
        CMagicWorldFake world;
        world.charmWorks = works;
        CUnit* mage = world.AddUnit({0, 0, 0});
        CUnit* beast = world.AddUnit({3, 0, 0});
        mage->side = 1;
        beast->side = 4;
        // The effect is driven by hand instead of through the world, which makes the result of
        // each Update visible: 1 while it goes on, 0 when it is over.
        CSharedRef<CMagicEffect> effect(NewSharedObject<CMagicEffect>());
        CSpell spell;
        MakeSpell(spell, 36, 10.0f);
        effect->Setup(&world, spell, mage, {}, beast, beast->m_LocalPosition, 0);
        EXPECT_EQ(effect->Update(), 1);
        EXPECT_EQ(effect->Update(), 0);
        EXPECT_EQ(beast->side, works ? 1 : 4);
        // A refusal shows only in the caster's acknowledgement 26; the side stays 4 and no sound
        // is created.
        EXPECT_EQ(world.acks, works ? std::vector<int32_t>{} : std::vector<int32_t>{26});
        EXPECT_EQ(world.Effects<CEffectSound>().size(), works ? 1u : 0u);
    }
}

TEST(MagicEffect, LastingTypesHitAndEndByTheirOwnRules)
{
    // Acid column: one round of hits at timer 16, the end after 31 lasting ticks.
    {
        CMagicWorldFake world;
        CUnit* victim = world.AddUnit({1, 0, 0});
        CSpell spell;
        MakeSpell(spell, 5, 10.0f, 0, 2.0f);
        CWorldSpellCaster(world).CastSpell(&spell, nullptr, {}, nullptr, {0, 0, 0}, 0);
        int ticks = 0;
        while (world.running.Size() > 0 && ticks < 100) {
            world.Tick();
            ++ticks;
        }
        ASSERT_EQ(world.hits.size(), 1u);
        EXPECT_EQ(world.hits[0].target, victim);
        EXPECT_EQ(world.hits[0].damage.amounts[kDamageChemical], 1.0f);
        EXPECT_EQ(world.hits[0].damage.extraWord, 1);
        // The 31 lasting ticks and one more.
        EXPECT_EQ(ticks, 32);
    }
    // A trap's field hits every 4th tick and never ends by itself.
    {
        CMagicWorldFake world;
        world.AddUnit({0.5f, 0, 0});
        CSpell spell;
        // The duration of 3 does not limit this type: it is still running after 40 ticks, with 40
        // / 4 = 10 hits.
        MakeSpell(spell, 39, 10.0f, 3, 2.0f);
        CWorldSpellCaster(world).CastSpell(&spell, nullptr, {}, nullptr, {0, 0, 0}, 0);
        for (int i = 0; i < 40; ++i)
            world.Tick();
        EXPECT_EQ(world.running.Size(), 1u);
        EXPECT_EQ(world.hits.size(), 10u);
    }
    // A vision ends when the watched unit dies.
    {
        CMagicWorldFake world;
        CUnit* mage = world.AddUnit({0, 0, 0});
        CUnit* watched = world.AddUnit({9, 0, 0});
        CSpell spell;
        MakeSpell(spell, 23, 10.0f, 100);
        CWorldSpellCaster(world).CastSpell(&spell, mage, {}, watched, {}, 0);
        world.Tick();
        EXPECT_EQ(world.running.Size(), 1u);
        // The spell has 100 ticks to go, so an end within the next two can only come from the
        // death.
        watched->dead = 1;
        world.Tick();
        world.Tick();
        EXPECT_EQ(world.running.Size(), 0u);
        EXPECT_TRUE(world.effectMap.empty() || world.Effects<CEffectShowVisibility>().empty());
    }
    // A teleport without a place to stand leaves the caster where it is, and it says so.
    {
        CMagicWorldFake world;
        CUnit* mage = world.AddUnit({0, 0, 0});
        CSpell spell;
        MakeSpell(spell, 28, 10.0f, 0);
        spell.flags = CSpell::kMissile;
        CWorldSpellCaster(world).CastSpell(&spell, mage, {}, nullptr, {8, 8, 0}, 0);
        for (int i = 0; i < 40; ++i)
            world.Tick();
        EXPECT_EQ(world.acks, std::vector<int32_t>{16});
        // The fake's MoveUnit puts a unit wherever it is told, so an unchanged position shows that
        // it was not asked to.
        EXPECT_EQ(mage->m_LocalPosition.x, 0.0f);
        EXPECT_EQ(world.running.Size(), 0u);
    }
}

// Saves are untrusted: points and spell numbers that are not finite are refused, and a fireball from
// a save whose speed is tiny flies for the longest a timer counts instead of a count that cannot be
// converted.
TEST(MagicEffect, ASaveWithNonFiniteValuesIsRefusedAndATinySpeedKeepsTheTimerInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        CVector point;
        float speed;
        float radius;
    };
    // Each case spoils one value and keeps the others valid, so a refusal can be traced to that
    // value.
    for (Case c : {Case{"infinite point", {inf, 0, 0}, 5.0f, 0.0f}, Case{"NaN point", {0, nan, 0}, 5.0f, 0.0f},
                   Case{"NaN speed", {4, 0, 0}, nan, 0.0f}, Case{"infinite radius", {4, 0, 0}, 5.0f, inf}}) {
        CMagicWorldFake world;
        CMagicEffect effect;
        MakeSpell(effect.spell, 3, 10.0f, 0, c.radius);
        effect.spell.speed = c.speed;
        effect.targetPoint = c.point;
        CMemoryStream saved;
        effect.Save(saved);
        saved.Seek(0);
        CMagicEffect loaded;
        EXPECT_FALSE(loaded.Load(saved, &world)) << c.name;
        // The stream is marked as failed too, so a caller reading on from it notices the refusal.
        EXPECT_FALSE(saved.IsOk()) << c.name;
        // A refused effect is not attached to the world.
        EXPECT_EQ(loaded.world, nullptr) << c.name;
    }

    CMagicWorldFake world;
    CMagicEffect slow;
    MakeSpell(slow.spell, 3, 10.0f);
    // The value is finite, so the load accepts it. The flight would last 6 / 1e-30 x 15 = 9e31
    // ticks, far beyond an int32, and converting such a float is undefined; the timer is therefore
    // capped.
    slow.spell.speed = 1e-30f;
    slow.spell.flags = CSpell::kMissile;
    slow.targetPoint = {6, 0, 0};
    CMemoryStream saved;
    slow.Save(saved);
    saved.Seek(0);
    CMagicEffect loaded;
    ASSERT_TRUE(loaded.Load(saved, &world));
    // The first update after the load starts the flight and sets the timer.
    loaded.Update();
    EXPECT_EQ(loaded.state, CMagicEffect::kTravelling);
    EXPECT_EQ(loaded.timer, CMagicEffect::kLongestTimer);
    loaded.Abandon();
}
