#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

// The widget gallery through the headless harness, pinned by the checksums of its frames: text in the
// Liberation faces at 96 dpi, a tooltip after its delay, a text button's next choice, typing into an
// edit box, and a message box over the grey picture of the screen below. Probes beside each
// checksum say what its frame must show.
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
    // Pixels of the rectangle that are clearly red (the scrolling text's coloured word).
    auto redPixels = [&](int left, int top, int right, int bottom) {
        return harness.CountPixels(left, top, right, bottom, [](uint32_t rgb) {
            return (rgb >> 16 & 0xFF) > 180 && (rgb & 0xFF) < 120 && (rgb >> 8 & 0xFF) < 120;
        });
    };
    constexpr uint32_t kOrange = 0xFFB331; // the title's frame and the tooltip's border
    for (size_t i = 0; i < std::size(steps); ++i) {
        std::istringstream script(steps[i].script);
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), steps[i].checksum) << std::hex << harness.FrameChecksum() << " " << steps[i].script;
        const uint32_t titleFrame = harness.PixelAt(0, 60), tooltipBorder = harness.PixelAt(124, 300),
                       tooltipFill = harness.PixelAt(190, 300);
        if (i == 0) {
            // The title's orange frame over black, the coloured word red, no tooltip yet.
            EXPECT_EQ(titleFrame, kOrange) << std::hex << titleFrame;
            EXPECT_EQ(harness.PixelAt(600, 400), 0u);
            EXPECT_GT(redPixels(420, 184, 480, 198), 50);
            EXPECT_EQ(tooltipFill, 0u) << std::hex << tooltipFill;
        } else if (i == 1) {
            // The tooltip under the pointer: an orange border round a dark brown fill.
            EXPECT_EQ(tooltipBorder, kOrange) << std::hex << tooltipBorder;
            EXPECT_EQ(tooltipFill, 0x2B1C00u) << std::hex << tooltipFill;
        } else {
            // Under the message box the screen turns grey: the frame's orange and the red word too.
            EXPECT_EQ(titleFrame & 0xFF, titleFrame >> 8 & 0xFF) << std::hex << titleFrame;
            EXPECT_EQ(titleFrame & 0xFF, titleFrame >> 16 & 0xFF) << std::hex << titleFrame;
            EXPECT_GT(titleFrame & 0xFF, 0x30u) << std::hex << titleFrame;
            EXPECT_EQ(redPixels(420, 184, 480, 198), 0);
        }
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
