// What the effects do on the server's ticks: missiles fly, land and deliver; sounds, particle
// sources and whirlwinds end when their rules say; view displays follow their units.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "core/streams/MemoryStream.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectArrowFigure.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectSound.h"
#include "world/effects/EffectTornado.h"
#include "world/effects/EffectFixtures.h"

using namespace effect_fixtures;

namespace {

// The blow that the arrow tests follow through a flight, a shot made by the manager and a save.
// Power 7.5 and impaling 1.0 are easy to recognise in a hit or in saved bytes; whatever is not set
// here, such as the armour factor of 1.0 that the save test finds, comes from
// MakeEmptyDamageRecord.
CDamageRecord ShotRecord()
{
    CDamageRecord record = MakeEmptyDamageRecord();
    record.amounts[kDamageImpaling] = 1.0f;
    record.power = 7.5f;
    return record;
}

} // namespace

// Segment is one server tick and answers 1 while the effect goes on, 0 on the tick that ends it.
// The blow has to come on that last tick and not earlier, so the hits are checked empty after two
// ticks and counted after the third.
TEST(EffectArrowFigure, FliesToTheAimPointAndDeliversTheRecordTheTickItArrives)
{
    CWorldFake world;
    CUnit* shooter = world.AddUnit(2, {0, 0, 0});
    CTarget* target = world.AddTarget(5, {4.0f, 0.0f, 0.0f});
    target->boxHigh.z = 2.0f; // aimed at 1.0 above its position
    auto* arrow = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    arrow->SetShot(2, 5, ShotRecord());

    // 4/3 a tick: two ticks in flight, the third lands exactly on the aim point.
    EXPECT_EQ(arrow->Segment(), 1);
    // The speed is measured over the ground: the aim point lies 1.0 higher, and a speed along the
    // slanted path would give x = 4/3 * 4 / 4.123 = 1.294 here, well outside the tolerance.
    EXPECT_NEAR(arrow->m_LocalPosition.x, 4.0f / 3.0f, 1e-5f);
    // SetShot leaves the mark at 1, and the first tick of flight clears it.
    EXPECT_EQ(arrow->fromHand, 0);
    EXPECT_EQ(arrow->Segment(), 1);
    EXPECT_TRUE(world.hits.empty());
    EXPECT_EQ(arrow->Segment(), 0);
    EXPECT_NEAR(arrow->m_LocalPosition.x, 4.0f, 1e-5f);
    EXPECT_NEAR(arrow->m_LocalPosition.z, 1.0f, 1e-5f);
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].target, target);
    EXPECT_EQ(world.hits[0].attacker, shooter);
    EXPECT_EQ(world.hits[0].source, shooter);
    EXPECT_EQ(world.hits[0].damage.power, 7.5f);
    EXPECT_EQ(world.hits[0].damage.amounts[kDamageImpaling], 1.0f);
}

// The manager's factories have to hand over effects that are ready to tick, with keys, type and
// parameters already set. No unit stands under key 2 in this world, so neither the shot nor the
// glow may depend on finding one.
TEST(EffectManager, MakesTheShotsGlowsAndWhirlwindsOfUnitsAndWeather)
{
    CWorldFake world;
    world.AddTarget(5, {1.0f, 0.0f, 0.0f});
    CEffectArrowFigure* arrow = world.manager.CreateArrowShot(2, 5, {0.5f, 0.0f, 1.0f}, ShotRecord());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->fromHand, 1);
    EXPECT_EQ(arrow->m_LocalPosition.z, 1.0f);
    // From x = 0.5 to the target at x = 1.0 is less than one step of 4/3, so the arrow lands on
    // its first tick.
    EXPECT_EQ(arrow->Segment(), 0);
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].damage.power, 7.5f);

    CEffectParticle* glow = world.manager.CreateCastingEffect(2, 8233, 1.0f);
    EXPECT_EQ(glow->particleType, 8233);
    EXPECT_EQ(glow->carrierKey, 2);
    EXPECT_EQ(glow->parameterA, 1.0f);

    CEffectTornado* tornado = world.manager.CreateTornado({0, 0, 0}, {10, 0, 0});
    // A whirlwind moves less than 0.144 a tick, so a path of 10 takes at least 10 / 0.144 = 69
    // ticks.
    EXPECT_GT(tornado->remainingTicks, 60);
    EXPECT_TRUE(tornado->IsMoving());
}

