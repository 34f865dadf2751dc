// Walkers meeting what stands or walks in their way on the sample zone: they wait for a unit that
// walks on at least as fast, go round a unit that stands or is slower, stop when no way round is
// left, and go round an obstacle laid across their route after it was planned, a bounded number of
// times.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/units/ServerUnitFixtures.h"

using namespace unit_fixtures;

namespace {

class ServerUnitWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(server.mapLoaded);
    }

    // A unit of a man's size (the test models give them none), standing.
    CUnit* Man(const CVector& at, int32_t key)
    {
        CUnit* unit = server.PlaceUnit(at, key);
        server.map.GetObjectGrid().Remove(unit);
        unit->boxHigh = {0.4f, 0.4f, 0.9f};
        unit->UpdateMetrics();
        server.map.GetObjectGrid().Insert(unit);
        ServerUnitHalf(unit)->ResetOrders();
        units.push_back(unit);
        return unit;
    }

    // A heavy obstacle from the ground up, 2 units deep in y, from at.x - 1 to at.x + length (one body
    // part a unit long per step, as the test models place their parts).
    CMapObject* Wall(const CVector& at, int length)
    {
        auto* wall = static_cast<CMapObject*>(server.objects.RegisterInstant(TypeNumber(ObjectKind::Stone), -1));
        std::vector<std::string> names;
        std::vector<CNodeRecord> records;
        for (int i = 0; i < length; ++i) {
            names.push_back("part" + std::to_string(i));
            CNodeRecord record;
            record.flags = PART_ATTACHED;
            record.boxLow = {-1, -1, 0};
            record.boxHigh = {1, 1, static_cast<float>(i + 1)};
            record.position = {static_cast<float>(i), 0, 0};
            records.push_back(record);
        }
        wall->SetNodeRecords(std::move(names), std::move(records));
        wall->m_LocalPosition = at;
        EXPECT_TRUE(server.map.GetObjectGrid().Insert(wall));
        return wall;
    }

    // Ticks until no unit walks any more (or the limit); the units' closest approach is kept.
    void WalkAll(int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            server.Tick(units);
            for (size_t a = 0; a < units.size(); ++a)
                for (size_t b = a + 1; b < units.size(); ++b)
                    closest = std::min(closest, Apart(units[a], units[b]));
            for (CUnit* unit : units)
                if (ServerUnitHalf(unit)->IsWaiting())
                    waiters.insert(unit);
            const bool walking = std::any_of(units.begin(), units.end(), [](CUnit* unit) {
                const CUnitServer* half = ServerUnitHalf(unit);
                return half->GetMotionState() == MotionState::Walking || half->GetCurrentOrder().type == OrderType::Move ||
                       half->GetNextOrder().type == OrderType::Move;
            });
            if (!walking)
                return;
        }
    }

    static float Apart(CUnit* a, CUnit* b)
    {
        return std::hypot(a->m_LocalPosition.x - b->m_LocalPosition.x, a->m_LocalPosition.y - b->m_LocalPosition.y);
    }

    static void ExpectAt(CUnit* unit, const CVector& point)
    {
        EXPECT_NEAR(unit->m_LocalPosition.x, point.x, 0.3f) << unit->GetKey();
        EXPECT_NEAR(unit->m_LocalPosition.y, point.y, 0.3f) << unit->GetKey();
        EXPECT_FALSE(ServerUnitHalf(unit)->IsRouteFailed()) << unit->GetKey();
    }

    CTestInstallation installation;
    CServerUnitTestWorld server{installation};
    std::vector<CUnit*> units;
    float closest = 1.0e9f;
    std::set<CUnit*> waiters;
};

} // namespace

