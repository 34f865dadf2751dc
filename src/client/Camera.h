// The camera of the client world. For now it holds its placement and the tick time it has been
// advanced by; paths, limits and movement join it with the client world.
#pragma once

class CSettings;

class CCamera {
public:
    void InitFromSettings(const CSettings& settings, float nearClip, float farClip, float viewAngle);
    // Advances by a number of ticks (fractions allowed).
    void Update(float ticks);
    void RecordPathAt(float time);
    void PlayPathAt(float time);

    float position[3] = {0, 0, 0};
    float nearClip = 0, farClip = 0, viewAngle = 0;
    double advancedTicks = 0;
    bool recordingPath = false;
    bool playingPath = false;
};

extern CCamera g_camera;
