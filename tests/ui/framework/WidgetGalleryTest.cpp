#include <gtest/gtest.h>

#include <sstream>

#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

// The widget gallery through the headless harness, pinned by the checksums of its frames: text in the
// Liberation faces at 96 dpi, a tooltip after its delay, a text button's next choice, typing into an
// edit box, and a message box over the grey picture of the screen below.
TEST(WidgetGalleryTest, FramesMatchTheirChecksums)
{
    CQuietFatalReports quiet;
    TempDir out;
    CUiHarness harness;
    std::string error;
    ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
    const struct {
        const char* script;
        uint32_t checksum;
    } steps[] = {
        {"screen gallery\ntime 16\nframe gallery.bmp\n", 0xA22B4EA4},
        {"mouse 100 270\ntime 250\ntime 250\ntime 16\nframe tooltip.bmp\n", 0xE379FDCA},
        {"click 100 160\ntype xy\nbox title text 3\ntime 16\nframe box.bmp\n", 0x1ACE03FF},
    };
    for (const auto& step : steps) {
        std::istringstream script(step.script);
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
    }
    EXPECT_EQ(harness.Frames().size(), 3u);
}

TEST(WidgetGalleryTest, BadScriptLinesAreNamed)
{
    CQuietFatalReports quiet;
    TempDir out;
    CUiHarness harness;
    std::string error;
    EXPECT_FALSE(harness.Start(10, 10, out.Path(), error));
    ASSERT_TRUE(harness.Start(320, 240, out.Path(), error)) << error;
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"# comment\n\nbogus\n", "line 3: unknown command \"bogus\""},
        {"screen nothing\n",
         "line 1: unknown screen \"nothing\" (known: gallery, mainmenu, difficulty, escmenu, save, load, options, battle, personage, exchange, multiplayer, camp, conversation)"},
        {"mouse 1\n", "line 1: \"mouse\" needs 2 numbers"},
        {"frame ../x.bmp\n", "line 1: \"frame\" takes a plain file name"},
    };
    for (const auto& c : cases) {
        std::istringstream script(c.script);
        EXPECT_FALSE(harness.RunScript(script, error));
        EXPECT_EQ(error, c.error);
    }
}
