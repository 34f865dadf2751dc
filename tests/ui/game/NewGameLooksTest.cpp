// What a player sees of a new game started from the main menu: the weather of the menu's scene stays
// behind, and a hurt hero's portrait flashes red.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NewGameFixture.h"
#include "client/weather/Weather.h"
#include "models/interface/I3DFigure.h"
#include "ui/game/BattlePanels.h"

namespace {

class NewGameLooksTest : public NewGameFixture {
protected:
    NewGameLooksTest() : NewGameFixture(0) {}
};

// At night the main menu's scene may rain (the menu sets the server's weather); the new game's zone
// starts dry: its load stops the precipitation, and every player hears of it.
TEST_F(NewGameLooksTest, TheMainMenusRainStaysBehindWhenANewGameStarts)
{
    const std::string game = BRANTOVELLE_GAME_DIR;
    for (const char* name : {"ZoneMainMenuNew.mpr", "ZoneMainMenuNew.mob"})
        std::filesystem::copy_file(game + "/" + name, work.File(std::string("maps/") + name));
    g_gameFlow.ExitToMainMenu();
    g_gameFlow.ProcessCommand();
    g_worldServer.SetWeather(1, 20.0f);
    CWeather& weather = g_worldClient.GetWeather();
    for (int i = 0; i < 20 && weather.targetMode != 1; ++i)
        Step();
    ASSERT_EQ(weather.targetMode, 1) << "the menu's rain reached the client";

    ASSERT_NE(StartNewGame(), nullptr);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(g_worldServer.precipitation, 0);
    EXPECT_EQ(weather.targetMode, 0);
    EXPECT_EQ(weather.currentMode, 0);
}

// A wound shows on the hero's portrait as a see-through red over it, fading within a second: its
// colour red with an alpha of 200 times the flash left, and the portrait's pixels redder than before.
TEST_F(NewGameLooksTest, AWoundedHerosPortraitFlashesRed)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CBattlePortraitsPanel* portraits = screen->portraitsPanel;
    ASSERT_NE(portraits, nullptr);
    ASSERT_FALSE(portraits->GetPortraits().empty());
    CUnit* hero = screen->GetSelectedUnits().front();
    const CBattlePortraitsPanel::SPortrait& portrait = portraits->GetPortraits().front();
    // A probe inside the portrait's frame, beside the head.
    const int x = portrait.left + 6, y = 514;
    Frame();
    EXPECT_EQ(portrait.hurtTime, 0.0f);
    const uint32_t before = harness.PixelAt(x, y);

    // A blow, as the hero's update brings it to the client: fewer hit points.
    hero->summary.hitPoints = static_cast<int16_t>(hero->summary.hitPoints - 5);
    Frame();
    ASSERT_GT(portrait.hurtTime, 0.0f);
    const CI3DFigure* overlay = portraits->GetFigures()[5];
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->m_Visible, 1);
    EXPECT_EQ(overlay->m_UniformDiffuse & 0x00FFFFFFu, 0xFF0000u);
    EXPECT_EQ(overlay->m_UniformDiffuse >> 24, static_cast<uint32_t>(static_cast<int>(200.0f * portrait.hurtTime)));
    const uint32_t during = harness.PixelAt(x, y);
    EXPECT_GT((during >> 16) & 0xFF, ((before >> 16) & 0xFF) + 40) << std::hex << before << " " << during;
    EXPECT_LT(during & 0xFF, (before & 0xFF) + 1) << std::hex << before << " " << during;

    // The flash fades: after a little more than a second of frames it is gone.
    for (int i = 0; i < 40 && portrait.hurtTime > 0.0f; ++i)
        Frame();
    EXPECT_EQ(portrait.hurtTime, 0.0f);
    EXPECT_EQ(overlay->m_Visible, 0);
}

} // namespace
