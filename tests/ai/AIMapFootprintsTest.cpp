// What objects leave on the AI map: spans of body parts, floors, unit stamps and the object grid
// that lays and lifts them.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;

namespace {

// Checks what AI map cells hold after objects are laid into the object grid and lifted out again,
// and tests the stamp store alone on a bare byte field. Each fixture test loads its own flat zone,
// adds objects to a small world, inserts them through Grid() and reads cells, spans or stand
// tests. Cells are half a world unit wide, so 10.25 falls in cell 20, and heights count in tenths,
// so ground 1.0 reads 10. The world is declared after the map and therefore destroyed first, while
// the map still exists.
class AIMapFootprints : public testing::Test {
protected:
    AIMapFootprints() : m(MakeZone()) { EXPECT_EQ(m.loaded, 1); }
    static CZoneMap MakeZone()
    {
        CZoneMap zone = FlatMap();
        for (int y = 0; y <= 32; ++y)
            for (int x = 0; x <= 32; ++x)
                zone.SetWater(x, y, x >= 24 ? 1.8f : 0.0f);
        // Tiles are two units wide, so columns 12 to 15 are the strip from x 24 to 32 where the
        // water above is raised to 1.8, over ground at 1.0.
        for (int y = 0; y < 16; ++y)
            for (int x = 12; x < 16; ++x)
                zone.SetWaterMaterial(x, y, 0);
        return zone;
    }
    int Spans(int c, int r, CAIMap::SSpan* out = nullptr)
    {
        CAIMap::SSpan spans[8];
        int n = m.map.GetSpans(c, r, spans, 8);
        // The copy stops at the buffer's 8 entries even if the count is larger, so out must have
        // room for 8.
        if (out != nullptr)
            std::copy(spans, spans + std::min(n, 8), out);
        return n;
    }
    CAIObjectGrid& Grid() { return m.map.GetObjectGrid(); }
    CLoadedMap m;
    CAITestWorld world;
};

} // namespace

TEST_F(AIMapFootprints, UnitStampValuesAndTolerances)
{
    CUnit* unit = world.AddUnit(10.25f, 10.25f, 0.4f);
    ASSERT_TRUE(Grid().Insert(unit));
    // Values start at 40 and fall by 8 per cell of distance: three cells leave 16, the diagonal of
    // 1.41 cells gives 28.7, stored as 29, and five cells leave 0.
    const std::pair<std::pair<int, int>, int> values[] = {
        {{20, 20}, 40}, {{21, 20}, 32}, {{21, 21}, 29}, {{22, 20}, 24}, {{25, 20}, 0}, {{20, 17}, 16}};
    for (auto [cell, value] : values)
        EXPECT_EQ(m.map.Cell(cell.first, cell.second).stamp, value) << cell.first << "," << cell.second;
    CUnit* other = world.AddUnit(0, 0, 0.4f);
    // With a tolerance of 26 the unit may stand two cells away, where the stamp is 24, but not one
    // cell away, where it is 32.
    EXPECT_EQ(m.map.GetUnitTolerance(other), 26);
    EXPECT_EQ(m.map.GetClassTolerance(5), 21);
    EXPECT_EQ(m.map.GetClassTolerance(7), 8);
    EXPECT_EQ(m.map.GetClassTolerance(9), 0);
    int reason = -1;
    EXPECT_TRUE(m.map.CanUnitStand(other, 22, 20, reason));
    EXPECT_EQ(reason, 0);
    EXPECT_FALSE(m.map.CanUnitStand(other, 21, 20, reason));
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(m.map.FindBlockingUnit(other, {10.75f, 10.25f, 0}), nullptr) << "the other unit stands too far";
    // Only the asking unit's own position changes between the two calls, so the different answers
    // show that the search depends on it and not just on the point passed in.
    other->m_LocalPosition = {10.75f, 10.25f, 0};
    EXPECT_EQ(m.map.FindBlockingUnit(other, {10.75f, 10.25f, 0}), unit);
    EXPECT_TRUE(m.map.CanUnitStep(unit, 21, 20, reason)) << "a unit walks out of its own stamp";

    ASSERT_TRUE(Grid().Remove(unit));
    EXPECT_EQ(m.map.Cell(20, 20).stamp, 0);
    // Set while the unit is out of the grid, so that Insert lays the stamp among the standing
    // ones. Cell() then reads 0 where Standing() reads 40, and the reason for refusal becomes 2
    // instead of 1.
    unit->atRest = 1;
    ASSERT_TRUE(Grid().Insert(unit));
    EXPECT_EQ(m.map.Standing(20, 20), 40);
    EXPECT_EQ(m.map.Cell(20, 20).stamp, 0);
    EXPECT_FALSE(m.map.CanUnitStand(other, 21, 20, reason));
    EXPECT_EQ(reason, 2);
}

