// The camera of the client world. For now it holds its placement and the tick time it has been
// advanced by; paths, limits and movement join it with the client world.
#pragma once
#include "core/math/Quaternion.h"
#include <vector>

#include "core/math/Vector.h"

class CSettings;

class CCamera {
public:
    void InitFromSettings(const CSettings& settings, float nearClip, float farClip, float viewAngle);
    // Advances by a number of ticks (fractions allowed).
    void Update(float ticks);
    void RecordPathAt(float time);
    void PlayPathAt(float time);

    // Where the camera looks: x and y of the point, z its own height value. The view follows from
    // it when it is rebuilt; the ground clamp and the stored views join with the camera's motion.
    void SetLookAt(const CVector& point) { lookAt = {point.x, point.y, lookHeight}; }
    void RebuildView() {}
    void KeepAboveGround() {}
    // Takes stored view slot 0-7.
    void RestoreView(int slot) { restoredView = slot; }
    void SetYaw(float angle) { yaw = angle; }
    void SetFixedView(float viewDistance, const CQuaternion& viewOrientation, float viewPitch)
    {
        distance = viewDistance;
        orientation = viewOrientation;
        pitch = viewPitch;
        fixedView = true;
    }

    // A shake at a point: how long it lasts (seconds), how strong it is and how fast it dies away.
    // The camera's motion plays the shakes it is given.
    struct CShake {
        CVector point;
        float length = 0, amplitude = 0, decay = 0;
    };
    void AddShake(const CVector& point, float length, float amplitude, float decay)
    {
        shakes.push_back({point, length, amplitude, decay});
    }

    float position[3] = {0, 0, 0};
    std::vector<CShake> shakes;
    CVector lookAt;
    float lookHeight = 0.0f;
    float distance = 0.0f;
    CQuaternion orientation;
    float pitch = 0.0f;
    float yaw = 0.0f;
    bool fixedView = false;
    int restoredView = -1;
    float nearClip = 0, farClip = 0, viewAngle = 0;
    double advancedTicks = 0;
    bool recordingPath = false;
    bool playingPath = false;
};

extern CCamera g_camera;
