// Server units on the sample zone: orders walked along routes of the real path finder, the tick's
// order of steps, the dead path, and the alert state that groups shout.
#include <gtest/gtest.h>

#include <algorithm>

#include "world/units/ServerUnitFixtures.h"

using namespace unit_fixtures;

namespace {

// Runs server units through orders, ticks, death, alert shouts and acks, and checks both their
// state and what the recording link, brain and action rules were asked to do. An order is given to
// the unit's server half and normally taken up by the next server.Tick, which also advances the
// world's tick. The installation is declared before the two worlds built from it, and the player
// before the server, whose destructor still takes the units from their owner. The client world
// serves to replay a server unit from its update streams.
class ServerUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(server.mapLoaded);
    }
    CTestPlayer player{7, 1};
    CTestInstallation installation;
    CServerUnitTestWorld server{installation};
    CUnitTestWorld client{false, installation};
};

// The first tick at which the trajectory of the goal says the unit has arrived.
int32_t PredictArrival(CUnit* unit, int32_t from)
{
    // Works on copies of the motion and the goal, so looking ahead leaves the unit itself as it
    // was.
    CUnitMotion motion = unit->GetMotion();
    CMotionState state;
    CPathGoal goal = *unit->GetPathGoal();
    // Evaluate returns false once the goal is reached. If that does not happen within 2000 ticks
    // the result is -1, which the caller's check against the current tick rejects.
    for (int32_t t = from; t < from + 2000; ++t)
        if (!motion.Evaluate(nullptr, goal, t, state))
            return t;
    return -1;
}

} // namespace

TEST_F(ServerUnitTest, OrderedUnitArrivesWhenItsTrajectorySaysAndTheClientSeesTheSame)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    unit->SetOwner(&player);
    CUnitServer* half = ServerUnitHalf(unit);
    const CVector target = OnMeadow(4.25f, 5.25f);
    half->OrderMoveTo(target, false, false, 1.0e6f);
    server.Tick({unit});
    ASSERT_EQ(half->GetMotionState(), MotionState::Walking);
    ASSERT_TRUE(half->GetPath().final) << "one stretch reaches the goal";
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Move);
    // The player saw the route and heard that it was found.
    ASSERT_EQ(server.link.previews.size(), 1u);
    EXPECT_EQ(server.link.previews[0].kind, RouteKind::Move);
    EXPECT_EQ(server.link.previews[0].flag, 0);
    EXPECT_EQ(player.sentValues, std::vector<int32_t>{1});
    const int32_t predicted = PredictArrival(unit, server.tick);
    ASSERT_GT(predicted, server.tick);

    // A client world fed by the unit's channels.
    unit->WriteDeltaUpdate();
    // The copy takes the type and key of the server's unit, and is given a full update of its own
    // before it reads the first block.
    CUnit* copy = client.CreateUnit(unit->GetType(), unit->GetKey());
    copy->WriteFullUpdate();
    ASSERT_EQ(ReadBlock(copy, 0, StreamBytes(unit->GetUpdateState().GetPackedA())), 1);

    int32_t arrived = -1;
    // Runs up to five ticks past the prediction, so a late arrival is reported with its tick
    // rather than as none at all.
    while (server.tick < predicted + 5 && arrived < 0) {
        server.Tick({unit});
        client.tick = server.tick;
        // A new delta is written only when the unit is marked as changed, but the client reads the
        // packed block in every tick.
        if (unit->GetState() & CMapObject::kChanged)
            unit->WriteDeltaUpdate();
        ASSERT_EQ(ReadBlock(copy, 1, StreamBytes(unit->GetUpdateState().GetPackedB())), 1);
        // The client walks the server's trajectory from the goal alone.
        const CMotionState seen = copy->EvaluateMotion(server.tick);
        const CMotionState own = unit->EvaluateMotion(server.tick);
        // Compared exactly, since both sides evaluate the same goal at the same tick; the stored
        // position below gets a small tolerance.
        EXPECT_EQ(seen.position.x, own.position.x) << server.tick;
        EXPECT_EQ(seen.position.y, own.position.y) << server.tick;
        EXPECT_NEAR(seen.position.x, unit->m_LocalPosition.x, 0.01f) << server.tick;
        EXPECT_NEAR(seen.position.y, unit->m_LocalPosition.y, 0.01f) << server.tick;
        if (half->GetMotionState() != MotionState::Walking)
            arrived = server.tick;
    }
    EXPECT_EQ(arrived, predicted);
    // The motion ends in the tick of arrival, but the order is still current until the order step
    // of the next tick.
    server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop) << "the next order step ends the move";
    EXPECT_EQ(half->GetMotionState(), MotionState::Standing);
    EXPECT_NEAR(unit->m_LocalPosition.x, target.x, 0.3f);
    EXPECT_NEAR(unit->m_LocalPosition.y, target.y, 0.3f);
    EXPECT_FALSE(half->IsRouteFailed());
}