TEST_F(AIMapFootprints, StampsOfSmallUnitsAndOverlaps)
{
    CUnit* tiny = world.AddUnit(5.25f, 5.25f, 0.2f);
    CUnit* small = world.AddUnit(15.25f, 15.25f, 0.25f);
    ASSERT_TRUE(Grid().Insert(tiny));
    ASSERT_TRUE(Grid().Insert(small));
    // A radius of 0.2 leaves no stamp, although Insert succeeds.
    EXPECT_EQ(m.map.Cell(10, 10).stamp, 0);
    EXPECT_EQ(m.map.Cell(30, 30).stamp, 38) << "radius 0.25 takes the pattern of radius 0.4";
    // Lifting one of two overlapping stamps keeps the other's values.
    CUnit* near = world.AddUnit(15.75f, 15.25f, 0.25f);
    // The two centres are one cell apart. While both are laid the shared cell shows the larger
    // value, 38; lifting this one leaves what the other gives a cell away, 38 - 8 = 30.
    ASSERT_TRUE(Grid().Insert(near));
    EXPECT_EQ(m.map.Cell(31, 30).stamp, 38);
    ASSERT_TRUE(Grid().Remove(near));
    EXPECT_EQ(m.map.Cell(31, 30).stamp, 30);
    EXPECT_EQ(m.map.Cell(30, 30).stamp, 38);
    // A dead unit leaves no stamp.
    ASSERT_TRUE(Grid().Remove(small));
    small->dead = 1;
    ASSERT_TRUE(Grid().Insert(small));
    EXPECT_EQ(m.map.Cell(30, 30).stamp, 0);
}

// Stamps hanging over the edges of a field of odd size: only the cells inside take values, and
// lifting one stamp leaves exactly the other's.
TEST(StampStore, StampsOverTheEdgesOfAField)
{
    constexpr int kWidth = 10;
    constexpr int kHeight = 7;
    uint8_t field[kWidth * kHeight] = {};
    CStampStore store;
    store.Bind(field, 1, kWidth, kHeight);
    const CStampPattern& pattern = *GetStampPattern(0.4f);
    // With 16 cells a side, the first stamp spans x -6 to 9 and y -7 to 8, the second x -1 to 14
    // and y -9 to 6. Both cover the whole 10 by 7 field, so every cell tests the overlap.
    const int origins[2][2] = {{-6, -7}, {-1, -9}};
    // Gives what one stamp alone would leave at a field cell, and 0 outside its square. Cell (0,
    // 0) under the first stamp is row 7, column 6, so index 118.
    auto value = [&](int stamp, int x, int y) {
        const int i = y - origins[stamp][1];
        const int j = x - origins[stamp][0];
        return i >= 0 && j >= 0 && i < 16 && j < 16 ? pattern[static_cast<size_t>(i * 16 + j)] : 0;
    };
    auto expect = [&](bool first, bool second, const char* what) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(field[y * kWidth + x], std::max(first ? value(0, x, y) : 0, second ? value(1, x, y) : 0))
                    << what << " at " << x << "," << y;
    };
    store.AddShared(pattern, origins[0][0], origins[0][1], 1);
    store.Add(pattern, origins[1][0], origins[1][1], 2);
    expect(true, true, "both");
    store.Bind(field, 1, kWidth, kHeight);
    store.Remove(origins[0][0], origins[0][1], 3);
    expect(true, true, "a key without records lifts nothing, and rebinding the field keeps the stamps");
    store.Remove(origins[0][0], origins[0][1], 1);
    expect(false, true, "the second alone");
    store.Remove(origins[1][0], origins[1][1], 2);
    expect(false, false, "none");
}

TEST(StampStore, RelayAfterAPartLiftLaysTheWholeStampAgain)
{
    constexpr int kSide = 28;
    uint8_t field[kSide * kSide] = {};
    CStampStore store;
    store.Bind(field, 1, kSide, kSide);
    const CStampPattern& pattern = *GetStampPattern(0.4f);
    // Compares the whole field, so values left behind outside the stamp fail too. ASSERT_EQ
    // returns only from this lambda at the first wrong cell; the later steps of the test still
    // run.
    auto expectStamp = [&](int x0, int y0, const char* what) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int i = y - y0;
                const int j = x - x0;
                const int want = i >= 0 && j >= 0 && i < 16 && j < 16 ? pattern[static_cast<size_t>(i * 16 + j)] : 0;
                ASSERT_EQ(field[y * kSide + x], want) << what << " at " << x << "," << y;
            }
    };
    store.AddShared(pattern, 1, 2, 7);
    store.Relay(pattern, 1, 2, 7);
    expectStamp(1, 2, "the same stamp laid again");
    // A lift from another place takes the records of the blocks both cover, and only those.
    store.Remove(9, 10, 7);
    store.Relay(pattern, 1, 2, 7);
    expectStamp(1, 2, "the stamp whole again after a part was lifted");
    store.Relay(pattern, 6, 5, 7);
    expectStamp(6, 5, "the stamp moved");
}

