// The front-end screens through the headless harness, pinned by their frames' checksums: the main
// menu's version line and buttons, the difficulty box, the save screen and the sound options (the
// selected group's button lit, the others dimmed), each of the last two under its title stone.
#include "support/SampleHarness.h"

#include <iterator>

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
        {"screen save\ntime 16\nframe save.bmp\n", 0x5F477D22},
        {"screen options\nkey 34 81\ntime 16\nframe options.bmp\n", 0x81EFE7B5},
    };
    auto lit = [](uint32_t rgb) { return rgb != 0; };
    auto red = [](uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); };
    auto blue = [](uint32_t rgb) { return static_cast<int>(rgb & 0xFF); };
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(Run(steps[i].script));
        EXPECT_EQ(harness.FrameChecksum(), steps[i].checksum) << std::hex << harness.FrameChecksum() << " " << steps[i].script;
        const uint32_t button = harness.PixelAt(300, 190), exitButton = harness.PixelAt(300, 470);
        // The save and options screens' title: the tablet's stone with its gilded label, resting
        // above the frames.
        if (i >= 2) {
            EXPECT_GT(harness.CountPixels(300, 45, 500, 88, [&](uint32_t rgb) { return red(rgb) > blue(rgb) + 80; }), 150)
                << "the title stone's label";
        }
        if (i == 0) {
            // The menu's brown stone buttons with their light rims over black, the version line at
            // the lower right.
            EXPECT_GT(red(button), blue(button) + 30) << std::hex << button;
            EXPECT_GT(red(harness.PixelAt(281, 200)), red(button) + 30) << "the rim";
            EXPECT_EQ(harness.PixelAt(100, 100), 0u);
            EXPECT_GT(harness.CountPixels(590, 482, 780, 502, lit), 300) << "the version line";
        } else if (i == 1) {
            // The difficulty box's light blue frame over the dimmed menu; Standard is chosen.
            const uint32_t frame = harness.PixelAt(197, 270), standard = harness.PixelAt(370, 271),
                           easy = harness.PixelAt(370, 247);
            EXPECT_GT(blue(frame), red(frame) + 30) << std::hex << frame;
            EXPECT_GT(blue(standard), red(standard) + 30) << "Standard's mark " << std::hex << standard;
            EXPECT_LT(blue(easy), red(easy) + 10) << "Easy has none " << std::hex << easy;
            EXPECT_LT(red(exitButton), 60) << "the menu below is dimmed " << std::hex << exitButton;
            EXPECT_GT(harness.CountPixels(366, 204, 436, 220, lit), 300) << "the title";
        } else if (i == 2) {
            // The save screen over the gallery: the list's light blue frame, the picture of the
            // screen below in the preview, the red cross of Cancel.
            const uint32_t frame = harness.PixelAt(97, 300), cancel = harness.PixelAt(590, 545);
            EXPECT_GT(blue(frame), red(frame) + 30) << std::hex << frame;
            EXPECT_GT(harness.CountPixels(412, 104, 692, 314, lit), 300) << "the preview";
            EXPECT_GT(red(cancel), blue(cancel) + 100) << std::hex << cancel;
            // The new line "Camp" is selected under the bar's translucent amber figure, the line
            // below it is not.
            for (const int x : {150, 300}) {
                const uint32_t bar = harness.PixelAt(x, 120), below = harness.PixelAt(x, 150);
                EXPECT_GT(red(bar), 0x60) << std::hex << bar;
                EXPECT_GT(red(bar), static_cast<int>(bar >> 8 & 0xFF) + 0x18) << std::hex << bar;
                EXPECT_GT(static_cast<int>(bar >> 8 & 0xFF), blue(bar) + 0x30) << std::hex << bar;
                EXPECT_LT(red(below), 0x40) << std::hex << below;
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
    // The selected group's button (the second, "sound") is lit, the buttons above and below it are
    // drawn at half brightness; away from the titles, at both ends of the buttons.
    for (const int x : {120, 230}) {
        const int lit = static_cast<int>(harness.PixelAt(x, 190) >> 16);
        for (const int y : {166, 214}) {
            const int dim = static_cast<int>(harness.PixelAt(x, y) >> 16);
            EXPECT_GT(dim, 0x18) << x << "," << y;
            EXPECT_GT(lit * 10, dim * 18) << x << "," << y << " " << lit << " " << dim;
        }
    }
}