TEST_F(ServerUnitWalkTest, TwoUnitsWalkingTowardsEachOtherAlongACorridorBothArrive)
{
    // A corridor 3 units wide between two walls along x from 27 to 39.
    Wall(OnMeadow(-2.0f, -2.5f), 11);
    Wall(OnMeadow(-2.0f, 2.5f), 11);
    const CVector east = OnMeadow(6.0f, 0.0f);
    const CVector west = OnMeadow(1.0f, 0.0f);
    CUnit* first = Man(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* second = Man(OnMeadow(7.0f, 0.0f), 1001);
    ServerUnitHalf(first)->OrderMoveTo(east, false, false, 1.0e6f);
    ServerUnitHalf(second)->OrderMoveTo(west, false, false, 1.0e6f);
    WalkAll();
    ExpectAt(first, east);
    ExpectAt(second, west);
    EXPECT_EQ(waiters.size(), 1u) << "one of them waited while the other went round";
    EXPECT_GT(closest, 0.45f) << "they never walked through each other";
}

TEST_F(ServerUnitWalkTest, AUnitStandingOnTheRouteIsGoneRound)
{
    CUnit* walker = Man(OnMeadow(0.0f, 0.0f), 1000);
    const CVector target = OnMeadow(8.0f, 0.0f);
    ServerUnitHalf(walker)->OrderMoveTo(target, false, false, 1.0e6f);
    server.Tick(units);
    // A unit steps onto the route after it was planned and stays there.
    CUnit* blocker = Man(OnMeadow(4.0f, 0.0f), 1001);
    WalkAll();
    ExpectAt(walker, target);
    EXPECT_TRUE(waiters.empty()) << "a unit standing still is not waited for";
    EXPECT_GT(closest, 0.45f);
    EXPECT_EQ(blocker->m_LocalPosition.x, kMeadow.x + 4.0f);
}

TEST_F(ServerUnitWalkTest, ASlowerUnitWalkingAheadIsOvertaken)
{
    CUnit* slow = Man(OnMeadow(1.5f, 0.0f), 1001);
    CUnit* walker = Man(OnMeadow(0.0f, 0.0f), 1000);
    ServerUnitHalf(slow)->SetMoveMode(1);
    ServerUnitHalf(slow)->OrderMoveTo(OnMeadow(9.0f, 0.0f), false, false, 1.0e6f);
    ServerUnitHalf(walker)->OrderMoveTo(OnMeadow(8.0f, 0.0f), false, false, 1.0e6f);
    server.Tick(units);
    ASSERT_LT(slow->GetMoveSpeed(), walker->GetMoveSpeed());
    WalkAll();
    ExpectAt(walker, OnMeadow(8.0f, 0.0f));
    ExpectAt(slow, OnMeadow(9.0f, 0.0f));
    EXPECT_EQ(waiters.count(walker), 0u) << "a slower unit is gone round, not waited for";
    EXPECT_GT(closest, 0.45f);
}

TEST_F(ServerUnitWalkTest, AUnitWithNoWayRoundAStandingUnitStopsWithTheRouteFailed)
{
    // A corridor 2 units wide: a unit standing in its middle closes it.
    Wall(OnMeadow(-2.0f, -2.0f), 11);
    Wall(OnMeadow(-2.0f, 2.0f), 11);
    CUnit* walker = Man(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* blocker = Man(OnMeadow(4.5f, 0.0f), 1001);
    CUnitServer* half = ServerUnitHalf(walker);
    half->OrderMoveTo(OnMeadow(7.0f, 0.0f), false, false, 1.0e6f);
    WalkAll();
    EXPECT_TRUE(half->IsRouteFailed());
    EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Stop);
    EXPECT_EQ(half->GetMotionState(), MotionState::Standing);
    EXPECT_LT(walker->m_LocalPosition.x, blocker->m_LocalPosition.x - 0.8f);
    EXPECT_FALSE(half->IsWaiting());
}

TEST_F(ServerUnitWalkTest, AnObstacleLaidAcrossTheRouteIsGoneRoundWhileTheLimitAllows)
{
    const CVector target = OnMeadow(8.0f, 0.0f);
    for (const int before : {0, CAIMap::kOccluderReplanLimit}) {
        SCOPED_TRACE(before);
        CUnit* walker = Man(OnMeadow(0.0f, 8.0f * static_cast<float>(before)), 1000 + before);
        CUnitServer* half = ServerUnitHalf(walker);
        const CVector goal{target.x, walker->m_LocalPosition.y, 0.0f};
        half->OrderMoveTo(goal, false, false, 1.0e6f);
        server.Tick(units);
        ASSERT_EQ(half->GetMotionState(), MotionState::Walking);
        half->GetPath().replans = before;
        // A post two units wide is set down on the route after it was planned (an object's height is
        // counted from the ground under it).
        CMapObject* post = Wall({kMeadow.x + 4.0f, goal.y, 0.0f}, 1);
        float widest = 0.0f;
        int replans = 0;
        for (int i = 0; i < 400 && half->GetMotionState() == MotionState::Walking; ++i) {
            server.Tick(units);
            widest = std::max(widest, std::fabs(walker->m_LocalPosition.y - goal.y));
            replans = std::max(replans, half->GetPath().replans);
        }
        ExpectAt(walker, goal);
        if (before == 0) {
            EXPECT_EQ(replans, 1);
            EXPECT_GT(widest, 1.0f) << "the walker went round the post";
        } else {
            EXPECT_EQ(replans, before) << "past the limit the walker walks on";
            EXPECT_LT(widest, 0.3f);
        }
        server.map.GetObjectGrid().Remove(post);
        units.clear();
    }
}
