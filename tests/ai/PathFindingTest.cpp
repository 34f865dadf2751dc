// Path requests: goal adjustment, short and long searches, smoothing, stretches, and unit paths.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"
#include "ai/navigation/path/PathSmoother.h"
#include "ai/navigation/path/UnitPath.h"
#include "core/streams/MemoryStream.h"

using namespace ai_fixtures;

namespace {

// A rock wall (cells 32..35 across) from top to bottom with a door in rows 28..31.
CZoneMap WallZone()
{
    CZoneMap zone = FlatMap();
    // A tile is 4 cells wide, so tile column 8 covers cells 32..35, and the skipped tile row 7
    // leaves cell rows 28..31 open.
    for (int y = 0; y < 16; ++y)
        if (y != 7)
            zone.SetTile(8, y, 2);
    return zone;
}

class PathFinding : public testing::Test {
protected:
    PathFinding() : m(WallZone())
    {
        EXPECT_EQ(m.loaded, 1);
        // Long searches are planned on this graph, so it has to be built before the first request:
        // 8 by 8 blocks of 8 cells cover the 64 by 64 cells of the map.
        m.map.GetGraph().Build(&m.map, 0, 8, 0, 8);
        unit = world.AddUnit(5.25f, 5.25f);
        m.map.GetObjectGrid().Insert(unit);
    }
    // Every stretch of the path, the repeated joints removed.
    CRouteList Walk(CUnitPath& path)
    {
        // The cells are copied before the loop because NextPathSegment replaces them with the next
        // stretch. The limit of 100 ends the loop even if final is never set, so callers check
        // final themselves.
        CRouteList all = path.goal.cells;
        for (int i = 0; i < 100 && !path.final; ++i) {
            m.map.NextPathSegment(unit, path);
            all.insert(all.end(), path.goal.cells.begin(), path.goal.cells.end());
        }
        RemoveRepeatedCells(all);
        return all;
    }
    void ExpectWalkable(const CRouteList& cells)
    {
        // Steps may be straight or diagonal, but no cell may be skipped, since a gap could hide a
        // jump over the wall.
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_NE(m.map.GetPassability(3, cells[i].x, cells[i].y), 0) << cells[i].x << "," << cells[i].y;
            if (i > 0) {
                EXPECT_LE(std::abs(cells[i].x - cells[i - 1].x), 1);
                EXPECT_LE(std::abs(cells[i].y - cells[i - 1].y), 1);
            }
        }
    }
    CLoadedMap m;
    CAITestWorld world;
    CUnit* unit = nullptr;
};

} // namespace

TEST_F(PathFinding, LongPathGoesThroughTheDoor)
{
    CUnitPath path;
    ASSERT_TRUE(m.map.FindPath(unit, {25.25f, 5.25f, 0}, path, 1.0e6f, 0.0f));
    EXPECT_EQ(path.goal.type, PathGoalType::Route);
    // The first request hands out one stretch of 32 cells; the rest waits in the path until
    // NextPathSegment is called.
    EXPECT_EQ(path.goal.cells.size(), 32u);
    EXPECT_FALSE(path.final);
    EXPECT_TRUE(unit->inAIGrid) << "the unit is back in the grid";
    const CRouteList cells = Walk(path);
    EXPECT_TRUE(path.final);
    // From column 10 to column 50 at one column a step takes at least 41 cells, whatever the way
    // through the door looks like.
    ASSERT_GE(cells.size(), 40u);
    EXPECT_EQ(cells.front().x, 10);
    EXPECT_EQ(cells.front().y, 10);
    EXPECT_EQ(cells.back().x, 50);
    EXPECT_EQ(cells.back().y, 10);
    ExpectWalkable(cells);
    bool door = false;
    // Column 33 lies inside the wall and steps are at most one cell, so every route across has to
    // visit it; only the door rows are passable there.
    for (const CRouteCell& c : cells)
        door = door || (c.x == 33 && c.y >= 28 && c.y <= 31);
    EXPECT_TRUE(door);
    // Goals are kept in cells, not in map units: 25.25 * 2 = 50.5, the centre of cell 50. The last
    // stretch carries it as its parameter.
    EXPECT_FLOAT_EQ(path.goal.GetParam1Float(), 50.5f);
}

TEST_F(PathFinding, ShortPathAndRefusals)
{
    CUnitPath path;
    ASSERT_TRUE(m.map.FindPath(unit, {9.25f, 7.25f, 0}, path, 1.0e6f, 0.0f));
    // The goal is cell (18, 14), only 8 columns and 4 rows from the start, so the whole path fits
    // into the first stretch.
    EXPECT_TRUE(path.final);
    const CRouteList& cells = path.goal.cells;
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.back().x, 18);
    EXPECT_EQ(cells.back().y, 14);
    ExpectWalkable(cells);
    for (size_t i = 0; i + 1 < cells.size(); ++i)
        EXPECT_EQ(cells[i].speed, 512u) << "flat grass";

    CUnitPath refused;
    // Set beforehand so that the check below shows a refused request does not mark the path as
    // partial.
    refused.incomplete = 0;
    EXPECT_FALSE(m.map.FindPath(unit, {8000.0f, 7000.0f, 0}, refused, 1.0e6f, 0.0f));
    EXPECT_EQ(refused.incomplete, 0);
    EXPECT_FALSE(m.map.FindPath(unit, {5.25f, 5.25f, 0}, refused, 1.0e6f, 0.0f)) << "the unit's own place";
    EXPECT_TRUE(unit->inAIGrid);
}

