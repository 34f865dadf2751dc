// Traps, magic traps, levers and torches: their ticks on the server, their channels on the way to a
// client, their saves, and the worked examples of their rules.
#include <gtest/gtest.h>

#include <limits>

#include "core/streams/MemoryStream.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/objects/StaticObjectFixtures.h"
#include "world/objects/records/MobObjectRecords.h"
#include "support/StreamBytes.h"

using namespace static_fixtures;

namespace {

// Holds a server and a client world side by side, so that an object made in one can be replicated
// into its counterpart in the other within a single test.
class StaticObjectsTest : public ::testing::Test {
protected:
    // The lever database is global and outlives the fixture. Without this, records such as "gate"
    // or "door" would still be there for the tests that follow.
    void TearDown() override { g_leversDatabase.Clear(); }

    // Sends the server object's changes to the client object: baseline 0 everything since both
    // were made (the object's first update), 1 what changed since the last update.
    int Replicate(CMapObject* from, CMapObject* to, int baseline = 0)
    {
        // Has to come first: the packed data picked below is taken from the object's update state
        // after this call has written the changes.
        from->WriteDeltaUpdate();
        CUpdateState& state = from->GetUpdateState();
        // Pack A belongs to baseline 0 and pack B to baseline 1, and the reader is told the same
        // baseline as the pack was chosen by. The reader's result is handed back, and tests expect
        // 1 from it.
        return ReadBlock(to, baseline, StreamBytes(baseline == 0 ? state.GetPackedA() : state.GetPackedB()));
    }

