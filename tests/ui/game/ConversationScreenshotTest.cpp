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
#include "support/GameDatabases.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "uiharness/UiHarness.h"

namespace {

// The conversation screen of the sample installation in the harness, with nobody in the zone: the
// speakers stand by their script names. What the screen changes goes back after.
class ConversationScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadQuestDatabase(SampleResources());
        // The briefings' quest item pictures are found by the items' records.
        LoadItemDatabases(SampleResources());
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
        std::istringstream start(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\nscreen conversation\ntime 16\n");
        ASSERT_TRUE(harness.RunScript(start, error)) << error;
        screen = dynamic_cast<CConversationScreen*>(harness.Root().GetBottomScreen());
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override
    {
        harness.Stop();
        g_appPaths = oldPaths;
        g_settings = oldSettings;
        g_camera.SetState(oldCameraState);
        g_camera.boundsCentre = oldBounds;
        g_camera.boundsRadius = oldRadius;
        GetIsaacRandom() = oldRandom;
    }
    void Frame(const char* name)
    {
        std::string error;
        std::istringstream script(std::string("time 16\nframe ") + name + "\n");
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
    }

    CQuietFatalReports quiet;
    TempDir out;
    const CAppPaths oldPaths = g_appPaths;
    const CSettings oldSettings = g_settings;
    const uint32_t oldCameraState = g_camera.GetState();
    const CVector oldBounds = g_camera.boundsCentre;
    const float oldRadius = g_camera.boundsRadius;
    // The process's generator goes back as it was: other screens' pictures draw from it.
    const CIsaacRandom oldRandom = GetIsaacRandom();
    CUiHarness harness;
    CConversationScreen* screen = nullptr;
};

TEST_F(ConversationScreenshotTest, ThePhrasePanelOfABriefing)
{
    // Brenna's herbs.
    screen->currentTopic = "Herbs";
    screen->BeginBriefing();
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    Frame("phrase.bmp");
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
    Frame("rewards.bmp");
    EXPECT_EQ(harness.FrameChecksum(), 0x8D3CC79Bu) << std::hex << harness.FrameChecksum();
}

TEST_F(ConversationScreenshotTest, AQuestItemShownByTheScriptStandsInItsPictureSlot)
{
    // The elder's welcome shows the old key in slot 4 while Brenna speaks of it.
    screen->currentTopic = "Welcome";
    screen->BeginBriefing();
    while (screen->GetState() == CConversationScreen::STATE_PHRASE && screen->GetPictures().empty())
        screen->PlayBriefingStep(false);
    ASSERT_EQ(screen->GetPictures().size(), 1u);
    const CConversationScreen::SPicture& key = screen->GetPictures().front();
    EXPECT_EQ(key.name, "old_key");
    ASSERT_NE(key.figure, nullptr) << "the key's figure, initqu1item";
    ASSERT_NE(key.background, nullptr);
    ASSERT_NE(key.frame, nullptr);
    Frame("key.bmp");
    const std::vector<uint8_t> rgb = harness.FrameRgb();
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    // Slot 4 is centred at (400, 300): the bronze bow of the key above, its hole and the dark
    // backing around it; the shaft below the bow.
    auto bronze = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 70 && r > b + 25 && g > b;
    };
    int bowPixels = 0;
    for (int y = 255; y < 290; ++y)
        for (int x = 380; x < 420; ++x)
            bowPixels += bronze(at(x, y)) ? 1 : 0;
    EXPECT_GT(bowPixels, 150) << "the bow";
    EXPECT_FALSE(bronze(at(400, 271))) << std::hex << at(400, 271) << ": the hole in the bow";
    EXPECT_TRUE(bronze(at(400, 320))) << std::hex << at(400, 320) << ": the shaft";
    EXPECT_LT(PixelBrightness(at(350, 340)), 60) << std::hex << at(350, 340) << ": the backing";
    EXPECT_EQ(harness.FrameChecksum(), 0xE0110D34u) << std::hex << harness.FrameChecksum();
    // The next phrase hides it again.
    screen->PlayBriefingStep(false);
    EXPECT_TRUE(screen->GetPictures().empty());
}

} // namespace
