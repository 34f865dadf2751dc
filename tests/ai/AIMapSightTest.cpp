// Line of sight, the largest rise along a line, and the marking of visible cells.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/AIMapFixtures.h"
#include "ai/navigation/map/VisibleCellGrid.h"
#include "core/streams/MemoryStream.h"

using namespace ai_fixtures;

namespace {

class AIMapSight : public testing::Test {
protected:
    AIMapSight() : m(FlatMap()) { EXPECT_EQ(m.loaded, 1); }
    void Put(int kind, int transparency, float x)
    {
        ASSERT_TRUE(m.map.GetObjectGrid().Insert(world.AddStatic(Post(kind, transparency), {x, 10.25f, 0.0f})));
    }
    CLoadedMap m;
    CAITestWorld world;
};

} // namespace

TEST_F(AIMapSight, TerrainAndSpans)
{
    const CVector eye{5.25f, 10.25f, 2.0f};
    const CVector target{15.25f, 10.25f, 2.0f};
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, target), 1.0f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility({5, 5, -3}, {5, 5, -3}), 1.0f) << "the same point, even under ground";
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, {15.25f, 10.25f, 0.5f}), 0.0f) << "the end below the ground";
    EXPECT_FLOAT_EQ(m.map.GetVisibility({-0.5f, 10, 2}, target), 0.0f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, {40, 10, 2}), 0.0f) << "the line leaves the map";
    Put(1, 1, 8.25f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, target), 0.98f);
    Put(1, 1, 10.25f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, target), 0.98f * 0.98f);
    Put(2, 3, 11.25f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, target), 0.98f * 0.98f);
    Put(0, 0, 12.25f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, target), 0.0001f);
    EXPECT_FLOAT_EQ(m.map.GetVisibility(eye, {7.25f, 10.25f, 2.0f}), 1.0f);
}

TEST_F(AIMapSight, MaxRise)
{
    m.map.Cell(30, 20).height = 25;
    EXPECT_FLOAT_EQ(m.map.GetMaxRise({10.25f, 10.25f, 0}, {10.25f, 10.25f, 0}), 1.0f);
    EXPECT_FLOAT_EQ(m.map.GetMaxRise({10.25f, 10.25f, 0}, {10.3f, 10.25f, 0}), 0.0f);
    EXPECT_FLOAT_EQ(m.map.GetMaxRise({10.25f, 10.25f, 0}, {20.25f, 10.25f, 0}), 1.5f);
    EXPECT_FLOAT_EQ(m.map.GetMaxRise({10.25f, 10.25f, 0}, {-20, 10, 0}), 100.0f);
}

TEST_F(AIMapSight, MarkVisibleCells)
{
    CVisibleCellGrid grid;
    const CVector eye{16.0f, 16.0f, 3.0f};
    m.map.MarkVisibleCells(eye, 2.0f, {1, 0, 0}, -1.0f, -200.0f, grid);
    int disc = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            disc += grid.Get(c, r);
    // Corners within 2 units of the eye: the lattice points of a disc of radius 4 cells.
    EXPECT_EQ(disc, 49);
    EXPECT_EQ(grid.GetOriginX(), 32 - 5);
    EXPECT_EQ(grid.GetWidth(), 11);

    CVisibleCellGrid cone;
    m.map.MarkVisibleCells(eye, 2.0f, {1, 0, 0}, 0.0f, -200.0f, cone);
    EXPECT_EQ(cone.Get(34, 32), 1);
    EXPECT_EQ(cone.Get(30, 32), 0) << "behind the eye";

    // A heavy post in front of the eye hides what lies behind it.
    ASSERT_TRUE(m.map.GetObjectGrid().Insert(world.AddStatic(Post(0, 0, 8.0f), {16.75f, 16.25f, 0.0f})));
    CVisibleCellGrid sight;
    m.map.MarkVisibleCells({16.0f, 16.25f, 3.0f}, 2.0f, {1, 0, 0}, -1.0f, 0.5f, sight);
    EXPECT_EQ(sight.Get(30, 32), 1);
    EXPECT_EQ(sight.Get(35, 32), 0);
}

