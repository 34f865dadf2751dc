// The window search and the coarse graph of the path finder.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"
#include "core/streams/MemoryStream.h"
#include "support/StreamBytes.h"

using namespace ai_fixtures;

namespace {

// A flat map with a rock block (cells 16..23 on both axes) that only class 0 passes.
CZoneMap RockZone()
{
    CZoneMap zone = FlatMap();
    // Each tile covers four cells per axis, so tiles 4 and 5 become cells 16..23, which is also
    // block (2, 2) of the graph's eight-cell blocks.
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 6; ++x)
            zone.SetTile(x, y, 2);
    return zone;
}


} // namespace

TEST(WindowSearch, CostsWindowsAndWalls)
{
    CLoadedMap m(RockZone());
    ASSERT_EQ(m.loaded, 1);
    CAIWindowSearch& engine = m.map.GetForwardEngine();
    ASSERT_TRUE(engine.BeginForClass(3, 4, 4, 26, 26, 5, 40 - 35));
    engine.Run();
    // Straight steps cost 1024 and diagonal ones 1448, about 1024 times the root of two: ten cells
    // east make 10240, ten diagonal cells 14480.
    EXPECT_EQ(engine.GetDistance(15, 5), 10240);
    EXPECT_EQ(engine.GetDistance(15, 15), 14480);
    EXPECT_EQ(engine.GetDistance(20, 20), aipath::kUnreached) << "inside the rock";
    EXPECT_EQ(engine.GetDistance(27, 5), aipath::kUnreached) << "beyond the rectangle";
    CRouteList walk;
    engine.WalkBack(15, 15, walk);
    // Ten diagonal steps pass eleven cells, as the walk holds both ends and runs from the start to
    // the cell asked for.
    ASSERT_EQ(walk.size(), 11u);
    EXPECT_EQ(walk.front().x, 5);
    EXPECT_EQ(walk.back().x, 15);
    engine.End();

    CAITestWorld world;
    CUnit* unit = world.AddUnit(0, 0);
    // A goal 36 - 5 = 31 cells away on x is accepted, one 32 cells away is refused.
    EXPECT_TRUE(engine.BeginForUnit(unit, 5, 5, 36, 5));
    engine.End();
    EXPECT_FALSE(engine.BeginForUnit(unit, 5, 5, 37, 5));
    EXPECT_FALSE(engine.BeginForUnit(unit, 5, 5, 70, 5));
    // A window by the map's corner: the cells outside are never entered.
    ASSERT_TRUE(engine.BeginForUnit(unit, 3, 3, 10, 10));
    // The origin is the middle of start and goal less 16: (3 + 10) / 2 gives 6, and 6 - 16 = -10.
    EXPECT_EQ(engine.GetOriginX(), -10);
    engine.Expand();
    EXPECT_EQ(engine.GetDistance(4, 4), aipath::kUnreached) << "open, not closed";
    // Reached: the target is the best open node.
    EXPECT_TRUE(engine.RunUntil(10, 10));
    int bx = 0, by = 0;
    int32_t cost = 0;
    ASSERT_TRUE(engine.GetBest(bx, by, cost));
    EXPECT_EQ(cost, 7 * 1448);
    // The new middle, 40, would put the origin at 24, a move of 34 cells; the refusal leaves the
    // window where it was.
    EXPECT_FALSE(engine.Slide(40, 10, 41, 10, true)) << "a window moved by 31 cells or more";
    EXPECT_EQ(engine.GetOriginX(), -10);
    ASSERT_TRUE(engine.Slide(10, 10, 30, 10, false));
    // (10 + 30) / 2 - 16 = 4 is a move of 14 cells, short enough to keep the costs already found.
    EXPECT_EQ(engine.GetOriginX(), 4);
    EXPECT_TRUE(engine.RunUntil(30, 10));
    ASSERT_TRUE(engine.GetBest(bx, by, cost));
    EXPECT_EQ(cost, 7 * 1448 + 20 * 1024) << "costs stay distances from the first start";
    engine.End();
}

TEST(WindowSearch, BlockedStartAndReverseCosts)
{
    CLoadedMap m(RockZone());
    ASSERT_EQ(m.loaded, 1);
    CAIWindowSearch& forward = m.map.GetForwardEngine();
    // The start (20, 20) lies in rock that class 3 cannot enter, so no neighbour can be opened and
    // the search ends with the start closed.
    ASSERT_TRUE(forward.BeginForClass(3, 10, 10, 30, 30, 20, 20));
    forward.Run();
    int reached = 0;
    for (int y = 10; y <= 30; ++y)
        for (int x = 10; x <= 30; ++x)
            reached += forward.IsClosed(x, y);
    EXPECT_EQ(reached, 1) << "only the start inside the rock";
    forward.End();
    // Searching backwards the step into the rock is priced by the cell moved into, so the first
    // rock cell is reached from outside, but nothing beyond it.
    CAIWindowSearch& reverse = m.map.GetReverseEngine();
    ASSERT_TRUE(reverse.BeginForClass(3, 0, 0, 24, 24, 10, 19));
    reverse.Run();
    EXPECT_NE(reverse.GetDistance(15, 19), aipath::kUnreached);
    EXPECT_EQ(reverse.GetDistance(17, 19), aipath::kUnreached);
    reverse.End();
}

