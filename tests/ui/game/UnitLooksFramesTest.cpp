// What the running game shows of a unit's face and body, drawn by the game's own frame: the elder's
// lips opening and shutting while he speaks a briefing in his hut, and a hero's wounds once blows
// have cut him. The server's fixed camera (its packet) brings the view close.
#include <gtest/gtest.h>

#include <algorithm>

#include "NewGameFixture.h"
#include "core/objects/NameObjectId.h"
#include "render/textures/Texture.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/DamageRecord.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr uint32_t kSpaceKey = 32;

struct SRgb {
    int r, g, b;
};
SRgb Rgb(uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
}

class UnitLooksFramesTest : public NewGameFixture {
protected:
    UnitLooksFramesTest() : NewGameFixture(0) {}

    // A new game's party goes through the elder's door: the conversation screen with the hero.
    CConversationScreen* EnterTheHut()
    {
        if (StartNewGame() == nullptr)
            return nullptr;
        ServerEnd()->Travel("TbriefT", 0);
        CConversationScreen* screen = nullptr;
        for (int i = 0; i < 16 && (screen == nullptr || Elder() == nullptr); ++i) {
            Step();
            screen = dynamic_cast<CConversationScreen*>(harness.Root().GetBottomScreen());
        }
        return Elder() != nullptr ? screen : nullptr;
    }
    CUnit* Elder() { return dynamic_cast<CUnit*>(g_worldClient.GetUnit(NameToObjectId("elder"))); }
    static CUnitClientSpecific* Half(CUnit* unit) { return dynamic_cast<CUnitClientSpecific*>(unit->GetHalf()); }

    // The server's camera before the unit at the height, looking at it from the way it faces.
    void LookAt(CUnit* unit, float height, float distance)
    {
        const CVector& at = unit->m_LocalPosition;
        CVector forward;
        CQuaternion::GetAxisY(unit->m_LocalOrientation, forward);
        // A unit's forward axis is its negated y axis.
        const CVector target{at.x, at.y, at.z + height};
        const CVector eye{at.x - forward.x * distance, at.y - forward.y * distance, at.z + height + 0.05f};
        ServerEnd()->SendCameraMove(eye, target, 0);
    }
    // The frame drawn now, as pixels.
    std::vector<uint32_t> Draw(const std::string& name)
    {
        Run("frame " + name);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                pixels.push_back(harness.PixelAt(x, y));
        return pixels;
    }
};

// While the elder speaks, his lips open and shut in his skin; the screen shuts them when his phrase
// ends. Between the two frames only his mouth changes: a small patch in the middle of the view,
// dark where the mouth is open.
TEST_F(UnitLooksFramesTest, TheElderMovesHisLipsWhileHeSpeaks)
{
    CConversationScreen* screen = EnterTheHut();
    ASSERT_NE(screen, nullptr);
    CUnit* elder = Elder();
    CUnitClientSpecific* half = Half(elder);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetMouthTexture(), nullptr) << "the hut's talk loads the elder's lips";
    EXPECT_EQ(half->GetMouthTexture()->Name(), "Humanmouth_03");

    ServerEnd()->SendText("briefing Welcome");
    for (int i = 0; i < 4; ++i)
        Step();
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    ASSERT_EQ(screen->GetSpeaker(), elder->GetKey());
    ASSERT_TRUE(half->AreLipsMoving());
    LookAt(elder, 1.62f, 2.6f);
    bool opened = false;
    for (int i = 0; i < 30 && !opened; ++i) {
        Step();
        opened = half->GetMouthOpen() == 1;
    }
    ASSERT_TRUE(opened) << "the lips open while he speaks";
    const std::vector<uint32_t> open = Draw("elder-open.bmp");
    // The hero's phrase: the elder's lips shut at once.
    harness.Root().OnKeyDown(kSpaceKey, 1, 0);
    ASSERT_NE(screen->GetSpeaker(), elder->GetKey());
    EXPECT_EQ(half->GetMouthOpen(), 0);
    const std::vector<uint32_t> shut = Draw("elder-shut.bmp");

    int changed = 0, left = 800, right = 0, top = 600, bottom = 0;
    long darkOpen = 0, darkShut = 0;
    // Above the phrase panel, whose text goes on with the hero's line.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x) {
            const size_t i = static_cast<size_t>(y * 800 + x);
            if (open[i] == shut[i])
                continue;
            ++changed;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            const SRgb a = Rgb(open[i]), b = Rgb(shut[i]);
            darkOpen += a.r + a.g + a.b < 200 ? 1 : 0;
            darkShut += b.r + b.g + b.b < 200 ? 1 : 0;
        }
    // His face fills the middle of the view; the lips are about 30 pixels wide there.
    EXPECT_GT(changed, 40) << "the mouth shows";
    EXPECT_LT(right - left, 60) << "only the mouth changes";
    EXPECT_LT(bottom - top, 30) << "only the mouth changes";
    EXPECT_NEAR((left + right) / 2, 400, 20);
    EXPECT_NEAR((top + bottom) / 2, 295, 25);
    EXPECT_GT(darkOpen, darkShut + 10) << "the open mouth is a dark hole";
}