TEST(VisibleCellGrid, CoverKeepsMarksAndStreamBytes)
{
    CVisibleCellGrid grid;
    grid.Cover(10, 10, 1);
    grid.Mark(11, 9);
    grid.Cover(12, 10, 1);
    EXPECT_EQ(grid.GetOriginX(), 9);
    EXPECT_EQ(grid.GetOriginY(), 9);
    EXPECT_EQ(grid.GetWidth(), 5);
    EXPECT_EQ(grid.Get(11, 9), 1);
    grid.Cover(10, 10, 0);
    EXPECT_EQ(grid.GetWidth(), 5) << "a square inside changes nothing";

    CVisibleCellGrid small;
    small.Cover(1, 2, 0);
    small.Mark(1, 2);
    CMemoryStream stream;
    small.Save(stream);
    const uint8_t* b = stream.GetBuffer();
    EXPECT_EQ(std::vector<uint8_t>(b, b + stream.GetSize()),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    stream.Seek(0);
    CVisibleCellGrid loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.Get(1, 2), 1);
    CMemoryStream hostile;
    for (int32_t v : {0, 0, 100000, 1})
        hostile.WriteInt32(v);
    hostile.Seek(0);
    EXPECT_FALSE(loaded.Load(hostile));
    EXPECT_EQ(loaded.Get(1, 2), 1);
}

TEST_F(AIMapSight, CoverIsAPointHiddenFromMostDirections)
{
    const CVector nook{16.0f, 16.25f, 0.0f};
    auto block = [this](int kind, int transparency, float height, float x, float y) {
        ASSERT_TRUE(m.map.GetObjectGrid().Insert(world.AddStatic(Post(kind, transparency, height, 1.5f), {x, y, 0.0f})));
    };
    EXPECT_FALSE(m.map.IsInCover(nook)) << "open ground";
    EXPECT_FALSE(m.map.IsInCover({-3.0f, 5.0f, 0.0f}));

    // A thicket of bushes lets most of the view through; a wall closes three directions, and a
    // unit beside it is still seen from the other side.
    block(1, 1, 3.0f, 18.5f, 16.25f);
    EXPECT_FALSE(m.map.IsInCover(nook));
    block(0, 0, 3.0f, 13.5f, 16.25f);
    EXPECT_FALSE(m.map.IsInCover(nook));
    // A passage between two walls is hidden from six of eight directions.
    block(0, 0, 3.0f, 18.5f, 16.25f);
    EXPECT_TRUE(m.map.IsInCover(nook));
    EXPECT_FALSE(m.map.IsInCover({16.0f, 22.0f, 0.0f})) << "beyond the walls' reach";
    // Walls lower than a crouching head hide nothing.
    block(0, 0, 0.5f, 5.0f, 8.0f);
    block(0, 0, 0.5f, 10.0f, 8.0f);
    EXPECT_FALSE(m.map.IsInCover({7.5f, 8.0f, 0.0f}));

    // Only the directions that stay in the map count: in a corner two walls hide a unit.
    block(0, 0, 3.0f, 3.5f, 28.0f);
    block(0, 0, 3.0f, 1.6f, 25.5f);
    EXPECT_TRUE(m.map.IsInCover({1.0f, 28.0f, 0.0f}));
    EXPECT_FALSE(m.map.IsInCover({1.0f, 20.0f, 0.0f}));

    // A pit deeper than a head is cover; an even slope is none, and neither is the top of a ridge,
    // whose ground falls away on both sides.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            const bool pit = std::abs(c - 48) <= 1 && std::abs(r - 10) <= 1;
            const bool ridge = std::abs(r - 50) <= 1;
            const float rise = (pit ? 0.0f : 5.0f) + (ridge ? 6.0f : 0.0f) + 0.2f * static_cast<float>(c);
            m.map.Cell(c, r).height = static_cast<uint16_t>(m.map.Cell(c, r).height + rise * m.map.GetHeightFactor());
        }
    EXPECT_TRUE(m.map.IsInCover({24.25f, 5.25f, 0.0f}));
    EXPECT_FALSE(m.map.IsInCover({10.0f, 20.0f, 0.0f}));
    EXPECT_FALSE(m.map.IsInCover({20.25f, 25.25f, 0.0f}));
}
