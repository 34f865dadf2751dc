// The interface root makes the statistics panel and draws it after the screens.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/Statistics.h"
#include "ui/framework/InterfaceSurface.h"
#include "runtime/StatisticsPanel.h"
#include "ui/framework/InterfaceTestSupport.h"

namespace {

// The colour of a screen pixel (named apart from the surface test's helper: the test binary is
// compiled as one batch).
uint32_t OverlayPixel(IDirectDrawSurface7* screen, int x, int y)
{
    const PixelLayout layout(screen->Format());
    uint32_t pixel = 0;
    std::memcpy(&pixel, screen->Bits() + static_cast<size_t>(y) * screen->Pitch() + static_cast<size_t>(x) * layout.bytes,
                static_cast<size_t>(layout.bytes));
    return layout.ToArgb(pixel) & 0xFFFFFF;
}

class StatisticsOverlayTest : public ::testing::Test, public CInterfaceFixture {
protected:
    StatisticsOverlayTest() : CInterfaceFixture(400, 300) {}
};

TEST_F(StatisticsOverlayTest, TheRootDrawsTheShownPanel)
{
    CStatisticsPanel* panel = root.GetStatisticsPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_FALSE(panel->IsVisible());
    GetStatistics().Set("FPS", "60");
    panel->SetRect({10, 10, 290, 290});
    // Scaled to the 400 x 300 screen: (5, 5)-(145, 145).
    EXPECT_EQ(5, panel->GetScreenRect().left);
    EXPECT_EQ(145, panel->GetScreenRect().right);
    auto whitePixels = [this] {
        int white = 0;
        for (int y = 5; y < 25; ++y)
            for (int x = 5; x < 140; ++x)
                white += OverlayPixel(Screen(), x, y) == 0xFFFFFF ? 1 : 0;
        return white;
    };
    root.Draw2D();
    EXPECT_EQ(0, whitePixels()); // hidden: nothing drawn
    panel->Show(true);
    root.Draw2D();
    EXPECT_GT(whitePixels(), 10); // the line's white text
    panel->Show(false);
    GetStatistics().Remove("FPS");
}

// Every 2D pass puts the sprite surfaces' memory into the statistics lines the panel lists.
TEST_F(StatisticsOverlayTest, TheSurfaceMemoryLinesFollowTheSurfaces)
{
    GetStatistics().Remove("surface alloc");
    GetStatistics().Remove("surface stored");
    root.Draw2D();
    const auto& lines = GetStatistics().GetEntries();
    ASSERT_EQ(lines.count("surface alloc"), 1u);
    ASSERT_EQ(lines.count("surface stored"), 1u);
    EXPECT_EQ(lines.at("surface alloc"), std::to_string(CInterfaceSurface::s_AllocatedBytes));
    const int before = CInterfaceSurface::s_AllocatedBytes;
    {
        CInterfaceSurface surface(&root, RECT{0, 0, 100, 100}, SURFACE_SHOWN);
        root.Draw2D();
        EXPECT_GT(CInterfaceSurface::s_AllocatedBytes, before);
        EXPECT_EQ(GetStatistics().GetEntries().at("surface alloc"), std::to_string(CInterfaceSurface::s_AllocatedBytes));
    }
    root.Draw2D();
    EXPECT_EQ(GetStatistics().GetEntries().at("surface alloc"), std::to_string(before));
}

} // namespace
