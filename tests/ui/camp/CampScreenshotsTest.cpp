// The sample camp in each of its seven modes through the headless harness, pinned by the frames'
// checksums, with the pixels its rules decide: the current mode's button lit and the others dimmed,
// and the construction hints in yellow on the places the recipe wants next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/math/IsaacRandom.h"
#include "game/players/PartyStore.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/FramePatch.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "uiharness/UiHarness.h"

namespace {

// A 24-bit BMP frame as the harness writes it: bottom-up rows padded to four bytes.
struct SFrame {
    std::vector<uint8_t> bytes;
    explicit SFrame(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    uint32_t Pixel(int x, int y) const
    {
        constexpr int kWidth = 800, kHeight = 600, kRow = (kWidth * 3 + 3) & ~3;
        const size_t at = 54 + static_cast<size_t>(kHeight - 1 - y) * kRow + static_cast<size_t>(x) * 3;
        if (at + 2 >= bytes.size())
            return 0;
        return static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 1]) << 8 | bytes[at];
    }
};

// The sum of the three channels, a measure of how bright a pixel is.

// The brightest pixel of a button's face (a 40 x 30 button at its top left).
int ButtonBrightness(const SFrame& frame, int left, int top)
{
    int best = 0;
    for (int y = top + 5; y < top + 25; ++y)
        for (int x = left + 5; x < left + 35; ++x)
            best = std::max(best, PixelBrightness(frame.Pixel(x, y)));
    return best;
}

} // namespace

TEST(CampScreenshotsTest, EveryModeMatchesItsChecksumAndLightsItsButton)
{
    CQuietFatalReports quiet;
    TempDir out;
    const CAppPaths oldPaths = g_appPaths;
    const CSettings oldSettings = g_settings;
    CUiHarness harness;
    std::string error;
    ASSERT_TRUE(harness.Start(800, 600, out.Path(), error)) << error;
    std::istringstream installation(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\n");
    ASSERT_TRUE(harness.RunScript(installation, error)) << error;
    // The mode buttons' top left corners, by mode.
    const int buttons[7][2] = {{620, 430}, {620, 460}, {660, 460}, {700, 460}, {660, 430}, {700, 430}, {740, 430}};
    // Mode 0 pinned again after looking when the human skull came to be turned so that its face
    // lies in the middle of its skin's window: the hero's face is one even shade, without the
    // darker patch of the skin's edge that ran down it; the rest is as it was. Mode 1 pinned again
    // after looking when the heal came to be aimed at units: its description's area line reads
    // "Area: one target" where it read "Area: 0.0"; the rest is as it was.
    const uint32_t checksums[7] = {0x4FAADBA8, 0x255041C4, 0xBC000B3F, 0x6CFAB4B7, 0x44C98F27, 0xC9F48F89, 0x9459A36D};
    // The personages' idle animations start at a random phase: a fixed generator fixes the frames.
    const CIsaacRandom oldRandom = GetIsaacRandom();
    for (int mode = 0; mode < 7; ++mode) {
        GetIsaacRandom() = CIsaacRandom{};
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        std::istringstream script("screen camp " + std::to_string(mode) + "\ntime 16\ntime 16\nframe camp" +
                                  std::to_string(mode) + ".bmp\n");
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), checksums[mode]) << std::hex << harness.FrameChecksum() << " mode " << mode;
        const SFrame frame(out.Path() + "/camp" + std::to_string(mode) + ".bmp");
        const int lit = ButtonBrightness(frame, buttons[mode][0], buttons[mode][1]);
        for (int other = 0; other < 7; ++other)
            if (other != mode) {
                EXPECT_GT(lit, ButtonBrightness(frame, buttons[other][0], buttons[other][1]) + 60)
                    << "mode " << mode << " against " << other;
            }
        if (mode == 0) {
            // Pinned again after looking: the hero stands in the middle window in the full white
            // light of the interface (no sun of its own), his leather jacket bright against the
            // dark backdrop beside him.
            EXPECT_GT(PixelBrightness(frame.Pixel(400, 300)), PixelBrightness(frame.Pixel(250, 300)) + 150)
                << std::hex << frame.Pixel(400, 300);
            // Pinned again after looking: every item shows its own figure. The hero's short sword
            // lies flat in the weapon slot at the top left, its steel blade grey across the slot's
            // dark plate; the party's strip below shows it again beside the helmet, the healing
            // potion's red flask, the ring and the ingot.
            const uint32_t steel = frame.Pixel(40, 48), plate = frame.Pixel(40, 44);
            EXPECT_GT(PixelBrightness(steel), PixelBrightness(plate) + 200) << std::hex << steel;
            EXPECT_LT(std::abs(static_cast<int>(steel >> 16 & 0xFF) - static_cast<int>(steel >> 8 & 0xFF)), 20) << std::hex << steel;
            const uint32_t draught = frame.Pixel(300, 553);
            EXPECT_GT(draught >> 16 & 0xFF, (draught >> 8 & 0xFF) + 120) << std::hex << draught;
        }
        if (mode == 1) {
            // The heal spell's own card in the spell slot: its green cross.
            const uint32_t cross = frame.Pixel(48, 48);
            EXPECT_GT(cross >> 8 & 0xFF, (cross >> 16 & 0xFF) + 100) << std::hex << cross;
        }
        if (mode == 5) {
            // An empty smithy asks for an instruction: yellow on the item's and instruction's places.
            const uint32_t hint = frame.Pixel(212, 300);
            EXPECT_GT(hint >> 16 & 0xFF, 2 * (hint & 0xFF)) << std::hex << hint;
            EXPECT_GT(hint >> 8 & 0xFF, 2 * (hint & 0xFF)) << std::hex << hint;
            // The hint pulses in its alpha too: six tenths of a second on, at its faintest, the
            // frame lets what lies behind it show, so that its right edge is orange where it
            // crosses the cell's ring and stone grey at its corner.
            std::istringstream faded("time 564\ntime 16\nframe camp5faded.bmp\n");
            ASSERT_TRUE(harness.RunScript(faded, error)) << error;
            const SFrame faint(out.Path() + "/camp5faded.bmp");
            const uint32_t overRing = faint.Pixel(389, 250), overStone = faint.Pixel(387, 214);
            EXPECT_GT(static_cast<int>(overRing >> 16 & 0xFF), static_cast<int>(overStone >> 16 & 0xFF) + 30)
                << std::hex << overRing << " " << overStone;
        }
    }
    harness.Stop();
    GetIsaacRandom() = oldRandom;
    g_partyStore.profiles.clear();
    g_appPaths = oldPaths;
    g_settings = oldSettings;
}
