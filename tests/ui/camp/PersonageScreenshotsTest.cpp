// The personage screen's look of a new personage and the exchange screen through the headless
// harness over the sample installation, pinned by their frames' checksums and a few pixels.
#include <gtest/gtest.h>

#include <sstream>

#include "game/players/Party.h"
#include "game/server/AppPaths.h"
#include "game/server/GameDatabase.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

TEST(PersonageScreenshotsTest, TheNewPersonagesLookAndTheExchangeMatchTheirChecksums)
{
    CQuietFatalReports quiet;
    TempDir out;
    const CAppPaths oldPaths = g_appPaths;
    const std::string oldResources = g_settings.resourcesPath;
    g_appPaths.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    CUiHarness harness;
    std::string error;
    ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
    std::istringstream installation(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\n");
    ASSERT_TRUE(harness.RunScript(installation, error)) << error;
    // The buttons the rules dim: the look's accept waits for a name (cancel stays lit); the
    // exchange's withdraw waits for an acceptance (accept stays lit).
    auto grey = [&harness](int x, int y) { return harness.PixelAt(x, y) & 0xFF; };
    const struct {
        const char* script;
        uint32_t checksum;
        int litX, dimX, y;
    } steps[] = {
        // "New" on the empty list: the first man's face, the voices, the name box.
        {"screen personage\ntime 16\nclick 245 124\ntime 16\nframe look.bmp\n", 0x1DFC7806, 640, 760, 450},
        {"screen exchange\ntime 16\nframe exchange.bmp\n", 0x1D794E74, 32, 168, 470},
    };
    for (const auto& step : steps) {
        std::istringstream script(step.script);
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
        // The buttons' pictures come from the camp's atlas: a dimmed one shows at about half.
        EXPECT_GT(grey(step.litX, step.y), 30u) << step.script;
        EXPECT_LT(grey(step.dimX, step.y), grey(step.litX, step.y) * 3 / 4) << step.script;
        EXPECT_GT(grey(step.dimX, step.y), grey(step.litX, step.y) / 4) << step.script;
    }
    harness.Stop();
    g_partyFileList.entries.clear();
    SelectGameDatabase(false);
    g_appPaths = oldPaths;
    g_settings.resourcesPath = oldResources;
}
