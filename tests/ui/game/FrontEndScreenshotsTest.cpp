// The front-end screens through the headless harness, pinned by their frames' checksums: the main
// menu's version line and buttons, the difficulty box, the save screen and the sound options.
#include "support/SampleHarness.h"

#include <string>

using FrontEndScreenshotsTest = SampleHarnessTest;

// The work folder has no saves, so the save screen shows its new line only.
TEST_F(FrontEndScreenshotsTest, FramesMatchTheirChecksums)
{
    const struct {
        const char* script;
        uint32_t checksum;
    } steps[] = {
        {"screen mainmenu\ntime 16\nframe mainmenu.bmp\n", 0x5BCA628D},
        {"screen difficulty\ntime 16\nframe difficulty.bmp\n", 0xB1B7D5BE},
        {"screen save\ntime 16\nframe save.bmp\n", 0xE11502CF},
        {"screen options\nkey 34 81\ntime 16\nframe options.bmp\n", 0xE80731C8},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(Run(step.script));
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
        // The save screen (pinned again after looking at it: the new line "Camp" selected under
        // the amber bar, the details and the picture of the screen beside): the selected line
        // lies under the bar's translucent amber figure, the line below it does not.
        if (std::string(step.script).rfind("screen save", 0) == 0) {
            for (const int x : {150, 300}) {
                const uint32_t bar = harness.PixelAt(x, 120), below = harness.PixelAt(x, 150);
                const int r = static_cast<int>(bar >> 16), g = static_cast<int>((bar >> 8) & 0xFF);
                const int b = static_cast<int>(bar & 0xFF);
                EXPECT_GT(r, 0x60) << std::hex << bar;
                EXPECT_GT(r, g + 0x18) << std::hex << bar;
                EXPECT_GT(g, b + 0x30) << std::hex << bar;
                EXPECT_LT(static_cast<int>(below >> 16), 0x40) << std::hex << below;
            }
        }
    }
    // The options' selected row (the first of the second group) lies under the amber bar, the next
    // row does not; both ends of the bar, left of the title and right of the slider.
    for (const int x : {258, 692}) {
        const uint32_t bar = harness.PixelAt(x, 160), below = harness.PixelAt(x, 190);
        const int r = static_cast<int>(bar >> 16), g = static_cast<int>((bar >> 8) & 0xFF), b = static_cast<int>(bar & 0xFF);
        EXPECT_GT(r, 0x60) << std::hex << bar;
        EXPECT_GT(r, g + 0x18) << std::hex << bar;
        EXPECT_GT(g, b + 0x30) << std::hex << bar;
        EXPECT_LT(static_cast<int>(below >> 16), 0x40) << std::hex << below;
    }
}
