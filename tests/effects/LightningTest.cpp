// Lightning bolts in a small client world with a seeded generator: the strands' point counts and
// scales, the wobble rules, the noise keys after a long pause, the bounds and the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ParticleTestSupport.h"
#include "effects/lightning/Lightning.h"

namespace {

class LightningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A table whose rows are plain ramps, so that the noise moves the points.
        std::vector<uint8_t> bytes(static_cast<size_t>(CLightning::kTableRows) * CLightning::kTableColumns * 4);
        for (size_t i = 0; i < bytes.size() / 4; ++i) {
            const float value = 0.001f * static_cast<float>(i % CLightning::kTableColumns) * ((i / 400) % 2 ? -1.0f : 1.0f);
            std::memcpy(&bytes[4 * i], &value, 4);
        }
        CLightningManager::SetNoiseTable(bytes.data(), bytes.size());
        manager.Create(nullptr);
    }
    void TearDown() override
    {
        manager.DestroyAll();
        CLightningManager::SetNoiseTable(nullptr, 0);
    }
    CLightning* Bolt(const CVector& from, const CVector& to, float strength)
    {
        CLightning* bolt = manager.CreateBolt();
        bolt->Create(from, to, strength, false);
        bolts.push_back(bolt);
        return bolt;
    }

    ParticleTestWorld world;
    CLightningManager manager{world};
    std::vector<CLightning*> bolts;
};

TEST_F(LightningTest, AStrandsPointCountAndScaleFollowItsLength)
{
    struct Case {
        float length;
        int points;
        float scale;
    };
    for (const Case& c : {Case{5.0f, 48, 5.0f}, Case{9.99f, 48, 9.99f}, Case{10.0f, 48, 10.0f}, Case{12.3f, 60, 12.3f},
                          Case{15.0f, 72, 15.0f}, Case{40.0f, 72, 15.0f}}) {
        CLightning::SStrand strand;
        CLightning::SetUpStrand(strand, {0.0f, 0.0f, 0.0f}, {c.length, 0.0f, 0.0f});
        EXPECT_EQ(strand.Count(), c.points) << c.length;
        EXPECT_NEAR(strand.axis1.Length(), c.scale, 1e-4f) << c.length;
        EXPECT_NEAR(strand.axis2.Length(), c.scale, 1e-4f) << c.length;
        EXPECT_NEAR(strand.step.x * static_cast<float>(c.points), c.length, 1e-4f);
    }
}

TEST_F(LightningTest, TheStyleAndHeightChooseTheWobbleAndWidths)
{
    CLightning* positive = Bolt({0, 0, 0}, {10, 0, 0}, 2.0f);
    EXPECT_EQ(positive->GetWobble(), 0.05f);
    EXPECT_EQ(positive->GetMainStrand().width, 2.0f);
    for (int i = 0; i < CLightning::kBranchCount; ++i) {
        const float w = positive->GetBranch(i).width;
        EXPECT_GE(w, 2.0f * 0.7f * 0.5f);
        EXPECT_LT(w, 2.0f * 1.5f * 0.5f);
    }
    CLightning* negative = Bolt({0, 0, 0}, {10, 0, 0}, -2.0f);
    EXPECT_EQ(negative->GetWobble(), 0.3f);
    EXPECT_EQ(negative->GetMainStrand().width, 3.0f);
    CLightning* plain = Bolt({0, 0, 0}, {10, 0, 0}, 0.0f);
    EXPECT_EQ(plain->GetWobble(), 0.3f);
    EXPECT_EQ(plain->GetMainStrand().width, 4.0f);
    // Six shifted copies of the main strand, each within 5% of the length.
    for (int i = 0; i < CLightning::kBranchCount; ++i) {
        const CLightning::SStrand& copy = plain->GetBranch(i);
        EXPECT_LE(std::fabs(copy.start.x), 0.5f);
        EXPECT_NEAR(copy.step.x * static_cast<float>(copy.Count()), 10.0f, 1e-4f);
    }
    // From the sky (30 units, within 0.01): the gentle wobble whatever the style.
    EXPECT_EQ(Bolt({0, 0, 30.005f}, {0, 0, 0}, -1.0f)->GetWobble(), 0.05f);
    EXPECT_EQ(Bolt({0, 0, 30.02f}, {0, 0, 0}, -1.0f)->GetWobble(), 0.3f);
}