TEST(EffectArrowFigure, ATargetThatVanishesStopsTheArrowWithoutDamage)
{
    CWorldFake world;
    world.AddTarget(5, {10.0f, 0.0f, 0.0f});
    auto* arrow = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    arrow->SetShot(2, 5, ShotRecord());
    EXPECT_EQ(arrow->Segment(), 1);
    CVector before = arrow->m_LocalPosition;
    // Remove only takes the key out of the lookup; the world still owns the stone, so pointers to
    // it stay valid while the arrow no longer finds its target.
    world.Remove(5);
    EXPECT_EQ(arrow->Segment(), 0);
    // The arrow stops where its last tick left it and doesn't fly on to the last known aim point.
    EXPECT_EQ(arrow->m_LocalPosition.x, before.x);
    EXPECT_TRUE(world.hits.empty());
    // The shooter is gone too: the blow names no attacker.
    world.AddTarget(6, {0.5f, 0.0f, 0.0f});
    auto* close = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    close->SetShot(2, 6, ShotRecord());
    // At a distance of 0.5 the first step already reaches the target. The blow is still delivered,
    // because a missing shooter only empties the attacker while a missing target cancels the hit.
    EXPECT_EQ(close->Segment(), 0);
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].attacker, nullptr);
}

// Both worlds get the same missile, ground and target, so the difference in the vertical velocity
// comes from the server flag alone.
TEST(EffectArrow, ClimbsOffTheGroundOnlyOnTheClient)
{
    for (bool server : {true, false}) {
        CWorldFake world(server);
        world.ground = [](float, float) { return 2.0f; };
        world.AddTarget(5, {20.0f, 0.0f, 0.0f});
        auto* missile = world.Create<CEffectArrow>(ClassId::CEffectArrow);
        missile->SetTarget(5);
        missile->m_LocalPosition = {0.0f, 0.0f, 0.5f}; // d = 2.5 below the level 1.0 above the ground
        ASSERT_EQ(missile->Steer(), 1);
        // The missile covers 2/3 a tick over the ground. On the server z falls in proportion to
        // the horizontal distance: 0.5 down over 20 across gives -0.5 * (2/3) / 20 = -0.0167 a
        // tick, whatever the ground height is. The client instead climbs by d less 0.5, here 2.0
        // in one tick.
        EXPECT_NEAR(missile->velocity.x, 2.0f / 3.0f, 1e-6f);
        if (server)
            EXPECT_NEAR(missile->velocity.z, -0.5f * 2.0f / 3.0f / 20.0f, 1e-6f);
        else
            EXPECT_FLOAT_EQ(missile->velocity.z, 2.5f - 0.5f);
    }
}

// Pins the byte layout of the save, so that moving, adding or resizing a field shows up here. The
// keys 9 and 5 differ so that a swap of shooter and target is noticed; neither names an object,
// which saving doesn't need.
TEST(EffectArrowFigure, SaveHoldsTheRecordAtItsOffsetsAndLoadsWhole)
{
    CWorldFake world;
    auto* arrow = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    arrow->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    arrow->SetShot(9, 5, ShotRecord());
    CMemoryStream saved;
    arrow->Save(saved);
    Bytes bytes = BytesOf(saved);
    // The fields before the record take 12 + 4 + 4 + 12 + 4 + 4 = 40 bytes, hence the base of 40
    // below. The record fills 60 bytes, or 15 words, and the hand mark is the last byte, at offset
    // 100.
    ASSERT_EQ(bytes.size(), 12u + 4 + 4 + 12 + 4 + 4 + 60 + 1);
    // Copies the four bytes out instead of casting the pointer, since a byte buffer promises no
    // alignment for a word. Floats are compared by their bit patterns.
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    EXPECT_EQ(word(12), 5u);                     // target
    EXPECT_EQ(word(16), 9u);                     // shooter
    EXPECT_EQ(word(36), 0xFFFFFFFFu);            // no figure on the server
    EXPECT_EQ(word(40), 0x3F800000u);            // impaling 1.0
    EXPECT_EQ(word(40 + 9 * 4), 0x40F00000u);    // multiplier 7.5
    EXPECT_EQ(word(40 + 10 * 4), 0x3F800000u);   // armour factor
    EXPECT_EQ(bytes.back(), 1);                  // from hand

    auto* loaded = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    CMemoryStream input = StreamOf(bytes);
    loaded->Load(input);
    EXPECT_EQ(loaded->damage.power, 7.5f);
    EXPECT_EQ(loaded->shooterKey, 9);
    // A truncated save takes nothing.
    auto* cut = world.Create<CEffectArrowFigure>(ClassId::CEffectArrowFigure);
    // Only the final byte is missing, so the keys and the record could still be read. They must
    // stay at their fresh values all the same, which means Load may apply nothing until the whole
    // save has been read.
    CMemoryStream shortInput = StreamOf(Bytes(bytes.begin(), bytes.end() - 1));
    cut->Load(shortInput);
    EXPECT_FALSE(shortInput.IsOk());
    EXPECT_EQ(cut->targetKey, -1);
    EXPECT_EQ(cut->damage.power, 0.0f);
}

