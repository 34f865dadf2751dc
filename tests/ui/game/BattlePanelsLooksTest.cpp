// The battle screen's panels as a new game on the sample island shows them: the hero's portrait
// with its head and his face as his mana runs low, the unit panel's body parts of the wounded hero,
// the minimap's dim map, heading needle and slide arrow. Frames are probed where the rules decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "NewGameFixture.h"
#include "core/math/Quaternion.h"
#include "models/interface/I3DFigure.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "world/rules/DamageRecord.h"
#include "world/units/server/UnitServer.h"

namespace {

struct SBox {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// The gold of the panel sheet's wedge (the edges of the figure blend it a little).
bool Gold(uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r > 0xC0 && g > 0xA0 && b < 0x60;
}

class BattlePanelsLooksTest : public NewGameFixture {
protected:
    BattlePanelsLooksTest() : NewGameFixture(0) {}

    CBattleScreen* StartOnTheBeach()
    {
        CBattleScreen* screen = StartNewGame();
        for (int i = 0; i < 5; ++i)
            Step();
        Frame();
        return screen;
    }
    // Blows on one of the hero's body parts, dealt by the server, until the part's hit points as
    // the client has them fall to the share of its maximum or below.
    void WoundPart(CUnit* hero, int part, float share)
    {
        auto* half = dynamic_cast<CUnitServer*>(ServerUnit(hero->GetKey())->GetHalf());
        ASSERT_NE(half, nullptr);
        const CSummaryBodyPart& shown = hero->unitSummary.bodyParts[part];
        for (int i = 0; i < 60 && shown.hitPoints > share * shown.maxHitPoints; ++i) {
            CDamageRecord blow;
            ClearDamageRecord(blow);
            blow.amounts[kDamageImpaling] = 1.0f;
            blow.attackValue = FLT_MAX;
            blow.power = 1.0f;
            blow.armourFactor = 0.0f;
            blow.location = part;
            half->TakeHit(blow, nullptr, nullptr);
            Step();
            Step();
        }
        ASSERT_LE(shown.hitPoints, share * shown.maxHitPoints);
        ASSERT_EQ(shown.state, 3) << "wounded, not crippled";
    }
    // A frame drawn without the game moving on (no world tick, no interface time).
    std::vector<uint8_t> StillFrame()
    {
        Run("time 0");
        return harness.FrameRgb();
    }
    // The pixels of the rectangle that differ between two frames.
    static SBox Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int left, int top, int right, int bottom)
    {
        SBox box;
        for (int y = std::max(top, 0); y < std::min(bottom, 600); ++y)
            for (int x = std::max(left, 0); x < std::min(right, 800); ++x) {
                const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
                if (a[at] == b[at] && a[at + 1] == b[at + 1] && a[at + 2] == b[at + 2])
                    continue;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        return box;
    }
};

// The head model stands at its portrait's scale (0.3 in a wide portrait): hair to chin it fills
// the portrait's width inside its frame and stays above the frame's top.
TEST_F(BattlePanelsLooksTest, TheHerosHeadFillsHisPortraitInsideItsFrame)
{
    CBattleScreen* screen = StartOnTheBeach();
    ASSERT_NE(screen, nullptr);
    const CBattlePortraitsPanel::SPortrait& portrait = screen->portraitsPanel->GetPortraits().front();
    ASSERT_TRUE(portrait.headModel);
    ASSERT_EQ(portrait.width, 56);
    Run("frame portrait.bmp");
    // The head alone: the frame with it against the frame without it.
    CI3DFigure* face = screen->portraitsPanel->GetFigures()[1];
    const std::vector<uint8_t> with = StillFrame();
    face->m_Visible = 0;
    const std::vector<uint8_t> without = StillFrame();
    face->m_Visible = 1;
    const SBox head = Differing(with, without, portrait.left - 40, 400, portrait.left + 96, 600);
    ASSERT_FALSE(head.Empty());
    EXPECT_GE(head.top, 510) << "the hair below the frame's top";
    EXPECT_GT(head.left, portrait.left) << head.left;
    EXPECT_LT(head.right, portrait.left + portrait.width) << head.right;
    EXPECT_GE(head.right - head.left + 1, 40) << "the head fills the portrait's width";
    EXPECT_GE(head.bottom - head.top + 1, 70) << "and its height down to the bars";
}

// The face shows its low-mana state when the mana falls below a quarter of the maximum, a
// fraction included: at the quarter's whole part, below the quarter, it shows.
TEST_F(BattlePanelsLooksTest, TheFaceTurnsLowBelowAQuarterOfTheMana)
{
    CBattleScreen* screen = StartOnTheBeach();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    CUnit* serverHero = ServerUnit(hero->GetKey());
    const int maxMana = static_cast<uint16_t>(serverHero->summary.maxMana);
    ASSERT_NE(maxMana % 4, 0) << "the sample hero's mana has a fractional quarter";
    const CBattlePortraitsPanel::SPortrait& portrait = screen->portraitsPanel->GetPortraits().front();
    EXPECT_EQ(portrait.faceState, 0);
    struct SCase {
        int mana, face;
    };
    for (const SCase& c : {SCase{maxMana / 4 + 1, 0}, SCase{maxMana / 4, 3}}) {
        serverHero->GetDefence().mana = static_cast<float>(c.mana);
        dynamic_cast<CUnitServer*>(serverHero->GetHalf())->RecalculateParameters(false);
        // (Few ticks: the hero's mana grows back meanwhile.)
        Step();
        Frame();
        ASSERT_EQ(static_cast<uint16_t>(hero->summary.mana), c.mana);
        EXPECT_EQ(portrait.faceState, c.face) << c.mana << " of " << maxMana;
    }
}

// The unit panel's body parts page: each part's bar takes its colour band from the sheet, further
// down for a worse wound: green while above two thirds, yellow above one third, red below.
TEST_F(BattlePanelsLooksTest, AWoundedHerosBodyPartsTakeTheirColourBands)
{
    CBattleScreen* screen = StartOnTheBeach();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    // The body first, the head last: the hero heals a little meanwhile.
    ASSERT_NO_FATAL_FAILURE(WoundPart(hero, 1, 0.5f));
    ASSERT_NO_FATAL_FAILURE(WoundPart(hero, 0, 0.25f));
    Run("click 10 145");
    Frame();
    ASSERT_EQ(screen->unitInfoPanel->GetPage(), 1);
    Run("frame wounded.bmp");
    // The left end of each bar: part k at (X, Y) has its bar from (X + 25, Y + 15).
    const auto colour = [&](int x, int y) {
        const uint32_t rgb = harness.PixelAt(x, y);
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        if (g > r + 60 && g > b + 60)
            return "green";
        if (r > 150 && g > 150 && b < 100)
            return "yellow";
        if (r > 150 && g < 100 && b < 100)
            return "red";
        return "other";
    };
    EXPECT_STREQ(colour(77, 52), "red") << "the head, " << std::hex << harness.PixelAt(77, 52);
    EXPECT_STREQ(colour(77, 122), "yellow") << "the body, " << std::hex << harness.PixelAt(77, 122);
    EXPECT_STREQ(colour(122, 87), "green") << "an arm, " << std::hex << harness.PixelAt(122, 87);
}

// The minimap's dim map lies inside its frame at its own scale; the heading needle is the
// interface's arrow on the disc's rim, at the camera's side of the centre, and the slide arrow
// keeps to its button pointing the way the panel will slide.
TEST_F(BattlePanelsLooksTest, TheMinimapsMapNeedleAndArrowKeepToTheirPlaces)
{
    CBattleScreen* screen = StartOnTheBeach();
    ASSERT_NE(screen, nullptr);
    Run("frame map.bmp");
    // The beach lies at the map's lower left: the dim map reaches the panel's left side, and no
    // further than the frame.
    const std::vector<uint8_t> with = StillFrame();
    screen->minimapPanel->SetVisible(false, false);
    const std::vector<uint8_t> without = StillFrame();
    screen->minimapPanel->SetVisible(true, false);
    StillFrame();
    const SBox panel = Differing(with, without, 560, 0, 800, 240);
    EXPECT_EQ(panel.left, 615);
    EXPECT_EQ(panel.bottom, 164);

    // The needle: the wedge 70 layout units out from (694, 84), opposite the camera's heading.
    CVector axis;
    CQuaternion::GetAxisZ(g_camera.m_LocalOrientation, axis);
    const float length = std::hypot(axis.x, axis.y);
    ASSERT_GT(length, 0.001f);
    const float turn = std::atan2(-axis.x / length, -axis.y / length);
    const int nx = static_cast<int>(std::lround(694 + 70 * std::sin(turn))), ny = static_cast<int>(std::lround(84 - 70 * std::cos(turn)));
    EXPECT_TRUE(Gold(harness.PixelAt(nx, ny))) << nx << "," << ny << " " << std::hex << harness.PixelAt(nx, ny);
    EXPECT_FALSE(Gold(harness.PixelAt(694, 84)));

    // Shown, the slide arrow points right from its base left of the button; hidden, left.
    EXPECT_TRUE(Gold(harness.PixelAt(778, 16)));
    EXPECT_TRUE(Gold(harness.PixelAt(783, 20)));
    EXPECT_FALSE(Gold(harness.PixelAt(786, 16)));
    Run("click 790 15");
    Run("time 200");
    Run("time 200");
    Run("frame hidden.bmp");
    ASSERT_EQ(screen->minimapPanel->GetOffset(), CBattleMinimapPanel::kExtent);
    EXPECT_TRUE(Gold(harness.PixelAt(784, 16)));
    EXPECT_TRUE(Gold(harness.PixelAt(780, 20)));
    EXPECT_FALSE(Gold(harness.PixelAt(777, 16)));
}

} // namespace
