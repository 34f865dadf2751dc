// The game on a real X display (Xvfb): it opens its window and shows the main menu over its scene.
// Skipped where Xvfb is not installed.
#include "app/XvfbSession.h"

#include <cstring>

namespace {

using namespace xvfb;

TEST(XvfbGame, TheGameOpensOnTheMainMenuOnAnXDisplay)
{
    if (access(kXvfb, X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XServer x;
    if (!x.IsUp())
        GTEST_SKIP() << "Xvfb did not start";
    SInstallation game;
    const std::string picture = game.work.Path() + "/menu.bmp";
    {
        GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path(), {"-frame_" + picture});
        ASSERT_EQ(0, window.Wait(300s));
    }
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(picture.c_str(), "rb")) {
        bytes.resize(2000000);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    ASSERT_GT(bytes.size(), 54u);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    ASSERT_EQ(bytes.size(), offset + 800u * 600u * 4u);
    // The "New game" plate's stone, left of its label (rows bottom up).
    const size_t at = offset + (static_cast<size_t>(599 - 200) * 800 + 300) * 4;
    EXPECT_NEAR(0x2C, bytes[at], 8);
    EXPECT_NEAR(0x4A, bytes[at + 1], 8);
    EXPECT_NEAR(0x5C, bytes[at + 2], 8);
}

} // namespace
