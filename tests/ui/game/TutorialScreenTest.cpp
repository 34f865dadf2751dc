#include <gtest/gtest.h>

#include <set>

#include "NewGameFixture.h"
#include "core/resources/TextManager.h"
#include "models/interface/I3DFigure.h"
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

// The landing's tutorial as a player meets it: the island's script queues it when the party first
// stands on the beach, and the battle screen opens it over itself.
namespace {

class LandingTutorialTest : public NewGameFixture {
protected:
    LandingTutorialTest() : NewGameFixture(0) {}
    // The interface opens tutorials with the game's tutorial screen, as the application sets it up.
    void SetUp() override
    {
        NewGameFixture::SetUp();
        CInterface3D::RegisterTutorialScreen(&MakeTutorialScreen);
    }
    void TearDown() override
    {
        CInterface3D::RegisterTutorialScreen(nullptr);
        NewGameFixture::TearDown();
    }

    CTutorialScreen* Tutorial() { return dynamic_cast<CTutorialScreen*>(harness.Root().GetTopScreen()); }
    // A pixel of the frame clearly in the atlas's pale blue accent (the buttons' signs), not in its
    // warm stone.
    bool Accent(int x, int y)
    {
        const uint32_t rgb = harness.PixelAt(x, y);
        return static_cast<int>(rgb & 0xFF) > static_cast<int>((rgb >> 16) & 0xFF) + 20;
    }
    bool Gold(int x, int y)
    {
        const uint32_t rgb = harness.PixelAt(x, y);
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        return r > 150 && r > g && g > b + 40;
    }
};

TEST_F(LandingTutorialTest, TheLandingOpensItsTutorialWithItsPicturesButtonsAndPulsingFrame)
{
    g_settings.showTutorial = 1;
    ASSERT_NE(StartNewGame(), nullptr);
    for (int i = 0; i < 20 && Tutorial() == nullptr; ++i)
        Step();
    CTutorialScreen* tutorial = Tutorial();
    ASSERT_NE(tutorial, nullptr) << "the landing's script opens its tutorial";
    EXPECT_EQ(tutorial->GetTitle(), "First steps");
    ASSERT_EQ(tutorial->GetPageCount(), 2);

    // The first page: the mouse's picture left of the first text block, from the picture
    // texture's first cell.
    ASSERT_EQ(tutorial->GetPictures().size(), 1u);
    const CI3DFigure* picture = tutorial->GetPictures().front();
    EXPECT_EQ(picture->m_Texture, tutorial->GetPictureTexture());
    ASSERT_NE(picture->m_Texture, nullptr);
    EXPECT_FLOAT_EQ(picture->m_TexOffsetU, 0.0f);
    EXPECT_FLOAT_EQ(picture->m_TexOffsetV, 0.25f);
    Run("frame tutorial-page1.bmp");
    // The panel's default place (200, 50): the picture's 64 x 64 square centred on (247, 145), its
    // lit left button above the middle on the left, upright.
    const RECT panel = tutorial->GetPanel();
    ASSERT_EQ(panel.left, 200);
    ASSERT_EQ(panel.top, 50);
    EXPECT_TRUE(Gold(215 + 24, 113 + 26)) << std::hex << harness.PixelAt(239, 139);
    EXPECT_FALSE(Gold(215 + 24, 113 + 64 - 26)) << "the picture upside down";

    // The second page: the previous button with its arrow, the close button with its cross, and
    // the frame round the minimap pulsing from see-through grey to opaque red.
    harness.Root().OnKeyDown(13, 1, 0x1C);
    ASSERT_EQ(tutorial->GetPage(), 1);
    ASSERT_EQ(tutorial->GetHighlights().size(), 1u);
    Run("frame tutorial-page2.bmp");
    const int bottom = tutorial->GetPanel().bottom;
    const int e = (tutorial->GetPanel().right - tutorial->GetPanel().left - 150) / 6;
    const int previous = tutorial->GetPanel().left + e, close = previous + 50 + 2 * e;
    EXPECT_TRUE(Accent(previous + 28, bottom - 20)) << "the previous button's arrow";
    EXPECT_TRUE(Accent(close + 21, bottom - 24)) << "the close button's cross";
    EXPECT_FALSE(Accent(close + 28, bottom - 20)) << "no arrow on the close button";
    std::set<uint32_t> alphas;
    for (int i = 0; i < 8; ++i) {
        Run("time 90");
        const uint32_t colour = tutorial->GetHighlights().front()->m_UniformDiffuse;
        const float a = static_cast<float>(colour >> 24) / 255.0f;
        alphas.insert(colour >> 24);
        EXPECT_NEAR(static_cast<float>((colour >> 16) & 0xFF), 80.0f * (1.0f - a) + 255.0f * a, 1.5f) << i;
        EXPECT_NEAR(static_cast<float>((colour >> 8) & 0xFF), 80.0f * (1.0f - a), 1.5f) << i;
        EXPECT_EQ((colour >> 8) & 0xFF, colour & 0xFF) << i;
    }
    EXPECT_GE(alphas.size(), 4u) << "the frame's alpha pulses";

    // Closed, it stays closed: the script queued it once.
    harness.Root().OnKeyDown(27, 1, 0x01);
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(Tutorial(), nullptr);
}

} // namespace
