/*
 * Turns mouse and keyboard events into camera motion and unit orders. The camera hook stores the
 * held directions in forward, side and zoom and turns them into speeds on each camera key event; a
 * right-button drag and the window border set speeds through the same g_camera. Ctrl or Alt swaps
 * the roles of moving and turning. The world hook keeps a list of unit keys that clicks add to,
 * and sends orders for those units through the player client.
 */
#include "ui/game/InputHooks.h"

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "game/players/PlayerClient.h"
#include "platform/Window.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MouseCursor.h"
#include "world/objects/MapObject.h"

namespace {

// Actions compared with the result of GetKeyAction. The unnumbered ones count on from 5, so Down
// is 6 and zoom out is 10; the view keys are the unbroken range 13 to 16.
enum : int { kCameraUp = 5, kCameraDown, kCameraLeft, kCameraRight, kZoomIn, kZoomOut, kCamera1 = 13, kCamera4 = 16 };

constexpr int kCursorDrag = 22;
constexpr int kCursorAttack = 1;

// These eight helpers multiply a base speed by a power, K for the keyboard and M for the mouse.
// They read the settings at each call, so a changed setting counts from the next event.
float KS() { return g_settings.cameraDefaultScrollSpeed * g_settings.cameraDefaultScrollPowerKeyboard; }
float MS() { return g_settings.cameraDefaultScrollSpeed * g_settings.cameraDefaultScrollPowerMouse; }
float KR() { return g_settings.cameraDefaultRotateSpeed * g_settings.cameraDefaultRotatePowerKeyboard; }
float MR() { return g_settings.cameraDefaultRotateSpeed * g_settings.cameraDefaultRotatePowerMouse; }
float KP() { return g_settings.cameraDefaultPitchSpeed * g_settings.cameraDefaultPitchPowerKeyboard; }
float MP() { return g_settings.cameraDefaultPitchSpeed * g_settings.cameraDefaultPitchPowerMouse; }
float KZ() { return g_settings.cameraDefaultZoomSpeed * g_settings.cameraDefaultZoomPowerKeyboard; }
float MZ() { return g_settings.cameraDefaultZoomSpeed * g_settings.cameraDefaultZoomPowerMouse; }

} // namespace

// --- Camera hook ---

void CCameraInputHandler::ApplyKeySpeeds(bool keyDown)
{
    // The modifier is read when a camera key event arrives. Each branch also zeroes the speeds it
    // does not use, otherwise a move begun without the modifier would run on while the keys turn
    // the camera.
    const bool modified = m_Owner->IsCtrl() || m_Owner->IsAlt();
    if (!modified) {
        // Forward is negated because the camera's second move axis is negative towards the top, as
        // it is for the top border in OnMouseMove.
        g_camera.SetMoveSpeed(side * KS(), -forward * KS());
        g_camera.SetTurnSpeed(0.0f);
        g_camera.SetZoomSpeed(zoom * KZ());
        g_camera.SetTiltSpeed(0.0f);
    } else {
        g_camera.SetMoveSpeed(0.0f, 0.0f);
        g_camera.SetTurnSpeed(KR() * side);
        g_camera.SetZoomSpeed(KZ() * zoom);
        // The tilt gets fifty times the speed on a key-down event; a release event applies the
        // plain value.
        g_camera.SetTiltSpeed(keyDown ? KP() * forward * 50.0f : KP() * forward);
    }
}

void CCameraInputHandler::OnKeyDown(uint32_t, int, int flags)
{
    // The low nine bits of the flags identify the key; the key code itself is not used.
    const int action = GetKeyAction(flags & 0x1FF);
    switch (action) {
    // Each pair of opposite keys shares one value, so the key pressed last wins.
    case kCameraUp: forward = 1.0f; break;
    case kCameraDown: forward = -1.0f; break;
    case kCameraLeft: side = -1.0f; break;
    case kCameraRight: side = 1.0f; break;
    case kZoomIn: zoom = -1.0f; break;
    case kZoomOut: zoom = 1.0f; break;
    default:
        // Action 13 is view 0 and action 16 is view 3. With Ctrl or Alt the present view is
        // stored, without them the stored one is recalled.
        if (action >= kCamera1 && action <= kCamera4) {
            if (m_Owner->IsCtrl() || m_Owner->IsAlt())
                g_camera.StoreView(static_cast<uint32_t>(action - kCamera1));
            else
                g_camera.RestoreView(static_cast<uint32_t>(action - kCamera1));
            m_Handled = true;
        }
        // View keys and foreign keys leave here, so they do not touch the camera's speeds.
        return;
    }
    m_Handled = true;
    ApplyKeySpeeds(true);
}

