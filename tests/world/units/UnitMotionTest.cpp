/*
 * Turns path goals into unit trajectories and checks the states read back from them. A test fills
 * a CPathGoal, gives a CUnitMotion its speeds, then calls Start, which lays out corners, steps and
 * the initial turn, and afterwards asks Evaluate for the state at chosen ticks. SetSpeeds has to
 * come before Start where speed matters, and the same goal is handed to both calls. Evaluate fills
 * the state and returns whether the motion is still going on. Follow goals also need a world to
 * look up their object. The later tests compare whole timelines bit by bit: random against ordered
 * ticks, saved against loaded, server against client.
 */
#include "world/motion/UnitMotion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/UpdateChannel.h"
#include "world/units/GoalChannel.h"
#include "world/units/RouteCells.h"

namespace {

// Facings travel in steps of 4 pi / 65535, so a goal's facing moves by up to half of that.
constexpr float kFacingStep = 0.0002f;


// A route goal starting at the middle of the first cell, facing along +x.
CPathGoal RouteGoal(const std::vector<CRouteCell>& cells, float endX, float endY, float facing = 0.0f)
{
    CPathGoal goal;
    goal.type = PathGoalType::Route;
    // The first cell is read here, so cells must not be empty; half a cell is added to reach its
    // middle, so cell 10 gives 10.5.
    goal.position[0] = static_cast<float>(cells.front().x) + 0.5f;
    goal.position[1] = static_cast<float>(cells.front().y) + 0.5f;
    goal.facing = facing;
    goal.startTick = 1000;
    goal.SetParam1Float(endX);
    goal.SetParam2Float(endY);
    goal.cells = cells;
    return goal;
}

float Heading(const CVector& v)
{
    return std::atan2(v.y, v.x);
}

// Compares the bit patterns, which is stricter than ==: 0.0 and -0.0 differ here, while a NaN
// equals another NaN of the same pattern.
bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SameState(const CMotionState& a, const CMotionState& b)
{
    return a.turning == b.turning && SameBits(a.position.x, b.position.x) && SameBits(a.position.y, b.position.y) &&
           SameBits(a.direction.x, b.direction.x) && SameBits(a.direction.y, b.direction.y) &&
           SameBits(a.speed, b.speed) && a.cellX == b.cellX && a.cellY == b.cellY;
}

// Returns two points set by the test, so the heading a motion picks tells which of them it asked
// for. askedTick keeps the tick of the latest prediction request and stays -1 until there is one.
class CFakeTarget : public CMotionTarget {
public:
    CVector predicted;
    CVector body;
    int32_t askedTick = -1;
    CVector GetPredictedPosition(int32_t tick) override
    {
        askedTick = tick;
        return predicted;
    }
    CVector GetBodyPoint() override { return body; }
};

class CFakeWorld : public CMotionWorld {
public:
    std::map<int32_t, CFakeTarget*> objects;
    CMotionTarget* FindMotionTarget(int32_t key) override
    {
        auto found = objects.find(key);
        return found == objects.end() ? nullptr : found->second;
    }
};

TEST(UnitMotionTest, ASingleCellGivesTwoStepsAtStartAndEnd)
{
    CPathGoal goal = RouteGoal({Cell(10, 10)}, 14.0f, 10.5f);
    CUnitMotion motion;
    motion.SetSpeeds(0.3f, 0.2f);
    motion.Start(goal);
    const auto& steps = motion.GetSteps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FLOAT_EQ(steps[0].x, goal.position[0]);
    EXPECT_FLOAT_EQ(steps[0].y, goal.position[1]);
    EXPECT_FLOAT_EQ(steps[1].x, 14.0f);
    EXPECT_FLOAT_EQ(steps[1].y, 10.5f);
    for (const CMotionStep& step : steps) {
        EXPECT_FLOAT_EQ(step.speed, 0.3f);
        EXPECT_EQ(step.cellX, 10);
        EXPECT_EQ(step.cellY, 10);
    }
}

TEST(UnitMotionTest, AStraightRouteHasOnlyItsEndCornersAndEvenSteps)
{
    CPathGoal goal = RouteGoal({Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(3, 0), Cell(4, 0)}, 4.5f, 0.5f);
    goal.position[0] = 0.5f;
    CUnitMotion motion;
    motion.SetSpeeds(1.0f, 1.0f);
    motion.Start(goal);
    ASSERT_EQ(motion.GetCorners().size(), 2u);
    // A corner counts the cells up to the next corner, so the counts add up to the route's five
    // cells and the last corner has 0.
    EXPECT_EQ(motion.GetCorners()[0].cells, 5);
    EXPECT_EQ(motion.GetCorners()[1].cells, 0);
    const auto& steps = motion.GetSteps();
    ASSERT_EQ(steps.size(), 5u);
    // The start is where the goal begins (as it travels), the last step the end point.
    for (int j = 0; j < 5; ++j) {
        // Four gaps lie between five steps, so t runs from 0 by 0.25 up to 1; from x 0.5, step 1
        // is expected at 0.5 + 4 * 0.25 = 1.5, inside cell 1.
        float t = static_cast<float>(j) / 4.0f;
        EXPECT_NEAR(steps[j].x, goal.position[0] + (4.5f - goal.position[0]) * t, 1e-5f) << j;
        EXPECT_NEAR(steps[j].y, goal.position[1] + (0.5f - goal.position[1]) * t, 1e-5f) << j;
        EXPECT_EQ(steps[j].cellX, j);
        EXPECT_FLOAT_EQ(steps[j].speed, 1.0f);
    }
    EXPECT_EQ(motion.GetCellSpeeds().size(), 5u);
    EXPECT_EQ(motion.GetInitialTurn(), 0.0f);
}

TEST(UnitMotionTest, BendsAndDiagonalsAddCorners)
{
    // Along +x, then a right-angle bend to +y: the edge middles on both sides of the bend.
    CPathGoal bend = RouteGoal({Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(2, 1), Cell(2, 2)}, 2.5f, 2.5f);
    CUnitMotion motion;
    motion.Start(bend);
    const auto& corners = motion.GetCorners();
    ASSERT_EQ(corners.size(), 4u);
    // Cells (1, 0) and (2, 0) share the edge x = 2, whose middle is (2, 0.5); cells (2, 0) and (2,
    // 1) share the edge y = 1, with its middle at (2.5, 1).
    EXPECT_FLOAT_EQ(corners[1].x, 2.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 0.5f);
    EXPECT_FLOAT_EQ(corners[2].x, 2.5f);
    EXPECT_FLOAT_EQ(corners[2].y, 1.0f);
    EXPECT_EQ(corners[0].cells, 2);
    EXPECT_EQ(corners[1].cells, 1);
    EXPECT_EQ(corners[2].cells, 2);
    EXPECT_EQ(motion.GetSteps().size(), 5u);

    // Each diagonal step passes the shared corner of the two cells.
    CPathGoal diagonal = RouteGoal({Cell(5, 5), Cell(6, 6), Cell(5, 7), Cell(4, 6), Cell(5, 5)}, 5.5f, 5.5f);
    motion.Start(diagonal);
    ASSERT_EQ(motion.GetCorners().size(), 6u);
    // Cell (x, y) covers x to x + 1 and y to y + 1, so (6, 6) and (5, 7) touch only at (6, 7).
    const float expected[4][2] = {{6, 6}, {6, 7}, {5, 7}, {5, 6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(motion.GetCorners()[i + 1].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(motion.GetCorners()[i + 1].y, expected[i][1]) << i;
    }
}

TEST(UnitMotionTest, StepsSlowDownWhereTheyMustTurn)
{
    CPathGoal goal = RouteGoal({Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(2, 1), Cell(2, 2)}, 2.5f, 2.5f);
    CUnitMotion motion;
    motion.SetSpeeds(1.0f, 0.05f);
    motion.Start(goal);
    const auto& steps = motion.GetSteps();
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        float theta = std::fabs(std::atan2(steps[i].dirY, steps[i].dirX) - std::atan2(steps[i + 1].dirY, steps[i + 1].dirX));
        // The shorter way round counts: headings 3.0 and -3.0 differ by 6.0, which becomes about
        // 0.28.
        if (theta > kPi)
            theta = 2.0f * kPi - theta;
        float distance = std::hypot(steps[i + 1].x - steps[i].x, steps[i + 1].y - steps[i].y);
        // The turn takes theta / 0.05 ticks and the distance is spread over them: an angle of 0.5
        // takes 10 ticks, so a distance of 1 allows speed 0.1. Without a turn the move speed of 1
        // holds.
        float expected = theta > 0.0f ? std::min(1.0f, distance / (theta / 0.05f)) : 1.0f;
        EXPECT_NEAR(steps[i].speed, expected, 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ(steps.back().speed, 1.0f);
}

TEST(UnitMotionTest, TurnGoalsTurnAtTheirRateAndStop)
{
    CPathGoal goal;
    goal.facing = 0.0f;
    goal.startTick = 50;
    // The target heading of 1.5 pi is reached the short way, by -pi / 2, and the goal's own rate
    // of 0.1 goes before the unit's 0.3.
    goal.SetTurn({std::cos(1.5f * kPi), std::sin(1.5f * kPi), 0.0f}, 0.1f);
    CUnitMotion motion;
    motion.SetSpeeds(0.5f, 0.3f);
    motion.Start(goal);
    EXPECT_NEAR(motion.GetInitialTurn(), -kPi / 2.0f, kFacingStep);
    EXPECT_FLOAT_EQ(motion.GetTurnRate(), 0.1f);

    CMotionState state;
    EXPECT_TRUE(motion.Evaluate(nullptr, goal, 40, state)); // before the start: elapsed 0
    EXPECT_NEAR(Heading(state.direction), 0.0f, kFacingStep);
    EXPECT_TRUE(state.turning);
    EXPECT_TRUE(motion.Evaluate(nullptr, goal, 55, state));
    EXPECT_NEAR(Heading(state.direction), -0.5f, kFacingStep);
    // The turn needs about 15.7 ticks, so at 16 elapsed it is over and the answer is false, though
    // turning stays set; the fixed turn below does the reverse.
    EXPECT_FALSE(motion.Evaluate(nullptr, goal, 66, state));
    EXPECT_NEAR(Heading(state.direction), -kPi / 2.0f, kFacingStep);
    EXPECT_TRUE(state.turning);

    // A rate of 0 takes the unit's own; the fixed turn always does and keeps answering true.
    goal.SetTurn({-1.0f, 0.0f, 0.0f}, 0.0f);
    motion.Start(goal);
    EXPECT_FLOAT_EQ(motion.GetTurnRate(), 0.3f);
    goal.SetTurnFixed({0.0f, 1.0f, 0.0f}, 0, 0);
    motion.Start(goal);
    EXPECT_NEAR(motion.GetInitialTurn(), kPi / 2.0f, kFacingStep);
    EXPECT_TRUE(motion.Evaluate(nullptr, goal, 52, state));
    EXPECT_TRUE(state.turning);
    EXPECT_TRUE(motion.Evaluate(nullptr, goal, 100, state));
    EXPECT_FALSE(state.turning);
    EXPECT_NEAR(Heading(state.direction), kPi / 2.0f, kFacingStep);
}

TEST(UnitMotionTest, ARouteTurnsOnTheSpotThenWalksTheCurvesAndArrives)
{
    // Facing -x while the route leads +x: a half turn first.
    CPathGoal goal = RouteGoal({Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(3, 1), Cell(4, 1)}, 4.5f, 1.5f, kPi);
    CUnitMotion motion;
    motion.SetSpeeds(0.25f, 0.5f);
    motion.Start(goal);
    const auto& steps = motion.GetSteps();
    EXPECT_NEAR(motion.GetInitialTurn(), WrapAngle(std::atan2(steps[0].dirY, steps[0].dirX) - goal.facing), 1e-6f);
    EXPECT_GT(std::fabs(motion.GetInitialTurn()), 2.5f);
    float turnTicks = std::fabs(motion.GetInitialTurn() / 0.5f);

    CMotionState state;
    ASSERT_TRUE(motion.Evaluate(nullptr, goal, 1003, state));
    EXPECT_TRUE(state.turning);
    EXPECT_EQ(state.position.x, goal.position[0]);
    // Rounding up and adding one lands strictly after the turn even when it takes a whole number
    // of ticks: a turn of 3.0 takes 6 ticks, so the walk would first be looked at on tick 1007.
    int firstWalk = 1000 + static_cast<int>(std::ceil(turnTicks)) + 1;

    // Walking: the position follows the curves between the steps, the speed is the step's, and the
    // direction is the curve's slope.
    CMotionState previous;
    ASSERT_TRUE(motion.Evaluate(nullptr, goal, firstWalk, previous));
    EXPECT_FALSE(previous.turning);
    int tick = firstWalk + 1;
    // The loop ends on the first tick that answers false; state then holds the arrival and tick
    // its time, and both are used below.
    for (; motion.Evaluate(nullptr, goal, tick, state); ++tick) {
        float moved = std::hypot(state.position.x - previous.position.x, state.position.y - previous.position.y);
        // A segment's time comes from its straight length, while the unit follows a curve that may
        // be longer, so a tick can cover somewhat more than the speed of 0.25.
        EXPECT_LT(moved, 0.3f) << tick;
        EXPECT_GT(state.speed, 0.0f);
        EXPECT_NEAR(std::hypot(state.direction.x, state.direction.y), 1.0f, 0.35f) << tick;
        previous = state;
        ASSERT_LT(tick, 2000);
    }
    // Arrived: at the last step, speed 0, its cells.
    EXPECT_EQ(state.position.x, steps.back().x);
    EXPECT_EQ(state.position.y, steps.back().y);
    EXPECT_EQ(state.speed, 0.0f);
    EXPECT_EQ(state.cellX, 4);
    EXPECT_EQ(state.cellY, 1);
    EXPECT_FALSE(state.turning);

    // The walk takes the sum of the segments' lengths over their speeds.
    float time = turnTicks;
    for (size_t j = 0; j + 1 < steps.size(); ++j) {
        float length = std::hypot(steps[j + 1].x - steps[j].x, steps[j + 1].y - steps[j].y);
        time += length / steps[j].speed;
    }
    // The loop stops on the first tick after arrival, so the computed time lies less than a tick
    // from it: a time of 30.4 ends the loop at 1031, and 1030.4 lies between 1030 and 1032.
    EXPECT_LT(time + 1000.0f, static_cast<float>(tick) + 1.0f);
    EXPECT_GT(time + 1000.0f, static_cast<float>(tick) - 1.0f);
    // The route's time, which pursuers keep their route by, is that same walk.
    EXPECT_FLOAT_EQ(motion.GetRouteTime(), time);
}

// A motion may keep its place on the route between calls, as GetSegment shows. One object walks
// forward here and the other jumps to and fro, and a remembered place must not change even one bit
// of the result.
TEST(UnitMotionTest, TheStateAtATickDoesNotDependOnEarlierEvaluations)
{
    CPathGoal goal = RouteGoal({Cell(3, 3), Cell(4, 4), Cell(5, 4), Cell(6, 4), Cell(6, 5), Cell(6, 6), Cell(5, 7)},
                               5.2f, 7.9f, 2.0f);
    CUnitMotion walked, jumping;
    walked.SetSpeeds(0.4f, 0.3f);
    jumping.SetSpeeds(0.4f, 0.3f);
    walked.Start(goal);
    jumping.Start(goal);
    std::vector<CMotionState> timeline;
    bool walking = true;
    // The timeline begins ten ticks before the start and runs to tick 1099 at least, and further
    // while the unit walks, so waiting, walking and the arrival are recorded.
    for (int tick = 990; walking || tick < 1100; ++tick) {
        CMotionState state;
        walking = walked.Evaluate(nullptr, goal, tick, state);
        timeline.push_back(state);
        ASSERT_LT(tick, 3000);
    }
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        size_t at = random() % timeline.size();
        CMotionState state;
        jumping.Evaluate(nullptr, goal, 990 + static_cast<int>(at), state);
        ASSERT_TRUE(SameState(state, timeline[at])) << at;
    }
}

TEST(UnitMotionTest, UnitsWithoutSpeedStayAsTheyAre)
{
    CPathGoal goal = RouteGoal({Cell(0, 0), Cell(1, 0), Cell(2, 1)}, 2.5f, 1.5f, 1.0f);
    for (auto speeds : {std::pair{0.0f, 0.3f}, std::pair{0.3f, 0.0f}, std::pair{0.0f, 0.0f}}) {
        CUnitMotion motion;
        motion.SetSpeeds(speeds.first, speeds.second);
        motion.Start(goal);
        for (int tick : {1000, 1010, 100000}) {
            CMotionState state;
            EXPECT_FALSE(motion.Evaluate(nullptr, goal, tick, state));
            EXPECT_EQ(state.position.x, goal.position[0]);
            EXPECT_EQ(state.position.y, goal.position[1]);
            EXPECT_NEAR(Heading(state.direction), goal.facing, 1e-6f);
            EXPECT_EQ(state.speed, 0.0f);
        }
    }
    // A turn without a rate leaves the facing as it was.
    CPathGoal turn;
    turn.facing = 0.5f;
    turn.SetTurnFixed({-1.0f, 0.0f, 0.0f}, 0, 0);
    CUnitMotion motion;
    motion.SetSpeeds(1.0f, 0.0f);
    motion.Start(turn);
    CMotionState state;
    motion.Evaluate(nullptr, turn, 500, state);
    EXPECT_NEAR(Heading(state.direction), turn.facing, 1e-6f);

    // An empty route: the unit stands where the goal starts.
    CPathGoal empty = RouteGoal({Cell(4, 4)}, 9.0f, 9.0f);
    empty.cells.clear();
    // Both speeds are positive again, so it is the empty route alone that keeps the unit still.
    motion.SetSpeeds(1.0f, 1.0f);
    motion.Start(empty);
    EXPECT_TRUE(motion.GetSteps().empty());
    EXPECT_FALSE(motion.Evaluate(nullptr, empty, 2000, state));
    EXPECT_EQ(state.position.x, empty.position[0]);
}

TEST(UnitMotionTest, FollowGoalsFaceTheirObject)
{
    CFakeTarget target;
    target.predicted = {20.0f, 10.0f, 0.0f}; // cell units (40, 20)
    target.body = {10.0f, 30.0f, 0.0f};       // cell units (20, 60)
    CFakeWorld world;
    world.objects[77] = &target;

    CPathGoal goal;
    goal.position[0] = 20.0f;
    goal.position[1] = 20.0f;
    goal.facing = 0.0f;
    goal.startTick = 100;
    // 150 is the tick to predict for and 110 the tick by which the turn is done; with the start at
    // 100, tick 105 is half way.
    goal.SetFollow(77, 150, 110);
    CUnitMotion motion;
    motion.Start(goal);
    CMotionState state;

    // Half way through the turn toward the predicted point (straight along +x: no turn at all),
    // then toward the body point once the prediction is over.
    EXPECT_TRUE(motion.Evaluate(&world, goal, 105, state));
    EXPECT_EQ(target.askedTick, 150);
    EXPECT_NEAR(Heading(state.direction), 0.0f, kFacingStep);
    EXPECT_EQ(state.position.x, goal.position[0]);
    // Tick 105 is past 90, so the body point now counts. Start is not called again, which means
    // Evaluate has to read this value from the goal it is given. The quarter turn toward +y is
    // half done, at pi / 4.
    goal.param2 = 90;
    motion.Evaluate(&world, goal, 105, state);
    EXPECT_NEAR(Heading(state.direction), (kPi / 2.0f) * 0.5f, kFacingStep);
    motion.Evaluate(&world, goal, 120, state);
    EXPECT_NEAR(state.direction.x, 0.0f, kFacingStep);
    EXPECT_NEAR(state.direction.y, 1.0f, kFacingStep);

    // Gone, or never there: stand facing the goal's facing.
    goal.ForgetFollowTarget(77);
    goal.facing = 1.0f;
    motion.Evaluate(&world, goal, 120, state);
    EXPECT_NEAR(Heading(state.direction), 1.0f, 1e-6f);
    motion.Evaluate(nullptr, goal, 120, state);
    EXPECT_NEAR(Heading(state.direction), 1.0f, 1e-6f);
}

TEST(UnitMotionTest, SaveAndLoadKeepTheTrajectory)
{
    CPathGoal goal = RouteGoal({Cell(0, 0), Cell(1, 1), Cell(2, 1), Cell(3, 2)}, 3.5f, 2.5f, -2.0f);
    CUnitMotion motion;
    motion.SetSpeeds(0.35f, 0.15f);
    motion.Start(goal);
    CMemoryStream stream;
    motion.Save(stream);
    // 28 bytes a step, 12 a corner, 4 for each of the four cells and 32 fixed bytes; a change to
    // what Save writes has to be followed here.
    EXPECT_EQ(stream.GetSize(), 4 + 28 * static_cast<int>(motion.GetSteps().size()) + 4 +
                                    12 * static_cast<int>(motion.GetCorners().size()) + 4 + 4 * 4 + 20);
    stream.Seek(0);
    CUnitMotion loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.GetSegment(), -1);
    for (int tick = 995; tick < 1200; ++tick) {
        CMotionState a, b;
        motion.Evaluate(nullptr, goal, tick, a);
        loaded.Evaluate(nullptr, goal, tick, b);
        ASSERT_TRUE(SameState(a, b)) << tick;
    }

    for (int size = 0; size < stream.GetSize(); ++size) {
        CMemoryStream cut;
        cut.Write(stream.GetBuffer(), size);
        cut.Seek(0);
        CUnitMotion kept;
        kept.SetSpeeds(0.7f, 0.7f);
        // Each proper prefix has to fail, and the move speed of 0.7 must survive instead of the
        // saved 0.35: a failed Load may not leave a half-read motion.
        EXPECT_FALSE(kept.Load(cut)) << size;
        EXPECT_EQ(kept.GetMoveSpeed(), 0.7f);
    }
    CMemoryStream hostile;
    hostile.WriteInt32(0x7FFFFFFF);
    hostile.WriteInt32(0);
    EXPECT_FALSE(loaded.Load(hostile));
}

// The server builds its trajectory from its goal; the client from the goal it reads from update
// channel 10. Both must put the unit at the same place, heading and speed at every tick.
TEST(UnitMotionTest, ServerAndClientWalkTheSameTrajectoryBitForBit)
{
    std::vector<CPathGoal> goals;
    // Turn on the spot, a diagonal, bends and a long straight, from a position off the wire's grid.
    CPathGoal route = RouteGoal({Cell(100, 100), Cell(101, 101), Cell(102, 101), Cell(103, 101), Cell(103, 102),
                                 Cell(103, 103), Cell(102, 104), Cell(101, 104), Cell(100, 104)},
                                100.37f, 104.61f, 2.9f);
    // Such values change when they are rounded for travel, so the two sides agree only if the
    // server, too, walks from what travels.
    route.position[0] = 100.4137f;
    route.position[1] = 100.6291f;
    route.cells[4].speed = 700;
    route.cells[5].speed = 1500; // above what travels
    goals.push_back(route);
    CPathGoal single = RouteGoal({Cell(300, 7)}, 305.25f, 9.125f, -1.3f);
    single.position[0] = 300.777f;
    goals.push_back(single);
    CPathGoal turn;
    turn.position[0] = 55.55f;
    turn.position[1] = 66.66f;
    turn.facing = 0.123456f;
    turn.startTick = 1000;
    turn.SetTurn({-0.3f, -0.8f, 0.0f}, 0.0f);
    goals.push_back(turn);
    CPathGoal fixed = turn;
    fixed.SetTurnFixed({0.9f, -0.1f, 0.0f}, 3, 4);
    goals.push_back(fixed);
    CPathGoal stand;
    stand.Set({12.34f, 56.78f, 0.0f}, {1.0f, 2.0f, 0.0f}, 1000);
    goals.push_back(stand);

    for (size_t g = 0; g < goals.size(); ++g) {
        CPathGoal serverGoal = goals[g];
        CUnitMotion server;
        // Both sides get the same pair of speeds by hand, the client again after its goal has
        // arrived, since other speeds would give another trajectory.
        server.SetSpeeds(0.31f, 0.17f);
        server.Start(serverGoal);

        bool whole = false;
        CPathGoal clientGoal = SendGoal(serverGoal, &whole);
        ASSERT_TRUE(whole);
        CUnitMotion client;
        client.SetSpeeds(0.31f, 0.17f);
        client.Start(clientGoal);

        bool moving = true;
        bool sawTurn = false;
        bool sawWalk = false;
        for (int tick = 995; tick < 1400; ++tick) {
            CMotionState a, b;
            moving = server.Evaluate(nullptr, serverGoal, tick, a);
            bool clientMoving = client.Evaluate(nullptr, clientGoal, tick, b);
            ASSERT_EQ(moving, clientMoving) << g << " " << tick;
            ASSERT_TRUE(SameState(a, b)) << g << " " << tick;
            sawTurn = sawTurn || a.turning;
            sawWalk = sawWalk || (a.speed > 0.0f && !a.turning && serverGoal.type == PathGoalType::Route);
        }
        // Routes and plain turns are over by then; standing goes on.
        EXPECT_EQ(moving, serverGoal.type == PathGoalType::Stand || serverGoal.type == PathGoalType::TurnFixed) << g;
        // The first goal has to show both a turn and a walk, or the comparison could pass on a
        // unit that merely stands.
        if (g == 0) {
            EXPECT_TRUE(sawTurn);
            EXPECT_TRUE(sawWalk);
            EXPECT_GT(server.GetCorners().size(), 4u);
        }
    }
}

// Nothing is expected of the results; the test passes by coming to its end. The seed fixes the
// generator's numbers, but how the distribution maps them to -3 to 3 is left to the standard
// library, so the cells can differ between platforms.
TEST(UnitMotionTest, HostileGoalsNeverHangOrCrash)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> small(-3, 3);
    for (int round = 0; round < 400; ++round) {
        CPathGoal goal;
        goal.type = static_cast<PathGoalType>(random() % 6);
        goal.position[0] = std::bit_cast<float>(static_cast<uint32_t>(random()));
        goal.position[1] = static_cast<float>(random() % 2000) - 500.0f;
        goal.facing = std::bit_cast<float>(static_cast<uint32_t>(random()));
        // Start and tick both cover the whole int32 range, so their difference need not fit into
        // 32 signed bits: 2000000000 minus -2000000000 is 4000000000.
        goal.startTick = static_cast<int32_t>(random());
        goal.param1 = static_cast<uint32_t>(random());
        goal.param2 = round % 3 == 0 ? std::bit_cast<uint32_t>(NAN) : static_cast<uint32_t>(random());
        goal.param3 = static_cast<int32_t>(random());
        int x = static_cast<int>(random() % 100);
        int y = static_cast<int>(random() % 100);
        int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Offsets from -3 to 3 give gaps between cells, repeats when both are 0, and
            // coordinates below 0; a count of 0 leaves the route empty.
            x += small(random);
            y += small(random);
            goal.cells.push_back(Cell(x, y, static_cast<int>(random() % 1024)));
        }
        CUnitMotion motion;
        motion.SetSpeeds(static_cast<float>(random() % 100) / 100.0f, static_cast<float>(random() % 100) / 100.0f);
        motion.Start(goal);
        for (int i = 0; i < 50; ++i) {
            CMotionState state;
            motion.Evaluate(nullptr, goal, static_cast<int32_t>(random()), state);
        }
    }
}

} // namespace
