#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "InterfaceTestSupport.h"
#include "core/streams/MemoryStream.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "platform/KeyboardLayouts.h"
#include "runtime/Settings.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/framework/MessageWindow.h"

namespace {

class InterfaceRootTest : public ::testing::Test, public CInterfaceFixture {
protected:
    // The screens log into a member of this class: they go before it does.
    ~InterfaceRootTest() override
    {
        root.Destroy();
        g_clientLink.ReleaseAndClose();
    }
    CRecordingScreen* Screen(const std::string& name) { return new CRecordingScreen(&root, &log, name); }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

} // namespace

// A destroyed root lets go of its host, which may be gone before the root is destroyed again.
TEST_F(InterfaceRootTest, DestroyLetsGoOfTheHost)
{
    root.SetScreen(Screen("A"));
    ASSERT_NE(root.GetHost(), nullptr);
    root.Destroy();
    EXPECT_EQ(root.GetHost(), nullptr);
    root.Destroy();
}

TEST_F(InterfaceRootTest, PushAndDeferredCloseHandTheResultDown)
{
    CRecordingScreen* bottom = Screen("A");
    root.SetScreen(bottom);
    EXPECT_EQ(TakeLog(), (Lines{"A Create"}));
    EXPECT_TRUE(root.screenReady);
    root.PushScreen(Screen("B"), false, false);
    EXPECT_EQ(TakeLog(), (Lines{"A Cancel", "A Activate 0", "B Create"}));
    EXPECT_EQ(root.GetScreenCount(), 2);

    // Two requests before one update close one screen with the last result.
    root.CloseTopScreen(5);
    root.CloseTopScreen(6);
    EXPECT_EQ(root.GetScreenCount(), 2);
    root.Update();
    EXPECT_EQ(TakeLog(), (Lines{"B Cancel", "B Destroy", "B deleted", "A Activate 1", "A OnChildClosed 6", "A Tick"}));

    TakeLog();
    root.CloseAllScreens();
    EXPECT_EQ(root.GetScreenCount(), 0);
    EXPECT_FALSE(root.screenReady);
}

// A close asked for by the top screen stays with it: a new stack, or a screen pushed over it before
// the update, is not closed in its place.
TEST_F(InterfaceRootTest, ACloseAskedBeforeAScreenChangeDoesNotCloseTheNewScreen)
{
    root.SetScreen(Screen("A"));
    root.PushScreen(Screen("B"), false, false);
    root.CloseTopScreen(7);
    CRecordingScreen* fresh = Screen("N");
    root.SetScreen(fresh);
    TakeLog();
    root.Update();
    EXPECT_EQ(root.GetTopScreen(), fresh);
    EXPECT_EQ(TakeLog(), (Lines{"N Tick"}));

    // Over a screen pushed after the request, the request is dropped; the asker stays below.
    root.PushScreen(Screen("C"), false, false);
    root.CloseTopScreen(8);
    CRecordingScreen* box = Screen("D");
    root.PushScreen(box, false, false);
    root.Update();
    EXPECT_EQ(root.GetTopScreen(), box);
    EXPECT_EQ(root.GetScreenCount(), 3);
    // A close asked again by the top closes it as ever.
    root.CloseTopScreen(9);
    TakeLog();
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 2);
    EXPECT_EQ(TakeLog(), (Lines{"D Cancel", "D Destroy", "D deleted", "C Activate 1", "C OnChildClosed 9", "C Tick"}));
}

TEST_F(InterfaceRootTest, ChildClosedMayCloseAgainInTheSameUpdate)
{
    root.SetScreen(Screen("A"));
    CRecordingScreen* b = Screen("B");
    root.PushScreen(b, false, false);
    root.PushScreen(Screen("C"), false, false);
    b->closeAgain = true;
    TakeLog();
    root.CloseTopScreen(1);
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 1);
    EXPECT_EQ(TakeLog(), (Lines{"C Cancel", "C Destroy", "C deleted", "B Activate 1", "B OnChildClosed 1", "B Cancel",
                                "B Destroy", "B deleted", "A Activate 1", "A OnChildClosed 2", "A Tick"}));
}