void CCameraInputHandler::OnKeyUp(uint32_t, int, int flags)
{
    const int action = GetKeyAction(flags & 0x1FF);
    // The release of either key of a pair zeroes their common value.
    if (action == kCameraUp || action == kCameraDown)
        forward = 0.0f;
    else if (action == kCameraLeft || action == kCameraRight)
        side = 0.0f;
    else if (action == kZoomIn || action == kZoomOut)
        zoom = 0.0f;
    else
        return;
    m_Handled = true;
    // The speeds are set anew from what remains, so a direction still held keeps the camera
    // moving.
    ApplyKeySpeeds(false);
}

void CCameraInputHandler::OnRButtonDown(uint32_t, int, int)
{
    // The summed movement is cleared below, so that what the mouse did before the press does not
    // turn the camera.
    dragging = true;
    // The drag measures the mouse's own movement, which goes on while the cursor is held and where
    // the system's pointer would stop at the window's edge.
    g_mouseCursor.rawX = 0;
    g_mouseCursor.rawY = 0;
    g_mouseCursor.SetDragging(true);
    m_Handled = true;
}

void CCameraInputHandler::OnRButtonUp(uint32_t, int, int)
{
    dragging = false;
    // The drag has left its last speeds in the camera, which would go on turning, tilting or
    // moving without these calls.
    g_camera.SetTurnSpeed(0.0f);
    g_camera.SetTiltSpeed(0.0f);
    g_camera.SetMoveSpeed(0.0f, 0.0f);
    g_mouseCursor.rawX = 0;
    g_mouseCursor.rawY = 0;
    g_mouseCursor.SetDragging(false);
    // The system's pointer wandered during the drag; it is put back at the point where the game's
    // cursor was held.
    platform::SetCursorPos(g_mouseCursor.x, g_mouseCursor.y);
    m_Handled = true;
}

// The four values use separate bits, so a corner is a plain sum. With 800 by 600 and an area of
// 10, the point (5, 595) gives 1 + 4096 = 4097, bottom left. The right border begins at x = 790.
// An area of zero or less has no border.
int CCameraInputHandler::BorderCode(int x, int y, int width, int height, int area)
{
    if (area <= 0)
        return 0;
    int code = 0;
    if (x < area)
        code += 1;
    else if (x >= width - area)
        code += 16;
    if (y < area)
        code += 256;
    else if (y >= height - area)
        code += 4096;
    return code;
}

// The corners are sums of two sides: 257 is top left, 272 top right, 4097 bottom left and 4112
// bottom right. Code 0 gives shape 0.
int CCameraInputHandler::BorderCursor(int code)
{
    switch (code) {
    case 1: return 11;
    case 16: return 7;
    case 256: return 5;
    case 257: return 12;
    case 272: return 6;
    case 4096: return 9;
    case 4097: return 10;
    case 4112: return 8;
    default: return 0;
    }
}

