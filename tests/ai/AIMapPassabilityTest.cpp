// Passability values: tiles, water, slopes, the body size of the classes, update brackets and the
// queries built on them.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;

namespace {

// Loads a flat zone of 64 x 64 cells with one patch of rock for each test, changes cells, objects
// or area marks, and reads back the passability of single classes, where 0 means blocked and 14 is
// the value on open ground. Writing a cell's height or water directly does not refresh
// passability, so those tests recalculate the whole map before they read. Inserting or removing an
// object refreshes it without that call, unless an update bracket is open, which delays the work
// until the bracket ends.
class AIMapPassability : public testing::Test {
protected:
    AIMapPassability() : m(MakeZone()) { EXPECT_EQ(m.loaded, 1); }
    static CZoneMap MakeZone()
    {
        CZoneMap zone = FlatMap();
        zone.SetTile(5, 5, 2); // rock, CostMul 71: cells 20..23
        return zone;
    }
    void RecalcAll() { m.map.RecalcRegion(0, 63, 0, 63); }
    int CountBlocked(int k, int cx, int cy, int reach)
    {
        int count = 0;
        for (int y = cy - reach; y <= cy + reach; ++y)
            for (int x = cx - reach; x <= cx + reach; ++x)
                count += m.map.GetPassability(k, x, y) == 0;
        return count;
    }
    CLoadedMap m;
};

} // namespace

TEST_F(AIMapPassability, SlopeTablesForHeightFactorTen)
{
    // Steps are in tenths of a unit between cells half a unit apart. Four steps rise 0.4 over 0.5,
    // about 39 degrees, and pass the 40 degree limit of class 3; five make 45 degrees and give -1.
    // Class 0 reaches 60 degrees, so 8 passes and 9 does not, and its value stays at the level
    // 1024.
    const std::pair<int, int32_t> slope[] = {{-4, 737}, {-1, 986}, {0, 1024}, {1, 1104}, {4, 1979}, {5, -1}, {-5, -1}};
    for (auto [dh, value] : slope)
        EXPECT_EQ(m.map.GetSlope(3, dh), value) << dh;
    EXPECT_EQ(m.map.GetSlope(0, 8), 1024);
    EXPECT_EQ(m.map.GetSlope(0, -8), 1024);
    EXPECT_EQ(m.map.GetSlope(0, 9), -1);
    EXPECT_EQ(m.map.GetClearance(7), 60);
}

TEST_F(AIMapPassability, CostlyTileBlocksAllButClassZero)
{
    // The word packs four bits for each of the eight classes.
    const uint32_t word = m.map.Cell(21, 21).passability;
    EXPECT_EQ(aimap::GetNibble(word, 0), 14);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(aimap::GetNibble(word, k), 0) << k;
    // The body of class 7 keeps it three cells from the rock, that of class 3 one cell.
    EXPECT_EQ(m.map.GetPassability(7, 17, 21), 0);
    EXPECT_EQ(m.map.GetPassability(7, 16, 21), 14);
    EXPECT_EQ(m.map.GetPassability(3, 19, 21), 0);
    EXPECT_EQ(m.map.GetPassability(3, 18, 21), 14);
}

