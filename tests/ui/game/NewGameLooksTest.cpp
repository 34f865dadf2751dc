// What a player sees of a new game started from the main menu: the weather of the menu's scene stays
// behind, and a hurt hero's portrait flashes red.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "NewGameFixture.h"
#include "client/weather/Weather.h"
#include "models/interface/I3DFigure.h"
#include "render/textures/Texture.h"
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
    ExitToMainMenu();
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

// The hero's face lies in the first cell of a canvas that four portraits share: its head model (or
// its picture) shows the square (0, 0)-(128, 128) moved onto that cell by its texture offset, and the
// cell holds his face picture, a new face state painted over it.
TEST_F(NewGameLooksTest, TheHerosFaceIsACellOfThePortraitsCanvas)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CBattlePortraitsPanel* portraits = screen->portraitsPanel;
    ASSERT_EQ(portraits->GetPortraits().size(), 1u);
    int u = -1, v = -1;
    CTexture* canvas = portraits->CanvasOf(0, u, v);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(portraits->CanvasOf(4, u, v), nullptr) << "one canvas for up to four portraits";
    CI3DFigure* face = portraits->GetFigures()[1];
    EXPECT_EQ(face->m_Texture, canvas);
    EXPECT_EQ(face->m_TexOffsetU, 0.0f);
    EXPECT_EQ(face->m_TexOffsetV, 0.5f);
    EXPECT_TRUE(portraits->GetPortraits()[0].headModel) << "the hero has a head model";

    // The cell: the face picture's own texels, not the white of a missing one; the other cells empty.
    const auto texels = [&](int x0, int y0) {
        DDSURFACEDESC2 desc;
        std::vector<uint16_t> out;
        if (canvas->LockSurface(&desc) != 1)
            return out;
        for (int y = y0; y < y0 + 128; y += 8)
            for (int x = x0; x < x0 + 128; x += 8)
                out.push_back(static_cast<const uint16_t*>(desc.lpSurface)[y * desc.lPitch / 2 + x]);
        canvas->UnlockSurface();
        return out;
    };
    const std::vector<uint16_t> cell = texels(0, 0);
    ASSERT_FALSE(cell.empty());
    EXPECT_GT(std::set<uint16_t>(cell.begin(), cell.end()).size(), 8u);
    EXPECT_LT(std::count(cell.begin(), cell.end(), uint16_t{0xFFFF}), static_cast<std::ptrdiff_t>(cell.size() / 4));
    const std::vector<uint16_t> next = texels(128, 0);
    EXPECT_EQ(std::set<uint16_t>(next.begin(), next.end()).size(), 1u);
    // A face state without a picture of its own paints the plain face again.
    portraits->SetFacePicture(0, 2);
    EXPECT_EQ(texels(0, 0), cell);
}

} // namespace