void CCameraInputHandler::OnMouseMove(uint32_t, int x, int y)
{
    const bool modified = m_Owner->IsCtrl() || m_Owner->IsAlt();
    if (dragging) {
        // The mouse's movement since the last use, as the cursor summed it. The event's own point
        // will not do: the cursor is held while the camera is dragged, and the screen asks again
        // every frame at the held point, which is no movement of the mouse.
        int dx = g_mouseCursor.rawX.exchange(0), dy = g_mouseCursor.rawY.exchange(0);
        // The sums were read and cleared in one call each, so no movement is counted twice.
        // Scaling to the layout makes a drag turn the camera equally far at every resolution.
        m_Owner->ScalePointToLayout(dx, dy);
        if (!modified) {
            // The factor 0.0025 is one part in 400, half the layout's width: 40 units sideways
            // give 0.1, times 10 is 1, so the turn speed is MR() with the sign and size of the
            // flip setting.
            g_camera.SetTurnSpeed(MR() * g_settings.cameraFlipXAxis * (static_cast<float>(dx) * 0.0025f) * 10.0f);
            // A mostly sideways drag must not start a tilt: dx 8 and dy 3 leave the tilt at zero.
            // Once a tilt is under way, any vertical movement goes on steering it.
            const bool tilting = g_camera.tiltSpeed != 0.0f || g_camera.wantedTiltSpeed != 0.0f;
            if (!tilting && std::abs(dy) <= std::abs(dx))
                g_camera.SetTiltSpeed(0.0f);
            else
                g_camera.SetTiltSpeed(MP() * g_settings.cameraFlipYAxis * (static_cast<float>(dy) * 0.0033333334f) * 500.0f);
        } else {
            // With the modifier the same movement pans; 400 units across or 300 down give the full
            // MS().
            g_camera.SetMoveSpeed(static_cast<float>(dx) * 0.0025f * MS(), static_cast<float>(dy) * 0.0033333334f * MS());
        }
        g_mouseCursor.SetCursor(kCursorDrag);
        m_Handled = true;
        return;
    }
    const int area = g_settings.cameraBorderScrollArea;
    // Without a border area the cursor shape and the move speed are left alone.
    if (area <= 0)
        return;
    const int code = BorderCode(x, y, m_Owner->GetWidth(), m_Owner->GetHeight(), area);
    float hx = (code & 1) != 0 ? -1.0f : (code & 16) != 0 ? 1.0f : 0.0f;
    float hy = (code & 256) != 0 ? -1.0f : (code & 4096) != 0 ? 1.0f : 0.0f;
    // SetMoveSpeed replaces the old speed, so the held keys are added in here; otherwise each
    // mouse move would stop them. With the modifier the keys turn the camera and have no share in
    // the move.
    if (!modified) {
        hx += side * KS();
        hy -= forward * KS();
    }
    g_mouseCursor.SetCursor(BorderCursor(code));
    // Called for code 0 as well, which is what ends the scrolling when the pointer leaves the
    // border.
    g_camera.SetMoveSpeed(hx, hy);
    if (code != 0)
        m_Handled = true;
}

int CCameraInputHandler::OnMouseWheel(uint32_t, int delta, int, int)
{
    // The factor is one part in -120, and 120 is one notch of a Windows wheel: a notch forward
    // zooms by -MZ(), the direction of the zoom-in key.
    g_camera.Zoom(MZ() * static_cast<float>(delta) * -0.008333334f);
    return 1;
}

// Forgets held keys and a running drag, so that no release event is needed to bring the camera to
// rest.
void CCameraInputHandler::Cancel()
{
    dragging = false;
    forward = side = zoom = 0.0f;
    g_mouseCursor.rawX = 0;
    g_mouseCursor.rawY = 0;
    g_mouseCursor.SetDragging(false);
    g_camera.StopMotion();
}

// --- World hook ---

void CWorldInputHandler::OnLButtonDown(uint32_t, int x, int y)
{
    // The unit whose figure covers the point: a click beside it, inside the rectangle it was drawn
    // in, is a click on the ground.
    CMapObject* unit = g_worldClient.FindNextUnit(x, y);
    // The client may be null; units can then still be selected, but no orders are sent.
    CPlayerClient* client = CClientAPI::GetPlayerClient();
    if (!m_Owner->IsCtrl()) {
        if (unit != nullptr) {
            // The list keeps keys and not pointers, so a unit that has gone since is found missing
            // by GetUnit when an order is given.
            selection.push_back(unit->GetKey());
            g_worldClient.SelectObject(unit);
        } else if (client != nullptr) {
            const CVector point = g_worldClient.ScreenToWorld(x, y);
            // Each unit that still exists gets an order of its own to the same point.
            for (int32_t key : selection)
                if (CClientAPI::GetUnit(key) != nullptr)
                    client->SendPointOrder({key}, 0, point);
        }
    } else if (unit != nullptr && client != nullptr) {
        // With Ctrl held, a click on a unit does not select it but makes it the target of an order
        // for every selected unit that still exists.
        for (int32_t key : selection)
            if (CClientAPI::GetUnit(key) != nullptr)
                client->SendObjectOrder({key}, unit->GetKey(), 6, 0);
    }
}

// Clears this hook's list and the client's own selection together, so that the two stay in step.
void CWorldInputHandler::OnRButtonDown(uint32_t, int, int)
{
    selection.clear();
    g_worldClient.DeselectObject(nullptr);
}

void CWorldInputHandler::OnKeyDown(uint32_t key, int, int)
{
    // Key 17 is Ctrl, shown by the attack cursor while it is down; key 32 is Space and toggles the
    // server's pause.
    if (key == 17)
        g_mouseCursor.SetCursor(kCursorAttack);
    else if (key == 32)
        CAppAPI::SetServerPaused(!CAppAPI::IsServerPaused());
}

void CWorldInputHandler::OnKeyUp(uint32_t key, int, int)
{
    if (key == 17)
        g_mouseCursor.SetCursor(CURSOR_DEFAULT);
}
