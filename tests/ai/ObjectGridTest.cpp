// The object grid's block offsets, its radius query and the cell sets.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;

TEST(ObjectGrid, OffsetTableOrderAndCounts)
{
    const COffsetTable& table = COffsetTable::Get();
    ASSERT_EQ(table.GetOffsets().size(), 441u);
    const std::pair<int, int> first[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, 0}};
    for (size_t i = 0; i < std::size(first); ++i) {
        EXPECT_EQ(table.GetOffsets()[i].dx, first[i].first) << i;
        EXPECT_EQ(table.GetOffsets()[i].dy, first[i].second) << i;
    }
    // The 21 nearer blocks fill indexes 0 to 20, so the first diagonal corner comes here.
    EXPECT_EQ(table.GetOffsets()[21].dx, 2);
    EXPECT_EQ(table.GetOffsets()[21].dy, -2);
    // The counts grow by whole groups of blocks with the same gap to the middle one: 9 with no
    // gap, 12 at one block, 4 corners at about 1.41, 12 at two. A distance between two groups
    // takes in the farther one, so 0.5 gives 9 + 12 = 21 and 1.2 gives 21 + 4 = 25.
    for (auto [t, n] : {std::pair{0.0f, 9}, {0.5f, 21}, {1.0f, 21}, {1.2f, 25}, {2.0f, 37}, {1000.0f, 441}})
        EXPECT_EQ(table.CountWithin(t), n) << t;
}

TEST(ObjectGrid, RadiusQuery)
{
    CLoadedMap m(FlatMap(4, 4));
    ASSERT_EQ(m.loaded, 1);
    CAITestWorld world;
    CAIObjectGrid& grid = m.map.GetObjectGrid();
    EXPECT_EQ(grid.GetBlocksPerRow(), 8);
    const CVector centre{40.0f, 40.0f, 0};
    CUnit* exact = world.AddUnit(45.0f, 40.0f);
    CUnit* inside = world.AddUnit(44.9f, 40.0f);
    CUnit* knight = world.AddUnit(40.0f + 31.0f, 40.0f + 10.0f); // two blocks right, one down
    CUnit* far = world.AddUnit(100.0f, 100.0f);
    CStaticObject* stone = world.AddStatic(Post(0, 0), {40.25f, 40.25f, 0});
    for (CMapObject* o : std::initializer_list<CMapObject*>{exact, inside, knight, far, stone})
        ASSERT_TRUE(grid.Insert(o));
    std::vector<CUnit*> found;
    // The radius itself is excluded: one unit stands exactly 5 away and is not found.
    grid.FindUnitsInRadius(centre, found, 5.0f);
    EXPECT_EQ(found, std::vector<CUnit*>{inside});
    // The knight is about 32.6 away (31 across, 10 down). The vector is not cleared in between, as
    // each query replaces what it held.
    grid.FindUnitsInRadius(centre, found, 33.0f);
    EXPECT_EQ(found.size(), 3u);
    grid.FindUnitsInRadius(centre, found, 16.0f);
    EXPECT_EQ(found.size(), 2u);
    ASSERT_NE(grid.GetBlockUnits(2, 2), nullptr);
    EXPECT_EQ(grid.GetBlockUnits(2, 2)->size(), 2u);
    EXPECT_EQ(grid.GetBlockUnits(8, 0), nullptr);
    EXPECT_TRUE(grid.Remove(exact));
    EXPECT_FALSE(grid.Remove(exact));
    EXPECT_EQ(exact->aiGridCell[0], -1);
}

TEST(CellSet, DiscsMergesAndBounds)
{
    CLoadedMap m(FlatMap());
    CCellSet set;
    // Empty bounds have their minimum above their maximum, so the first cell can pull both into
    // place.
    EXPECT_EQ(set.GetBounds().minX, 100000);
    EXPECT_EQ(set.GetBounds().maxX, 0);
    set.AddDisc(m.map, 10.25f, 10.25f, 0.0f);
    std::vector<std::pair<int, int>> cells;
    for (const auto& e : set.GetEntries())
        cells.push_back({e.x, e.y});
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{20, 20}, {21, 20}, {20, 21}, {21, 21}}));
    EXPECT_EQ(set.GetEntries()[0].a, 3);
    set.AddFrontDisc(m.map, 10.25f, 10.25f, 0.5f, {1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(set.Empty());
    // For whole rows this asks for y of at least 19: (20.5 - 19) / 2 = 0.75 passes, (20.5 - 18) /
    // 2 = 1.25 would not.
    for (const auto& e : set.GetEntries())
        EXPECT_LT((20.5f - e.y) * 1.0f / 2.0f, 1.0f);

    CCellSet merge;
    // High keeps the greater value and low the smaller. The second MergeHigh still sets a and b
    // although its 3 loses to 5, while the zeros given to MergeLow for this cell do not reach
    // them.
    merge.MergeHigh(3, 4, 5, 2, 3);
    merge.MergeHigh(3, 4, 3, 1, 2);
    merge.MergeLow(3, 4, 5, 0, 0);
    merge.MergeLow(3, 4, 3, 0, 0);
    merge.MergeLow(7, 1, 9, 4, 1);
    ASSERT_EQ(merge.GetEntries().size(), 2u);
    EXPECT_EQ(merge.GetEntries()[0].high, 5);
    EXPECT_EQ(merge.GetEntries()[0].low, 3);
    EXPECT_EQ(merge.GetEntries()[0].a, 1);
    EXPECT_EQ(merge.GetEntries()[0].b, 2);
    EXPECT_EQ(merge.GetEntries()[1].high, 0);
    const CCellSet::SBounds b = merge.GetBounds();
    EXPECT_EQ(b.minX, 3);
    EXPECT_EQ(b.maxX, 7);
    EXPECT_EQ(b.minY, 1);
    EXPECT_EQ(b.maxY, 4);
    m.map.RestoreSavedCell(5, 5);
    EXPECT_EQ(m.map.Cell(5, 5).height, 10) << "a cell without a saved record is left alone";
}