TEST_F(ServerUnitTest, MoveToOwnPositionEndsInTheTickItStarts)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    CUnitServer* half = ServerUnitHalf(unit);
    // The point is about 0.07 units away, near enough to count as reached without any walking.
    half->OrderMoveTo(OnMeadow(0.05f, 0.05f), false, false, 1.0e6f);
    server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop);
    EXPECT_EQ(half->GetNextOrder().type, OrderType::None);
    EXPECT_TRUE(half->IsOrderFinished());
    EXPECT_EQ(half->GetMotionState(), MotionState::Standing);
}

TEST_F(ServerUnitTest, TickRunsPerceptionBeforeTheBrainAndOrdersOnlyWhenNotFrozen)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    unit->SetOwner(&player);
    CUnitServer* half = ServerUnitHalf(unit);
    // Stops after tick 15 and clears the log, so that only the calls of tick 16 are compared.
    while (server.tick < 15)
        server.Tick({unit});
    server.calls.clear();
    server.Tick({unit}); // tick 16: a footstep of a standing unit
    EXPECT_EQ(server.calls, (std::vector<std::string>{"footstep", "perception", "brain"}));
    // The flag is added to the state, leaving its other bits as they are.
    unit->SetState(unit->GetState() | CUnit::kFrozen);
    half->OrderMoveTo(OnMeadow(4.0f, 4.0f), false, false, 1.0e6f);
    // Read before the frozen tick, since that tick is what shifts it.
    const int32_t start = unit->GetPathGoal()->startTick;
    server.Tick({unit});
    // The move stays in the next slot instead of becoming the current order.
    EXPECT_EQ(half->GetNextOrder().type, OrderType::Move) << "a frozen unit keeps its orders";
    EXPECT_TRUE(half->IsHoldAll());
    // The trajectory is evaluated by tick, so its start moves along by one for each tick held;
    // otherwise the path would run on while the unit stands still.
    EXPECT_EQ(unit->GetPathGoal()->startTick, start + 1) << "holding moves the path's times";
}

TEST_F(ServerUnitTest, OrderSlotsFollowTheirRules)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    CUnitServer* half = ServerUnitHalf(unit);
    server.Tick({unit});
    // A standing unit keeps its orders on a cancel.
    half->CancelOrder();
    EXPECT_EQ(half->GetNextOrder().type, OrderType::None);
    half->OrderTurnTo(OnMeadow(1.0f, 5.0f), 0);
    server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Turn);
    EXPECT_EQ(half->GetSequence(), half->GetStandingSequence()) << "the turn shows the posture's stance";
    // The bound of 100 ticks ends the loop even if the turn never finishes; the check after it
    // then fails.
    for (int i = 0; i < 100 && half->GetCurrentOrder().type == OrderType::Turn; ++i)
        server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop) << "a finished turn falls back to a stop";
}