TEST_F(LightningTest, StrandsStartOnTheirStartAndBranchesMeetTheMainEnd)
{
    CLightning* bolt = Bolt({1, 2, 3}, {21, 2, 3}, 1.0f);
    const CLightning::SStrand& main = bolt->GetMainStrand();
    EXPECT_NEAR(main.points[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(main.points[0].z, 3.0f, 1e-5f);
    // The noise moves the inner points off the line.
    float off = 0.0f;
    for (const CTransformedVertex& p : main.points)
        off = std::max(off, std::fabs(p.z - 3.0f));
    EXPECT_GT(off, 0.0f);
    // Branch 0 (fraction 0.2) starts at main point nearest (1 - 0.2) x 72.
    const CTransformedVertex& at = main.points[58];
    EXPECT_NEAR(bolt->GetBranch(0).start.x, at.x, 1e-5f);
    // Every strand lies inside the bounds, which have a margin of 1.
    const CBoundingVolume& bounds = bolt->GetBounds();
    EXPECT_EQ(bounds.flags, 3u);
    EXPECT_NEAR(bounds.radius, bounds.boxMax.Length(), 1e-5f);
    for (const CTransformedVertex& p : main.points)
        EXPECT_LE(p.x - bounds.centre.x, bounds.boxMax.x - 1.0f + 1e-4f);
}

TEST_F(LightningTest, AfterALongPauseTheKeysAdvanceNinetyNineStepsOnly)
{
    CLightning* bolt = Bolt({0, 0, 0}, {10, 0, 0}, 1.0f);
    const float t0 = bolt->GetMainStrand().time;
    // Two animation steps later the keys have shifted once; the newest one is still being blended in.
    world.clientTick += 4 * 2;
    bolt->UpdateGeometry();
    EXPECT_FLOAT_EQ(bolt->GetMainStrand().time, t0 + 1.0f);
    world.clientTick += 4 * 500;
    bolt->UpdateGeometry();
    EXPECT_FLOAT_EQ(bolt->GetMainStrand().time, t0 + 1.0f + 99.0f);
}

TEST_F(LightningTest, MovingTheEndsKeepsTheNoiseAndRebuildsOnlyTheNegativeStyle)
{
    CLightning* bolt = Bolt({0, 0, 0}, {10, 0, 0}, -1.0f);
    const CLightning::SNoiseKey key = bolt->GetMainStrand().a[0];
    bolt->SetEndPoints({0, 0, 0}, {40, 0, 0});
    EXPECT_EQ(bolt->GetMainStrand().Count(), 72);
    EXPECT_EQ(bolt->GetMainStrand().a[0].rowU, key.rowU);
    EXPECT_EQ(bolt->GetMainStrand().a[0].x, key.x);
    // Rebuilt at once: its last point lies near the new end.
    EXPECT_NEAR(bolt->GetMainStrand().points.back().x, 40.0f * 71.0f / 72.0f, 2.0f);
}

TEST_F(LightningTest, TheDrawListHoldsNewBoltsUntilTheNextDraw)
{
    CLightning* bolt = Bolt({0, 0, 0}, {10, 0, 0}, 1.0f);
    EXPECT_EQ(manager.GetNewBoltCount(), 1);
    EXPECT_EQ(world.textures.requests.back(), (std::pair<int32_t, std::string>{6, "Lightning"}));
    bolt->Release();
    bolts.clear();
    EXPECT_EQ(manager.GetInstanceCount(), 1) << "the draw list still holds it";
}

TEST_F(LightningTest, ANoiseTableEntryThatIsShortOrNoNumberLeavesZeros)
{
    const float values[3] = {1.5f, std::nanf(""), 2.5f};
    uint8_t bytes[sizeof values + 2];
    std::memcpy(bytes, values, sizeof values);
    CLightningManager::SetNoiseTable(bytes, sizeof bytes);
    const std::vector<float>& table = CLightningManager::GetNoiseTable();
    EXPECT_EQ(table[0], 1.5f);
    EXPECT_EQ(table[1], 0.0f);
    EXPECT_EQ(table[2], 2.5f);
    EXPECT_EQ(table[3], 0.0f);
}

} // namespace