// A new sound is looped unless told otherwise, so only the first one sets the flag. The one-shot
// outlives its first tick and ends on the second.
TEST(EffectSound, OneShotEndsAtItsSecondTickLoopedLasts)
{
    CWorldFake world;
    auto* once = world.Create<CEffectSound>(ClassId::CEffectSound);
    once->looped = 0;
    EXPECT_EQ(once->Segment(), 1);
    EXPECT_EQ(once->Segment(), 0);
    auto* looped = world.Create<CEffectSound>(ClassId::CEffectSound);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(looped->Segment(), 1);
}

TEST(EffectSound, OlderSavesLackTheLoopedFlagAndThePriority)
{
    CWorldFake world;
    auto* sound = world.Create<CEffectSound>(ClassId::CEffectSound);
    sound->SetName("magic\\Healing\\start.wav");
    // Both values are the opposite of what a new sound holds, so a load that took them from the
    // save would be caught below.
    sound->looped = 0;
    sound->highPriority = 1;
    CMemoryStream saved;
    sound->Save(saved);
    // The total is 293 bytes, with the name in a fixed block of 256 whatever its length. The last
    // five bytes are the two fields that format 91 lacks, which leaves 288.
    ASSERT_EQ(saved.GetSize(), 12 + 256 + 4 + 4 + 12 + 4 + 1);
    Bytes bytes = BytesOf(saved);
    // Format 91: neither of the two last fields.
    CMemoryStream old = StreamOf(Bytes(bytes.begin(), bytes.end() - 5));
    // Load goes by the stream's version to know where the save ends; IsOk below shows that it
    // didn't read past the 288 bytes.
    old.SetVersion(91);
    auto* loaded = world.Create<CEffectSound>(ClassId::CEffectSound);
    loaded->Load(old);
    EXPECT_TRUE(old.IsOk());
    EXPECT_EQ(loaded->name, "magic\\Healing\\start.wav");
    EXPECT_EQ(loaded->looped, 1);
    EXPECT_EQ(loaded->highPriority, 0);
}

// A lifetime of 0 means no limit. Otherwise the last tick of the lifetime still counts as alive:
// type 8194, created at tick 10 with 60 ticks, goes on at tick 70 and ends at 71.
TEST(EffectParticle, LimitedTypesEndAfterTheirLifetime)
{
    const std::pair<int32_t, int32_t> lifetimes[] = {{8194, 60}, {8217, 120}, {8259, 60}, {8208, 0}, {8199, 0}};
    for (auto [type, lifetime] : lifetimes) {
        EXPECT_EQ(CEffectParticle::GetLifetime(type), lifetime) << type;
        CWorldFake world;
        auto* source = world.Create<CEffectParticle>(ClassId::CEffectParticle);
        source->particleType = type;
        source->creationTick = 10;
        world.tick = 10 + lifetime;
        EXPECT_EQ(source->Segment(), 1) << type;
        world.tick = 10 + lifetime + 1;
        EXPECT_EQ(source->Segment(), lifetime > 0 ? 0 : 1) << type;
    }
}