    // Declared before the worlds because both constructors take it by reference; members are built
    // in this order and destroyed in reverse, so it outlives them.
    CTestInstallation installation;
    CStaticTestWorld server{true, installation};
    CStaticTestWorld client{false, installation};
};

// Traps.

TEST_F(StaticObjectsTest, AnArmedTrapFiresOnceAtAUnitOnIt)
{
    auto* trap = server.Make<CTrapObject>(ObjectKind::Trap);
    ASSERT_NE(trap, nullptr);
    // These coordinates come back as text in the script checked below, so 1.5 and 2 identify the
    // trap's own position.
    trap->m_LocalPosition = {1.5f, 2.0f, 0.0f};
    EXPECT_FALSE(trap->GetState() & CMapObject::kArmed); // made unarmed
    trap->Segment();
    EXPECT_TRUE(server.scripts.empty());

    trap->Arm();
    trap->Segment(); // nothing in range: the re-arm flag goes, the trap stays armed
    // Masking both bits and comparing with one checks two things at once: the armed bit is set and
    // the re-arm bit is clear.
    EXPECT_EQ(trap->GetState() & (CMapObject::kArmed | CTrapObject::kRearmed), CMapObject::kArmed);
    // Half a unit away on each axis, about 0.71 in a straight line, which is within the trap's
    // reach.
    server.PlaceUnit(2.0f, 2.5f);
    trap->Segment();
    ASSERT_EQ(server.scripts.size(), 1u);
    // The third coordinate is the sampled ground height of 0.25, not the trap's own z of 0. The 1
    // after the bar is the flag passed along with the script.
    EXPECT_EQ(server.scripts[0], "Worldscript( CreateParticleSource( 100, 1.5, 2, 0.25, 1, \"Mushroom\"))|1");
    EXPECT_FALSE(trap->GetState() & CMapObject::kArmed);
    // The unit is still in reach, so it is the cleared armed bit alone that keeps the count at
    // one.
    trap->Segment();
    EXPECT_EQ(server.scripts.size(), 1u);

    trap->Arm();
    CLockRecord science{1, 0, 0};
    // The first application marks the trap. The second is refused because the mark is already
    // there, and the trap still reports itself locked afterwards.
    EXPECT_TRUE(trap->ApplyScience(&science, nullptr));
    EXPECT_FALSE(trap->ApplyScience(&science, nullptr));
    EXPECT_TRUE(trap->IsMarked());
    EXPECT_EQ(trap->IsLocked(), 1);

    trap->value = 77;
    CMemoryStream stream;
    trap->Save(stream);
    stream.Seek(0);
    auto* loaded = server.Make<CTrapObject>(ObjectKind::Trap);
    loaded->Load(stream);
    EXPECT_EQ(loaded->value, 77);
    // Nothing may be left over: Load has to consume exactly as many bytes as Save wrote, or
    // whatever follows in a save would be read from the wrong place.
    EXPECT_EQ(stream.GetRemaining(), 0);

    auto* copy = client.Make<CTrapObject>(ObjectKind::Trap);
    copy->m_LocalPosition = trap->m_LocalPosition;
    copy->Arm();
    // Arm also sets the re-arm flag. Clearing it puts the copy in the state in which the server's
    // trap fired, so the flag cannot be what holds it back.
    copy->SetState(copy->GetState() & ~CTrapObject::kRearmed);
    // Gives the client's map the same unit in reach, leaving the kind of world as the only
    // difference.
    client.map.units = server.map.units;
    copy->Segment(); // only the server world fires
    EXPECT_TRUE(client.scripts.empty());
}

// The unit is placed before Arm is called, so the reach is never empty while the trap is armed. It
// must fire with the re-arm flag still set, and then stay spent although that flag remains.
TEST_F(StaticObjectsTest, ATrapArmedUnderAUnitFiresAtItsFirstTick)
{
    auto* trap = server.Make<CTrapObject>(ObjectKind::Trap);
    trap->m_LocalPosition = {1.5f, 2.0f, 0.0f};
    server.PlaceUnit(1.5f, 2.0f); // standing on it as it is armed
    trap->Arm();
    trap->Segment();
    EXPECT_EQ(server.scripts.size(), 1u);
    EXPECT_FALSE(trap->GetState() & CMapObject::kArmed);
    EXPECT_TRUE(trap->GetState() & CTrapObject::kRearmed) << "only an empty reach clears the flag";
    trap->Segment();
    EXPECT_EQ(server.scripts.size(), 1u) << "spent";
}

// Magic traps.

class MagicTrapTest : public StaticObjectsTest {
protected:
    // Builds a trap at height 1 with one circle of radius 2 around the origin. A period of 0
    // selects entry mode and a positive one fires every so many ticks. The default mask of -1 has
    // all bits set and so admits every side.
    CMagicTrapObject* MakeTrap(const std::string& spell, int32_t period, int32_t sideMask = -1)
    {
        auto* trap = server.Make<CMagicTrapObject>(ObjectKind::MagicTrap);
        CMagicTrapBlock block;
        block.spellName = spell;
        block.period = period;
        block.sideMask = sideMask;
        block.trapPosition = {0, 0, 1};
        block.circles = {{0, 0, 2}};
        trap->SetupFromRecord(block);
        return trap;
    }
};

// Entry mode reacts to the step from outside to inside, remembered in the inside list. With radius
// 2 the unit is out at 5, enters at 1, stays at 1.5, leaves at 5 and enters again at 1, so the
// running cast counts are 0, 1, 1, 1, 2.
TEST_F(MagicTrapTest, EntryModeFiresOncePerVisit)
{
    CMagicTrapObject* trap = MakeTrap("Fireball", 0);
    EXPECT_TRUE(trap->GetState() & CMapObject::kArmed);
    CUnit* unit = server.PlaceUnit(5, 0);
    std::vector<size_t> castsAfterTick;
    for (float x : {5.0f, 1.0f, 1.5f, 5.0f, 1.0f}) {
        unit->m_LocalPosition.x = x;
        trap->Segment();
        castsAfterTick.push_back(server.spells.casts.size());
    }
    EXPECT_EQ(castsAfterTick, (std::vector<size_t>{0, 1, 1, 1, 2}));
    EXPECT_EQ(server.spells.casts[0].target, unit);
    EXPECT_EQ(server.spells.casts[0].source.z, 1.25f); // the trap's height plus the ground's

    // The unit still stands within the circle at x = 1, so only its death can take it off the
    // inside list at the next tick.
    unit->dead = 1;
    trap->Segment();
    EXPECT_TRUE(trap->GetInside().empty());
}

// A unit that stays inside is hit again and again, unlike in entry mode. Counting down from 3
// fires at tick 3, and the reload with the period gives 6 and 9.
TEST_F(MagicTrapTest, PeriodicModeFiresEveryPeriod)
{
    CMagicTrapObject* trap = MakeTrap("Fireball", 3);
    // Set by hand so that the first firing falls on a known tick.
    trap->countdown = 3;
    server.PlaceUnit(1, 0);
    std::vector<int> firingTicks;
    for (int tick = 1; tick <= 9; ++tick) {
        size_t before = server.spells.casts.size();
        trap->Segment();
        if (server.spells.casts.size() > before)
            firingTicks.push_back(tick);
    }
    EXPECT_EQ(firingTicks, (std::vector<int>{3, 6, 9}));
}

TEST_F(MagicTrapTest, SidesTargetsAndSingleTarget)
{
    // A side mask of 0 admits no side, so a unit in the middle of the circle causes no cast.
    CMagicTrapObject* blind = MakeTrap("Fireball", 1, 0);
    server.PlaceUnit(1, 0, 3);
    blind->Segment();
    blind->Segment();
    EXPECT_TRUE(server.spells.casts.empty());

    // Bit 3 of the mask stands for side 3, the side of the unit placed above.
    CMagicTrapObject* sided = MakeTrap("Fireball", 1, 1 << 3);
    // With a spell that may be cast at points, the unit only sets the trap off. Each point then
    // receives one cast without a target unit, so one unit and two points give two casts.
    sided->targets = {{7, 8}, {9, 10}};
    sided->Segment();
    ASSERT_EQ(server.spells.casts.size(), 2u); // at the target points
    EXPECT_EQ(server.spells.casts[1].target, nullptr);
    EXPECT_EQ(server.spells.casts[1].aim.x, 9.0f);

    server.spells.casts.clear();
    CMagicTrapObject* bolt = MakeTrap("Bolt", 1, 1 << 3);
    bolt->targets = {{7, 8}};
    bolt->singleTarget = 1;
    // Two units of side 3 are now in the circle, at distances 1 and 0.5. With singleTarget set,
    // only the one at 0.5 is hit.
    CUnit* near = server.PlaceUnit(0.5f, 0, 3);
    bolt->Segment(); // a spell for units only ignores the points; one unit, the nearest
    ASSERT_EQ(server.spells.casts.size(), 1u);
    EXPECT_EQ(server.spells.casts[0].target, near);
    // After firing, the countdown has been set back to the period, here 1.
    EXPECT_EQ(bolt->countdown, 1);

    // CreateSpell gives null for this name. The trap is still made and ticks, but has nothing to
    // cast even though units of an admitted side are in reach.
    CMagicTrapObject* none = MakeTrap("Unknown", 1);
    EXPECT_EQ(none->GetSpell(), nullptr);
    server.spells.casts.clear();
    none->Segment();
    EXPECT_TRUE(server.spells.casts.empty());
}

// The trap ticks once with a unit in the circle before it is saved, so that the inside list is not
// empty. Without that list a loaded entry-mode trap would take the unit for a new arrival and fire
// again.
TEST_F(MagicTrapTest, SavesItsSpellCirclesAndInsideList)
{
    CMagicTrapObject* trap = MakeTrap("Fireball", 0);
    trap->targets = {{3, 4}};
    CUnit* unit = server.PlaceUnit(1, 0);
    trap->Segment();
    ASSERT_EQ(trap->GetInside().size(), 1u);
    CMemoryStream stream;
    trap->Save(stream);

    auto* copy = server.Make<CMagicTrapObject>(ObjectKind::MagicTrap);
    stream.Seek(0);
    copy->Load(stream);
    ASSERT_TRUE(stream.IsOk());
    // Compares pointers: the loaded trap must end up with the very same spell object of this
    // world, not a second one of the same name.
    EXPECT_EQ(copy->GetSpell(), trap->GetSpell());
    ASSERT_EQ(copy->circles.size(), 1u);
    EXPECT_EQ(copy->circles[0].radius, 2.0f);
    ASSERT_EQ(copy->GetInside().size(), 1u);
    EXPECT_EQ(copy->GetInside()[0].Get(), unit);
    EXPECT_EQ(copy->targets.size(), 1u);
    EXPECT_EQ(copy->period, 0);

    copy->ForgetObject(unit);
    EXPECT_TRUE(copy->GetInside().empty());
    // Forgetting a unit that is no longer on the list must change nothing.
    copy->ForgetObject(unit);

    // A save cut short changes nothing of the trap's own part.
    CMemoryStream cut;
    // Only the last two bytes are dropped, so nearly everything reads well and the failure comes
    // at the end. A Load that assigned its fields as it went would already have filled in circles
    // by then.
    cut.Write(stream.GetBuffer(), stream.GetSize() - 2);
    cut.Seek(0);
    auto* other = server.Make<CMagicTrapObject>(ObjectKind::MagicTrap);
    other->Load(cut);
    EXPECT_FALSE(cut.IsOk());
    EXPECT_TRUE(other->circles.empty());
    // This trap was never set up from a record, so 10 is the value a new one starts with; the
    // saved trap had 0.
    EXPECT_EQ(other->period, 10);
}

// Levers.

class LeverTest : public StaticObjectsTest {
protected:
    // Goes through SetupFromRecord as a placed lever would, with no lock or model given.
    CLeverObject* MakeLever(int32_t count, bool cyclic, int32_t state = 0)
    {
        auto* lever = server.Make<CLeverObject>(ObjectKind::Lever);
        CLeverBlock block;
        block.count = count;
        block.cyclic = cyclic;
        block.state = state;
        lever->SetupFromRecord(block);
        return lever;
    }
};

TEST_F(LeverTest, StatesStayInTheirRange)
{
    // A request above the range lands on the last state, and a negative one of any size steps to
    // the next. At the last state a cyclic lever wraps to 0 and a plain one stays. The morph value
    // is state / (count - 1): 1 of 3 states gives 1 / 2 = 0.5, 3 of 5 gives 3 / 4 = 0.75, and a
    // lever with one state gives 0.
    struct Case {
        int32_t count;
        bool cyclic;
        int32_t start;
        int32_t asked;
        int32_t state;
        float morph;
    } cases[] = {
        {1, false, 0, 4, 0, 0.0f},  {3, false, 0, 5, 2, 1.0f},  {3, true, 2, -1, 0, 0.0f},
        {3, false, 2, -1, 2, 1.0f}, {3, false, 0, -3, 1, 0.5f}, {5, false, 0, 3, 3, 0.75f},
    };
    for (const Case& c : cases) {
        CLeverObject* lever = MakeLever(c.count, c.cyclic, c.start);
        // Emptied after the set-up, so that the comparison below sees the map calls of this
        // SetState alone.
        server.map.log.clear();
        lever->SetState(c.asked, 0.0f);
        EXPECT_EQ(lever->state, c.state) << c.count << " " << c.asked;
        EXPECT_EQ(lever->GetMorphParameters()[1], c.morph) << c.count << " " << c.asked;
        // A duration of 0 changes the state at once: there is no way left to travel, hence equal
        // ends and no speed.
        EXPECT_EQ(lever->animationStart, lever->animationTarget);
        EXPECT_EQ(lever->animationSpeed, 0.0f);
        // Re-stamped every time, even when the state stays.
        std::string key = std::to_string(lever->GetKey());
        // The order matters: stamping is switched off first and on again last, and the removal and
        // insertion lie within one begin and end pair.
        EXPECT_EQ(server.map.log, (std::vector<std::string>{"stamp 0", "begin", "remove " + key, "insert " + key, "end",
                                                            "stamp 1"}));
    }
}

TEST_F(LeverTest, TheClientAnimatesTheMovement)
{
    CLeverRecord record;
    record.name = "gate";
    record.defaultDuration = 10;
    record.moveSound = "gate.wav";
    g_leversDatabase.SetRecords({record});

    CLeverObject* lever = MakeLever(3, false);
    // The model name is what finds the record with the default duration and the sound. Both the
    // server's lever and the client's copy need it.
    lever->SetModel("gate", nullptr, false);
    server.tick = 100;
    lever->SetState(2, -1.0f); // the record's 10 ticks
    // The end is the current tick plus the duration plus one: 100 + 10 + 1 = 111.
    EXPECT_EQ(lever->animationEnd, 111.0f);
    EXPECT_EQ(lever->animationTarget, 1.0f);

    auto* copy = client.Make<CLeverObject>(ObjectKind::Lever);
    copy->SetModel("gate", nullptr, false);
    Replicate(lever, copy);
    EXPECT_EQ(copy->animationEnd, 111.0f);
    // Receiving the movement must put the copy among the client's active objects, so that it gets
    // ticked.
    EXPECT_EQ(client.activated, (std::vector<CMapObject*>{copy}));
    EXPECT_TRUE(client.sounds.empty()); // the first update plays nothing
    // Puts the figure at the closed end, the middle parameter at 0, before the movement is
    // followed.
    copy->SetMorphParameters(0.5f, 0.0f, 0.5f);
    client.tick = 106;
    EXPECT_EQ(copy->Segment(), 1);
    // At tick 106 five of the ten ticks' travel remain before 111, so the figure stands at 1 - 5 x
    // 0.1 = 0.5.
    EXPECT_FLOAT_EQ(copy->GetMorphParameters()[1], 1.0f - (1.0f - 0.0f) * 0.5f);
    client.tick = 111;
    // Segment returned 1 while the lever was moving and returns 0 now that the end tick is
    // reached. The figure is then set exactly on its target.
    EXPECT_EQ(copy->Segment(), 0);
    EXPECT_EQ(copy->GetMorphParameters()[1], 1.0f);
    EXPECT_EQ(client.unlinked.size(), 2u);

    server.tick = 200;
    lever->SetState(0, 4.0f);
    // Baseline 1 sends just the changes since the last update. As this is no longer the first one,
    // the movement is heard, with 8 and 40 as inner and outer radius.
    Replicate(lever, copy, 1);
    EXPECT_EQ(client.sounds, (std::vector<std::string>{"gate.wav|8|40"}));
}

// A lock with a key id opens for that id alone, while one without an id asks for the right skill
// at a sufficient level. A successful ApplyScience both unlocks the lever and moves it one state
// on.
TEST_F(LeverTest, LocksOpenForTheirKeyOrSkill)
{
    CLeverObject* gate = MakeLever(2, false);
    gate->SetLock({8, 42, 0});
    EXPECT_EQ(gate->GetKeyId(), 42);
    EXPECT_EQ(gate->IsLocked(), 1);
    // The level of 100 does not make up for the wrong id.
    CLockRecord wrongKey{8, 41, 100};
    EXPECT_FALSE(gate->ApplyScience(&wrongKey, nullptr));
    CLockRecord key{8, 42, 7};
    EXPECT_TRUE(gate->ApplyScience(&key, nullptr));
    EXPECT_EQ(gate->IsLocked(), 0);
    EXPECT_EQ(gate->state, 1);
    // Locking again works without setting a new lock, as the record with its key stays in place.
    gate->SetLocked(true);
    EXPECT_EQ(gate->IsLocked(), 1);

    CLeverObject* chest = MakeLever(2, false);
    // No key id, so skill 1 is needed at level 3 or above: 3 and 5 pass, while level 9 of skill 2
    // does not.
    chest->SetLock({1, 0, 3});
    EXPECT_EQ(chest->GetKeyId(), 0);
    CLockRecord level3{1, 0, 3};
    CLockRecord level5{1, 0, 5};
    CLockRecord otherSkill{2, 0, 9};
    EXPECT_EQ(chest->CanApplyScience(&level3), 1);
    EXPECT_EQ(chest->CanApplyScience(&level5), 1);
    EXPECT_EQ(chest->CanApplyScience(&otherSkill), 0);

    CLeverObject* open = MakeLever(2, false);
    // A record of zeros means that there is no lock, not one that nothing fits.
    open->SetLock({0, 0, 0});
    EXPECT_EQ(open->IsLocked(), 0);
}

TEST_F(LeverTest, UnitsItWouldTrapAreMovedAndStopped)
{
    CLeverObject* lever = MakeLever(2, false);
    lever->radius = 1.0f;
    // The lever looks as far as its radius plus 0.5, here 1.5. This unit at 1.2 lies within that,
    // the next one at 3.0 does not.
    CUnit* inside = server.PlaceUnit(1.2f, 0);
    server.PlaceUnit(3.0f, 0); // beyond radius + 0.5
    // Units in reach are moved only when they have no free place beside them, so the fake map has
    // to say so.
    server.map.freeNeighbour = false;
    lever->SetState(1, 0.0f);
    EXPECT_EQ(server.resetOrders, (std::vector<CMapObject*>{inside}));
    // The unit now stands at the map's free point, and its orders were reset because they were
    // given for its old position.
    EXPECT_EQ(inside->m_LocalPosition.x, 50.0f);
}

TEST_F(LeverTest, UsePointsFollowTheRecord)
{
    CLeverRecord record;
    record.name = "door";
    record.pointCount = 2;
    // The two points lie along different axes, one positive and one negative, so that mixed-up
    // axes or a lost sign would show.
    record.points[0][0] = 2.0f;
    record.points[1][1] = -1.0f;
    record.travelFactor = 3.0f;
    g_leversDatabase.SetRecords({record});
    CLeverObject* door = MakeLever(2, false);
    door->SetModel("door", nullptr, false);
    door->m_LocalPosition = {10, 10, 0};
    door->SetMorphParameters(0.5f, 0.0f, 1.0f);
    std::vector<CVector> points;
    door->GetUsePoints(points, 0.5f);
    ASSERT_EQ(points.size(), 2u);
    // Length 2 at m3 = 1: 2 x 3 + 0.5 along X.
    EXPECT_FLOAT_EQ(points[0].x, 16.5f);
    EXPECT_FLOAT_EQ(points[0].y, 10.0f);
    EXPECT_FLOAT_EQ(points[1].x, 10.0f);
    // The second point has length 1 along negative Y: 1 x 3 + 0.5 = 3.5, and 10 - 3.5 = 6.5.
    EXPECT_FLOAT_EQ(points[1].y, 6.5f);

    CLeverObject* plain = MakeLever(2, false);
    // The vector still holds the door's two points. A lever without a record must empty it, not
    // merely add nothing.
    plain->GetUsePoints(points, 0.5f);
    EXPECT_TRUE(points.empty());
}

// A channel from a broken or hostile server keeps the client's lever within its range: positions
// are fractions of the way open, the speed at most one a tick, nothing is not a number.
TEST_F(LeverTest, AClientKeepsAReceivedAnimationInItsRange)
{
    CLeverObject* lever = MakeLever(3, false);
    // The values are written straight into the fields, because SetState would keep them in range
    // and nothing odd would reach the client.
    lever->SetMorphParameters(0.5f, 7.0f, 0.5f);
    lever->animationTarget = 7.0f;
    lever->animationStart = std::numeric_limits<float>::quiet_NaN();
    lever->animationSpeed = std::numeric_limits<float>::infinity();
    lever->animationEnd = std::numeric_limits<float>::quiet_NaN();
    // Direct writes do not mark the channel as changed, so it is marked by hand to be sent.
    lever->SetChanged(CLeverObject::kChannelLever);
    auto* copy = client.Make<CLeverObject>(ObjectKind::Lever);
    Replicate(lever, copy);
    EXPECT_EQ(copy->animationTarget, 1.0f);
    EXPECT_EQ(copy->animationStart, 0.0f);
    // Only the range is required here, not which value within it infinity turns into.
    EXPECT_TRUE(copy->animationSpeed >= 0.0f && copy->animationSpeed <= 1.0f) << copy->animationSpeed;
    EXPECT_EQ(copy->animationEnd, 0.0f);
    client.tick = 5;
    // The end was received as 0 and the client's tick is 5, so the movement is already over and
    // the figure goes straight to the corrected target.
    EXPECT_EQ(copy->Segment(), 0);
    EXPECT_EQ(copy->GetMorphParameters()[1], 1.0f);

    // An end far beyond the client's tick holds the figure at the start of its way, not beyond it.
    lever->SetMorphParameters(0.5f, 1.0f, 0.5f);
    lever->animationStart = 0.0f;
    lever->animationTarget = 1.0f;
    lever->animationSpeed = 1.0f;
    lever->animationEnd = 1e30f;
    lever->SetChanged(CLeverObject::kChannelLever);
    Replicate(lever, copy);
    // With speed 1 and an end at 1e30, the remaining way would work out far below 0. The figure is
    // held at the start, 0, and the lever still counts as moving.
    EXPECT_EQ(copy->Segment(), 1);
    EXPECT_EQ(copy->GetMorphParameters()[1], 0.0f);
}

// The values set here differ from those of a new lever, so a field left out by Save or Load would
// show in the copy.
TEST_F(LeverTest, SavesAndChannelFiveRoundTrip)
{
    CLeverObject* lever = MakeLever(4, true, 2);
    lever->SetLock({8, 42, 1});
    lever->useFlag = 1;
    lever->blockingFlag = 1;
    CMemoryStream stream;
    lever->Save(stream);
    stream.Seek(0);
    auto* copy = server.Make<CLeverObject>(ObjectKind::Lever);
    copy->Load(stream);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(copy->state, 2);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->cyclic, 1);
    EXPECT_EQ(copy->lock.keyId, 42);
    EXPECT_EQ(copy->GetUseFlag(), 1);
    EXPECT_TRUE(copy->BlocksPath());

