// The renderer front end. For now it opens, counts scenes and flips; the software device and its
// surfaces join it with the graphics layer.
#pragma once
#include <cstdint>

class CSettings;

enum VisualizatorFlags : uint32_t {
    VISUALIZATOR_ACTIVE = 1,
    VISUALIZATOR_CREATED = 2,
};

class CD3DVisualizator {
public:
    bool Create(const CSettings& settings);
    void Release();
    bool BeginScene();
    void EndScene();
    // 0 on success.
    int32_t Flip();
    void SetGamma(float brightness, float contrast, float gamma);
    bool RestoreSurfaces() { return true; }
    bool IsCreated() const { return (flags & VISUALIZATOR_CREATED) != 0; }
    bool IsActive() const { return (flags & VISUALIZATOR_ACTIVE) != 0; }
    void SetActive(bool on) { flags = on ? (flags | VISUALIZATOR_ACTIVE) : (flags & ~VISUALIZATOR_ACTIVE); }
    bool IsFullScreen() const { return false; }

    uint32_t flags = 0;
    int width = 0, height = 0;
    float gamma[3] = {0, 0, 0};
    uint32_t scenes = 0, flips = 0;
    uint32_t freeVideoMemory = 64u << 20, freeTextureMemory = 64u << 20;
};

CD3DVisualizator* GetVisualizator();
