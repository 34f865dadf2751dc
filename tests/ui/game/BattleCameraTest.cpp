// The battle screen steers the game's camera over a new game on the sample island: the wheel zooms
// (unless the minimap under the pointer takes it), the camera keys scroll and turn, the pointer at
// the screen's border scrolls and a right-button drag turns.
#include <gtest/gtest.h>

#include <cmath>

#include "NewGameFixture.h"
#include "platform/Mouse.h"
#include "platform/Window.h"
#include "ui/game/BattleMinimapPanel.h"

namespace {

// The installation's default key bindings (config\\keyboard.ini), by scan code.
constexpr int kKeyLeft = 0x14B;  // camera_left
constexpr int kKeyRight = 0x14D; // camera_right

class BattleCameraTest : public NewGameFixture {
protected:
    BattleCameraTest() : NewGameFixture(0) {}

    void SetUp() override
    {
        NewGameFixture::SetUp();
        if (HasFatalFailure())
            return;
        screen = StartNewGame();
        ASSERT_NE(screen, nullptr);
        // The camera settles on the beach before the test steers it.
        for (int i = 0; i < 10; ++i)
            Step();
        g_camera.SetTargetId(-1);
        // The game's mouse: the software cursor sums its movement at every update.
        platform::MouseSource source;
        source.read = [this] {
            platform::MouseState state = m_Motion;
            m_Motion = platform::MouseState{};
            return state;
        };
        platform::SetMouseSource(source);
        ASSERT_TRUE(m_Mouse.Acquire());
        g_mouseCursor.Init(false, &m_Mouse, 0, true);
        Pointer(400, 300);
        g_mouseCursor.Update();
    }
    void TearDown() override
    {
        g_mouseCursor.Stop();
        m_Mouse.Unacquire();
        platform::SetMouseSource(platform::MouseSource{});
        NewGameFixture::TearDown();
    }
    // The mouse moves by so many counts; the cursor's update of the frame sums them.
    void MouseMoves(int dx, int dy)
    {
        m_Motion.x += dx;
        m_Motion.y += dy;
        g_mouseCursor.Update();
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
    // The heading of the view, in radians about the vertical axis.
    static float Heading()
    {
        const CVector right = g_camera.GetRightAxis();
        return std::atan2(right.y, right.x);
    }
    // How far the look-at point went along the view's right, on the ground.
    static float MovedRight(const CVector& from)
    {
        const CVector right = g_camera.GetRightAxis();
        const float length = std::hypot(right.x, right.y);
        return ((g_camera.lookAt.x - from.x) * right.x + (g_camera.lookAt.y - from.y) * right.y) / length;
    }

    // Where the system's pointer stands, as the window's mouse messages leave it.
    static void Pointer(int x, int y) { platform::SetCursorPos(x, y); }

    CBattleScreen* screen = nullptr;
    platform::MouseDevice m_Mouse;
    platform::MouseState m_Motion;
};

TEST_F(BattleCameraTest, TheWheelZoomsTheCameraOrTheMinimapUnderThePointer)
{
    const float distance = g_camera.distance;
    const float mapZoom = screen->minimapPanel->GetZoom();
    // One notch towards the screen brings the eye nearer by 1.05; two back take it farther.
    Run("wheel 120 400 300");
    EXPECT_NEAR(g_camera.distance, distance / 1.05f, 1e-3f);
    Run("wheel -240 400 300");
    EXPECT_NEAR(g_camera.distance, distance * 1.05f, 1e-3f);
    EXPECT_EQ(screen->minimapPanel->GetZoom(), mapZoom);

    // Over the minimap's disc the map zooms by 2.5^0.1 a notch and the camera keeps its distance;
    // over the panel's corner beside the disc the wheel is only kept from the camera.
    const float before = g_camera.distance;
    Run("wheel 120 700 80");
    EXPECT_NEAR(screen->minimapPanel->GetZoom(), mapZoom * std::pow(2.5f, 0.1f), 1e-4f);
    Run("wheel 120 618 162");
    EXPECT_NEAR(screen->minimapPanel->GetZoom(), mapZoom * std::pow(2.5f, 0.1f), 1e-4f);
    EXPECT_EQ(g_camera.distance, before);
    // The panels hidden for the camera's turn are shown again.
    EXPECT_TRUE(screen->minimapPanel->IsVisible());
    EXPECT_TRUE(screen->messagesPanel->IsVisible());
}

TEST_F(BattleCameraTest, TheCameraKeysScrollAndWithCtrlTurn)
{
    CVector from = g_camera.lookAt;
    harness.Root().OnKeyDown(0, 1, kKeyRight);
    Steps(10);
    harness.Root().OnKeyUp(0, 1, kKeyRight | 0xC000);
    EXPECT_GT(MovedRight(from), 1.0f) << "camera_right scrolls the view to the right";
    Steps(30);
    from = g_camera.lookAt;
    Steps(5);
    EXPECT_LT(std::abs(MovedRight(from)), 0.01f) << "the scroll ends with the key";

    // With Ctrl the same keys turn the view about the look-at point and do not scroll it.
    const float heading = Heading();
    from = g_camera.lookAt;
    harness.Root().OnKeyDown(0, 1, kKeyControl);
    harness.Root().OnKeyDown(0, 1, kKeyLeft);
    Steps(10);
    harness.Root().OnKeyUp(0, 1, kKeyLeft | 0xC000);
    harness.Root().OnKeyUp(0, 1, kKeyControl | 0xC000);
    EXPECT_GT(std::abs(std::remainder(Heading() - heading, 6.2831855f)), 0.1f);
    EXPECT_LT(std::hypot(g_camera.lookAt.x - from.x, g_camera.lookAt.y - from.y), 0.01f);
}

TEST_F(BattleCameraTest, ThePointerAtTheBorderScrollsAndARightDragTurns)
{
    // The right border: the view scrolls right until the pointer leaves it.
    CVector from = g_camera.lookAt;
    Run("mouse 799 300");
    Steps(10);
    EXPECT_GT(MovedRight(from), 1.0f);
    Run("mouse 400 300");
    Steps(40);
    from = g_camera.lookAt;
    Steps(5);
    EXPECT_LT(std::abs(MovedRight(from)), 0.01f);

    // The right button dragged sideways turns the view; its release stops the turn.
    const float heading = Heading();
    Pointer(400, 300);
    harness.Root().OnRButtonDown(2, 400, 300);
    MouseMoves(40, 0);
    harness.Root().OnMouseMove(2, 400, 300);
    Steps(5);
    harness.Root().OnRButtonUp(0, 440, 300);
    EXPECT_GT(std::abs(std::remainder(Heading() - heading, 6.2831855f)), 0.05f);
    Steps(40);
    const float stopped = Heading();
    Steps(5);
    EXPECT_NEAR(Heading(), stopped, 1e-4f);
}

// The right button dragged down tilts the view down to its limit (80 degrees), up to the other (20).
// The cursor stays where the drag began while the mouse moves on, and the screen asks the camera's
// hook again every frame at the held point: that is no movement and tilts nothing back.
TEST_F(BattleCameraTest, ARightDragTiltsTheWayTheMouseGoesWithinThePitchLimits)
{
    ASSERT_NEAR(g_camera.pitch, 0.7853982f, 1e-5f);
    Pointer(400, 300);
    harness.Root().OnRButtonDown(2, 400, 300);
    MouseMoves(0, 6);
    harness.Root().OnMouseMove(2, 400, 306);
    harness.Root().OnMouseMove(0, 400, 300);
    Steps(5);
    EXPECT_NEAR(g_camera.pitch, 80.0f * 0.017453292f, 1e-4f);
    // Up again, past the point where the drag began.
    for (int i = 0; i < 3; ++i) {
        MouseMoves(0, -6);
        harness.Root().OnMouseMove(2, 400, 300);
        harness.Root().OnMouseMove(0, 400, 300);
    }
    Steps(5);
    harness.Root().OnRButtonUp(0, 400, 300);
    EXPECT_NEAR(g_camera.pitch, 20.0f * 0.017453292f, 1e-4f);
}

// A drag begun at the window's right edge turns on as the mouse goes further right, where the
// system's pointer can go no further: the turn follows the mouse's own movement.
TEST_F(BattleCameraTest, ADragTurnsOnPastTheWindowsEdge)
{
    g_settings.cameraBorderScrollArea = 0;
    Pointer(799, 300);
    g_mouseCursor.Update();
    harness.Root().OnRButtonDown(2, 799, 300);
    float heading = Heading();
    for (int i = 0; i < 3; ++i) {
        MouseMoves(40, 0);
        harness.Root().OnMouseMove(2, 799, 300);
        Steps(3);
        EXPECT_GT(std::abs(std::remainder(Heading() - heading, 6.2831855f)), 0.01f) << "turn " << i;
        heading = Heading();
    }
    harness.Root().OnRButtonUp(0, 799, 300);
}

} // namespace