    lever->SetLocked(false);
    auto* replica = client.Make<CLeverObject>(ObjectKind::Lever);
    EXPECT_EQ(Replicate(lever, replica), 1);
    // Unlocking leaves the key id in the lock, and the client receives both the id and the
    // unlocked state.
    EXPECT_EQ(replica->lock.keyId, 42);
    EXPECT_EQ(replica->IsLocked(), 0);
    // State 2 of 4 stands at 2 / 3, which has no exact float value. Equality holds because the
    // client must have the same bits as the server.
    EXPECT_EQ(replica->GetMorphParameters()[1], lever->GetMorphParameters()[1]);
}

// Torches.

TEST_F(StaticObjectsTest, TorchesSendTheirFlameAndLight)
{
    auto* torch = server.Make<CTorchObject>(ObjectKind::Torch);
    ASSERT_NE(torch->GetTorchHalf(), nullptr);
    // The half exists as soon as the torch is made and starts with a flame of size 1, a light
    // range of 10 and a link back to its torch.
    CTorchObjectSpecific& half = *torch->GetTorchHalf();
    EXPECT_EQ(half.flameSize, 1.0f);
    EXPECT_EQ(half.lightRange, 10.0f);
    EXPECT_EQ(half.lightColour.alpha, 1.0f);
    EXPECT_EQ(half.GetObject(), torch);
    half.SetFlame(0x2001, {0, 0, 1}, 0.7f);
    half.SetLight({0, 0, 1}, 7.0f, {0.8f, 0.8f, 0.8f, 1.0f});
    half.SetSound("nature\\fire\\small.wav");

    auto* copy = client.Make<CTorchObject>(ObjectKind::Torch);
    EXPECT_EQ(Replicate(torch, copy), 1);
    // The cast succeeds because client worlds register the recording half for torches; on the
    // server's torch it would give null.
    auto* clientHalf = dynamic_cast<CRecordingTorchHalf*>(copy->GetTorchHalf());
    ASSERT_NE(clientHalf, nullptr);
    EXPECT_EQ(clientHalf->flameKind, 0x2001);
    EXPECT_EQ(clientHalf->lightRange, 7.0f);
    EXPECT_EQ(clientHalf->lightColour.red, 0.8f);
    EXPECT_EQ(clientHalf->flameOffset.z, 1.0f);
    EXPECT_EQ(clientHalf->soundName, "nature\\fire\\small.wav");
    // Checks order and number: a first update must ignite the flame before prewarming it, and do
    // each of them once.
    EXPECT_EQ(clientHalf->calls, (std::vector<std::string>{"ignite", "prewarm"}));

    CMemoryStream stream;
    torch->Save(stream);
    stream.Seek(0);
    auto* loaded = server.Make<CTorchObject>(ObjectKind::Torch);
    loaded->Load(stream);
    EXPECT_EQ(loaded->GetTorchHalf()->soundName, "nature\\fire\\small.wav");
    EXPECT_EQ(loaded->GetTorchHalf()->flameSize, 0.7f);
    // The torch and its half write into the same stream, so nothing left over shows that both
    // parts were read in full.
    EXPECT_EQ(stream.GetRemaining(), 0);
    EXPECT_EQ(torch->Segment(), 1);
}

