// The battle screen with its panels through the headless harness, over the game's client world and
// the sample pictures, pinned by the checksums of its frames and probed where the panels lie.
#include <gtest/gtest.h>

#include <sstream>

#include "client/WorldClient.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleScreen.h"
#include "uiharness/UiHarness.h"

namespace {

class BattleScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Old = g_settings;
        CInterface3D::RegisterScreen(1, &MakeBattleScreen);
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        g_settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.audio = 0;
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        g_worldClient.InitGraphics(GetVisualizator());
    }
    void TearDown() override
    {
        harness.Stop();
        g_worldClient.Destroy();
        CInterface3D::RegisterScreen(1, nullptr);
        g_settings = m_Old;
    }
    void Run(const char* text)
    {
        std::istringstream script(text);
        std::string error;
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
    }
    uint32_t Pixel(int x, int y)
    {
        return harness.PixelAt(x, y);
    }

    CQuietFatalReports quiet;
    CSettings m_Old;
    TempDir out;
    CUiHarness harness;
};

bool Bronze(uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r > g && g > b && r > 80;
}

TEST_F(BattleScreenshotTest, ThePanelsAndTheMessageLine)
{
    Run("screen battle\ntime 16\n");
    auto* screen = dynamic_cast<CBattleScreen*>(harness.Root().GetBottomScreen());
    ASSERT_NE(screen, nullptr);
    screen->OnQuestMessage("q.island.Wolves", 1.0f);
    screen->messagesPanel->AddLine("Rowan:\nThe bandits camp by the old tower.\n");
    Run("time 400\nframe battle.bmp\n");
    // Pinned again after looking: the panels over the blue sky dome, the quest's and Rowan's lines
    // in the messages strip; with no zone the minimap shows a corner of the battle sheet, where the
    // unit panel's ruler cell now has a thin gold line at its top and a faint tick at its half.
    // (Pinned again after looking when the sheet came to paint the unit panel's tabs and bars and
    // the minimap's dim map came to its own scale: the tabs show their icons, the disc's corner of
    // the sheet shows the unit panel's bars and tabs, the dim square fits the frame, the heading
    // needle stands on the disc's rim below the centre pointing up, the slide arrow points right
    // from the button's left; the rest is as it was.)
    EXPECT_EQ(harness.FrameChecksum(), 0x92AB4AE8u) << std::hex << harness.FrameChecksum();
    // The frame of the messages strip, the bronze rims of both dials.
    EXPECT_TRUE(Bronze(Pixel(400, 98))) << std::hex << Pixel(400, 98);
    EXPECT_TRUE(Bronze(Pixel(722, 598))) << std::hex << Pixel(722, 598);
    // The world behind the panels stays: only the depth is cleared before they are drawn (the sky
    // of the sample's light presets shows blue in the middle of the screen).
    const uint32_t sky = Pixel(400, 300);
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF) << std::hex << sky;
    // The panels' dark backgrounds are see-through (black at alpha 80): the sky behind the messages
    // strip shows at about 175/255 of its brightness just below the strip.
    const uint32_t behind = Pixel(300, 85), open = Pixel(300, 110);
    EXPECT_NEAR(static_cast<double>(behind & 0xFF) / static_cast<double>(open & 0xFF), 175.0 / 255.0, 0.06)
        << std::hex << behind << " " << open;
    // The slide arrows are the interface's arrow figure, whose texture offset shows the sheet's gold
    // wedge: the unit panel's on its button pointing left (its base on the right), the messages
    // strip's pointing up, the map panel's at the button's left edge pointing right.
    EXPECT_EQ(Pixel(19, 20), 0xEECC55u) << std::hex << Pixel(19, 20);
    EXPECT_EQ(Pixel(22, 16), 0xEECC55u) << std::hex << Pixel(22, 16);
    EXPECT_NE(Pixel(15, 16), 0xEECC55u) << std::hex << Pixel(15, 16);
    EXPECT_EQ(Pixel(400, 15), 0xEECC55u) << std::hex << Pixel(400, 15);
    EXPECT_EQ(Pixel(396, 20), 0xEECC55u) << std::hex << Pixel(396, 20);
    EXPECT_NE(Pixel(396, 13), 0xEECC55u) << std::hex << Pixel(396, 13);
    EXPECT_EQ(Pixel(782, 20), 0xEECC55u) << std::hex << Pixel(782, 20);
    // One of the speed dial's four small arrows on the rim of its face, 64 units from the corner.
    EXPECT_EQ(Pixel(777, 540), 0xEECC55u) << std::hex << Pixel(777, 540);
    // The movement dial shows no mode (nothing selected): all four slices dimmed alike.
    EXPECT_EQ(screen->movementPanel->GetMode(), -1);

    // The tooltip of the normal speed sector after the pointer rested on it.
    Run("mouse 770 560\ntime 250\ntime 250\ntime 16\nframe tooltip.bmp\n");
    EXPECT_EQ(harness.FrameChecksum(), 0xA6A57119u) << std::hex << harness.FrameChecksum();

    // Both strips slid away: their arrows swing about their origins and stay on their buttons, the
    // unit panel's now pointing right (its base on the left), the messages strip's pointing down.
    Run("click 10 15\nclick 400 10\ntime 200\ntime 200\nframe hidden.bmp\n");
    EXPECT_EQ(Pixel(16, 23), 0xEECC55u) << std::hex << Pixel(16, 23);
    EXPECT_NE(Pixel(21, 23), 0xEECC55u) << std::hex << Pixel(21, 23);
    EXPECT_EQ(Pixel(397, 11), 0xEECC55u) << std::hex << Pixel(397, 11);
    EXPECT_NE(Pixel(397, 16), 0xEECC55u) << std::hex << Pixel(397, 16);
}

} // namespace