TEST_F(PathFinding, BlockedGoalIsMovedTowardsTheUnit)
{
    CUnitPath path;
    ASSERT_TRUE(m.map.FindPath(unit, {16.75f, 5.25f, 0}, path, 1.0e6f, 0.0f));
    // The goal cell (33, 10) lies in the rock; the first probe steps back towards the unit, and the
    // new goal lies 0.01 inside the edge nearest to the first goal cell.
    EXPECT_NE(m.map.GetPassability(3, static_cast<int>(path.goalX), static_cast<int>(path.goalY)), 0);
    EXPECT_LT(path.goalX, 32.0f);
    // The goal is in cells, so a place in column 31, right beside the rock, would read 31.99.
    EXPECT_FLOAT_EQ(path.goalX - std::floor(path.goalX), 0.99f);
    CVector goal{16.75f, 5.25f, 0};
    ASSERT_TRUE(m.map.AdjustGoal(unit, goal, false, 3.0f));
    // The bound works out at 29: five rings back from column 33 is column 28, and the 1 allows for
    // a place anywhere within that cell.
    EXPECT_LE(goal.x, 33.0f - 5.0f + 1.0f) << "with radius 3 the probing starts at ring 5";
}

TEST_F(PathFinding, StretchesOfThirtyTwoCells)
{
    CUnitPath path;
    // The cells lie in rows of 40, so the last one (i = 69) is (39, 11). Its centre would be 39.5;
    // the goal of 40.5 set below differs on purpose of the check, which shows that the last
    // stretch takes its parameter from goalX.
    for (int i = 0; i < 70; ++i) {
        CRouteCell cell;
        cell.x = static_cast<int16_t>(10 + i % 40);
        cell.y = static_cast<int16_t>(10 + i / 40);
        path.cells.push_back(cell);
    }
    path.goalX = 40.5f;
    path.goalY = 11.5f;
    m.map.StartPathSegment(unit, path);
    EXPECT_EQ(path.goal.cells.size(), 32u);
    EXPECT_EQ(path.final, 0);
    // The joint cell stays in the path as the start of the next stretch: 70 - 32 + 1 = 39, then 39
    // - 32 + 1 = 8, and the last 8 go out together.
    ASSERT_EQ(path.cells.size(), 39u);
    EXPECT_TRUE(path.cells.front().SameCell(path.goal.cells.back()));
    EXPECT_TRUE(m.map.NextPathSegment(unit, path));
    EXPECT_EQ(path.goal.cells.size(), 32u);
    EXPECT_EQ(path.cells.size(), 8u);
    EXPECT_TRUE(m.map.NextPathSegment(unit, path));
    EXPECT_EQ(path.goal.cells.size(), 8u);
    EXPECT_EQ(path.final, 1);
    EXPECT_FLOAT_EQ(path.goal.GetParam1Float(), 40.5f);
    EXPECT_FALSE(m.map.NextPathSegment(unit, path)) << "the last stretch was handed out";
}

TEST_F(PathFinding, SmoothingStraightensAZigZag)
{
    CRouteList cells;
    // Every step is diagonal and the direction changes at each inner cell, which makes 7 turns;
    // the end is back in row 10.
    for (int i = 0; i < 9; ++i) {
        CRouteCell cell;
        cell.x = static_cast<int16_t>(10 + i);
        cell.y = static_cast<int16_t>(10 + (i % 2));
        cells.push_back(cell);
    }
    CPathSmoother smoother;
    const int32_t cost = smoother.Smooth(unit, m.map, cells, 7, 1.0f);
    EXPECT_LT(cost, 9 * 1448);
    // Smoothing moves cells but cannot use fewer than one for each column from 10 to 18.
    ASSERT_GE(cells.size(), 9u);
    EXPECT_EQ(cells.front().x, 10);
    EXPECT_EQ(cells.back().x, 18);
    EXPECT_EQ(cells.back().y, 10);
    ExpectWalkable(cells);
    int turns = 0;
    for (size_t i = 2; i < cells.size(); ++i)
        turns += GetDirectionCode(cells[i - 2], cells[i - 1]) != GetDirectionCode(cells[i - 1], cells[i]);
    EXPECT_LE(turns, 2);
    // Two cells have nothing between them to straighten, so the list stays as it is and the cost
    // is 0.
    CRouteList two(cells.begin(), cells.begin() + 2);
    EXPECT_EQ(smoother.Smooth(unit, m.map, two, 7, 1.0f), 0);
    EXPECT_EQ(two.size(), 2u);
}