// The ball moves 1.0 a tick, so x is 3 after three ticks, where it flies at the hill's 3.0 plus
// 1.0. It needs six ticks to reach x = 6; the loop runs to the eighth and one more follows, to
// show that it neither overshoots nor drifts.
TEST(EffectParticle, RisesOverAHillAndStopsExactlyAtItsDestination)
{
    CWorldFake world;
    // A hill of height 3 between x = 2 and x = 4.
    world.ground = [](float x, float) { return x > 2.0f && x < 4.0f ? 3.0f : 0.0f; };
    auto* ball = world.Create<CEffectParticle>(ClassId::CEffectParticle);
    ball->particleType = 8192;
    ball->m_LocalPosition = {0.0f, 0.0f, 1.0f};
    ball->SetDestination({6.0f, 0.0f, 1.0f});
    ball->SetVelocity({1.0f, 0.0f, 0.0f});
    ball->handUnitKey = 4;
    ball->Segment();
    // The link to the hand lasts only until the first tick, which resets it to -1, the key for no
    // unit.
    EXPECT_EQ(ball->handUnitKey, -1);
    ball->Segment();
    ball->Segment(); // x = 3: over the hill
    EXPECT_FLOAT_EQ(ball->m_LocalPosition.z, 4.0f);
    for (int i = 0; i < 5; ++i)
        ball->Segment();
    EXPECT_FLOAT_EQ(ball->m_LocalPosition.x, 6.0f);
    EXPECT_FLOAT_EQ(ball->m_LocalPosition.z, 1.0f);
    ball->Segment();
    EXPECT_FLOAT_EQ(ball->m_LocalPosition.x, 6.0f);
}

// The position is worked out anew on each call from the viewer and the carrier, so changing either
// one between calls is enough. An unseen carrier puts the glow far off the map rather than at its
// own offset.
TEST(EffectParticle, ACarriedSourceIsHiddenWithItsCarrier)
{
    struct Viewer : CEffectViewer {
        bool SeesObject(const CMapObject&) const override { return sees; }
        bool sees = false;
    } viewer;
    CWorldFake world;
    world.AddTarget(3, {10.0f, 20.0f, 0.0f});
    auto* glow = world.Create<CEffectParticle>(ClassId::CEffectParticle);
    glow->m_LocalPosition = {0.0f, 0.0f, 1.0f};
    glow->SetCarrierId(3);
    EXPECT_EQ(glow->GetVisiblePosition(&viewer).x, -1000000.0f);
    viewer.sees = true;
    EXPECT_EQ(glow->GetVisiblePosition(&viewer).y, 20.0f);
    world.Remove(3);
    // Without a carrier the glow falls back to its own position.
    EXPECT_EQ(glow->GetVisiblePosition(&viewer).x, 0.0f);
}

// The count at the start of a tick decides: from 33 down, the multiples of eight are 32, 24, 16, 8
// and 0, and only the first two are above twenty.
TEST(EffectTornado, HurtsOwnedUnitsOnEveryEighthTickAboveTwenty)
{
    CWorldFake world;
    CSilentUnitOwner owner{1};
    CUnit* hero = world.AddUnit(1, {0.0f, 0.0f, 0.0f});
    hero->SetOwner(&owner);
    world.AddUnit(2, {1.0f, 0.0f, 0.0f}); // a monster: never hurt
    auto* tornado = world.Create<CEffectTornado>(ClassId::CEffectTornado);
    tornado->remainingTicks = 33;
    std::vector<int32_t> hurtAt;
    while (tornado->remainingTicks >= 0) {
        // Taken before Segment, which lowers the count; read afterwards, the hits would be
        // recorded one too low.
        int32_t before = tornado->remainingTicks;
        size_t hits = world.hits.size();
        int alive = tornado->Segment();
        if (world.hits.size() != hits)
            hurtAt.push_back(before);
        EXPECT_EQ(alive, tornado->remainingTicks >= 0 ? 1 : 0);
    }
    EXPECT_EQ(hurtAt, (std::vector<int32_t>{32, 24}));
    ASSERT_FALSE(world.hits.empty());
    EXPECT_EQ(world.hits[0].target, hero);
    EXPECT_EQ(world.hits[0].attacker, nullptr);
    EXPECT_EQ(world.hits[0].damage.amounts[kDamageGeneral], 1.0f);
    EXPECT_EQ(world.hits[0].damage.power, 5.0f);
    EXPECT_EQ(world.hits[0].damage.location, 1);
    // The owner is declared after the world and so is destroyed first. Detaching it keeps the hero
    // from holding a dangling pointer while the world is torn down.
    hero->SetOwner(nullptr);
}