// The first overlay over the bottom screen pauses a single-player game; back to one screen the pause
// that was in force before comes back.
TEST_F(InterfaceRootTest, OverlayPauseIsKeptAndRestored)
{
    for (bool pausedBefore : {false, true}) {
        host.paused = pausedBefore;
        root.SetScreen(Screen("A"));
        EXPECT_FALSE(host.paused); // SetScreen unpauses
        host.paused = pausedBefore;
        root.PushScreen(Screen("B"), false, false);
        EXPECT_TRUE(host.paused);
        root.PushScreen(Screen("C"), false, false);
        root.CloseTopScreen(1);
        root.Update();
        EXPECT_TRUE(host.paused);
        root.CloseTopScreen(1);
        root.Update();
        EXPECT_EQ(host.paused, pausedBefore);
    }
    // A network game is never paused by the interface.
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    host.paused = false;
    root.PushScreen(Screen("B"), false, false);
    EXPECT_FALSE(host.paused);
}

TEST_F(InterfaceRootTest, NullScreensAndFactoryIds)
{
    EXPECT_THROW(root.SetScreen(nullptr), CFatalReport);
    root.SetScreen(Screen("A"));
    root.SetScreenById(0);
    EXPECT_EQ(root.GetScreenCount(), 1);
    for (int id : {6, 10, -1}) {
        try {
            root.SetScreenById(id);
            ADD_FAILURE() << id;
        } catch (const CFatalReport& report) {
            EXPECT_NE(std::string(report.what()).find("Cannot activate NULL interface screen"), std::string::npos);
        }
    }
}

TEST_F(InterfaceRootTest, GreyBackgroundCapturesOnlyFromTheBottom)
{
    root.SetScreen(Screen("A"));
    root.PushScreen(Screen("B"), true, true);
    EXPECT_EQ(root.GetBackgroundState(), BG_GRAY);
    ASSERT_NE(root.GetBackgroundPicture(), nullptr);
    ASSERT_NE(root.GetSavePicture(), nullptr);
    CInterfaceSurface* grey = root.GetBackgroundPicture();
    // Over more than one screen a grey push from the bottom captures nothing new.
    root.PushScreen(Screen("C"), true, true);
    EXPECT_EQ(root.GetBackgroundPicture(), grey);
    // A push not from the bottom freezes a coloured picture and keeps the grey one.
    root.PushScreen(Screen("D"), true, false);
    EXPECT_EQ(root.GetBackgroundState(), BG_FROZEN);
    EXPECT_NE(root.GetBackgroundPicture(), grey);
    root.CloseTopScreen(1);
    root.Update();
    EXPECT_EQ(root.GetBackgroundState(), BG_GRAY);
    EXPECT_EQ(root.GetBackgroundPicture(), grey);
    EXPECT_TRUE(grey->IsResident());
    root.CloseTopScreen(1);
    root.Update();
    root.CloseTopScreen(1);
    root.Update();
    EXPECT_EQ(root.GetBackgroundState(), BG_NONE);
    EXPECT_EQ(root.GetBackgroundPicture(), nullptr);
    EXPECT_EQ(root.GetSavePicture(), nullptr);
}

