// The personage screen's list, the look of a new personage and the exchange screen through the headless
// harness over the sample installation, pinned by their frames' checksums and a few pixels.
#include <gtest/gtest.h>

#include <sstream>

#include "core/math/IsaacRandom.h"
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
        int figureY; // a row where the personage's figure stands at x 400 (0: no figure)
    } steps[] = {
        // "New" on the empty list: the first man's face, the voices, the name box. (Pinned again
        // after looking when the head models came to fit the portraits' scale: the faces of both
        // strips now sit inside their slots' frames, hair to chin; and again when the human skull, which
        // his body takes over, came to be turned: his face shows the other side of his skin's picture;
        // and again when the figures came to be drawn through their model's shared mesh: the same
        // picture, a few texels apart.)
        {"screen personage\ntime 16\nclick 245 124\ntime 16\nframe look.bmp\n", 0x3E762925, 640, 760, 450, 260},
        // The first woman's face of the strip below: her figure, in the body parts and hair of her own.
        // (Pinned again after looking when her gear came to be painted in layers of her own: the
        // leather jacket she starts in shows over her torso, her face strip's faces inside their slots.)
        {"screen personage\ntime 16\nclick 245 124\ntime 16\nclick 100 550\ntime 16\nframe woman.bmp\n", 0x6203197F, 640, 760, 450, 420},
        {"screen exchange\ntime 16\nframe exchange.bmp\n", 0x418C9A0B, 32, 168, 470, 0},
    };
    // The figures' idle animations start at a random phase: a fixed generator fixes the frames.
    const CIsaacRandom oldRandom = GetIsaacRandom();
    GetIsaacRandom() = CIsaacRandom{};
    GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
    for (const auto& step : steps) {
        std::istringstream script(step.script);
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
        EXPECT_EQ(harness.FrameChecksum(), step.checksum) << std::hex << harness.FrameChecksum() << " " << step.script;
        // The buttons' pictures come from the camp's atlas: a dimmed one shows at about half.
        EXPECT_GT(grey(step.litX, step.y), 30u) << step.script;
        EXPECT_LT(grey(step.dimX, step.y), grey(step.litX, step.y) * 3 / 4) << step.script;
        EXPECT_GT(grey(step.dimX, step.y), grey(step.litX, step.y) / 4) << step.script;
        // The figure stands out of the backdrop beside it.
        if (step.figureY != 0) {
            EXPECT_NE(harness.PixelAt(400, step.figureY), harness.PixelAt(250, step.figureY)) << step.script;
            // Pinned again after looking: the new personage (the man in his green clothes, the
            // woman in red) in the full white light of the interface, his torso at the brightness
            // of its picture, well above the backdrop.
            const auto bright = [&harness](int x, int y) {
                const uint32_t p = harness.PixelAt(x, y);
                return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
            };
            EXPECT_GT(bright(400, 300), 3 * bright(250, 300)) << std::hex << harness.PixelAt(400, 300) << " " << step.script;
        }
    }
    // Named and accepted: the equipment, with the first weapon chosen in its olive frame, the
    // skills and the experience to spend.
    std::istringstream equip("screen personage\ntime 16\nclick 245 124\ntype Sela\nkey 13 28\ntime 16\nframe equip.bmp\n");
    ASSERT_TRUE(harness.RunScript(equip, error)) << error;
    EXPECT_EQ(harness.FrameChecksum(), 0xA1E0AF6Eu) << std::hex << harness.FrameChecksum() << " equipment";
    const uint32_t frame = harness.PixelAt(12, 50);
    EXPECT_GT(frame >> 16 & 0xFF, 2 * (frame & 0xFF)) << std::hex << frame;
    EXPECT_GT(frame >> 8 & 0xFF, 2 * (frame & 0xFF)) << std::hex << frame;
    // Pinned again after looking: the starting items show their own figures. The short sword lies
    // flat in the chosen weapon slot, its steel grey over the slot's dark plate; the healing
    // potion's red flask stands in the quick-item slot at the top right; the heal spell's card
    // shows its green cross in the spell slot at the bottom left.
    const uint32_t steel = harness.PixelAt(40, 48), plate = harness.PixelAt(40, 44);
    EXPECT_GT((steel & 0xFF) + (steel >> 8 & 0xFF), (plate & 0xFF) + (plate >> 8 & 0xFF) + 150) << std::hex << steel;
    const uint32_t draught = harness.PixelAt(750, 58);
    EXPECT_GT(draught >> 16 & 0xFF, (draught >> 8 & 0xFF) + 120) << std::hex << draught;
    const uint32_t cross = harness.PixelAt(48, 548);
    EXPECT_GT(cross >> 8 & 0xFF, (cross >> 16 & 0xFF) + 40) << std::hex << cross;
    // The list under its title: the menu board's Multiplayer stone, lit grey, with its gilded label.
    std::istringstream list("screen personage\ntime 16\nframe list.bmp\n");
    ASSERT_TRUE(harness.RunScript(list, error)) << error;
    EXPECT_EQ(harness.FrameChecksum(), 0x3EA614B8u) << std::hex << harness.FrameChecksum() << " list";
    for (const int x : {310, 330, 450, 490}) {
        const uint32_t stone = harness.PixelAt(x, 57);
        for (const int shift : {0, 8, 16})
            EXPECT_GT(stone >> shift & 0xFF, 0x28u) << std::hex << stone << " at " << std::dec << x;
    }
    const uint32_t label = harness.PixelAt(400, 57);
    EXPECT_GT(label >> 16 & 0xFF, (label & 0xFF) + 0x18) << std::hex << label;
    harness.Stop();
    GetIsaacRandom() = oldRandom;
    g_partyFileList.entries.clear();
    SelectGameDatabase(false);
    g_appPaths = oldPaths;
    g_settings.resourcesPath = oldResources;
}
