// The game on a real X display (Xvfb): it opens its window and shows the main menu over its scene.
// Skipped where Xvfb is not installed (a failure where window tests are required).
#include "app/XvfbSession.h"
#include "support/FramePatch.h"

#include <cstring>

namespace {

using namespace xvfb;

TEST(XvfbGame, TheGameOpensOnTheMainMenuOnAnXDisplay)
{
    if (access(kXvfb, X_OK) != 0)
        XVFB_CANNOT_RUN("Xvfb is not installed");
    XServer x;
    if (!x.IsUp())
        XVFB_CANNOT_RUN("Xvfb did not start");
    SInstallation game;
    const std::string picture = game.work.Path() + "/menu.bmp";
    {
        GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path(), {"-frame_" + picture});
        ASSERT_EQ(0, window.Wait(kPatience)) << window.State();
    }
    const SFramePicture frame = ReadFramePicture(picture);
    ASSERT_GT(frame.pixelOffset, 0u) << picture;
    ASSERT_EQ(frame.bytes.size(), frame.pixelOffset + 800u * 600u * 4u);
    // The menu board's "New game" stone, left of its label (rows stored bottom up): warm grey
    // granite in the torches' light.
    const SFramePatchColour stone = MedianOfFramePatch(frame.bytes, frame.pixelOffset, 800, 600, 300, 200, 3);
    EXPECT_GT(stone.red, 50);
    EXPECT_LT(stone.red, 230);
    EXPECT_GT(stone.red, stone.blue + 12);
}

// The pause key of a new game paints nothing of its own: the window's title says that the game
// stands paused, until the key lets it go on.
TEST(XvfbGame, ThePausedGameSaysSoInTheWindowsTitle)
{
    XVFB_START_SERVER(x);
    SInstallation game;
    GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
    ASSERT_TRUE(StartNewGame(window, game));
    EXPECT_EQ(window.Caption(), "Brantovelle");
    ASSERT_TRUE(window.KeyOn(kBattle, "space"));
    EXPECT_TRUE(window.WaitFor("the paused caption", [&] { return window.Caption() == "Brantovelle Paused"; }))
        << window.Caption();
    ASSERT_TRUE(window.KeyOn(kBattle, "space"));
    EXPECT_TRUE(window.WaitFor("the caption of a running game", [&] { return window.Caption() == "Brantovelle"; }))
        << window.Caption();
}

} // namespace