TEST(UnitPath, ClearSaveLoadAndCopy)
{
    CUnitPath path;
    for (int i = 0; i < 40; ++i)
        path.cells.push_back(CRouteCell{static_cast<int16_t>(i), 3, 512, 0});
    path.exclusions = {{1, 2}, {3, 4}, {5, 6}};
    // Both flags are set to the opposite of their cleared values, so Clear has to write them to
    // pass.
    path.final = 0;
    path.retry2 = 0;
    path.Clear();
    EXPECT_TRUE(path.cells.empty());
    EXPECT_TRUE(path.exclusions.empty());
    EXPECT_EQ(path.final, 1);
    EXPECT_EQ(path.retry1, 0);
    EXPECT_EQ(path.retry2, 1);

    CUnitPath small;
    small.cells.push_back(CRouteCell{7, 8, 512, 1});
    small.goal.SetRoute(7.5f, 8.5f);
    small.goal.cells.push_back(CRouteCell{6, 8, 512, 0});
    small.goal.cells.push_back(CRouteCell{7, 8, 512, 0});
    small.goalX = 7.5f;
    small.goalY = 8.5f;
    small.exclusions = {{2, -1}};
    small.smoothingCost = 99;
    CMemoryStream stream;
    small.Save(stream);
    const std::vector<uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    // The sum is 104 bytes. The first 4 + 8 are the cell count and one cell, with the speed 512
    // stored low byte first as 0, 2; the last 4 + 8 + 4 are the exclusion count, the pair (2, -1)
    // and the smoothing cost.
    ASSERT_EQ(bytes.size(), 4u + 8 + 32 + 4 + 16 + 8 + 12 + 4 + 4 + 8 + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
              (std::vector<uint8_t>{1, 0, 0, 0, 7, 0, 8, 0, 0, 2, 1, 0, 2, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 16, bytes.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 99, 0, 0, 0}));
    // Saving leaves the position at the end, and loading reads from the current position.
    stream.Seek(0);
    CUnitPath loaded;
    ASSERT_TRUE(loaded.Load(stream));
    CMemoryStream again;
    // Comparing a second save covers every stored field without comparing the paths member by
    // member.
    loaded.Save(again);
    EXPECT_EQ(bytes, std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetSize()));

    CPathGoal published;
    // The two goal cells are followed by the remaining path cells, and (7, 8) both ends the one
    // list and begins the other: 2 + 1 - 1 = 2.
    small.CopyTo(published);
    ASSERT_EQ(published.cells.size(), 2u) << "the doubled joint cell is dropped";
    EXPECT_EQ(published.type, PathGoalType::Route);

    CMemoryStream hostile;
    // The count promises 2147483647 cells, but the stream ends right after it; Load has to refuse
    // and leave the path empty.
    hostile.WriteInt32(0x7FFFFFFF);
    hostile.Seek(0);
    CUnitPath untouched;
    EXPECT_FALSE(untouched.Load(hostile));
    EXPECT_TRUE(untouched.cells.empty());
}

TEST(PathFindingStale, AGraphThatNoLongerFitsGivesAPartialPath)
{
    CLoadedMap m(FlatMap());
    ASSERT_EQ(m.loaded, 1);
    // The order matters: the graph is built on open ground first, so it knows nothing of the wall
    // inserted below.
    m.map.GetGraph().Build(&m.map, 0, 8, 0, 8);
    CAITestWorld world;
    // A wall across the whole map laid while the map is not live: the graph still shows a way.
    CStaticObject* wall = world.AddStatic({{"wall", {-0.1f, -15.0f, 0.0f}, {0.1f, 15.0f, 3.0f}, PartFlags(0, 0)}},
                                          {20.25f, 16.0f, 0.0f});
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(wall));
    CUnit* unit = world.AddUnit(3.25f, 5.25f);
    CUnitPath path;
    ASSERT_TRUE(m.map.FindPath(unit, {28.25f, 5.25f, 0}, path, 1.0e6f, 0.0f));
    // A partial path still counts as found, so callers have to look at incomplete to tell it from
    // one that reaches the target.
    EXPECT_EQ(path.incomplete, 1);
    // The wall stands at 20.25, which is cell column 40, while the target is in column 56.
    EXPECT_LT(path.goalX, 40.0f) << "the path ends on this side of the wall";
    EXPECT_GT(path.goalX, 16.0f);
    // Its cells used up, the path is planned again towards the stored target, and fails again.
    path.cells.clear();
    // Either outcome is accepted, a refusal or another partial path; only a success with a goal
    // beyond the wall's column 40 fails the test.
    EXPECT_FALSE(m.map.NextPathSegment(unit, path) && path.goalX > 41.0f);
}