TEST_F(InterfaceRootTest, ModifiersConsoleKeyAndTutorialKey)
{
    CRecordingScreen* a = Screen("A");
    root.SetScreen(a);
    TakeLog();
    // Ctrl: the first press reaches the screen, a repeat reaches nobody.
    root.OnKeyDown(17, 1, 0x1D);
    root.OnKeyDown(17, 1, 0x401D);
    EXPECT_TRUE(root.IsCtrl());
    EXPECT_EQ(TakeLog(), (Lines{"A KeyDown 17 29"}));
    root.OnKeyUp(17, 1, 0xC01D);
    EXPECT_FALSE(root.IsCtrl());
    EXPECT_EQ(TakeLog(), (Lines{"A KeyUp 17"}));
    // The console key types nothing.
    root.OnChar('`', 1, 0x29);
    EXPECT_TRUE(TakeLog().empty());

    // The tutorial key opens the page only when the screen did not handle it.
    int built = 0;
    static int* s_built = nullptr;
    static std::vector<std::string>* s_log = nullptr;
    s_built = &built;
    s_log = &log;
    CInterface3D::RegisterTutorialScreen([](CInterface3D* owner, bool, const std::string&, int) -> CInterfaceScreen* {
        ++*s_built;
        return new CRecordingScreen(owner, s_log, "T");
    });
    a->tutorialName = "battle";
    a->handleKeys = true;
    root.OnKeyDown('T', 1, 0x14);
    EXPECT_EQ(built, 0);
    a->handleKeys = false;
    root.OnKeyDown('T', 1, 0x14);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(root.GetScreenCount(), 2);
    EXPECT_EQ(root.GetTutorialState("battle"), 0); // recorded at the first request
    CInterface3D::RegisterTutorialScreen(nullptr);
}

TEST_F(InterfaceRootTest, MouseGoesToTheCaptureHandlerAndFlagsFollow)
{
    root.OnMouseMove(0, 1, 1);
    EXPECT_EQ(root.OnMouseWheel(0, 120, 1, 1), 0); // nothing on the stack
    CRecordingScreen* a = Screen("A");
    root.SetScreen(a);
    TakeLog();
    EXPECT_EQ(root.OnMouseWheel(0, 120, 1, 1), 7);
    root.OnRButtonDown(2, 3, 4);
    EXPECT_TRUE(root.IsRightButton());
    root.OnLButtonDblClk(1, 3, 4);
    EXPECT_TRUE(root.IsLeftDoubleClick());
    root.OnLButtonUp(0, 3, 4);
    EXPECT_FALSE(root.IsLeftDoubleClick());
    struct Capture : CInputHandler {
        using CInputHandler::CInputHandler;
        void OnMouseMove(uint32_t, int x, int) override { seen = x; }
        void OnKeyDown(uint32_t, int, int) override { keys = true; }
        int seen = -1;
        bool keys = false;
    } capture(&root);
    root.SetCaptureHandler(&capture);
    TakeLog();
    root.OnMouseMove(0, 9, 9);
    root.OnKeyDown('A', 1, 0x1E);
    EXPECT_EQ(capture.seen, 9);
    EXPECT_FALSE(capture.keys); // keys never go to the capture
    EXPECT_EQ(TakeLog(), (Lines{"A KeyDown 65 30"}));
    root.PushScreen(Screen("B"), false, false);
    EXPECT_EQ(root.GetCaptureHandler(), nullptr); // cleared by every stack change
}

TEST_F(InterfaceRootTest, ChatLineTakesKeysInNetworkGames)
{
    root.SetScreen(Screen("A"));
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    root.BeginChatInput();
    TakeLog();
    root.OnChar('h', 1, 0x23);
    root.OnChar('i', 1, 0x17);
    root.OnKeyUp('I', 1, 0xC017);
    EXPECT_EQ(root.GetMessageWindow()->GetInputText(), "hi");
    EXPECT_EQ(TakeLog(), (Lines{"A KeyUp 73"}));
    root.OnKeyDown(13, 1, 0x1C);
    EXPECT_EQ(host.calls.back(), "chat hi");
    EXPECT_FALSE(root.GetMessageWindow()->IsInputOpen());
}

