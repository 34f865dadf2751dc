// The main menu over the main-menu zone of the sample installation, as the game goes back to it:
// what it sets up for its scene and gives back, the credits' return, and its lightning.
#include "NewGameFixture.h"


#include "api/AppAPI.h"
#include "platform/Time.h"
#include "sound/MusicSystem.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/game/CreditsScreen.h"
#include "ui/game/InputHooks.h"
#include "ui/game/MainMenuScreen.h"

namespace {

class MainMenuSceneTest : public NewGameFixture {
protected:
    MainMenuSceneTest() : NewGameFixture(0) {}

    CMainMenuScreen* Menu() { return dynamic_cast<CMainMenuScreen*>(harness.Root().GetTopScreen()); }
    // The game goes back to the main menu; its screen comes with the menu's zone.
    CMainMenuScreen* OpenMenu()
    {
        ExitToMainMenu();
        for (int i = 0; i < 20 && Menu() == nullptr; ++i)
            Step();
        return Menu();
    }
    void ClickRegion(CInterfaceElement& element, int region)
    {
        const RECT r = element.GetHotRegions()[static_cast<size_t>(region)]->GetRect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        harness.Root().OnMouseMove(0, x, y);
        harness.Root().OnLButtonDown(1, x, y);
        harness.Root().OnLButtonUp(0, x, y);
    }
};

TEST_F(MainMenuSceneTest, TheMenuSetsItsSceneUpAndGivesTheBorderFadeBack)
{
    // Whatever the border fade was, the menu narrows it to 6 and gives it back when it goes.
    g_settings.borderFogDistance = 17.5f;
    CMainMenuScreen* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FLOAT_EQ(CAppAPI::GetBorderFogDistance(), 6.0f);
    EXPECT_FLOAT_EQ(menu->GetSavedEdgeFade(), 17.5f);
    // The menu's own input hook, which answers nothing.
    ASSERT_EQ(menu->GetInputHooks().size(), 1u);
    EXPECT_NE(dynamic_cast<CEmptyInputHook*>(menu->GetInputHooks()[0]), nullptr);
    // The main-menu theme of the music themes, not only the default track.
    ASSERT_NE(g_worldClient.GetMusicSystem(), nullptr);
    EXPECT_EQ(g_worldClient.GetMusicSystem()->GetMode(), EMusicMode::MainMenu);

    ASSERT_NE(StartNewGame(), nullptr);
    EXPECT_FLOAT_EQ(CAppAPI::GetBorderFogDistance(), 17.5f);
}

TEST_F(MainMenuSceneTest, TheCreditsTakeTheVersionLineAndTheMenuDrawsItOnceOnReturn)
{
    CMainMenuScreen* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const size_t surfaces = menu->GetSurfaces().size();
    ASSERT_GE(surfaces, 1u) << "the version line";
    for (int round = 0; round < 2; ++round) {
        ClickRegion(*menu, 4);
        ASSERT_NE(dynamic_cast<CCreditsScreen*>(harness.Root().GetTopScreen()), nullptr);
        EXPECT_TRUE(menu->GetSurfaces().empty()) << "the menu's surfaces go with the credits";
        EXPECT_EQ(harness.Root().GetBackgroundState(), BG_NONE) << "no grey picture behind the credits";
        harness.Root().CloseTopScreen(kCreditsClosed);
        harness.Root().Update();
        ASSERT_EQ(harness.Root().GetTopScreen(), menu);
        EXPECT_EQ(menu->GetSurfaces().size(), surfaces) << "one version line after every return";
    }
}

// In the rain before dawn the menu looks for lightning every 100 ms, but only while the game's
// window is active: the look draws a number of the game's generator (the harness's clock stands
// still between its frames).
TEST_F(MainMenuSceneTest, LightningIsLookedForOnlyWhileTheWindowIsActive)
{
    ASSERT_NE(OpenMenu(), nullptr);
    g_worldServer.SetTimeOfDay(3.0f);
    CMainMenuScreen::SetRainDraw(1);
    auto* menu = new CMainMenuScreen(&harness.Root());
    harness.Root().SetScreen(menu);
    CMainMenuScreen::SetRainDraw(-1);
    ASSERT_TRUE(menu->IsRaining());
    ASSERT_FALSE(menu->IsDaytime());
    CD3DVisualizator* renderer = GetVisualizator();
    const bool wasActive = renderer->IsActive();
    // The harness's clock past the time of the next look (an earlier menu of the program may have
    // looked), with the window inactive meanwhile.
    renderer->SetActive(false);
    const uint32_t now = platform::TimeGetTime(), next = CMainMenuScreen::GetNextLightning();
    if (next >= now)
        Run("time " + std::to_string(next - now + 1));
    const auto drawsOnTick = [&](bool active) {
        renderer->SetActive(active);
        CIsaacRandom before = GetIsaacRandom();
        menu->Tick();
        return before.Next() != GetIsaacRandom().Next();
    };
    EXPECT_FALSE(drawsOnTick(false));
    EXPECT_TRUE(drawsOnTick(true));
    renderer->SetActive(wasActive);
}

} // namespace