// A path of no length gives no direction and no ticks to travel, so the whirlwind must end instead
// of standing still for good.
TEST(EffectTornado, LaunchedInPlaceEndsAtItsFirstTick)
{
    CWorldFake world;
    world.tick = 77;
    auto* still = world.Create<CEffectTornado>(ClassId::CEffectTornado);
    still->Launch({5, 5, 0}, {5, 5, 0});
    EXPECT_FALSE(still->IsMoving());
    EXPECT_EQ(still->startTick, 77);
    EXPECT_EQ(still->Segment(), 0);

    auto* moving = world.Create<CEffectTornado>(ClassId::CEffectTornado);
    moving->Launch({0, 0, 0}, {30, 40, 0});
    float speed = moving->velocity.Length();
    EXPECT_GE(speed, 0.096f - 1e-6f);
    EXPECT_LT(speed, 0.144f);
    // The path is 50 long (30, 40, 50), which gives between about 347 and 521 ticks depending on
    // the speed. Half a tick of tolerance allows for rounding to a whole count.
    EXPECT_NEAR(moving->remainingTicks, 50.0f / speed, 0.5f);
}

// The first key is the unit that looks on, the second the watched one, whose position the display
// takes over. Setting the units doesn't stamp a change; the first tick does, with the update
// counter.
TEST(EffectShowVisibility, FollowsTheWatchedUnitAndEndsWhenEitherUnitIsGone)
{
    CWorldFake world;
    world.AddUnit(1, {0.0f, 0.0f, 0.0f});
    world.AddUnit(2, {7.0f, 8.0f, 0.0f});
    world.updateCounter = 5;
    auto* view = world.Create<CEffectShowVisibility>(ClassId::CEffectShowVisibility);
    view->SetUnits(1, 2);
    EXPECT_EQ(view->changeTick, -1);
    EXPECT_EQ(view->Segment(), 1);
    EXPECT_EQ(view->m_LocalPosition.x, 7.0f);
    EXPECT_EQ(view->grid.Get(7, 8), 1);
    EXPECT_EQ(view->changeTick, 5);
    world.Remove(1);
    EXPECT_EQ(view->Segment(), 0);
    // Still one: the display ends before it computes another grid, although the watched unit is
    // still there.
    EXPECT_EQ(world.viewGrids, 1);
}

// A whirlwind's count comes from saves and from the server's channel: a saved one with a count no
// live whirlwind has, or with a path that is not finite, is refused; the lowest count that a channel
// can carry ends it at its next tick instead of wrapping to the highest.
TEST(EffectTornado, ASaveOutOfRangeIsRefusedAndTheLowestCountEndsIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t remaining;
        CVector velocity;
        bool taken;
    };
    for (Case c : {Case{INT32_MIN, {0.1f, 0, 0}, false}, Case{-1, {0.1f, 0, 0}, false},
                   Case{12, {nan, 0, 0}, false}, Case{12, {0.1f, 0, 0}, true}, Case{0, {}, true}}) {
        CWorldFake world;
        auto* source = world.Create<CEffectTornado>(ClassId::CEffectTornado);
        source->remainingTicks = c.remaining;
        source->velocity = c.velocity;
        CMemoryStream saved;
        source->Save(saved);
        // Save leaves the stream at its end, so Load needs it rewound.
        saved.Seek(0);
        auto* loaded = world.Create<CEffectTornado>(ClassId::CEffectTornado);
        // No case saves a count of 5, so finding it afterwards proves that a refused load left the
        // whirlwind untouched.
        loaded->remainingTicks = 5;
        loaded->Load(saved);
        EXPECT_EQ(saved.IsOk(), c.taken) << c.remaining;
        EXPECT_EQ(loaded->remainingTicks, c.taken ? c.remaining : 5) << c.remaining;
    }

    CWorldFake world;
    auto* tornado = world.Create<CEffectTornado>(ClassId::CEffectTornado);
    tornado->remainingTicks = INT32_MIN;
    // The count is tested before it is lowered, since taking one from INT32_MIN overflows; that is
    // why it is unchanged afterwards.
    EXPECT_EQ(tornado->Segment(), 0);
    EXPECT_EQ(tornado->remainingTicks, INT32_MIN);
}
