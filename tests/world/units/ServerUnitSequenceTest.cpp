// The timed sequences of a server unit with a fighter's animations: casts that hold their frame,
// hit reactions that interrupt and resume what played, reactions merged into a walk, and the speed
// classes that load and nimbleness give.
#include <gtest/gtest.h>

#include "world/units/ServerUnitFixtures.h"

using namespace unit_fixtures;

namespace {

// Runs a unit with the fighter model through server ticks and checks which animation entry it
// shows, how long the sequence steps last and what plays afterwards. The fixture places the unit
// on the meadow, gives it the model, clears its orders and ticks once, so each test starts from a
// standing unit. Requests and orders go straight to the unit's server half and are checked after
// the ticks that follow, while sequence building and load classes are checked without a tick.
constexpr uint8_t kHit = 1;
constexpr uint8_t kWalkHit = 5;

class ServerUnitSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests may rely on the map
        // and on valid pointers.
        ASSERT_TRUE(server.mapLoaded);
        unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
        const std::vector<std::string> none;
        unit->SetModel("fighter", &none, false);
        ASSERT_NE(unit->GetAnimationDatabase(), nullptr);
        half = ServerUnitHalf(unit);
        half->ResetOrders();
        server.Tick({unit});
        ASSERT_EQ(half->GetMotionState(), MotionState::Standing);
    }
    CTestInstallation installation;
    // Declared after the installation, which its constructor takes.
    CServerUnitTestWorld server{installation};
    CUnit* unit = nullptr;
    CUnitServer* half = nullptr;
};

} // namespace

TEST_F(ServerUnitSequenceTest, CastLongerThanItsAnimationHoldsTheHitFrame)
{
    int32_t hit = -1;
    // Eight ticks are fewer than the animation's 12, so it plays whole as one step, with the hit
    // at tick 5.
    const CUnitSequence shortCast = half->BuildCastSequence(8, hit);
    ASSERT_EQ(shortCast.steps.size(), 1u);
    EXPECT_EQ(shortCast.steps[0].duration, 12);
    EXPECT_EQ(hit, 5);

    const CUnitSequence cast = half->BuildCastSequence(20, hit);
    ASSERT_EQ(cast.steps.size(), 3u);
    EXPECT_EQ(hit, 13) << "the hit frame, then the gathering";
    // The 12 ticks split at the hit frame into 5 and 7, and the 8 missing ones are held between
    // them: 5 + 8 + 7 = 20. The hit moves to 5 + 8 = 13.
    const int32_t durations[] = {5, 8, 7};
    const int32_t modes[] = {0, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cast.steps[i].duration, durations[i]) << i;
        EXPECT_EQ(cast.steps[i].mode, modes[i]) << i;
    }
    // The held step names no entry of its own; the unit goes on showing the entry of the step
    // before.
    EXPECT_EQ(cast.steps[1].entry, CSequenceStep::kNone);

    // Played, the held step keeps its end: the cast is over exactly C ticks after it started.
    const int32_t start = server.tick + 1;
    half->PlayOneShot(cast);
    const uint8_t entry = cast.steps[0].entry;
    int32_t ended = -1;
    // The bound of 40 ticks keeps a cast that never ends from hanging the test; ended then stays
    // -1 and the last check fails.
    for (int i = 0; i < 40 && ended < 0; ++i) {
        server.Tick({unit});
        if (half->GetMotionState() == MotionState::OneShot || !half->GetSequence().Empty()) {
            EXPECT_EQ(unit->animEntry, entry) << "the frame continues the cast's entry at " << server.tick;
        }
        if (half->GetSequence().Empty())
            ended = server.tick;
    }
    // A cast started after tick 1 plays its first tick at 2 and is over at 21.
    EXPECT_EQ(ended, start - 1 + 20);
}

TEST_F(ServerUnitSequenceTest, HitReactionInterruptsAndTheStandingSequenceResumes)
{
    const CUnitSequence standing = half->GetSequence();
    ASSERT_FALSE(standing.Empty());
    half->RequestReaction(0);
    server.Tick({unit});
    EXPECT_TRUE(half->IsSwitchPending());
    EXPECT_TRUE(half->IsHoldAction());
    EXPECT_EQ(unit->animEntry, kHit);
    // The interrupted sequence waits as the next one while the reaction plays.
    EXPECT_EQ(half->GetNextSequence(), standing);
    EXPECT_EQ(half->GetReactionRequest(), -1) << "a request is played once";
    for (int i = 0; i < 10 && half->IsSwitchPending(); ++i)
        server.Tick({unit});
    EXPECT_FALSE(half->IsSwitchPending());
    EXPECT_EQ(half->GetSequence(), standing);
    EXPECT_EQ(half->GetMotionState(), MotionState::Standing);
}

TEST_F(ServerUnitSequenceTest, ReactionWhileWalkingIsMergedIntoTheWalk)
{
    half->OrderMoveTo(OnMeadow(6.0f, 0.0f), false, false, 1.0e6f);
    server.Tick({unit});
    server.Tick({unit});
    ASSERT_EQ(half->GetMotionState(), MotionState::Walking);
    // Counted before the reaction, which must add exactly one step in front of the walk.
    const size_t walkSteps = half->GetSequence().steps.size();
    half->RequestReaction(0);
    server.Tick({unit});
    EXPECT_EQ(half->GetMotionState(), MotionState::Walking) << "the unit walks on";
    ASSERT_EQ(half->GetSequence().steps.size(), walkSteps + 1);
    EXPECT_EQ(half->GetSequence().steps[0].entry, kWalkHit);
    EXPECT_EQ(half->GetSequence().steps[0].mode, 2);
    EXPECT_FALSE(half->IsSwitchPending());
}

TEST_F(ServerUnitSequenceTest, SpeedClassesFollowLoadAndNimbleness)
{
    CUnitParams& params = half->GetParams();
    // With a limit of 100 the loads below read as percentages of it.
    params.loadLimit = 100.0f;
    struct SCase {
        float load;
        uint16_t first;
    };
    // The first class by load alone, for this unit's speed factor.
    half->UpdateLoadClass();
    const uint16_t light = params.speedClass1;
    EXPECT_GE(light, 1);
    EXPECT_LE(light, 4);
    // Loads above one and a half times the limit give class 7. The last case goes back to 85,
    // which shows that the class falls again with the load.
    for (const SCase& c : {SCase{160.0f, 7}, SCase{151.0f, 7}, SCase{85.0f, light}}) {
        params.load = c.load;
        half->UpdateLoadClass();
        EXPECT_EQ(params.speedClass1, c.first) << c.load;
    }
    params.load = 100.0f;
    half->UpdateLoadClass();
    EXPECT_GE(params.speedClass1, 5);
    EXPECT_LE(params.speedClass1, 6);
    EXPECT_EQ(params.speedClass2, 5) << "a fifth of the speed is slow under a heavy load";
    // The load is still 100; only the movement type changes, and the first two classes drop to 0.
    params.movementType = 2;
    half->UpdateLoadClass();
    EXPECT_EQ(params.speedClass1, 0);
    EXPECT_EQ(params.speedClass2, 0);
    EXPECT_EQ(params.speedClass3, 5);
}