// Only the flame offset is given. The size then becomes 0.7 and the light range ten times that, 7,
// while the light takes over the flame's offset and the sound is the small fire.
TEST_F(StaticObjectsTest, ATorchFromARecordWithoutSizeReachesSeven)
{
    auto* torch = server.Make<CTorchObject>(ObjectKind::Torch);
    CMobTorchRecord record;
    record.flameOffset = {0, 0, 1};
    torch->SetupFromRecord(record);
    CTorchObjectSpecific& half = *torch->GetTorchHalf();
    // The same number as the 0x2001 used in the test above.
    EXPECT_EQ(half.flameKind, 8193);
    EXPECT_EQ(half.flameSize, 0.7f);
    EXPECT_FLOAT_EQ(half.lightRange, 7.0f);
    EXPECT_EQ(half.lightColour.green, 0.8f);
    EXPECT_EQ(half.lightOffset.z, 1.0f);
    EXPECT_EQ(half.soundName, "nature\\fire\\small.wav");
}

// Trees, buildings, stones and stuff add nothing but their class: they save and replicate as map objects.
TEST_F(StaticObjectsTest, PlainObjectsSaveAndReplicate)
{
    // Each row pairs an object kind with the name and id that its factory-made object must report,
    // so a factory entry making the wrong class fails here.
    struct Case {
        ObjectKind kind;
        const char* name;
        ClassId id;
    } cases[] = {{ObjectKind::Tree, "CTree", ClassId::CTree},
                 {ObjectKind::Building, "CBuilding", ClassId::CBuilding},
                 {ObjectKind::Stone, "CStone", ClassId::CStone},
                 {ObjectKind::Stuff, "CStuffObject", ClassId::CStuffObject}};
    for (const Case& c : cases) {
        auto* object = server.Make<CMapObject>(c.kind);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetClassName(), c.name);
        EXPECT_EQ(object->GetClassId(), c.id);
        object->m_LocalPosition = {3, 4, 5};
        // The position was written directly into the field, so its channel has to be marked or the
        // update would not carry it.
        object->SetChanged(CMapObject::kChannelPlacement);
        auto* copy = client.Make<CMapObject>(c.kind);
        EXPECT_EQ(Replicate(object, copy), 1) << c.name;
        EXPECT_EQ(copy->m_LocalPosition.y, 4.0f) << c.name;
        CMemoryStream stream;
        object->Save(stream);
        stream.Seek(0);
        // A third object, made anew for loading, so the position it shows can come only from the
        // stream and not from the replicated copy.
        auto* loaded = server.Make<CMapObject>(c.kind);
        loaded->Load(stream);
        EXPECT_TRUE(stream.IsOk());
        EXPECT_EQ(loaded->m_LocalPosition.z, 5.0f) << c.name;
        EXPECT_EQ(object->Segment(), 1);
    }
}

} // namespace