TEST_F(AIMapPassability, WaterByClass)
{
    struct SCase {
        int depth;
        int values[4]; // classes 0..3
    };
    const SCase cases[] = {
        {3, {14, 0, 12, 12}},  // class 2 (clearance 10) wades at 880
        {6, {14, 0, 6, 12}},   // above half the clearance: 800 and cost + 30
        {9, {14, 0, 0, 6}},    // at clearance - 1 class 2 cannot wade
        {63, {14, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        // The depth is written without the 0x80 flag, so the results follow from depth alone.
        // Class 2 changes at 6, past half its clearance of 10, and is blocked at 9; class 3 drops
        // to 6 only at 9.
        m.map.Cell(40, 40).water = static_cast<uint8_t>(c.depth);
        RecalcAll();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.map.GetPassability(k, 40, 40), c.values[k]) << "depth " << c.depth << " class " << k;
    }
}

TEST_F(AIMapPassability, SlopesBlockBySteepness)
{
    m.map.Cell(40, 40).height = 10 + 9; // beyond 60 degrees from every neighbour
    m.map.Cell(10, 40).height = 10 + 6; // beyond 40 degrees only
    RecalcAll();
    EXPECT_EQ(m.map.Cell(40, 40).passability, 0u);
    // The neighbour is level with the rest of the ground, but the step of 9 between the two cells
    // blocks it as well.
    EXPECT_EQ(m.map.Cell(41, 40).passability, 0u);
    EXPECT_EQ(m.map.Cell(10, 40).passability, 14u);
    // Cell (10, 41) is already too steep for this class because of the step of 6 beside it, and
    // row 43 lies two cells further on.
    EXPECT_EQ(m.map.GetPassability(7, 10, 43), 0) << "class 7 keeps two cells away";
    EXPECT_EQ(m.map.GetPassability(6, 10, 43), 14);
    EXPECT_EQ(m.map.GetPassability(5, 10, 38), 0) << "a neighbour of a neighbour that is too steep";
}

TEST_F(AIMapPassability, OneBlockedCellBlocksByBodySize)
{
    CAITestWorld world;
    CStaticObject* post = world.AddStatic(Post(0, 0), {20.25f, 10.25f, 0.0f});
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(post));
    EXPECT_EQ(m.map.Cell(40, 20).passability, 0u);
    // The counts are the cells of discs around the post: 29 within three cells, 13 within two and
    // 5 within one. A reach of 4 searches a square larger than the widest disc.
    EXPECT_EQ(CountBlocked(7, 40, 20, 4), 29);
    EXPECT_EQ(CountBlocked(5, 40, 20, 4), 13);
    EXPECT_EQ(CountBlocked(3, 40, 20, 4), 5);
    EXPECT_EQ(CountBlocked(0, 40, 20, 4), 5);
    ASSERT_TRUE(m.map.GetObjectGrid().Remove(post));
    EXPECT_EQ(CountBlocked(7, 40, 20, 4), 0);
}

TEST_F(AIMapPassability, UpdateBracketsRecalculateOnce)
{
    CAITestWorld world;
    CStaticObject* post = world.AddStatic(Post(0, 0), {20.25f, 10.25f, 0.0f});
    m.map.BeginUpdate();
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(post));
    EXPECT_EQ(m.map.GetPassability(3, 40, 20), 14) << "nothing recalculated inside the bracket";
    int x0, x1, y0, y1;
    // The rectangle is inclusive and reaches three cells to each side of the post's cell (40, 20),
    // as far as the widest body is affected.
    m.map.GetChangedRect(x0, x1, y0, y1);
    EXPECT_EQ(x0, 37);
    EXPECT_EQ(x1, 43);
    EXPECT_EQ(y0, 17);
    EXPECT_EQ(y1, 23);
    m.map.EndUpdate();
    EXPECT_FALSE(m.map.IsUpdateOpen());
    EXPECT_EQ(m.map.GetPassability(3, 40, 20), 0);
}

TEST_F(AIMapPassability, StandingAndFreePointQueries)
{
    CAITestWorld world;
    CUnit* unit = world.AddUnit(5.25f, 5.25f);
    EXPECT_TRUE(m.map.IsUnitPassable(unit));
    EXPECT_TRUE(m.map.HasFreeNeighbour(unit));
    EXPECT_TRUE(m.map.IsGoodStandingCell(unit));
    EXPECT_FALSE(m.map.IsPassable(3, {10.75f, 10.75f, 0}));
    EXPECT_TRUE(m.map.IsPassable(0, {10.75f, 10.75f, 0}));
    EXPECT_FALSE(m.map.IsPassable(3, {-1, 5, 0}));

    // The point is both input and result: it stays as it is when its cell is already free, and is
    // moved otherwise.
    CVector free{8.25f, 8.25f, 0.0f};
    ASSERT_TRUE(m.map.FindNearestFreePoint(unit, unit->m_LocalPosition, free));
    EXPECT_FLOAT_EQ(free.x, 8.25f);
    EXPECT_FLOAT_EQ(free.y, 8.25f);
    // Inside the rock the nearest free cell is one of the cells around it.
    CVector rock{10.75f, 10.75f, 0.0f};
    ASSERT_TRUE(m.map.FindNearestFreePoint(unit, unit->m_LocalPosition, rock));
    EXPECT_NE(m.map.GetPassability(3, aimap::CellOf(rock.x), aimap::CellOf(rock.y)), 0);
    EXPECT_LT(std::abs(rock.x - 10.75f) + std::abs(rock.y - 10.75f), 8.0f);
}

