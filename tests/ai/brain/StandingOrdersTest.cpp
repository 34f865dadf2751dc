// Guard, patrol, sentry and follow walked on the sample zone with the real path finder.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ai/brain/BrainFixtures.h"
#include "ai/brain/FollowMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "runtime/GameRules.h"

using namespace brain_fixtures;

namespace {

// The tests give a unit a standing order, tick the world and sample the unit as it goes, since the
// path it takes and the stops it makes matter as much as where it ends. SetUp's assertions keep a
// test from running without the installation or the map.
class StandingOrdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // Declared before the world, which is built on a reference to it and has to be destroyed
    // first.
    CTestInstallation installation;
    CBrainTestWorld world{installation};
};

} // namespace

TEST_F(StandingOrdersTest, AGuardWalksBetweenFreePointsInsideItsRadiusAndLooksAroundAtEach)
{
    CUnit* unit = world.Place(OnMeadow(0.0f, 0.0f), 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    const CVector post = OnMeadow(1.0f, 1.0f);
    // A stay time of 0.2 gives looks of at most 3 ticks.
    brain.AddMotivation(new CGuardMotivation(post, 4.0f, 0.2f));
    // Keeps each stop once, so its size counts different points and not the ticks spent at them.
    std::set<std::pair<float, float>> stops;
    int turns = 0;
    for (int i = 0; i < 600; ++i) {
        world.Run(1);
        const CVector& stop = brain.GetStopPoint().point;
        // The point is drawn in the square around the post until it falls in the circle, at most
        // eleven times, so a rare one lies in a corner.
        if (brain.GetActionState() == BrainAction::LookingAround && stops.insert({stop.x, stop.y}).second) {
            // The corner of a square that reaches 4 to each side of the post is 4 times the root
            // of 2 away, about 5.66. The small addition allows for rounding.
            EXPECT_LE(Distance2D(stop, post), 4.0f * std::sqrt(2.0f) + 1e-4f);
        }
        // Counts the ticks during which a turn is the current order, not the separate turns.
        turns += ServerUnitHalf(unit)->GetCurrentOrder().type == OrderType::Turn ? 1 : 0;
        // Checked on every tick, so the walks between the stops are held to the same bound, with
        // 0.5 to spare.
        ASSERT_LE(Distance2D(unit->m_LocalPosition, post), 4.0f * std::sqrt(2.0f) + 0.5f) << i;
    }
    EXPECT_GE(stops.size(), 3u);
    EXPECT_GT(turns, 0);
    EXPECT_EQ(brain.GetNearLeash(), 39.0f);
    EXPECT_EQ(brain.GetFarLeash(), 84.0f);
    EXPECT_EQ(brain.GetCurrentWaypoint().x, post.x);
}

TEST_F(StandingOrdersTest, APatrolWalksItsPointsInTurnStartingAfterTheStoredIndex)
{
    CUnit* unit = world.Place(OnMeadow(0.0f, 0.0f), 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    // The pointer is kept after the motivation is handed to the brain, because the loop below
    // reads the patrol's index through it.
    auto* patrol = new CPatrolMotivation();
    const CVector points[] = {OnMeadow(0.25f, 0.25f), OnMeadow(4.25f, 0.25f), OnMeadow(4.25f, 4.25f)};
    for (const CVector& point : points) {
        CPointQuery query;
        query.point = point;
        // Each point gets one look, so that the unit turns there and the loop below can recognise
        // the stay by its Turn order.
        query.looks.push_back({0.0f, 0.0f, 2.0f, 0});
        patrol->AddPoint(query);
    }
    brain.AddMotivation(patrol);
    std::vector<int> visited;
    for (int i = 0; i < 1500 && visited.size() < 4; ++i) {
        world.Run(1);
        if (brain.GetActionState() != BrainAction::LookingAround || ServerUnitHalf(unit)->GetCurrentOrder().type != OrderType::Turn)
            continue;
        // Looking around: the unit stands at its point.
        const int index = patrol->GetIndex();
        // The many ticks spent at one point are recorded once. Only the last entry is compared, so
        // a point reached again on the next round is still recorded.
        if (visited.empty() || visited.back() != index) {
            visited.push_back(index);
            EXPECT_LT(Distance2D(unit->m_LocalPosition, points[index]), 0.75f) << index;
        }
    }
    // The first stop is index 1, after index 2 the count wraps to 0, and the fourth visit shows
    // that the round goes on.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(StandingOrdersTest, ASentryGoesToItsPointAndStaysThere)
{
    CUnit* unit = world.Place(OnMeadow(0.0f, 0.0f), 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    const CVector point = OnMeadow(3.25f, 2.25f);
    brain.SetSentryMode(point);
    ASSERT_EQ(brain.GetMotivations().size(), 5u) << "sentry and the four reactions";
    world.Run(200);
    EXPECT_LT(Distance2D(unit->m_LocalPosition, point), 0.5f);
    // A further 300 ticks show that the sentry does not wander off once it has arrived.
    world.Run(300);
    EXPECT_LT(Distance2D(unit->m_LocalPosition, point), 0.5f);
    EXPECT_EQ(brain.GetCurrentMotivation()->GetType(), MotivationType::Sentry);
}

TEST_F(StandingOrdersTest, AFollowerKeepsUpWithItsLeaderAndStopsWhenItIsGone)
{
    CUnit* leader = world.Place(OnMeadow(0.0f, 0.0f), 1000, 1);
    CUnit* follower = world.Place(OnMeadow(2.0f, 0.0f), 1001, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(follower);
    brain.AddMotivation(new CFollowMotivation(leader));
    world.Run(2);
    ASSERT_EQ(brain.GetActionState(), BrainAction::Following);
    EXPECT_EQ(brain.GetLeader(), leader);
    // The leader walks on a move order of its own.
    auto* walker = new CPlayerMotivation();
    CBrainTestWorld::Brain(leader).AddMotivation(walker);
    world.Run(1);
    walker->OrderMove(CBrainTestWorld::Brain(leader), OnMeadow(8.25f, 6.25f), false, false, {});
    float farthest = 0.0f;
    for (int i = 0; i < 400; ++i) {
        world.Run(1);
        // Measured every tick, because the final distance would hide a follower that fell far
        // behind and caught up later. On the way it may lag up to three times followMaxDist, but
        // at the end only 0.5 beyond it.
        farthest = std::max(farthest, Distance2D(leader->m_LocalPosition, follower->m_LocalPosition));
    }
    EXPECT_LT(Distance2D(leader->m_LocalPosition, OnMeadow(8.25f, 6.25f)), 0.5f);
    EXPECT_LE(Distance2D(leader->m_LocalPosition, follower->m_LocalPosition), g_gameRules.followMaxDist + 0.5f);
    EXPECT_LT(farthest, 3.0f * g_gameRules.followMaxDist);

    // The removal is only announced to the two brains, and the test itself destroys no unit. By
    // the next tick the follower has to have dropped its leader and gone idle.
    brain.OnObjectRemoved(leader);
    CBrainTestWorld::Brain(leader).OnObjectRemoved(leader);
    world.Run(1);
    EXPECT_EQ(brain.GetActionState(), BrainAction::Idle);
    EXPECT_EQ(brain.GetLeader(), nullptr);
}
