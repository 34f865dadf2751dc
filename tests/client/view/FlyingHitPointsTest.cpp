// The numbers that float up from units: their boxes, colours and texels, their late start and end,
// and what a frame does with entries whose unit cannot be drawn.
#include <gtest/gtest.h>

#include "client/FlyingHitPoints.h"
#include "client/WorldClient.h"
#include "render/textures/TextureManager.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"

namespace {

struct SBox {
    float left, top, right, bottom;
};

SBox Bounds(const std::vector<CTLVertex>& v)
{
    SBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const CTLVertex& p : v) {
        box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x), box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

TEST(FlyingHitPointsTest, BoxesGrowForLabelsAndLeaveNoPartOffTheScreen)
{
    std::vector<CTLVertex> v;
    std::vector<uint16_t> i;
    // 7 at the start of its life over (100, 100): one 8 x 12 digit centred there, red for an owned unit.
    ASSERT_TRUE(CFlyingHitPoints::BuildQuads({1, 7, 0, 0}, 0.0f, 100, 100, true, 320, 240, v, i));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(i, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    SBox b = Bounds(v);
    EXPECT_FLOAT_EQ(b.left, 96);
    EXPECT_FLOAT_EQ(b.top, 94);
    EXPECT_FLOAT_EQ(b.right, 104);
    EXPECT_FLOAT_EQ(b.bottom, 106);
    EXPECT_EQ(v[0].diffuse, 0xFFFF4040u);
    // Digit 7: column 3, row 1 of the grid, moved in by 1/512.
    EXPECT_FLOAT_EQ(v[0].u, 0.375f + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[0].v, 1.0f - 0.15625f - 1.0f / 512);

    // With label 1 the box is 64 x 22 and the label lies under the digit; a unit of no player is green.
    ASSERT_TRUE(CFlyingHitPoints::BuildQuads({1, 7, CFlyingHitPoints::kLabel1, 0}, 0.0f, 100, 100, false, 320, 240, v, i));
    ASSERT_EQ(v.size(), 8u);
    b = Bounds(v);
    EXPECT_FLOAT_EQ(b.left, 68);
    EXPECT_FLOAT_EQ(b.top, 89);
    EXPECT_FLOAT_EQ(b.right, 132);
    EXPECT_FLOAT_EQ(b.bottom, 111);
    EXPECT_FLOAT_EQ(v[4].y, 101) << "the label starts under the 12 rows of the digit";
    EXPECT_EQ(v[4].diffuse, 0xFF40FF40u);

    // Halfway through its life it has moved 60 right and 50 up and is half faded; experience is cyan.
    ASSERT_TRUE(CFlyingHitPoints::BuildQuads({1, 25, CFlyingHitPoints::kLabel3, 0}, 0.5f, 100, 100, true, 320, 240, v, i));
    b = Bounds(v);
    EXPECT_FLOAT_EQ((b.left + b.right) / 2, 160);
    EXPECT_EQ(v[0].diffuse, 0x7F40FFFFu);

    // A box that would cross any edge is not drawn.
    struct {
        int cx, cy;
    } const edges[] = {{3, 100}, {100, 5}, {317, 100}, {100, 236}};
    for (const auto& e : edges)
        EXPECT_FALSE(CFlyingHitPoints::BuildQuads({1, 7, 0, 0}, 0.0f, e.cx, e.cy, true, 320, 240, v, i)) << e.cx << "," << e.cy;
}

TEST(FlyingHitPointsTest, EntriesStartLateExpireAndMarkersLiveOneFrame)
{
    CQuietFatalReports quiet;
    const CSettings old = g_settings;
    g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    g_settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    g_settings.audio = 0;
    CSettings settings = g_settings;
    CWorldClient client;
    ASSERT_TRUE(client.Create(settings));
    CD3DVisualizator display;
    CSettings video;
    video.videoWidth = 64;
    video.videoHeight = 48;
    video.fullScreen = 0;
    ASSERT_TRUE(display.Create(video));
    client.InitGraphics(&display);
    uint32_t now = 10000;
    CFlyingHitPoints numbers;
    numbers.clock = [&now] { return now; };
    EXPECT_EQ(numbers.Draw(display), 0) << "nothing without the picture";
    numbers.SetTexture(client.CreateTexture(6));
    numbers.Add(0, 5, 0);
    numbers.Add(7, -1, 0);
    EXPECT_TRUE(numbers.GetEntries().empty()) << "unit 0 and negative amounts are refused";
    numbers.Add(7, 3, 0);
    numbers.Add(7, 40, CFlyingHitPoints::kLabel3);
    numbers.Add(7, 0, CFlyingHitPoints::kMarker);
    EXPECT_EQ(numbers.GetEntries().back().start, 10000u);
    EXPECT_EQ(std::next(numbers.GetEntries().begin())->start, 10500u) << "experience starts 500 ms late";
    g_settings.drawFlyingHP = 0;
    EXPECT_EQ(numbers.Draw(display), 1);
    EXPECT_EQ(numbers.GetEntries().size(), 2u) << "the marker lives one frame, even when nothing is drawn";
    now = 13001;
    numbers.Draw(display);
    ASSERT_EQ(numbers.GetEntries().size(), 1u) << "the plain number is gone after 3000 ms";
    now = 13500;
    numbers.Draw(display);
    EXPECT_EQ(numbers.GetEntries().size(), 1u);
    now = 13501;
    numbers.Draw(display);
    EXPECT_TRUE(numbers.GetEntries().empty()) << "the late one ends 3500 ms after it was added";
    numbers.SetTexture(nullptr);
    client.Destroy();
    display.Release();
    g_settings = old;
}

} // namespace