TEST_F(AIMapPassability, AreaMarksDoubleTheCost)
{
    CCellSet set;
    set.AddDisc(m.map, 15.25f, 15.25f, 0.0f);
    ASSERT_EQ(set.GetEntries().size(), 4u);
    ASSERT_TRUE(m.map.AddAreaMark(set));
    EXPECT_TRUE(m.map.HasAreaMark(30, 30));
    EXPECT_TRUE(m.map.IsInAreaMark({15.25f, 15.25f, 0}));
    // Twice the cost shows as a value one lower, 13 instead of 14; removing the same set restores
    // it.
    EXPECT_EQ(m.map.GetPassability(3, 30, 30), 13);
    ASSERT_TRUE(m.map.RemoveAreaMark(set));
    EXPECT_FALSE(m.map.HasAreaMark(30, 30));
    EXPECT_EQ(m.map.GetPassability(3, 30, 30), 14);
}

TEST_F(AIMapPassability, AnOccluderCountsOnlyOnTheRouteOrWithinADriftOfIt)
{
    // A post laid on cell (40, 20) after a route along row 20 was planned blocks that cell and, for
    // class 3, the four cells beside it; the route's diagonal (39, 21) -> (40, 22) stays passable.
    CAITestWorld world;
    CUnit* unit = world.AddUnit(18.25f, 10.25f);
    CRouteList route;
    for (int16_t x = 36; x <= 44; ++x)
        route.push_back({x, 20});
    route.push_back({39, 21});
    route.push_back({40, 22});
    EXPECT_FALSE(m.map.IsOccluded(unit, {20.25f, 10.25f, 0.0f}, route)) << "nothing laid yet";
    CStaticObject* post = world.AddStatic(Post(0, 0), {20.25f, 10.25f, 0.0f});
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(post));
    struct SCase {
        CVector point;
        bool occluded;
        const char* what;
    };
    // Row 20 begins at y = 10.0. At y = 9.98 the point is in blocked cell (40, 19), but only 0.02
    // from route cell (40, 20), which is blocked too, so it counts; at 9.9 the gap of 0.1 is too
    // wide. The point (20.02, 10.75) is in blocked cell (40, 21) and just as near to route cell
    // (39, 21), but that one is passable, so it does not count.
    const SCase cases[] = {
        {{20.25f, 10.25f, 0.0f}, true, "a route cell blocked by the post"},
        {{20.25f, 9.98f, 0.0f}, true, "a walk along the row's edge that wavered into the blocked cell beside it"},
        {{20.25f, 9.9f, 0.0f}, false, "a blocked cell beside the route, further than a drift from it"},
        {{20.02f, 10.75f, 0.0f}, false, "a blocked corner cut between two passable route cells"},
        {{22.25f, 10.25f, 0.0f}, false, "a route cell left passable"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(m.map.IsOccluded(unit, c.point, route), c.occluded) << c.what;
    // Ground that blocks by itself (the rock's tiles) was there when the route was planned.
    const CRouteList overRock{{21, 21}};
    // The cell is blocked and on the route, yet no object blocks it, so a blocked route cell alone
    // is not enough for an occluder.
    EXPECT_EQ(m.map.GetPassability(3, 21, 21), 0);
    EXPECT_FALSE(m.map.IsOccluded(unit, {10.75f, 10.75f, 0.0f}, overRock));
    ASSERT_TRUE(m.map.GetObjectGrid().Remove(post));
}
