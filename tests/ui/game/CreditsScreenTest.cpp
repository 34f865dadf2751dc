// The credits: the script's pages, their run over the sample installation's pages, leaving back to
// the main menu, and a frame mid-scroll through the harness.
#include <gtest/gtest.h>

#include <sstream>

#include "client/WorldClient.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "support/SampleHarness.h"
#include "support/TempDir.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/RichEditWindow.h"
#include "ui/game/CreditsScreen.h"
#include "ui/game/MainMenuScreen.h"

namespace {

std::string DescribePages(const std::string& script)
{
    std::string out;
    for (const CCreditsPage& page : ParseCreditsScript(script.data(), script.size()))
        out += std::string(page.scrolling ? "scroll " : "still ") + std::to_string(page.number).substr(0, 4) + " [" +
               page.text + "] [" + page.title + "]; ";
    return out;
}

// Client time and the sample installation's archives, restored afterwards.
class CreditsScreenTest : public ::testing::Test, public CInterfaceFixture {
protected:
    CreditsScreenTest() : CInterfaceFixture(800, 600)
    {
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        g_appPaths.cdromPath = work.Path() + "/";
        g_appPaths.workPath = work.Path() + "/";
        g_worldClient.tick = 0;
        g_worldClient.interpolationFraction = 0.0f;
    }
    ~CreditsScreenTest() override
    {
        root.CloseAllScreens();
        root.FlushCloseAll();
        g_settings.resourcesPath = m_Resources;
        g_appPaths = m_Paths;
        g_worldClient.tick = 0;
    }
    void Frame(int32_t tick)
    {
        g_worldClient.tick = tick;
        root.Update();
        root.Draw3D();
        root.Draw2D();
    }

    const std::string m_Resources = g_settings.resourcesPath;
    const CAppPaths m_Paths = g_appPaths;
    std::vector<std::string> log;
};

} // namespace

TEST(CreditsScriptTest, LinesBecomePages)
{
    const struct {
        const char* script;
        const char* pages;
    } cases[] = {
        {"#SCROLL 2.5 team.rtf Team\n", "scroll 2.50 [team.rtf] [Team]; "},
        {"pause 100 logo.rtf", "still 100. [logo.rtf] []; "},
        {"a 1 x.rtf\n\nb 2 y.rtf\r\n", "still 1.00 [x.rtf] []; still 0.00 [] []; still 2.00 [y.rtf] []; "},
        // Two blanks give an empty field; further fields are ignored; a missing number is 0.
        {"#scroll  3 t.rtf T extra", "scroll 0.00 [3] [t.rtf]; "},
        {"#scroll", "scroll 0.00 [] []; "},
        {"", ""},
        {"\n", "still 0.00 [] []; "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribePages(c.script), c.pages) << c.script;
}

// The pages of the sample run one after the other; Space during the first leaves at once with the
// credits' close code.
TEST_F(CreditsScreenTest, PagesRunAndSpaceLeavesForTheMenu)
{
    auto* below = new CRecordingScreen(&root, &log, "menu");
    root.SetScreen(below);
    auto* credits = new CCreditsScreen(&root, true, "Titles");
    root.PushScreen(credits, false, false);
    ASSERT_EQ(credits->GetPages().size(), 3u);
    EXPECT_FALSE(credits->GetPages()[0].scrolling);
    EXPECT_EQ(credits->GetPages()[1].title, "Team");

    Frame(1);
    EXPECT_EQ(credits->GetCurrentPage(), 1u);
    EXPECT_TRUE(credits->GetTextWindow()->IsShown());
    EXPECT_FALSE(credits->GetTitleSurface()->IsShown());
    EXPECT_GT(credits->GetTextWindow()->GetTextLength(), 10);
    Frame(30);
    EXPECT_EQ(credits->GetCurrentPage(), 1u); // the still page stands for 60 ticks

    log.clear();
    root.OnKeyDown(32, 1, 0);
    root.Update();
    EXPECT_EQ(root.GetTopScreen(), below);
    EXPECT_NE(std::find(log.begin(), log.end(), "menu OnChildClosed " + std::to_string(kCreditsClosed)), log.end());
}

// Without a click the pages run to their end (no background video in the sample), then the screen
// closes by itself.
TEST_F(CreditsScreenTest, EndsAfterTheLastScrollingPage)
{
    auto* below = new CRecordingScreen(&root, &log, "menu");
    root.SetScreen(below);
    auto* credits = new CCreditsScreen(&root, true, "Titles");
    root.PushScreen(credits, false, false);
    int32_t tick = 1;
    Frame(tick);
    Frame(tick += 61);
    EXPECT_EQ(credits->GetCurrentPage(), 2u);
    EXPECT_TRUE(credits->GetTitleSurface()->IsShown());
    EXPECT_TRUE(credits->GetTextWindow()->IsScrolling());
    while (root.GetTopScreen() == credits && tick < 5000)
        Frame(tick += 5);
    EXPECT_EQ(root.GetTopScreen(), below);
    EXPECT_LT(tick, 5000);
    EXPECT_NE(std::find(log.begin(), log.end(), "menu OnChildClosed " + std::to_string(kCreditsClosed)), log.end());
}

using CreditsScreenshotTest = SampleHarnessTest;

// The main menu's Credits button, the still page, then the team page halfway up the window.
TEST_F(CreditsScreenshotTest, MidScrollFrameIsPinned)
{
    g_worldClient.tick = 1;
    ASSERT_TRUE(Run("screen mainmenu\ntime 16\nclick 400 400\ntime 16\n"));
    ASSERT_NE(dynamic_cast<CCreditsScreen*>(g_interface.GetTopScreen()), nullptr);
    for (int32_t tick : {62, 142}) {
        g_worldClient.tick = tick;
        ASSERT_TRUE(Run("time 16\n"));
    }
    ASSERT_TRUE(Run("frame credits.bmp\n"));
    EXPECT_EQ(harness.FrameChecksum(), 0x92908144u) << std::hex << harness.FrameChecksum();
    // The page's white title "Team" stands still at the top; the gold heading "Design and code"
    // has come halfway up; black between them, and nothing below the text window, where the
    // scrolling lines are cut off.
    auto lit = [](uint32_t rgb) { return rgb != 0; };
    EXPECT_GT(harness.CountPixels(375, 112, 425, 130, [](uint32_t rgb) { return (rgb & 0xF0F0F0) == 0xF0F0F0; }), 100);
    EXPECT_GT(harness.CountPixels(325, 240, 475, 258, [](uint32_t rgb) {
        return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) > 150 && (rgb >> 8 & 0xFF) < 215 && (rgb & 0xFF) < 120;
    }), 300);
    EXPECT_EQ(harness.CountPixels(0, 140, 800, 240, lit), 0);
    EXPECT_EQ(harness.CountPixels(0, 455, 800, 600, lit), 0);
}

