// The visibility fog in a small client world: puffs fade in and out by halves, a cell found again
// keeps its place and phase, one puff per cell, and the manager keeps a fog while its effect holds
// it or it still has puffs.
#include <gtest/gtest.h>

#include <vector>

#include "ParticleTestSupport.h"
#include "effects/fog/VisibilityFog.h"

namespace {

class VisibilityFogTest : public ::testing::Test {
protected:
    void SetUp() override { manager.Create(nullptr); }
    void TearDown() override { manager.DestroyAll(); }
    // A grid of the given marks, origin (10, 20), 4 x 2 cells.
    static SFogGrid Grid(const std::vector<uint8_t>& cells) { return {10, 20, 4, 2, cells.data()}; }

    ParticleTestWorld world;
    CVisFogManager manager{world};
};

TEST_F(VisibilityFogTest, PuffsFadeInAndOutByHalvesAndGoBelowOnePercent)
{
    CVisibilityFog* fog = manager.CreateFog();
    fog->AddRef();
    const std::vector<uint8_t> marked{1, 0, 0, 0, 0, 0, 0, 0};
    fog->UpdateFromGrid(Grid(marked));
    ASSERT_EQ(fog->GetCells().size(), 1u);
    const CVisibilityFog::SCell cell = fog->GetCells().begin()->second;
    EXPECT_EQ(cell.x, 10);
    EXPECT_EQ(cell.y, 20);
    EXPECT_GE(cell.position.x, 4.875f);
    EXPECT_LE(cell.position.x, 5.125f);
    EXPECT_GE(cell.position.y, 9.875f);
    EXPECT_LE(cell.position.y, 10.125f);
    EXPECT_EQ(cell.alpha, 0.0f);
    for (float expected : {0.5f, 0.75f, 0.875f}) {
        manager.Segment();
        EXPECT_FLOAT_EQ(fog->GetCells().begin()->second.alpha, expected);
    }
    EXPECT_EQ(fog->GetCells().begin()->second.phase, (cell.phase + 3) % 15);

    // Unmarked: halves each segment and is erased once below 0.01 (0.875 -> 0.0068 after 7).
    const std::vector<uint8_t> none(8, 0);
    fog->UpdateFromGrid(Grid(none));
    for (int i = 0; i < 6; ++i)
        manager.Segment();
    EXPECT_EQ(fog->GetCells().size(), 1u);
    manager.Segment();
    EXPECT_TRUE(fog->GetCells().empty());
    // Its effect still holds it: the manager keeps the empty fog.
    EXPECT_EQ(manager.GetFogs().size(), 1u);
    fog->Release();
    manager.Segment();
    EXPECT_TRUE(manager.GetFogs().empty());
}

TEST_F(VisibilityFogTest, ACellMarkedAgainKeepsItsPlaceAndPhaseAndTwoMarksMakeOnePuff)
{
    CVisibilityFog* fog = manager.CreateFog();
    fog->AddRef();
    fog->UpdateFromGrid(Grid({1, 1, 0, 0, 0, 0, 0, 0}));
    manager.Segment();
    const std::vector<uint8_t> none(8, 0);
    fog->UpdateFromGrid(Grid(none));
    manager.Segment();
    const auto before = fog->GetCells();
    fog->UpdateFromGrid(Grid({1, 1, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(fog->GetCells().size(), 2u);
    for (const auto& [key, cell] : fog->GetCells()) {
        EXPECT_EQ(cell.position.x, before.at(key).position.x);
        EXPECT_EQ(cell.phase, before.at(key).phase);
        EXPECT_EQ(cell.seen, 1);
    }
    manager.Segment();
    for (const auto& [key, cell] : fog->GetCells())
        EXPECT_FLOAT_EQ(cell.alpha, 1.0f - (1.0f - 0.25f) * 0.5f);
    // A second grid over the same cells adds nothing.
    fog->UpdateFromGrid({10, 20, 1, 1, std::vector<uint8_t>{1}.data()});
    EXPECT_EQ(fog->GetCells().size(), 2u);
    // Puffs rest half a unit over the ground.
    for (const auto& [key, cell] : fog->GetCells())
        EXPECT_FLOAT_EQ(cell.position.z, world.ground + world.groundSlope * cell.position.x + 0.5f);
    fog->Release();
}

TEST_F(VisibilityFogTest, TheFrameTableCutsTheAtlasIntoSixteenCells)
{
    const auto& frames = CVisFogManager::GetFrames();
    EXPECT_EQ(frames[0].u0, 0.0f);
    EXPECT_EQ(frames[0].v0, 1.0f);
    EXPECT_EQ(frames[0].v1, 0.75f);
    EXPECT_EQ(frames[5].u0, 0.25f);
    EXPECT_EQ(frames[5].v1, 0.5f);
    EXPECT_EQ(frames[15].u1, 1.0f);
    EXPECT_EQ(frames[15].v1, 0.0f);
    EXPECT_EQ(world.textures.requests.front(), (std::pair<int32_t, std::string>{6, "VisionFog"}));
}

} // namespace