// Scroll Lock writes the screen as it is, in its own depth and masks, under the next number; the
// file appears whole under its name, nothing else is left in the folder.
TEST_F(InterfaceRootTest, ScreenshotsKeepTheScreensFormatUnderNumberedNames)
{
    CInterface3D::ResetScreenshotCounter();
    root.SetScreenshotFolder(work.Path());
    IDirectDrawSurface7* screen = CInterfaceFixture::Screen();
    const DDPIXELFORMAT format = screen->Format();
    const int bytes = static_cast<int>(format.dwRGBBitCount / 8);
    // The top left pixel (the file's last row) gets every byte its own value.
    for (int i = 0; i < bytes; ++i)
        screen->Bits()[i] = static_cast<uint8_t>(0x11 * (i + 1));
    root.OnKeyDown(0x91, 1, 0x46);
    root.OnKeyDown(0x91, 1, 0x46);
    for (const char* name : {"shot0000.bmp", "shot0001.bmp"}) {
        std::ifstream file(work.File(name), std::ios::binary);
        ASSERT_TRUE(file) << name;
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GT(data.size(), 66u);
        auto word = [&data](size_t at) {
            return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        };
        EXPECT_EQ(std::string(data.begin(), data.begin() + 2), "BM");
        EXPECT_EQ(data[28] | data[29] << 8, static_cast<int>(format.dwRGBBitCount));
        ASSERT_TRUE(bytes == 2 || bytes == 4) << "a screen of 16 or 32 bits";
        const uint32_t row = (static_cast<uint32_t>(screen->Width() * bytes) + 3) & ~3u;
        EXPECT_EQ(word(10), 66u); // behind the header and its three masks
        EXPECT_EQ(word(2), 66u + row * static_cast<uint32_t>(screen->Height()));
        EXPECT_EQ(word(30), 3u);
        EXPECT_EQ(word(54), format.dwRBitMask);
        EXPECT_EQ(word(58), format.dwGBitMask);
        EXPECT_EQ(word(62), format.dwBBitMask);
        const size_t lastRow = 66u + row * static_cast<size_t>(screen->Height() - 1);
        for (int i = 0; i < bytes; ++i)
            EXPECT_EQ(data[lastRow + static_cast<size_t>(i)], 0x11 * (i + 1)) << name;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work.Path()))
        ++files;
    EXPECT_EQ(files, 2u);
    CInterface3D::ResetScreenshotCounter();
}

TEST_F(InterfaceRootTest, AutosaveIsAskedUntilTheScreenSaves)
{
    CRecordingScreen* a = Screen("A");
    root.SetScreen(a);
    root.OnScriptMessage("AutoSave");
    TakeLog();
    root.Update();
    root.Update();
    a->canSave = true;
    root.Update();
    root.Update();
    EXPECT_EQ(TakeLog(), (Lines{"A AutoSave", "A Tick", "A AutoSave", "A Tick", "A AutoSave", "A Tick", "A Tick"}));
}

TEST_F(InterfaceRootTest, ScriptMessagesAndQuestEvents)
{
    root.SetScreen(Screen("A"));
    TakeLog();
    root.OnScriptMessage("SAY Greeting");
    root.OnScriptMessage("say");
    root.OnScriptMessage("say_block Key");
    root.OnScriptMessage("briefing  Intro");
    root.OnScriptMessage("tutorial page1");
    root.OnScriptMessage("endofgame");
    root.OnScriptMessage("unknown x");
    EXPECT_EQ(TakeLog(), (Lines{"A OnSay 0 42 Greeting", "A OnSay 0 43 Key", "A OnBriefing Intro", "A OnGameOver 1"}));
    EXPECT_EQ(root.GetTutorialQueue(), (Lines{"page1"}));
    root.OnQuestEvent("isle.quest", 1.0f);
    EXPECT_EQ(root.GetQuestTag(), "");
    root.OnQuestEvent("isle.quest.third", 0.5f);
    EXPECT_EQ(root.GetQuestTag(), "");
    root.OnQuestEvent("isle..quest.third", 1.0f);
    EXPECT_EQ(root.GetQuestTag(), "third");
}

TEST_F(InterfaceRootTest, SavedStateByVersion)
{
    root.battleFlags[1] = true;
    root.battleValues[0] = 7;
    root.battleValues[2] = 9;
    root.OnQuestEvent("a.b.tag", 1.0f);
    CMemoryStream saved;
    root.SaveState(saved);
    const std::vector<uint8_t> expected = {0, 1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 't', 'a', 'g', 0};
    ASSERT_EQ(saved.GetSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::memcmp(saved.GetBuffer(), expected.data(), expected.size()), 0);

    // Version 70 stops after the two battle values.
    CMemoryStream old;
    old.Write(expected.data(), 11);
    old.Seek(0);
    old.SetVersion(70);
    root.ResetBattleState();
    root.LoadState(old);
    EXPECT_TRUE(root.battleFlags[1]);
    EXPECT_EQ(root.battleValues[0], 7);
    EXPECT_EQ(root.battleValues[2], 0);
    saved.Seek(0);
    saved.SetVersion(95);
    root.ResetBattleState();
    root.LoadState(saved);
    EXPECT_EQ(root.battleValues[2], 9);
    EXPECT_EQ(root.GetQuestTag(), "tag");
}

