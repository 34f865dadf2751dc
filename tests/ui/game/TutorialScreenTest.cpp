#include <gtest/gtest.h>

#include "core/resources/TextManager.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/game/TutorialScreen.h"
#include "writers/ResWriter.h"

namespace {

class TutorialScreenTest : public ::testing::Test, public CInterfaceFixture {
protected:
    TutorialScreenTest() : CInterfaceFixture(800, 600) {}
    ~TutorialScreenTest() override
    {
        root.Destroy();
        texts.Done();
    }
    // The tutorial entry and the "tutor" texts it names, in a text archive of their own.
    void Load(const std::string& entry)
    {
        CResWriter archive;
        archive.Add("tutorial battle", std::string_view(entry));
        archive.Add("tutor t_title", std::string_view("Battle\r\n"));
        archive.Add("tutor h1", std::string_view("First steps"));
        archive.Add("tutor h2", std::string_view("Second"));
        archive.Add("tutor h3", std::string_view("Third"));
        archive.Add("tutor one", std::string_view("One line."));
        const std::string path = work.File("texts.res");
        ASSERT_TRUE(archive.Write(path));
        texts.Init();
        ASSERT_EQ(texts.AddArchive(path), 1);
    }
    CTutorialScreen* Open(int page, bool script = false)
    {
        root.SetScreen(new CRecordingScreen(&root, &log, "A"));
        auto* screen = new CTutorialScreen(&root, script, "battle", page, &texts);
        root.PushScreen(screen, true, false);
        return screen;
    }
    CTextManager texts{"english"};
    std::vector<std::string> log;
};

const char* kThreePages = "t_title\n#screen\nh1\n#position 100 40 250\n#text\none\n#rectangle 10 10 50 50\n"
                          "#rectangle 1 2\n#screen\nh2\n#text pic\none\n#text\none\n#screen\nh3\n#position 0 0 400 32\n";

} // namespace

TEST_F(TutorialScreenTest, PanelGeometryFromThePositionLine)
{
    Load(kThreePages);
    CTutorialScreen* screen = Open(0);
    EXPECT_EQ(screen->GetTitle(), "Battle");
    EXPECT_EQ(screen->GetPageCount(), 3);
    const RECT panel = screen->GetPanel();
    EXPECT_EQ(panel.left, 100);
    EXPECT_EQ(panel.top, 40);
    EXPECT_EQ(panel.right, 400); // raised to 300 wide
    EXPECT_EQ(panel.bottom, 166); // one line: 16 + 110
    EXPECT_EQ(screen->GetHighlightCount(), 1); // a rectangle with too few numbers is ignored

    // The second page finds the third page's position further on: 32 lines, capped at 600.
    root.OnKeyDown(13, 1, 0x1C);
    EXPECT_EQ(screen->GetPage(), 1);
    EXPECT_EQ(screen->GetPanel().bottom - screen->GetPanel().top, 600);
    // A block with a picture advances by 80 at least.
    ASSERT_EQ(screen->GetBlockTops().size(), 2u);
    EXPECT_EQ(screen->GetBlockTops()[1], 80);
}

TEST_F(TutorialScreenTest, ThePageItClosedOnIsRemembered)
{
    Load(kThreePages);
    CTutorialScreen* screen = Open(0);
    root.OnKeyDown(13, 1, 0x1C);
    root.OnKeyDown(13, 1, 0x1C);
    EXPECT_EQ(screen->GetPage(), 2);
    root.OnKeyDown(13, 1, 0x1C); // Enter on the last page closes
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 1);
    EXPECT_EQ(root.GetTutorialState("battle"), 2);
    screen = Open(root.GetTutorialState("battle"));
    EXPECT_EQ(screen->GetPage(), 2);
    root.OnKeyDown(27, 1, 0x01);
    root.Update();
    // A script tutorial keeps its page as the script position; a page past the end is clamped.
    screen = Open(7, true);
    EXPECT_EQ(screen->GetPage(), 2);
    root.OnKeyDown(27, 1, 0x01);
    root.Update();
    EXPECT_EQ(root.GetScriptTutorialPosition(), 2);
}

TEST_F(TutorialScreenTest, AMissingEntryClosesAtOnce)
{
    Load("t_title\nno pages here\n");
    Open(0);
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 1);
    auto* missing = new CTutorialScreen(&root, false, "nothing", 0, &texts);
    root.PushScreen(missing, false, false);
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 1);
}
