// The client world's grid of objects by position: cells of 16 units, moves between them, and the
// radius query.
#include <gtest/gtest.h>

#include "client/grid/ObjectGrid.h"
#include "client/terrain/TerrainFixtures.h"
#include "client/world/ClientWorldFixture.h"

namespace {

using namespace client_world_fixtures;

// The cell that holds the object, as (column, row); (-1, -1) for none.
std::pair<int, int> CellHolding(const CObjectGrid& grid, const CObject3D* object)
{
    std::pair<int, int> found{-1, -1};
    for (int row = 0; row < grid.GetAllocatedHeight(); ++row)
        for (int column = 0; column < grid.GetAllocatedWidth(); ++column)
            for (const auto& entry : grid.GetCell(column, row))
                if (entry.Get() == object)
                    found = {column, row};
    return found;
}

TEST(ObjectGrid, MovesKeepEachObjectInTheCellOfItsRoundedPosition)
{
    struct Case {
        float fromX, fromY, toX, toY;
        std::pair<int, int> cell;
    };
    const Case cases[] = {
        {10.0f, 10.0f, 20.0f, 10.0f, {1, 0}},  // leaves (0, 0) for (1, 0)
        {10.0f, 10.0f, -0.6f, 10.0f, {-1, -1}}, // rounds to -1: outside, gone from its old cell
        {20.0f, 10.0f, 7.5f, 10.0f, {0, 0}},    // rounds to 8
        {10.0f, 10.0f, 15.5f, 10.0f, {1, 0}},   // rounds to 16
        {10.0f, 10.0f, 10.0f, 70.0f, {-1, -1}}, // past the usable rows
        {-5.0f, 3.0f, 40.0f, 60.0f, {2, 3}},    // from nowhere into a cell
    };
    for (const Case& c : cases) {
        auto object = MakeObject(c.fromX, c.fromY); // outlives the grid's counts
        CObjectGrid grid;
        grid.Reset(4, 4);
        grid.Insert(object.get());
        grid.Move(object.get(), {c.toX, c.toY, 2.0f});
        EXPECT_EQ(CellHolding(grid, object.get()), c.cell) << c.toX << ", " << c.toY;
        EXPECT_EQ(grid.CountEntries(), c.cell.first < 0 ? 0 : 1);
        EXPECT_EQ(object->GetRefCount(), c.cell.first < 0 ? 1 : 2);
        EXPECT_EQ(object->m_LocalPosition.z, 2.0f);
    }
}

TEST(ObjectGrid, AMoveWithinItsCellChangesNoList)
{
    auto first = MakeObject(1.0f, 1.0f);
    auto second = MakeObject(2.0f, 2.0f);
    CObjectGrid grid;
    grid.Reset(4, 4);
    grid.Insert(first.get());
    grid.Insert(second.get());
    // Still (0, 0): the first stays ahead of the second, as it would not after leaving and entering.
    grid.Move(first.get(), {12.0f, 14.0f, 0.0f});
    const auto& cell = grid.GetCell(0, 0);
    ASSERT_EQ(cell.size(), 2u);
    EXPECT_EQ(cell[0].Get(), first.get());
    EXPECT_EQ(first->m_LocalPosition.x, 12.0f);
    grid.Clear();
    EXPECT_EQ(grid.CountEntries(), 0);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(ObjectGrid, TheGridsLastCountKeepsALeavingObjectAliveUntilItHasLeft)
{
    auto object = MakeObject(1.0f, 1.0f);
    CObjectGrid grid;
    grid.Reset(4, 4);
    grid.Insert(object.get());
    grid.Insert(object.get()); // never twice
    EXPECT_EQ(object->GetRefCount(), 2);
    grid.Move(object.get(), {40.0f, 1.0f, 0.0f});
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(CellHolding(grid, object.get()), std::make_pair(2, 0));
    grid.Remove(object.get());
    EXPECT_EQ(object->GetRefCount(), 1);
}

TEST_F(ClientWorldTest, TheRadiusQueryFindsFootprintsNearAPointWithinTheMap)
{
    using namespace terrain_fixtures;
    CMapFile file(MakeMap(2, 1, [](int, int) { return 0.0f; }));
    client.InitGraphics(Display());
    ASSERT_EQ(client.GetTerrain()->LoadMap(file.path, "Oltra", false), 1);
    client.ResizeGridsToTerrain();
    const float width = client.GetTerrain()->GetWidth();
    std::vector<std::unique_ptr<CObject3D>> objects;
    auto place = [&](float x, float y) {
        objects.push_back(MakeObject(-50.0f, -50.0f));
        objects.back()->boxLow = {-1.0f, -1.0f, 0.0f};
        objects.back()->boxHigh = {1.0f, 1.0f, 2.0f};
        client.MoveInObjectGrid(objects.back().get(), {x, y, 0.0f});
        return objects.back().get();
    };
    CObject3D* near = place(10.0f, 10.0f);
    CObject3D* footprint = place(15.0f, 10.0f); // its centre is past the radius, its box is not
    place(20.0f, 10.0f);
    CObject3D* edge = place(width - 2.0f, 10.0f);
    place(40.0f, 20.0f);

    std::vector<CInstanceRef<CObject3D>> found;
    client.FindObjectsInRadius({9.0f, 10.0f, 50.0f}, 5.0f, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Get(), near);
    EXPECT_EQ(found[1].Get(), footprint);
    EXPECT_EQ(near->GetRefCount(), 3) << "one for the test, the grid and the answer";

    // A radius reaching past the map's edge scans the edge cells only.
    found.clear();
    client.FindObjectsInRadius({width + 6.0f, 10.0f, 0.0f}, 8.0f, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Get(), edge);
    EXPECT_EQ(client.GetObjectGrid().scanWindow[0], client.GetObjectGrid().scanWindow[2]);
    found.clear();
    client.GetObjectGrid().Clear();
}

} // namespace