TEST_F(InterfaceRootTest, TutorialPagesAreReadAndWrittenInNameOrder)
{
    work.Write("config/tutorial.ini", "zeta 2\nalpha x\n\nbad\nbeta  7 more\nalpha -3\n");
    CInterface3D second;
    second.SetWorkFolder(work.Path());
    second.Create(nullptr, nullptr);
    EXPECT_EQ(second.GetTutorialPages(), (std::map<std::string, int>{{"alpha", -3}, {"beta", 7}, {"zeta", 2}}));
    second.SetTutorialState("camp", 1);
    second.Destroy();
    std::ifstream file(work.File("config/tutorial.ini"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "alpha -3\nbeta 7\ncamp 1\nzeta 2\n");
}

TEST_F(InterfaceRootTest, NetEventTexts)
{
    EXPECT_EQ(FormatNetEventText(13, nullptr), "");
    EXPECT_EQ(FormatNetEventText(0, nullptr), "lmp_player_connected");
    // Without the texts the key stands alone: the argument goes only where a "%s" takes it.
    EXPECT_EQ(FormatNetEventText(0, "Ada"), "lmp_player_connected");
}

// Texts used as formats: only exactly the conversions the code passes are formatted.
TEST(InterfaceTextFormatsTest, OnlyTheExpectedConversionsPass)
{
    const struct {
        const char* format;
        const char* conversions;
        bool passes;
    } cases[] = {
        {"%d gold", "d", true},         {"%5d gold (100%%)", "d", true}, {"gold", "d", false},
        {"%s gold", "d", false},        {"%d and %d", "d", false},       {"%n gold", "d", false},
        {"%*d gold", "d", false},       {"%d%", "d", false},             {"%s: %s", "ss", true},
        {"%s gives %-10s.", "ss", true}, {"%s: %d", "ss", false},        {"%s", "ss", false},
        {"%s: %s %s", "ss", false},     {"no key", "ss", false},         {"100%%", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasConversions(c.format, c.conversions), c.passes) << c.format;
}

namespace {

// Creating the root switches on the keyboard layout of the settings' language: the first installed
// one of that language, else the last US one, else the one that was active.
TEST(InterfaceRootLayoutTest, CreatingTheRootChoosesTheKeyboardLayoutOfTheSettings)
{
    constexpr platform::KeyboardLayout kGerman = 0x04070407, kUs = 0x04090409, kUsDvorak = 0xF0020409,
                                       kRussian = 0x04190419, kRussianTyped = 0xF0050419, kFrench = 0x040C040C;
    const struct {
        std::vector<platform::KeyboardLayout> installed;
        platform::KeyboardLayout active;
        int language;
        platform::KeyboardLayout chosen;
    } cases[] = {
        {{kGerman, kRussian, kUs, kRussianTyped}, kGerman, 0x419, kRussian},
        {{kGerman, kUs, kUsDvorak}, kGerman, 0x40C, kUsDvorak},
        {{kGerman, kFrench}, kFrench, 0x419, kFrench},
    };
    const int oldLanguage = g_settings.keyboardLayout;
    for (const auto& c : cases) {
        platform::SetInstalledKeyboardLayouts(c.installed, c.active);
        g_settings.keyboardLayout = c.language;
        CInterfaceFixture ui(800, 600);
        EXPECT_EQ(c.chosen, platform::GetKeyboardLayout()) << std::hex << c.chosen;
    }
    g_settings.keyboardLayout = oldLanguage;
    platform::SetInstalledKeyboardLayouts({}, 0);
}

} // namespace
