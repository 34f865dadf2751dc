// The canonical scenes drawn by the software device and read back from the presented frame: pixels
// where the rasterizer's rules decide them, and whole images against stored checksums.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "render/DXDirect3DDevice.h"
#include "rendertest/RenderScenes.h"

using rendertest::SceneImage;

namespace {

constexpr uint32_t kBackground = 0xFF202020;

class RenderScenesTest : public ::testing::Test {
protected:
    static const SceneImage& Scene(const std::string& name)
    {
        static std::map<std::string, SceneImage> scenes;
        auto it = scenes.find(name);
        if (it == scenes.end()) {
            SceneImage image;
            EXPECT_TRUE(rendertest::RenderScene(name, image));
            it = scenes.emplace(name, std::move(image)).first;
        }
        return it->second;
    }
    static uint32_t Pixel(const std::string& name, int x, int y)
    {
        const SceneImage& s = Scene(name);
        return s.argb[static_cast<size_t>(y) * s.width + x];
    }
};

TEST_F(RenderScenesTest, FillRuleDrawsEveryPixelOfSharedEdgesOnce)
{
    // The square 10..40 was drawn as two triangles with additive blending: 0x40 everywhere inside,
    // never 0x80; the left and top edges are inside, the right and bottom edges outside.
    for (int y = 0; y < rendertest::kSceneHeight; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 10 && y < 40;
            ASSERT_EQ(Pixel("fill_rule", x, y), inside ? 0xFF404040u : 0xFF000000u) << x << "," << y;
        }
    // The fan of four triangles around a point between pixels covers 50..80 x 12..48 once.
    for (int y = 0; y < rendertest::kSceneHeight; ++y)
        for (int x = 48; x < rendertest::kSceneWidth; ++x) {
            const bool inside = x >= 50 && x < 81 && y >= 12 && y < 49;
            ASSERT_EQ(Pixel("fill_rule", x, y), inside ? 0xFF404040u : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(RenderScenesTest, NearerSurfacesHideFartherOnesWhateverTheOrder)
{
    EXPECT_EQ(Pixel("z_overlap", 20, 15), 0xFFFF0000u); // the far quad alone
    EXPECT_EQ(Pixel("z_overlap", 45, 30), 0xFF0000FFu); // overlap: the near quad drawn first wins
    EXPECT_EQ(Pixel("z_overlap", 80, 45), 0xFF0000FFu);
    // A sloped quad (depth 0 at x 5 to 0.4 at x 90) through a flat one at depth 0.2: in front on the
    // left, behind on the right.
    EXPECT_EQ(Pixel("z_overlap", 10, 58), 0xFF00FF00u);
    EXPECT_EQ(Pixel("z_overlap", 85, 56), 0xFFFFFF00u);
}

TEST_F(RenderScenesTest, AlphaTestKeepsOnlyAlphasAboveTheReference)
{
    EXPECT_EQ(Pixel("alpha_test", 20, 15), kBackground); // alpha 200 is not greater than 200
    EXPECT_EQ(Pixel("alpha_test", 70, 15), 0xFF00FF00u); // 201 is
    // The ramp's alpha grows to the right: rejected at the left, drawn at the right, one edge between.
    EXPECT_EQ(Pixel("alpha_test", 10, 45), kBackground);
    EXPECT_EQ(Pixel("alpha_test", 94, 45), 0xFF00FF00u);
    int edges = 0;
    for (int x = 1; x < rendertest::kSceneWidth; ++x)
        edges += Pixel("alpha_test", x, 45) != Pixel("alpha_test", x - 1, 45);
    EXPECT_EQ(edges, 1);
}

TEST_F(RenderScenesTest, VertexFogBlendsTowardsTheFogColour)
{
    // Black under white fog: no fog at the left edge, nearly all fog at the right, rising steadily.
    EXPECT_EQ(Pixel("fog_ramp", 0, 10), 0xFF000000u);
    EXPECT_GE(Pixel("fog_ramp", 95, 10) & 0xFF, 0xF5u);
    for (int x = 1; x < rendertest::kSceneWidth; ++x)
        ASSERT_GE(Pixel("fog_ramp", x, 10) & 0xFF, Pixel("fog_ramp", x - 1, 10) & 0xFF);
    // Red fogs towards white: the red channel stays full while green and blue rise.
    EXPECT_EQ(Pixel("fog_ramp", 0, 40), 0xFFFF0000u);
    EXPECT_EQ(Pixel("fog_ramp", 48, 40) >> 16 & 0xFF, 0xFFu);
    EXPECT_GT(Pixel("fog_ramp", 48, 40) & 0xFF, 0x70u);
}

TEST_F(RenderScenesTest, ForcedMultiPassEffectMatchesTheSinglePassOne)
{
    // Effect 1 (the second texture multiplied in) in one pass on the left, in two passes on the right.
    int differing = 0;
    for (int y = 8; y < 56; ++y)
        for (int x = 4; x < 44; ++x)
            differing += Pixel("multi_pass", x, y) != Pixel("multi_pass", x + 48, y);
    EXPECT_EQ(differing, 0);
    // Texel (7, 0) of the checker (0xFF4040) times the brightest shade (0xE0).
    EXPECT_EQ(Pixel("multi_pass", 42, 9), 0xFFE03838u);
    EXPECT_EQ(Pixel("multi_pass", 4, 30), 0xFF000000u); // shade 0 on the left column
}

TEST_F(RenderScenesTest, MeshCrossingTheNearPlaneIsClippedWithoutCracks)
{
    // The floor reaches from behind the eye to the horizon: the bottom rows are floor, the top rows
    // sky, and no pixel inside the floor stays unpainted.
    EXPECT_NE(Pixel("near_plane", 48, 63), kBackground);
    EXPECT_EQ(Pixel("near_plane", 48, 5), kBackground);
    for (int y = 0; y < rendertest::kSceneHeight; ++y)
        for (int x = 1; x + 1 < rendertest::kSceneWidth; ++x) {
            if (Pixel("near_plane", x - 1, y) != kBackground && Pixel("near_plane", x + 1, y) != kBackground) {
                ASSERT_NE(Pixel("near_plane", x, y), kBackground) << x << "," << y;
            }
        }
}

TEST_F(RenderScenesTest, CullingRemovesTheChosenWinding)
{
    EXPECT_EQ(Pixel("culling", 10, 8), kBackground);    // clockwise, culled by CW
    EXPECT_EQ(Pixel("culling", 80, 8), 0xFF00FF00u);    // counter-clockwise, kept
    EXPECT_EQ(Pixel("culling", 10, 38), 0xFFFF0000u);   // clockwise, kept by CCW
    EXPECT_EQ(Pixel("culling", 80, 38), kBackground);   // counter-clockwise, culled
}

// Texel (x, y) of the scenes' 8x8 pattern: red 32 x, green 32 y.
constexpr uint32_t PatternTexel(uint32_t x, uint32_t y) { return 0xFF000000u | (32u * x << 16) | (32u * y << 8); }

// Each channel of a pixel within one step of the expected colour (blends round either way).
::testing::AssertionResult WithinOneStep(uint32_t actual, uint32_t expected)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 1)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    return ::testing::AssertionSuccess();
}

TEST_F(RenderScenesTest, PointSampledTexelsFollowTheCoordinatesWithoutAHalfTexelShift)
{
    // The pattern magnified 5 x 6 from (3.75, 7.75): pixel x shows texel floor((x - 3.75) / 5).
    EXPECT_EQ(Pixel("textured", 4, 8), PatternTexel(0, 0));
    EXPECT_EQ(Pixel("textured", 8, 8), PatternTexel(0, 0)); // 0.85 of the first texel
    EXPECT_EQ(Pixel("textured", 9, 8), PatternTexel(1, 0)); // 0.05 into the second
    EXPECT_EQ(Pixel("textured", 9, 13), PatternTexel(1, 0));
    EXPECT_EQ(Pixel("textured", 9, 14), PatternTexel(1, 1));
    EXPECT_EQ(Pixel("textured", 43, 55), PatternTexel(7, 7));
    EXPECT_EQ(Pixel("textured", 47, 30), kBackground);
}

TEST_F(RenderScenesTest, MipLevelsFollowTheSizeOnTheScreen)
{
    // Point mip filtering: 16, 8, 4 and 2 pixels square show levels 0 to 3 (red, green, blue, yellow).
    EXPECT_EQ(Pixel("mip_mapped", 11, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel("mip_mapped", 27, 7), 0xFF00FF00u);
    EXPECT_EQ(Pixel("mip_mapped", 37, 5), 0xFF0000FFu);
    EXPECT_EQ(Pixel("mip_mapped", 44, 4), 0xFFFFFF00u);
    // Linear mip filtering at levels of detail 0, 0.5, 1 and 1.5.
    EXPECT_EQ(Pixel("mip_mapped", 11, 43), 0xFFFF0000u);
    EXPECT_TRUE(WithinOneStep(Pixel("mip_mapped", 29, 41), 0xFF808000u));
    EXPECT_EQ(Pixel("mip_mapped", 43, 39), 0xFF00FF00u);
    EXPECT_TRUE(WithinOneStep(Pixel("mip_mapped", 53, 38), 0xFF008080u));
}

TEST_F(RenderScenesTest, ClampingStretchesTheEdgeTexelsWhereWrappingRepeats)
{
    // u and v run from -0.5 to 1.5 over 40 x 48 pixels from (3.75, 7.75) clamped, from (51.75, 7.75) wrapped.
    EXPECT_EQ(Pixel("clamped", 4, 8), PatternTexel(0, 0));
    EXPECT_EQ(Pixel("clamped", 16, 8), PatternTexel(0, 0)); // u 0.1125: still the first texel
    EXPECT_EQ(Pixel("clamped", 17, 8), PatternTexel(1, 0));
    EXPECT_EQ(Pixel("clamped", 24, 32), PatternTexel(4, 4));
    EXPECT_EQ(Pixel("clamped", 43, 55), PatternTexel(7, 7));
    EXPECT_EQ(Pixel("clamped", 52, 8), PatternTexel(4, 4)); // u -0.4875 wraps to texel 4
    EXPECT_EQ(Pixel("clamped", 91, 55), PatternTexel(3, 3)); // u 1.4625 wraps to texel 3
}

TEST_F(RenderScenesTest, WholeImagesMatchTheirStoredChecksums)
{
    const std::map<std::string, uint32_t> expected = {
        {"fill_rule", 0xCC322E85}, {"z_overlap", 0x32E710C8},  {"alpha_test", 0x1B0927C5}, {"fog_ramp", 0xCEA7C805},
        {"multi_pass", 0xA493B1C5}, {"near_plane", 0xBBB8D04E}, {"culling", 0xEBF09CED},  {"textured", 0xD986CA5C},
        {"mip_mapped", 0xB02E5A25}, {"clamped", 0x826655C5}};
    for (const std::string& name : rendertest::SceneNames())
        EXPECT_EQ(Scene(name).checksum, expected.at(name)) << name;
}

} // namespace
