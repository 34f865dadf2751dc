// The server's fixed camera (packet 15) and the conversation screen of the elder's hut, played with
// the real server world, the in-process client world, the game flow and the interface root: the
// packet puts the game's camera where the server says and holds it or gives it back by its mode;
// a briefing's shots reach the camera from the staging on the server's side and the player has the
// camera back when it ends; and the conversation screen shows the zone under its panels.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NewGameFixture.h"
#include "ui/game/conversation/ConversationScreen.h"

namespace {

constexpr uint32_t kConversationEnter = 13;

class ConversationCameraTest : public NewGameFixture {
protected:
    ConversationCameraTest() : NewGameFixture(0) {}

    // A new game's party goes through the elder's door: the conversation screen with the hero.
    CConversationScreen* EnterTheHut()
    {
        if (StartNewGame() == nullptr)
            return nullptr;
        ServerEnd()->Travel("TbriefT", 0);
        // The client world tells the interface of the hero that joins the player in the hut.
        CConversationScreen* screen = nullptr;
        CUnit* hero = nullptr;
        auto ready = [&] { return screen != nullptr && hero != nullptr && screen->GetHero() == hero->GetKey(); };
        for (int i = 0; i < 16 && !ready(); ++i) {
            Step();
            screen = dynamic_cast<CConversationScreen*>(harness.Root().GetBottomScreen());
            const CPlayer* local = g_worldClient.GetLocalPlayer();
            hero = local != nullptr && !local->party.heroes.empty()
                       ? dynamic_cast<CUnit*>(g_worldClient.GetUnit(local->party.heroes.front().unitKey))
                       : nullptr;
        }
        if (!ready())
            return nullptr;
        return screen;
    }

    static CVector Unit(const CVector& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return CVector{v.x / length, v.y / length, v.z / length};
    }
    static void ExpectNear(const CVector& a, const CVector& b, float tolerance, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }
    // The free camera's eye lies behind its look-at point, on its view axis.
    static void ExpectPlayersView()
    {
        EXPECT_FALSE(g_camera.IsLocked());
        const CVector toLookAt{g_camera.lookAt.x - g_camera.GetEye().x, g_camera.lookAt.y - g_camera.GetEye().y,
                               g_camera.lookAt.z - g_camera.GetEye().z};
        ExpectNear(Unit(toLookAt), g_camera.GetViewAxis(), 1e-3f, "the view looks at the look-at point");
    }
};

TEST_F(ConversationCameraTest, TheServersFixedCameraHoldsTheViewUntilItsModeGivesItBack)
{
    ASSERT_NE(StartNewGame(), nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    ASSERT_FALSE(g_camera.IsLocked());
    const CVector at = g_camera.lookAt;
    const CVector eye{at.x + 6.0f, at.y - 8.0f, at.z + 5.0f};

    // Mode 0: the eye stands where the server put it, looking at the point, through the frames.
    ServerEnd()->SendCameraMove(eye, at, 0);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_TRUE(g_camera.IsLocked());
    ExpectNear(g_camera.GetEye(), eye, 1e-4f, "the eye");
    ExpectNear(g_camera.GetViewAxis(), Unit(CVector{at.x - eye.x, at.y - eye.y, at.z - eye.z}), 1e-4f, "the view");

    // Any other mode gives the camera back: it looks at its own point again.
    ServerEnd()->SendCameraMove(eye, at, 1);
    for (int i = 0; i < 3; ++i)
        Step();
    ExpectPlayersView();

    // A move to no point leaves the camera as it was.
    ServerEnd()->SendCameraMove(CVector{std::nanf(""), eye.y, eye.z}, at, 0);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_FALSE(g_camera.IsLocked());
    ExpectPlayersView();
}

TEST_F(ConversationCameraTest, ABriefingsShotsReachTheCameraAndItsEndGivesTheCameraBack)
{
    CConversationScreen* screen = EnterTheHut();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    ExpectPlayersView();

    // The zone's script has the elder's welcome begin: its first phrase frames the whole stage.
    ServerEnd()->SendText("briefing Welcome");
    for (int i = 0; i < 4; ++i)
        Step();
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_PHRASE);
    const CVector* points = screen->GetStandPoints();
    const CVector middle{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2, (points[0].z + points[1].z) / 2};
    const float d = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
    const float a = (points[0].x - points[1].x) / d, b = (points[1].y - points[0].y) / d;
    const CVector shot{middle.x + 3.0f * d * b, middle.y + 3.0f * d * a, middle.z + 1.5f};
    EXPECT_TRUE(g_camera.IsLocked());
    ExpectNear(g_camera.GetEye(), shot, 1e-3f, "the stage shot's eye");
    ExpectNear(g_camera.GetViewAxis(), Unit(CVector{middle.x - shot.x, middle.y - shot.y, middle.z - shot.z}), 1e-3f,
               "the stage shot's view");

    // Enter shows the rest, Enter again ends the briefing: the player's camera is back.
    harness.Root().OnKeyDown(kConversationEnter, 1, 0);
    harness.Root().OnKeyDown(kConversationEnter, 1, 0);
    ASSERT_EQ(screen->GetState(), CConversationScreen::STATE_FREE);
    for (int i = 0; i < 4; ++i)
        Step();
    ExpectPlayersView();
}

TEST_F(ConversationCameraTest, TheConversationScreenShowsTheZoneUnderItsPanels)
{
    ASSERT_NE(EnterTheHut(), nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    Frame();
    // The middle of the frame is the hut's ground and walls, not one flat clear colour.
    std::set<uint32_t> colours;
    for (int y = 200; y < 400; y += 4)
        for (int x = 300; x < 500; x += 4)
            colours.insert(harness.PixelAt(x, y));
    EXPECT_GT(colours.size(), 40u);
}

} // namespace
