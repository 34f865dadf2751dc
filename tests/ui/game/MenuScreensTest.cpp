// The main menu, the difficulty box and the escape menu on a root over a software display.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/Camera.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "game/server/WorldServer.h"
#include "ui/game/InputHooks.h"
#include "models/manager/MenuRects.h"
#include "runtime/Settings.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/OptionsScreen.h"
#include "ui/game/SaveLoadScreen.h"

namespace {

struct SPoint {
    int x, y;
};

// The sample rectangles: one column of 240 x 40 buttons.
void FillMenuRects()
{
    const int tops[MENU_RECT_COUNT] = {180, 230, 450, 330, 380, 280, 240, 290, 190, 410, 340};
    for (int i = 0; i < MENU_RECT_COUNT; ++i)
        g_MenuRects[i] = RECT{280, tops[i], 520, tops[i] + 40};
}

// The centre of a menu rectangle in screen pixels of an 800 x 600 root.
SPoint Centre(int row)
{
    const RECT& r = g_MenuRects[row];
    return SPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class MenuScreensTest : public ::testing::Test, public CInterfaceFixture {
protected:
    MenuScreensTest() : CInterfaceFixture(800, 600)
    {
        FillMenuRects();
        CMainMenuScreen::SetRainDraw(0);
        g_gameFlow.command = GameCommand::None;
        g_clientLink.ReleaseAndClose();
        m_Level = g_settings.difficultyLevel;
        m_InForce = g_settings.difficulty;
    }
    ~MenuScreensTest() override
    {
        root.CloseAllScreens();
        root.FlushCloseAll();
        CMainMenuScreen::SetRainDraw(-1);
        g_gameFlow.command = GameCommand::None;
        g_clientLink.ReleaseAndClose();
        g_settings.difficultyLevel = m_Level;
        g_settings.difficulty = m_InForce;
    }
    void Click(SPoint p)
    {
        root.OnLButtonDown(0, p.x, p.y);
        root.OnLButtonUp(0, p.x, p.y);
        root.Update();
    }
    void Key(uint32_t key)
    {
        root.OnKeyDown(key, 1, 0);
        root.Update();
    }
    template <class T>
    T* Top()
    {
        return dynamic_cast<T*>(root.GetTopScreen());
    }
    SPoint RegionCentre(int region)
    {
        const RECT& r = root.GetTopScreen()->GetHotRegions()[static_cast<size_t>(region)]->GetRect();
        return SPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    int m_Level = 0;
    int m_InForce = 0;
    std::vector<std::string> log;
};

TEST_F(MenuScreensTest, NewGameGoesThroughTheDifficultyBox)
{
    root.SetScreen(new CMainMenuScreen(&root));
    auto* menu = Top<CMainMenuScreen>();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(6u, menu->GetHotRegions().size());
    EXPECT_EQ(g_MenuRects[MENU_RECT_MM_OPTIONS].top, menu->GetHotRegions()[3]->GetRect().top);

    // OK without touching the rows: the standard level and a new game.
    g_settings.difficultyLevel = 7;
    Click(Centre(MENU_RECT_MM_NEW_GAME));
    auto* box = Top<CDifficultyScreen>();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(0, box->GetChoice());
    Click(RegionCentre(0));
    EXPECT_EQ(menu, root.GetTopScreen());
    EXPECT_EQ(0, g_settings.difficultyLevel);
    EXPECT_EQ(GameCommand::NewGame, g_gameFlow.command);
    EXPECT_FALSE(root.screenReady);

    // The easy row and Enter: level 1.
    g_gameFlow.command = GameCommand::None;
    Click(Centre(MENU_RECT_MM_NEW_GAME));
    box = Top<CDifficultyScreen>();
    ASSERT_NE(nullptr, box);
    Click(RegionCentre(2));
    EXPECT_EQ(1, box->GetChoice());
    Click(RegionCentre(3));
    EXPECT_EQ(0, box->GetChoice());
    Click(RegionCentre(2));
    Key(13);
    EXPECT_EQ(1, g_settings.difficultyLevel);
    EXPECT_EQ(1, g_settings.difficulty);
    EXPECT_EQ(GameCommand::NewGame, g_gameFlow.command);

    // Cancel (Escape) changes nothing.
    g_gameFlow.command = GameCommand::None;
    Click(Centre(MENU_RECT_MM_NEW_GAME));
    Key(27);
    EXPECT_EQ(menu, root.GetTopScreen());
    EXPECT_EQ(GameCommand::None, g_gameFlow.command);
}

TEST_F(MenuScreensTest, EscapeAsksToQuitAndExitGameQuitsAtOnce)
{
    root.SetScreen(new CMainMenuScreen(&root));
    auto* menu = Top<CMainMenuScreen>();
    const auto quits = [this] { return std::count(host.calls.begin(), host.calls.end(), "quit"); };
    Key(27);
    auto* quit = Top<CMessageBoxScreen>();
    ASSERT_NE(nullptr, quit);
    Key(27); // Cancel: back to the menu
    EXPECT_EQ(menu, root.GetTopScreen());
    EXPECT_EQ(0, quits());
    Key(27);
    Key(13); // OK
    EXPECT_EQ(1, quits());

    Click(Centre(MENU_RECT_MM_EXIT_GAME));
    EXPECT_EQ(2, quits());
    EXPECT_EQ(menu, root.GetTopScreen()); // no confirmation box

    // A click outside the buttons does nothing; the other buttons open their screens.
    Click(SPoint{20, 20});
    EXPECT_EQ(menu, root.GetTopScreen());
    Click(Centre(MENU_RECT_MM_LOAD_GAME));
    EXPECT_NE(nullptr, Top<CSaveLoadScreen>());
    Key(27);
    Click(Centre(MENU_RECT_MM_OPTIONS));
    EXPECT_NE(nullptr, Top<COptionsScreen>());
}

TEST(MainMenuRulesTest, HoverAnimationsAndLightning)
{
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7, 11, 9, -1}),
              (std::vector<int>{CMainMenuScreen::HoverAnimation(0), CMainMenuScreen::HoverAnimation(1),
                                CMainMenuScreen::HoverAnimation(2), CMainMenuScreen::HoverAnimation(3),
                                CMainMenuScreen::HoverAnimation(4), CMainMenuScreen::HoverAnimation(5),
                                CMainMenuScreen::HoverAnimation(-1)}));
    float from[3], to[3];
    EXPECT_FALSE(CMainMenuScreen::LightningFrom(5, 1, 1, 1, 1, from, to));
    // 45 mod 41 = 4: a strike from the sky (0..20, 0..60, 17) to near below it.
    ASSERT_TRUE(CMainMenuScreen::LightningFrom(45, 0xFFFFFFFFu, 0x80000000u, 0, 0xFFFFFFFFu, from, to));
    EXPECT_NEAR(20.0f, from[0], 1e-4);
    EXPECT_NEAR(30.0f, from[1], 1e-4);
    EXPECT_FLOAT_EQ(17.0f, from[2]);
    EXPECT_NEAR(18.0f, to[0], 1e-4);
    EXPECT_NEAR(32.0f, to[1], 1e-4);
    EXPECT_FLOAT_EQ(1.0f, to[2]);
}