TEST(AIGraph, BuildLinksRegionsAndTheStream)
{
    CLoadedMap m(RockZone());
    ASSERT_EQ(m.loaded, 1);
    CAIGraph& graph = m.map.GetGraph();
    graph.Build(&m.map, 0, 8, 0, 8);
    EXPECT_EQ(graph.GetWidth(), 8);
    EXPECT_EQ(graph.GetDoor(3, 4, 4), 0x33);
    EXPECT_EQ(graph.GetDoor(3, 2, 2), 0x33) << "the rock block";
    // Direction 7 leads east and 3 west; a flat cell adds 8, so the eight cells between
    // neighbouring blocks cost 64.
    EXPECT_EQ(graph.GetLink(3, 4, 4, 7), 64) << "eight flat cells east";
    EXPECT_EQ(graph.GetLink(3, 5, 4, 3), 64) << "and back";
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ(graph.GetLink(3, 2, 2, d), -1) << d;
    EXPECT_EQ(graph.GetLink(3, 0, 3, 3), -1) << "no link leaves the graph";
    EXPECT_NE(graph.GetRegion(3, 2, 2), graph.GetRegion(3, 4, 4));
    EXPECT_EQ(graph.GetRegion(0, 2, 2), graph.GetRegion(0, 4, 4)) << "class 0 walks the rock";
    // This query takes cells, not blocks: cell (40, 40) lies in block (5, 5), flat ground joined
    // to block (4, 4).
    EXPECT_EQ(graph.GetDominantRegion(3, 40, 40), graph.GetRegion(3, 4, 4));

    CMemoryStream first;
    graph.Save(first);
    // Two 32-bit sizes, then for each of 8 classes and 8 x 8 blocks 19 bytes: eight 16-bit links,
    // a door byte and a 16-bit region.
    ASSERT_EQ(first.GetSize(), 8 + 8 * 8 * 8 * 19);
    first.Seek(0);
    CAIGraph loaded;
    loaded.Allocate(&m.map);
    ASSERT_TRUE(loaded.Load(first));
    CMemoryStream second;
    loaded.Save(second);
    EXPECT_EQ(StreamBytes(first), StreamBytes(second));

    CMemoryStream wide;
    wide.WriteInt32(257);
    wide.WriteInt32(1);
    wide.Seek(0);
    EXPECT_FALSE(loaded.Load(wide));
    std::vector<uint8_t> bytes = StreamBytes(first);
    CMemoryStream truncated;
    // One byte short of a full body; the load must notice this before it replaces the graph it
    // already holds, as the link check below shows.
    truncated.Write(bytes.data(), static_cast<int>(bytes.size()) - 1);
    truncated.Seek(0);
    EXPECT_FALSE(loaded.Load(truncated));
    EXPECT_EQ(loaded.GetLink(3, 4, 4, 7), 64) << "a refused body changes nothing";
}

TEST(AIGraph, BlockPathsAndExclusions)
{
    CLoadedMap m(RockZone());
    ASSERT_EQ(m.loaded, 1);
    CAIGraph& graph = m.map.GetGraph();
    graph.Build(&m.map, 0, 8, 0, 8);
    std::vector<SBlockPos> route;
    // The ends are cells but the route holds blocks: 10 / 8 gives block 1 and 50 / 8 block 6. The
    // straight diagonal would cross the rock block (2, 2), so the route has to bend around it.
    ASSERT_TRUE(graph.FindBlockPath(3, 10, 10, 50, 50, route, {}));
    // The searches start from the doors around each end.
    EXPECT_LE(std::max(std::abs(route.front().x - 1), std::abs(route.front().y - 1)), 1);
    EXPECT_LE(std::max(std::abs(route.back().x - 6), std::abs(route.back().y - 6)), 1);
    for (size_t i = 1; i < route.size(); ++i)
        EXPECT_LE(std::max(std::abs(route[i].x - route[i - 1].x), std::abs(route[i].y - route[i - 1].y)), 1);
    for (const SBlockPos& b : route)
        EXPECT_FALSE(b.x == 2 && b.y == 2);
    ASSERT_TRUE(graph.FindBlockPath(3, 35, 35, 36, 36, route, {}));
    EXPECT_EQ(route.size(), 1u) << "start and goal in one block";
    // A wall of excluded blocks across the map leaves no way.
    std::vector<SExcludedBlock> wall;
    // A route moves one block at a time, so going from column 1 to column 6 must touch column 4,
    // which is excluded in all eight rows.
    for (int y = 0; y < 8; ++y)
        wall.push_back({4, y});
    EXPECT_FALSE(graph.FindBlockPath(3, 10, 10, 50, 50, route, wall));
    EXPECT_TRUE(graph.FindBlockPath(3, 10, 10, 50, 50, route, {})) << "every node is unreached again";
}