// With movies on, the credits from the main menu play the title movie behind their pages: the gold
// name high over the dusk sky, drawn fitted to the width; a key still leaves at once.
class CreditsMovieTest : public SampleHarnessTest {
protected:
    int PixelBits() const override { return 32; }
};

TEST_F(CreditsMovieTest, TitleMoviePlaysBehindThePages)
{
    g_appPaths.cdromPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    g_settings.video = 2;
    g_worldClient.tick = 1;
    ASSERT_TRUE(Run("screen mainmenu\ntime 16\nclick 400 400\ntime 16\n"));
    auto* credits = dynamic_cast<CCreditsScreen*>(g_interface.GetTopScreen());
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->IsVideoPlaying());
    // About three seconds of the movie's six.
    std::string play;
    for (int i = 0; i < 30; ++i)
        play += "time 100\n";
    ASSERT_TRUE(Run(play + "frame titles.bmp\n"));
    EXPECT_TRUE(credits->IsVideoPlaying());
    // The letters' gold at the stem of the "B" (the movie fills the width: 2.5 pixels a movie pixel);
    // the night sky in the top corner.
    const uint32_t letter = harness.PixelAt(225, 80), sky = harness.PixelAt(20, 10);
    EXPECT_GT(letter >> 16 & 0xFF, 170u) << std::hex << letter;
    EXPECT_LT(letter & 0xFF, 140u) << std::hex << letter;
    EXPECT_LT(sky >> 16 & 0xFF, 60u) << std::hex << sky;
    EXPECT_GT(sky & 0xFF, sky >> 16 & 0xFF) << std::hex << sky;
    EXPECT_EQ(harness.FrameChecksum(), 0xE176AFBBu) << std::hex << harness.FrameChecksum();
    ASSERT_TRUE(Run("key 27 1\ntime 16\n"));
    EXPECT_NE(dynamic_cast<CMainMenuScreen*>(g_interface.GetTopScreen()), nullptr);
}
