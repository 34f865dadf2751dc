// Leaving the game from the main menu through the program's own interface host: the exit movie
// plays once, and the program is asked to quit.
#include <gtest/gtest.h>

#include <string>

#include "app/Application.h"
#include "app/InterfaceHost.h"
#include "models/manager/MenuRects.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "sound/Movie.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/game/MainMenuScreen.h"

namespace {

class MainMenuExitTest : public ::testing::Test, public CInterfaceFixture {
protected:
    MainMenuExitTest() : CInterfaceFixture(800, 600)
    {
        // One column of buttons, as the sample's rectangles lay them out.
        for (int i = 0; i < MENU_RECT_COUNT; ++i)
            g_MenuRects[i] = RECT{280, 180 + 50 * i, 520, 220 + 50 * i};
        CMainMenuScreen::SetRainDraw(0);
        // The program's host answers the root, as the program makes it.
        root.Destroy();
        root.Create(visualizator.GetDevice(), &g_interfaceHost);
        root.SetScreen(new CMainMenuScreen(&root));
    }
    ~MainMenuExitTest() override
    {
        root.CloseAllScreens();
        root.FlushCloseAll();
        CMainMenuScreen::SetRainDraw(-1);
        TakeQuit();
    }

    // Whether the program was asked to quit; the request is taken out of the queue.
    static bool TakeQuit()
    {
        bool quit = false;
        platform::Message message;
        while (platform::PeekMessage(message, true))
            quit = quit || message.message == WM_QUIT;
        return quit;
    }

public:
    void Key(uint32_t key)
    {
        root.OnKeyDown(key, 1, 0);
        root.Update();
    }
};

TEST_F(MainMenuExitTest, TheExitMoviePlaysOnceBeforeTheProgramQuits)
{
    struct Way {
        const char* name;
        void (*leave)(MainMenuExitTest&);
    } ways[] = {
        {"the exit button",
         [](MainMenuExitTest& t) {
             const RECT& button = g_MenuRects[MENU_RECT_MM_EXIT_GAME];
             const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
             t.root.OnLButtonDown(0, x, y);
             t.root.OnLButtonUp(0, x, y);
             t.root.Update();
         }},
        {"Escape and the box's OK",
         [](MainMenuExitTest& t) {
             t.Key(27);
             t.Key(13);
         }},
        {"the quit box's OK",
         [](MainMenuExitTest& t) {
             t.root.PushScreen(new CMessageBoxScreen(&t.root, "end_of_game", "end_of_game_msg", kQuitBoxBase,
                                                     MB_BOX_OK | MB_BOX_CANCEL, 1),
                               true, true);
             t.Key(13);
         }},
    };
    for (const Way& way : ways) {
        TakeQuit();
        const int before = GetMovieRecord().moviesAsked;
        way.leave(*this);
        EXPECT_EQ(GetMovieRecord().moviesAsked - before, 1) << way.name;
        EXPECT_NE(GetMovieRecord().lastMovie.find("Movies\\Exit.bik"), std::string::npos) << way.name;
        EXPECT_TRUE(TakeQuit()) << way.name;
    }
}

} // namespace
