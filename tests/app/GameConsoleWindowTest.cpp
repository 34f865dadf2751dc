// The console in the running game: the interface root opens it with the console key, gives it the
// typed line, and the line's replies come back into its output, drawn on the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "app/ConsoleCommands.h"
#include "app/GameConsoleWindow.h"
#include "runtime/ConsoleStream.h"
#include "runtime/ConsoleWindow.h"
#include "ui/framework/InterfaceTestSupport.h"

namespace {

CInterface3D* g_consoleRoot = nullptr;
void SendToConsoleRoot(const std::string& text) { g_consoleRoot->ConsoleOutput(text); }

class GameConsoleWindowTest : public ::testing::Test, public CInterfaceFixture {
public:
    GameConsoleWindowTest() : CInterfaceFixture(800, 600) {}
};

TEST_F(GameConsoleWindowTest, TheConsoleKeyOpensItAndEnterRunsTheLine)
{
    CGameConsoleWindow console(&root);
    root.SetConsoleWindow(&console);
    g_consoleRoot = &root;
    SetConsoleTextSink(SendToConsoleRoot);
    SetConsoleLineExecutor(ExecuteConsoleLine);

    constexpr int kConsoleScan = 0x29;
    root.OnKeyDown(0xC0, 1, kConsoleScan);
    ASSERT_TRUE(console.IsOpen());
    root.OnChar('`', 1, kConsoleScan); // the console key types nothing
    for (char c : std::string("NoSuchThing"))
        root.OnChar(static_cast<unsigned char>(c), 1, 0);
    EXPECT_EQ("NoSuchThing", console.GetConsole().GetInputLine());
    root.OnChar(13, 1, 0x1C);
    const auto& lines = console.GetConsole().GetOutputLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("> NoSuchThing", lines[lines.size() - 3]);
    EXPECT_EQ("Unknown command", lines[lines.size() - 2]);

    // Drawn over the top of the screen in its background colour, with the text in its font.
    root.Draw2D();
    IDirectDrawSurface7* screen = Screen();
    DDSURFACEDESC2 desc;
    ASSERT_EQ(DD_OK, screen->Lock(nullptr, &desc, DDLOCK_WAIT));
    const auto pixel = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch;
        uint32_t p = 0;
        std::memcpy(&p, row + static_cast<size_t>(x) * (desc.ddpfPixelFormat.dwRGBBitCount / 8),
                    desc.ddpfPixelFormat.dwRGBBitCount / 8);
        return p;
    };
    const uint32_t background = pixel(790, 5);
    int textPixels = 0;
    // The newest line is the empty one the next reply continues; the reply stands above it.
    for (int y = 150 - 61; y < 150 - 46; ++y)
        for (int x = 8; x < 200; ++x)
            textPixels += pixel(x, y) != background;
    const uint32_t below = pixel(400, 300);
    screen->Unlock(nullptr);
    EXPECT_GT(textPixels, 20);
    EXPECT_NE(background, below);

    root.OnKeyDown(0xC0, 1, kConsoleScan);
    EXPECT_FALSE(console.IsOpen());
    root.SetConsoleWindow(nullptr);
    SetConsoleLineExecutor(nullptr);
    SetConsoleTextSink(nullptr);
}

// The console's commands reach its window through the root: its place on the screen and the lines
// it keeps; text handed to the root comes out in the window with each piece trimmed.
TEST_F(GameConsoleWindowTest, TheRootPlacesTheConsoleSizesItsHistoryAndPassesItsText)
{
    CGameConsoleWindow console(&root);
    root.SetConsolePosition({0, 0, 800, 300}); // no window yet: nothing happens
    root.SetConsoleWindow(&console);
    root.SetConsolePosition({0, 450, 800, 600});
    EXPECT_EQ(450, console.GetConsole().GetLayoutRect().top);
    root.ConsoleOutput("  one \n two\n three\n");
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", ""}), console.GetConsole().GetOutputLines());
    root.SetConsoleHistorySize(2);
    EXPECT_EQ((std::vector<std::string>{"three", ""}), console.GetConsole().GetOutputLines());
    root.SetConsoleWindow(nullptr);
}

} // namespace