TEST(AIGraph, LiveMapRebuildsTheChangedBlocks)
{
    CLoadedMap m(FlatMap());
    ASSERT_EQ(m.loaded, 1);
    CAIGraph& graph = m.map.GetGraph();
    graph.Build(&m.map, 0, 8, 0, 8);
    CAITestWorld world;
    // With two cells per world unit, 18.25 falls in cell 36, and 36 / 8 puts the unit in block (4,
    // 4).
    CUnit* unit = world.AddUnit(18.25f, 18.25f);
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(unit));
    EXPECT_EQ(graph.GetLink(3, 4, 4, 7), 64);
    // A wall through block (4, 4) longer than the searches around it reach cuts its links east and west.
    m.map.SetLive(true);
    // The wall runs from y 10 to 26 while the block spans 16 to 20, so it sticks out six units at
    // both ends.
    CStaticObject* wall = world.AddStatic({{"wall", {-0.1f, -8.0f, 0.0f}, {0.1f, 8.0f, 3.0f}, PartFlags(0, 0)}},
                                          {18.25f, 18.0f, 0.0f});
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(wall));
    EXPECT_EQ(graph.GetLink(3, 4, 4, 7), -1);
    EXPECT_EQ(graph.GetLink(3, 5, 4, 3), -1) << "links stay symmetric";
    EXPECT_TRUE(unit->inAIGrid) << "the units near the change are back";
    EXPECT_EQ(m.map.Cell(36, 36).stamp, 40);
    // A lever-like object does not rebuild the graph.
    ASSERT_TRUE(m.map.GetObjectGrid().Remove(wall));
    EXPECT_EQ(graph.GetLink(3, 4, 4, 7), 64);
    // Cleared only after the removal has restored the link to 64, so an unchanged 64 below shows
    // that the second insertion left the graph alone.
    wall->rebuildsGraph = false;
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(wall));
    EXPECT_EQ(graph.GetLink(3, 4, 4, 7), 64);
    EXPECT_TRUE(m.map.IsLive());
}

TEST(AIGraph, HostileBodyNeverHangsOrLeavesTheGraph)
{
    CLoadedMap m(FlatMap());
    ASSERT_EQ(m.loaded, 1);
    // Links to every side, out of the graph too, of any cost, with doors and regions at random.
    CMemoryStream body;
    body.WriteInt32(8);
    body.WriteInt32(8);
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same body and the same queries on
    // each run, so a failure can be repeated.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint16_t>(seed >> 16);
    };
    // The order is that of a saved graph: class by class and row by row, with the links of the
    // row's eight blocks first, then their doors, then their regions.
    for (int k = 0; k < 8; ++k)
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < 8 * 8; ++i)
                body.WriteInt16(static_cast<int16_t>(next() % 3 == 0 ? -1 : next() % 40));
            for (int i = 0; i < 8; ++i)
                body.WriteUInt8(static_cast<uint8_t>(next()));
            for (int i = 0; i < 8; ++i)
                body.WriteInt16(static_cast<int16_t>(next()));
        }
    body.Seek(0);
    CAIGraph& graph = m.map.GetGraph();
    ASSERT_TRUE(graph.Load(body));
    std::vector<SBlockPos> route;
    for (int i = 0; i < 20; ++i) {
        // Cells 4..59 fall in blocks 0..7, so both ends are inside the graph and only the loaded
        // links could lead out of it.
        const int sx = 4 + next() % 56, sy = 4 + next() % 56, gx = 4 + next() % 56, gy = 4 + next() % 56;
        // Finding no route is a valid answer here; what counts is that the search returns and that
        // a route it does find stays in range.
        if (graph.FindBlockPath(3, sx, sy, gx, gy, route, {{3, 3}}))
            for (const SBlockPos& b : route) {
                EXPECT_GE(b.x, 0);
                EXPECT_LT(b.x, 8);
                EXPECT_GE(b.y, 0);
                EXPECT_LT(b.y, 8);
            }
        graph.GetDominantRegion(3, sx, sy);
    }
}
