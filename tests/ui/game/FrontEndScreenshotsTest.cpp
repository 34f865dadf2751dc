// The front-end screens through the headless harness, pinned by their frames' checksums: the main
// menu's version line and buttons, the difficulty box, the save screen and the sound options.
#include "support/SampleHarness.h"

using FrontEndScreenshotsTest = SampleHarnessTest;

// The work folder has no saves, so the save screen shows its new line only.
TEST_F(FrontEndScreenshotsTest, FramesMatchTheirChecksums)
{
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
        ASSERT_TRUE(Run(step.script));
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
    }
}