TEST_F(MenuScreensTest, EscapeMenuOpensAndClosesWithItsScreens)
{
    root.SetScreen(new CRecordingScreen(&root, &log, "game"));
    auto* game = root.GetTopScreen();
    root.PushScreen(new CEscMenuScreen(&root), true, true);
    auto* menu = Top<CEscMenuScreen>();
    ASSERT_NE(nullptr, menu);
    // Without an installation there is no tablet: each place is a flat plate.
    EXPECT_EQ(nullptr, menu->GetTablet());
    EXPECT_EQ(5u, menu->GetSurfaces().size());

    // Options closed (it slides in first) closes the escape menu too.
    Click(Centre(MENU_RECT_EM_OPTIONS));
    ASSERT_NE(nullptr, Top<COptionsScreen>());
    root.CloseTopScreen(kOptionsClosed);
    root.Update();
    EXPECT_EQ(game, root.GetTopScreen());

    // Save and load open nothing in a network game.
    root.PushScreen(new CEscMenuScreen(&root), true, true);
    menu = Top<CEscMenuScreen>();
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    Click(Centre(MENU_RECT_EM_SAVE_GAME));
    Click(Centre(MENU_RECT_EM_LOAD_GAME));
    EXPECT_EQ(menu, root.GetTopScreen());
    g_clientLink.ReleaseAndClose();

    // Load, then closing it closes the menu.
    Click(Centre(MENU_RECT_EM_LOAD_GAME));
    auto* saves = Top<CSaveLoadScreen>();
    ASSERT_NE(nullptr, saves);
    root.CloseTopScreen(kSaveLoadClosed);
    root.Update();
    EXPECT_EQ(game, root.GetTopScreen());

    // The quit box: Cancel stays, OK leaves for the main menu.
    root.PushScreen(new CEscMenuScreen(&root), true, true);
    menu = Top<CEscMenuScreen>();
    Click(Centre(MENU_RECT_EM_EXIT_MM));
    Key(27);
    EXPECT_EQ(menu, root.GetTopScreen());
    EXPECT_EQ(GameCommand::None, g_gameFlow.command);
    Click(Centre(MENU_RECT_EM_EXIT_MM));
    Key(13);
    EXPECT_EQ(GameCommand::MainMenu, g_gameFlow.command);

    // Resume and Escape close it.
    Click(Centre(MENU_RECT_EM_RESUME_GAME));
    EXPECT_EQ(game, root.GetTopScreen());
}

} // namespace