TEST_F(ServerUnitTest, DeadUnitSinksAndReportsItsDeathOnce)
{
    // Placed 0.1 above the ground to leave room for sinking; the other unit starts at height 0.
    CUnit* hero = server.PlaceUnit(OnMeadow(0.0f, 0.0f, 0.1f), 1000);
    CUnit* other = server.PlaceUnit(OnMeadow(2.0f, 0.0f), 1001);
    hero->SetOwner(&player);
    other->SetOwner(&player);
    server.link.leader = hero;
    // One tick alive comes first, and the log is cleared after it, so the calls counted below
    // belong to the death alone.
    server.Tick({hero, other});
    hero->dead = other->dead = 1;
    server.calls.clear();
    std::vector<float> heights;
    // From 0.1 the heights run 0.09, 0.07, 0.04 and 0, as the first four steps add up to 0.1. The
    // remaining ticks must leave the unit on the ground.
    for (int i = 0; i < 6; ++i) {
        server.Tick({hero, other});
        heights.push_back(hero->m_LocalPosition.z);
    }
    // Steps of 0.01, 0.02, 0.03 ..., stopping exactly at the ground.
    EXPECT_NEAR(heights[0], 0.09f, 1e-6f);
    EXPECT_NEAR(heights[1], 0.07f, 1e-6f);
    EXPECT_NEAR(heights[2], 0.04f, 1e-6f);
    EXPECT_EQ(heights.back(), 0.0f);
    // The step stops growing once the ground is reached, instead of rising through all six ticks.
    EXPECT_NEAR(ServerUnitHalf(hero)->GetDeathSinkStep(), 0.05f, 1e-6f);
    // Six ticks pass with both units dead, yet each is reported once, in the order in which they
    // were ticked.
    EXPECT_EQ(server.deaths, (std::vector<CUnit*>{hero, other}));
    // Only the hero is the link's leader, so the loss is announced once for two deaths.
    EXPECT_EQ(server.link.heroLost, 1);
    EXPECT_EQ(std::count(server.calls.begin(), server.calls.end(), "brain clear"), 1) << "only the other unit forgets";
    EXPECT_FALSE(hero->HasOwner());
    // A dead unit holds no order at all, not even the stop that a living one falls back to.
    EXPECT_EQ(ServerUnitHalf(hero)->GetCurrentOrder().type, OrderType::None);
}

TEST_F(ServerUnitTest, AlertLevelsAreShoutedAndPassedOnToFriends)
{
    CUnit* a = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* b = server.PlaceUnit(OnMeadow(2.0f, 0.0f), 1001);
    // The world leaves the asking unit out of this list, so each of the two perceives only the
    // other.
    server.perceived = {a, b};
    CUnitAcks& acksA = ServerUnitHalf(a)->GetAcks();
    CUnitAcks& acksB = ServerUnitHalf(b)->GetAcks();
    acksA.RaiseLevel(6);
    acksB.RaiseLevel(6);
    // The acks are updated by hand rather than by a tick, which fixes who shouts first: both have
    // asked for level 6, and a comes before b.
    acksA.Update(*ServerUnitHalf(a));
    EXPECT_EQ(acksB.heard, 6);
    acksB.Update(*ServerUnitHalf(b));
    EXPECT_EQ(acksB.active, 0) << "an ally that shouted first silences an equal request";
    EXPECT_EQ(server.shouts, std::vector<int>{46});
    // Set by hand to the level already heard from a. A request for 9 is above it, so this time b
    // does shout.
    acksB.heard = 6;
    acksB.RaiseLevel(9);
    acksB.Update(*ServerUnitHalf(b));
    EXPECT_EQ(server.shouts, (std::vector<int>{46, 48}));
    // Passed on in 19 updates, the shouting one included, dropped in the 20th.
    int passed = 1;
    // The count starts at 1 for the update made above. Another 18 keep the level active, which
    // gives 19, and the one that clears it is not counted.
    for (int i = 0; i < 30 && acksA.active != 0; ++i) {
        acksA.Update(*ServerUnitHalf(a));
        if (acksA.active != 0)
            ++passed;
    }
    EXPECT_EQ(passed, 19);
}

TEST_F(ServerUnitTest, PlayAckSendsOnlyTheOwnerKinds)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    CUnitServer* half = ServerUnitHalf(unit);
    // Without an owner nothing is sent, so this 3 must not appear among the values below.
    half->PlayAck(3);
    unit->SetOwner(&player);
    // The kinds lie on both sides of the limits: -1, 42, 47, 49 and 255 are dropped, while 0, 41
    // and 48 go through.
    for (int kind : {-1, 0, 41, 42, 47, 48, 49, 255})
        half->PlayAck(kind);
    EXPECT_EQ(player.sentValues, (std::vector<int32_t>{0, 41, 48}));
}