// Blows on the hero's body cut him: his figure draws the wound texture over his skin, red where the
// cuts lie.
TEST_F(UnitLooksFramesTest, AWoundedHeroShowsHisWounds)
{
    CBattleScreen* battle = StartNewGame();
    ASSERT_NE(battle, nullptr);
    ASSERT_FALSE(battle->GetSelectedUnits().empty());
    CUnit* hero = battle->GetSelectedUnits().front();
    CUnit* server = ServerUnit(hero->GetKey());
    ASSERT_NE(server, nullptr);
    LookAt(hero, 1.2f, 3.2f);
    for (int i = 0; i < 4; ++i)
        Step();
    Frame();
    // Red texels on his body, below his head (over which the blows' numbers float for a while).
    auto reddish = [this](const int32_t* rect) {
        int count = 0;
        const int height = rect[3] - rect[1];
        for (int y = std::max(0, rect[1] + height / 5); y < std::min(600, rect[1] + height * 2 / 3); ++y)
            for (int x = std::max(0, rect[0]); x < std::min(800, rect[2]); ++x) {
                const SRgb c = Rgb(harness.PixelAt(x, y));
                // Blood red and the dark red of bruises, not the brown of leather or skin.
                count += c.r >= 40 && 10 * c.r > 18 * c.g && 10 * c.r > 18 * c.b ? 1 : 0;
            }
        return count;
    };
    auto* half3D = dynamic_cast<CObject3DClientSpecific*>(hero->GetHalf3D());
    ASSERT_NE(half3D, nullptr);
    int32_t rect[4];
    std::copy(half3D->GetScreenRect(), half3D->GetScreenRect() + 4, rect);
    ASSERT_GT(rect[2] - rect[0], 50) << "the hero fills the view";
    Draw("hero-whole.bmp");
    const int before = reddish(rect);
    EXPECT_EQ(half3D->GetWoundsTexture(), nullptr);

    // Blows on the body until it is below a third of its hit points.
    ASSERT_NO_FATAL_FAILURE(SlashBody(server, 1.0f / 3.0f));
    ASSERT_EQ(server->dead, 0);
    // The blood of the blows settles and their glow passes.
    for (int i = 0; i < 100; ++i)
        Step();
    Frame();
    ASSERT_NE(half3D->GetWoundsTexture(), nullptr) << "the wounds are drawn over the skin";
    EXPECT_EQ(half3D->GetWoundsTexture()->Name(), "mo" + std::to_string(hero->GetKey()) + "w");
    std::copy(half3D->GetScreenRect(), half3D->GetScreenRect() + 4, rect);
    Draw("hero-wounded.bmp");
    const int after = reddish(rect);
    EXPECT_GT(after, before + 200) << "red cuts on his body (" << before << " red pixels before, " << after << " after)";
}

} // namespace