namespace {

TEST(CameraHookRulesTest, BorderCodesAndTheirCursors)
{
    struct Case {
        int x, y, area, code, cursor;
    } cases[] = {
        {400, 300, 5, 0, 0},     {2, 300, 5, 1, 11},       {797, 300, 5, 16, 7},   {400, 0, 5, 256, 5},
        {0, 0, 5, 257, 12},      {799, 1, 5, 272, 6},      {400, 599, 5, 4096, 9}, {0, 599, 5, 4097, 10},
        {799, 599, 5, 4112, 8},  {0, 0, 0, 0, 0}, // no border area: nothing scrolls
    };
    for (const Case& c : cases) {
        const int code = CCameraInputHandler::BorderCode(c.x, c.y, 800, 600, c.area);
        EXPECT_EQ(c.code, code) << c.x << "," << c.y;
        EXPECT_EQ(c.cursor, CCameraInputHandler::BorderCursor(code)) << code;
    }
}

TEST_F(MenuScreensTest, CameraKeysSetTheSpeedsAndTheWorldHookPauses)
{
    const CSettings old = g_settings;
    std::fill(std::begin(g_settings.keyMap), std::end(g_settings.keyMap), int8_t{0});
    g_settings.keyMap[0x48] = 5; // camera_up
    g_settings.keyMap[0x4B] = 7; // camera_left
    g_settings.cameraDefaultScrollSpeed = 2.0f;
    g_settings.cameraDefaultScrollPowerKeyboard = 0.5f;
    g_settings.cameraDefaultPitchSpeed = 1.0f;
    g_settings.cameraDefaultPitchPowerKeyboard = 0.25f;
    CCameraInputHandler hook(&root);
    hook.OnKeyDown(38, 1, 0x48);
    EXPECT_TRUE(hook.IsHandled());
    EXPECT_FLOAT_EQ(1.0f, hook.forward);
    EXPECT_FLOAT_EQ(0.0f, g_camera.wantedTiltSpeed);
    // With Ctrl held "camera_up" tilts at 50 x KP; releasing "camera_left" recomputes it as KP x forward.
    root.OnKeyDown(17, 1, 0x1D);
    hook.OnKeyDown(37, 1, 0x4B);
    EXPECT_FLOAT_EQ(0.25f * 50.0f, g_camera.wantedTiltSpeed);
    hook.OnKeyUp(37, 1, 0x4B);
    EXPECT_FLOAT_EQ(0.25f, g_camera.wantedTiltSpeed);
    root.OnKeyUp(17, 1, 0x1D);
    hook.SetHandled(false);
    hook.OnKeyDown(65, 1, 0x1E); // not a camera key
    EXPECT_FALSE(hook.IsHandled());
    hook.Cancel();
    EXPECT_FLOAT_EQ(0.0f, hook.forward);
    g_camera.StopMotion();
    g_settings = old;

    // Space toggles the server's pause on every press, repeats included.
    CWorldInputHandler world(&root);
    const bool paused = g_worldServer.paused;
    world.OnKeyDown(32, 1, 0x39);
    EXPECT_NE(paused, g_worldServer.paused);
    world.OnKeyDown(32, 2, 0x39);
    EXPECT_EQ(paused, g_worldServer.paused);
    EXPECT_FALSE(world.IsHandled());
    world.selection = {5, 6};
    world.OnRButtonDown(0, 10, 10);
    EXPECT_TRUE(world.selection.empty());
}

} // namespace