TEST_F(AIMapFootprints, SpansChainAndGoBackInline)
{
    // Both posts fit inside cell (20, 20) and so share it. Tops count from ground 1.0 in tenths:
    // 1.0 + 1.0 gives 20, and 1.0 + 3.0 gives 40.
    CStaticObject* low = world.AddStatic(Post(1, 1, 1.0f), {10.25f, 10.25f, 0.0f});
    CStaticObject* high = world.AddStatic(Post(0, 2, 3.0f), {10.25f, 10.25f, 0.0f});
    ASSERT_TRUE(Grid().Insert(low));
    CAIMap::SSpan spans[8];
    ASSERT_EQ(Spans(20, 20, spans), 1);
    EXPECT_EQ(spans[0].bottom, 10);
    EXPECT_EQ(spans[0].top, 20);
    EXPECT_EQ(spans[0].kind, 1);
    EXPECT_EQ(spans[0].transparency, 1);
    EXPECT_EQ(Spans(21, 20), 0);
    ASSERT_TRUE(Grid().Insert(high));
    ASSERT_EQ(Spans(20, 20, spans), 2);
    EXPECT_EQ(spans[0].top, 40) << "the newest span leads the chain";
    EXPECT_EQ(spans[1].top, 20);
    EXPECT_TRUE(m.map.Surface(20, 20) & aimap::kChainBit);
    // Lifts the older span from behind the head of the chain. One remaining span needs no chain
    // bit, and lifting that one too must bring back the empty surface value.
    ASSERT_TRUE(Grid().Remove(low));
    ASSERT_EQ(Spans(20, 20, spans), 1);
    EXPECT_EQ(spans[0].top, 40);
    EXPECT_FALSE(m.map.Surface(20, 20) & aimap::kChainBit);
    ASSERT_TRUE(Grid().Remove(high));
    EXPECT_EQ(Spans(20, 20), 0);
    EXPECT_EQ(m.map.Surface(20, 20), aimap::kEmptySurface);
    EXPECT_FALSE(Grid().Remove(high)) << "an object that is not in the grid";
}

TEST_F(AIMapFootprints, TurnedWallCoversItsCells)
{
    // A wall 4 units long, 0.2 thick, turned by 90 degrees: it runs along y.
    CQuaternion turn;
    CQuaternion::SetAngleAxis(turn, kQuarterTurn, {0, 0, 1});
    CStaticObject* wall =
        world.AddStatic({{"wall", {-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 2.0f}, PartFlags(0, 0)}}, {10.25f, 10.25f, 0.0f}, turn);
    ASSERT_TRUE(Grid().Insert(wall));
    // Once turned, the wall runs from y 8.25 to 12.25, which is cells 16 to 24; the loop stays one
    // cell short of both ends.
    for (int r = 17; r <= 23; ++r)
        EXPECT_EQ(Spans(20, r), 1) << r;
    EXPECT_EQ(Spans(22, 20), 0);
    EXPECT_EQ(m.map.GetPassability(0, 20, 20), 0);
    // Turning an object already in the grid must lift the old footprint and lay the new one, with
    // no Remove or Insert by the caller.
    m.map.SetObjectOrientation(wall, CQuaternion());
    EXPECT_EQ(Spans(20, 17), 0);
    EXPECT_EQ(Spans(17, 20), 1);
}

