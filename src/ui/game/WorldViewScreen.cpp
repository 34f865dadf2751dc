/*
 * Hands the whole screen to the client's world renderer and leaves play to three input hooks.
 * Create installs the hooks, then unlocks the global camera and aims it; Destroy locks it again,
 * so the two must stay paired.
 */
#include "ui/game/WorldViewScreen.h"

#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "core/math/Quaternion.h"
#include "ui/game/InputHooks.h"

bool CWorldViewScreen::Draw3D(CD3DVisualizator*)
{
    CClientAPI::RenderWorld();
    return true;
}

void CWorldViewScreen::Create()
{
    AddInputHook(new CEmptyInputHook(m_Owner));
    AddInputHook(new CWorldInputHandler(m_Owner));
    AddInputHook(new CCameraInputHandler(m_Owner));
    g_camera.SetLocked(false);
    g_camera.SetLookAt(CVector{30.0f, 30.0f, 0.0f});
    // Looking down on the zone: the orientation turned 225 degrees about the x axis, r on the left.
    CQuaternion r;
    CQuaternion::SetAngleAxis(r, 5.0f * 3.14159265358979f / 4.0f, CVector{1.0f, 0.0f, 0.0f});
    // Taken after SetLookAt, so the turn builds on whatever orientation the camera has by then.
    // The product does not commute: swapping r and q gives a different view.
    const CQuaternion q = g_camera.m_LocalOrientation;
    CQuaternion turned;
    turned.w = r.w * q.w - r.x * q.x - r.y * q.y - r.z * q.z;
    turned.x = r.w * q.x + r.x * q.w + r.y * q.z - r.z * q.y;
    turned.y = r.w * q.y - r.x * q.z + r.y * q.w + r.z * q.x;
    turned.z = r.w * q.z + r.x * q.y - r.y * q.x + r.z * q.w;
    g_camera.m_LocalOrientation = turned;
}

void CWorldViewScreen::Destroy()
{
    g_camera.SetLocked(true);
}
