// The game's one camera as a test found it, put back when the test ends: the view, the motion and
// the following a played game leaves behind would otherwise show in the next test's frames.
#pragma once
#include "client/Camera.h"
#include "client/WorldClient.h"

// Construction only reads g_camera and the camera pointer of g_worldClient; destruction writes
// them back, so make one before the test touches either. The client's camera is kept as a bare
// pointer and must outlive the snapshot; its own values are saved only when it is g_camera itself.
class CCameraSnapshot {
public:
    CCameraSnapshot()
        : m_ClientCamera(g_worldClient.GetCamera()), m_State(g_camera.GetState()), m_Place(g_camera.m_LocalPosition),
          m_WorldPlace(g_camera.m_WorldPosition), m_Turn(g_camera.m_LocalOrientation),
          m_WorldTurn(g_camera.m_WorldOrientation), m_Values(Values())
    {
    }
    ~CCameraSnapshot()
    {
        // The field writes come after SetCamera and SetState, so the saved values stand even where
        // those calls change some of them.
        g_worldClient.SetCamera(m_ClientCamera);
        g_camera.SetState(m_State);
        g_camera.m_LocalPosition = m_Place;
        g_camera.m_WorldPosition = m_WorldPlace;
        g_camera.m_LocalOrientation = m_Turn;
        g_camera.m_WorldOrientation = m_WorldTurn;
        SValues& v = m_Values;
        g_camera.scrollVelocity = v.scrollVelocity, g_camera.wantedScrollVelocity = v.wantedScrollVelocity;
        g_camera.turnSpeed = v.turnSpeed, g_camera.wantedTurnSpeed = v.wantedTurnSpeed;
        g_camera.tiltSpeed = v.tiltSpeed, g_camera.wantedTiltSpeed = v.wantedTiltSpeed;
        g_camera.zoomSpeed = v.zoomSpeed, g_camera.wantedZoomSpeed = v.wantedZoomSpeed;
        g_camera.lookAt = v.lookAt, g_camera.groundOffset = v.groundOffset, g_camera.distance = v.distance;
        g_camera.yaw = v.yaw, g_camera.pitch = v.pitch, g_camera.shakes = v.shakes;
        g_camera.boundsCentre = v.boundsCentre, g_camera.boundsRadius = v.boundsRadius;
        g_camera.targetKey = v.targetKey;
        g_camera.nearClip = v.nearClip, g_camera.farClip = v.farClip, g_camera.viewAngle = v.viewAngle;
    }
    // A copy would restore the same values a second time, at the end of its own life.
    CCameraSnapshot(const CCameraSnapshot&) = delete;
    CCameraSnapshot& operator=(const CCameraSnapshot&) = delete;

private:
    // A field added here also needs its place in Values() and a line in the destructor.
    struct SValues {
        CVector scrollVelocity, wantedScrollVelocity;
        float turnSpeed, wantedTurnSpeed, tiltSpeed, wantedTiltSpeed, zoomSpeed, wantedZoomSpeed;
        CVector lookAt;
        float groundOffset, distance;
        CQuaternion yaw;
        float pitch;
        std::vector<CCamera::SShake> shakes;
        CVector boundsCentre;
        float boundsRadius;
        int32_t targetKey;
        float nearClip, farClip, viewAngle;
    };
    static SValues Values()
    {
        const CCamera& c = g_camera;
        // Filled by position, in the order SValues declares its members: swapping two neighbouring
        // floats, such as turnSpeed and wantedTurnSpeed, would still compile and restore each into
        // the other.
        return {c.scrollVelocity, c.wantedScrollVelocity, c.turnSpeed, c.wantedTurnSpeed, c.tiltSpeed,
                c.wantedTiltSpeed, c.zoomSpeed, c.wantedZoomSpeed, c.lookAt, c.groundOffset, c.distance,
                c.yaw, c.pitch, c.shakes, c.boundsCentre, c.boundsRadius, c.targetKey, c.nearClip, c.farClip,
                c.viewAngle};
    }

    CCamera* m_ClientCamera;
    uint32_t m_State;
    CVector m_Place, m_WorldPlace;
    CQuaternion m_Turn, m_WorldTurn;
    SValues m_Values;
};
