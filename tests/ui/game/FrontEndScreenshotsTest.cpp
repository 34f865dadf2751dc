// The front-end screens through the headless harness, pinned by their frames' checksums: the main
// menu's version line and buttons, the difficulty box, the save screen and the sound options.
#include <gtest/gtest.h>

#include <sstream>

#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

TEST(FrontEndScreenshotsTest, FramesMatchTheirChecksums)
{
    CQuietFatalReports quiet;
    TempDir out;
    const CAppPaths oldPaths = g_appPaths;
    const std::string oldResources = g_settings.resourcesPath;
    CUiHarness harness;
    std::string error;
    ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
    // The texts, the atlas and the menu rectangles of the sample installation; the work folder has
    // no saves, so the save screen shows its new line only.
    std::istringstream installation(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\n");
    ASSERT_TRUE(harness.RunScript(installation, error)) << error;
    const struct {
        const char* script;
        uint32_t checksum;
    } steps[] = {
        {"screen mainmenu\ntime 16\nframe mainmenu.bmp\n", 0x5BCA628D},
        {"screen difficulty\ntime 16\nframe difficulty.bmp\n", 0x7ECA17D0},
        {"screen save\ntime 16\nframe save.bmp\n", 0x11528D62},
        {"screen options\nkey 34 81\ntime 16\nframe options.bmp\n", 0x0D59703A},
    };
    for (const auto& step : steps) {
        std::istringstream script(step.script);
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
    }
    harness.Stop();
    g_appPaths = oldPaths;
    g_settings.resourcesPath = oldResources;
}