TEST_F(ServerUnitTest, MoveIntoThePondShowsARouteThatDoesNotReach)
{
    // From the meadow west of the pond, a little beyond its rim, to its middle.
    const CVector start{kPondCentre.x - kPondRadius - 7.0f, kPondCentre.y, 0.0f};
    // The start is at x = 236 - 15 - 7 = 214, seven units west of the rim, level with the pond's
    // centre.
    CUnit* unit = server.PlaceUnit(start, 1000);
    unit->SetOwner(&player);
    CUnitServer* half = ServerUnitHalf(unit);
    half->OrderMoveTo(kPondCentre, false, false, 1.0e6f);
    server.Tick({unit});
    ASSERT_EQ(server.link.previews.size(), 1u);
    EXPECT_GT(server.link.previews[0].cells, 0u) << "the route to the shore is shown";
    EXPECT_EQ(server.link.previews[0].kind, RouteKind::Move);
    EXPECT_EQ(server.link.previews[0].flag, 1) << "it does not reach the ordered point";
    // The player hears 14 for a route that falls short, where a complete one gives 1.
    EXPECT_EQ(player.sentValues, std::vector<int32_t>{14});
    // Through the mud of the rim, slowly.
    for (int i = 0; i < 1000 && half->GetCurrentOrder().type == OrderType::Move; ++i)
        server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop);
    EXPECT_TRUE(server.map.IsPassable(3, unit->m_LocalPosition)) << "the unit stops where it can stand";
    EXPECT_FALSE(server.map.IsPassable(3, kPondCentre));
    // The rim begins at x = 221, so the unit has walked more than seven units east from its start.
    EXPECT_GT(unit->m_LocalPosition.x, kPondCentre.x - kPondRadius) << "it went down into the rim";
}

TEST_F(ServerUnitTest, PausedServerShowsTheRouteAtOnceAndLeavesTheUnitAsItWas)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    unit->SetOwner(&player);
    CUnitServer* half = ServerUnitHalf(unit);
    // One tick before the pause settles the unit, so the state and goal copied next are those of a
    // unit at rest.
    server.Tick({unit});
    const MotionState before = half->GetMotionState();
    const CPathGoal goal = *unit->GetPathGoal();
    server.paused = true;
    half->OrderMoveTo(OnMeadow(4.25f, 5.25f), false, false, 1.0e6f);
    // No tick has run since the order: while the server is paused the route is worked out and
    // shown within the call itself.
    ASSERT_EQ(server.link.previews.size(), 1u);
    EXPECT_EQ(server.link.previews[0].flag, 0);
    EXPECT_EQ(half->GetMotionState(), before);
    // Showing the route must leave no trace in the path, or the unit would start to move during
    // the pause.
    EXPECT_EQ(unit->GetPathGoal()->startTick, goal.startTick);
    EXPECT_EQ(unit->GetPathGoal()->type, goal.type);
    server.paused = false;
    server.Tick({unit});
    EXPECT_EQ(half->GetMotionState(), MotionState::Walking);
    EXPECT_EQ(server.link.previews.size(), 1u) << "the order shows its route once";
}

TEST_F(ServerUnitTest, ActionOrdersGoToTheActionRules)
{
    CUnit* unit = server.PlaceUnit(OnMeadow(0.0f, 0.0f), 1000);
    CUnitServer* half = ServerUnitHalf(unit);
    // The literal is too large for a signed 32-bit value, hence the cast.
    half->OrderUseSelf(static_cast<int32_t>(0x80000001u));
    server.Tick({unit});
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::UseSelf);
    // Self use has its own entry in the rules; the general begin call is not made.
    EXPECT_EQ(server.actions.calls, std::vector<std::string>{"self"});
    // The action state is stepped by the motion step, and a move cuts it short.
    half->SetMotionState(MotionState::Action);
    server.actions.calls.clear();
    server.Tick({unit});
    EXPECT_EQ(server.actions.calls, std::vector<std::string>{"state"});
    half->OrderMoveTo(OnMeadow(4.0f, 4.0f), false, false, 1.0e6f);
    server.actions.valid = false;
    server.actions.calls.clear();
    server.Tick({unit});
    // Both aborts and the state step fall into the same tick, in this order. The recorder's abort
    // only logs and changes nothing in the unit.
    EXPECT_EQ(server.actions.calls, (std::vector<std::string>{"abort hard", "abort soft", "state"}));

    // Without action rules the order ends as it starts and the unit stands.
    server.withActions = false;
    half->ResetOrders();
    half->OrderUseSelf(0);
    server.Tick({unit});
    // The order is taken up and finished within one tick, so the unit does not wait for rules that
    // are not there.
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop);
    EXPECT_TRUE(half->IsOrderFinished());
    EXPECT_EQ(half->GetMotionState(), MotionState::Standing);
}
