// The conversation screen through the headless harness over the sample installation: a briefing's
// phrase panel and, once its script ends, the reward lines; pinned by the frames' checksums and
// probed where the panel's frame and its dark background lie.
#include <gtest/gtest.h>

#include <sstream>

#include "client/Camera.h"
#include "core/math/IsaacRandom.h"
#include "game/server/AppPaths.h"
#include "game/server/QuestDatabase.h"
#include "runtime/Settings.h"
#include "support/FramePatch.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "uiharness/UiHarness.h"

namespace {

TEST(ConversationScreenshotTest, ThePhrasePanelOfABriefing)
{
    CQuietFatalReports quiet;
    TempDir out;
    const CAppPaths oldPaths = g_appPaths;
    const CSettings oldSettings = g_settings;
    const uint32_t oldCameraState = g_camera.GetState();
    const CVector oldBounds = g_camera.boundsCentre;
    const float oldRadius = g_camera.boundsRadius;
    // The process's generator goes back as it was: other screens' pictures draw from it.
    const CIsaacRandom oldRandom = GetIsaacRandom();
    LoadQuestDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/");
    CUiHarness harness;
    std::string error;
    ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
    std::istringstream start(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\nscreen conversation\ntime 16\n");
    ASSERT_TRUE(harness.RunScript(start, error)) << error;
    auto* screen = dynamic_cast<CConversationScreen*>(harness.Root().GetBottomScreen());
    ASSERT_NE(screen, nullptr);
    // Brenna's herbs with nobody in the zone: the speakers stand by their script names.
    screen->currentTopic = "Herbs";
    screen->BeginBriefing();
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    std::istringstream first("time 16\nframe phrase.bmp\n");
    ASSERT_TRUE(harness.RunScript(first, error)) << error;
    EXPECT_EQ(harness.FrameChecksum(), 0xBEB3CF5Du) << std::hex << harness.FrameChecksum();
    // The panel's frame (the message box's bevel) is lit; inside it the background is dark, and
    // the first line's speaker name is drawn in orange at its left.
    EXPECT_GT(PixelBrightness(harness.PixelAt(152, 500)), 150) << std::hex << harness.PixelAt(152, 500);
    EXPECT_LT(PixelBrightness(harness.PixelAt(400, 560)), 120) << std::hex << harness.PixelAt(400, 560);
    bool orange = false;
    for (int x = 165; x < 260 && !orange; ++x)
        for (int y = 426; y < 446 && !orange; ++y) {
            const uint32_t p = harness.PixelAt(x, y);
            orange = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 120 && ((p >> 8) & 0xFF) < 220 && (p & 0xFF) < 100;
        }
    EXPECT_TRUE(orange);

    // The script's end: the last phrase and the experience line.
    screen->PlayBriefingStep(false);
    EXPECT_EQ(screen->GetState(), CConversationScreen::STATE_FINISHED);
    std::istringstream second("time 16\nframe rewards.bmp\n");
    ASSERT_TRUE(harness.RunScript(second, error)) << error;
    EXPECT_EQ(harness.FrameChecksum(), 0x8D3CC79Bu) << std::hex << harness.FrameChecksum();
    harness.Stop();
    g_appPaths = oldPaths;
    g_settings = oldSettings;
    g_camera.SetState(oldCameraState);
    g_camera.boundsCentre = oldBounds;
    g_camera.boundsRadius = oldRadius;
    GetIsaacRandom() = oldRandom;
}

} // namespace