// A wall that overhangs the map's edge keeps the part of its footprint that lies in the map and
// stays in the object grid; only an object whose position is off the map stays out.
TEST_F(AIMapFootprints, FootprintsOverTheEdgeStayInsideTheMap)
{
    CStaticObject* wall =
        world.AddStatic({{"wall", {-3.0f, -0.1f, 0.0f}, {3.0f, 0.1f, 2.0f}, PartFlags(0, 0)}}, {1.25f, 10.25f, 0.0f});
    ASSERT_TRUE(Grid().Insert(wall));
    EXPECT_TRUE(wall->inAIGrid);
    // The wall runs from x -1.75 to 4.25, and 4.25 / 0.5 is 8.5, so cell 8 is the last one
    // covered.
    for (int c = 0; c <= 8; ++c)
        EXPECT_EQ(Spans(c, 20), 1) << c;
    EXPECT_EQ(Spans(9, 20), 0);
    EXPECT_EQ(Grid().GetBlockOfCell(2, 20)->objects.size(), 1u);
    ASSERT_TRUE(Grid().Remove(wall));
    for (int c = 0; c <= 8; ++c)
        EXPECT_EQ(Spans(c, 20), 0) << c;

    // Cells -31..-1 belong to the first block: a post moved just past the edge is kept there and
    // leaves no span; one moved past the grid's blocks stays where it was.
    CStaticObject* post = world.AddStatic(Post(0, 0), {10.25f, 10.25f, 0.0f});
    ASSERT_TRUE(Grid().Insert(post));
    EXPECT_EQ(Spans(20, 20), 1);
    // This is cell -10, while the -20.0 tried below is cell -40 and is refused, which must leave
    // the position at -5.0.
    ASSERT_TRUE(Grid().Move(post, {-5.0f, 10.25f, 0.0f}));
    EXPECT_EQ(Spans(20, 20), 0);
    EXPECT_EQ(Spans(0, 20), 0);
    EXPECT_FALSE(Grid().Move(post, {-20.0f, 10.25f, 0.0f}));
    EXPECT_FLOAT_EQ(post->m_LocalPosition.x, -5.0f);
    ASSERT_TRUE(Grid().Move(post, {20.25f, 20.25f, 0.0f}));
    EXPECT_EQ(Spans(40, 40), 1);
    EXPECT_EQ(post->aiGridCell[0], 40);
    // The post must be listed only in the block of its present cell, so the old block is checked
    // for being empty as well.
    ASSERT_TRUE(Grid().GetBlockOfCell(40, 40) != Grid().GetBlockOfCell(20, 20));
    EXPECT_EQ(Grid().GetBlockOfCell(40, 40)->objects.size(), 1u);
    EXPECT_TRUE(Grid().GetBlockOfCell(20, 20)->objects.empty());
}

TEST_F(AIMapFootprints, FloorsRaiseTheGroundAndGiveTheWaterBack)
{
    const int c = 52;
    const int r = 20;
    ASSERT_TRUE(m.map.Cell(c, r).water & aimap::kWaterFlag);
    // Read before Insert, which overwrites both water and height, and compared again after the
    // floor is lifted.
    const uint8_t water = m.map.Cell(c, r).water;
    const uint16_t height = m.map.Cell(c, r).height;
    // The deck covers x 25.5 to 27.0, which includes cell 52. Its top lies 0.1 above ground 1.0,
    // hence the height of 11.
    CStaticObject* floor = world.AddStatic(
        {{"deck", {-0.75f, -0.75f, -0.5f}, {0.75f, 0.75f, 0.1f}, PartFlags(0, 3, true)}}, {26.25f, 10.25f, 0.0f});
    ASSERT_TRUE(Grid().Insert(floor));
    EXPECT_EQ(m.map.Cell(c, r).height, 11);
    EXPECT_EQ(m.map.Cell(c, r).water, aimap::kRaisedFloor);
    EXPECT_EQ(m.map.GetTileType({26.25f, 10.25f, 0}), 7);
    EXPECT_EQ(m.map.GetSavedHeight(c, r), height);
    EXPECT_NE(m.map.GetPassability(1, c, r), 0) << "class 1 walks the floor over the water";
    ASSERT_TRUE(Grid().Remove(floor));
    EXPECT_EQ(m.map.Cell(c, r).height, height);
    EXPECT_EQ(m.map.Cell(c, r).water, water);
    EXPECT_EQ(m.map.GetSavedHeight(c, r), 0);
}

TEST_F(AIMapFootprints, StandTestsTakeTheUnitOutOfTheGrid)
{
    CUnit* unit = world.AddUnit(10.25f, 10.25f, 0.4f);
    ASSERT_TRUE(Grid().Insert(unit));
    // The point is in cell 21, where the unit's own stamp is 32 against a tolerance of 26. It
    // passes only because that stamp is lifted for the test, and the checks after it confirm that
    // it was laid again.
    EXPECT_TRUE(m.map.CanUnitStandAt(unit, {10.75f, 10.25f, 0}));
    EXPECT_TRUE(unit->inAIGrid);
    EXPECT_EQ(m.map.Cell(20, 20).stamp, 40);
    CUnit* other = world.AddUnit(10.75f, 10.25f, 0.4f);
    // The same point is refused here because the 32 now belongs to another unit.
    EXPECT_FALSE(m.map.CanUnitStandAt(other, {10.75f, 10.25f, 0}));
    // The standing stamps around a point become moving ones for a search and go again.
    ASSERT_TRUE(Grid().Remove(unit));
    unit->atRest = 1;
    ASSERT_TRUE(Grid().Insert(unit));
    m.map.CopyStandingStamps({10.25f, 10.25f, 0}, true);
    EXPECT_EQ(m.map.Cell(20, 20).stamp, 40);
    m.map.CopyStandingStamps({10.25f, 10.25f, 0}, false);
    EXPECT_EQ(m.map.Cell(20, 20).stamp, 0);
}
