// The renderer front end as far as the shell needs it: it builds the 3D device for the window and
// the settings, clears and frames each scene, and presents the frame. The drawing slots, lights and
// frame statistics join it with the visualizator's own issue.
#pragma once
#include <cstdint>

class CSettings;
class CDXDirect3DDevice;
class CLight;
class CTransformPipeline;

enum VisualizatorFlags : uint32_t {
    VISUALIZATOR_ACTIVE = 1,
    VISUALIZATOR_CREATED = 2,
};

class CD3DVisualizator {
public:
    ~CD3DVisualizator();

    bool Create(const CSettings& settings);
    void Release();
    bool BeginScene();
    void EndScene();
    // 0 on success.
    int32_t Flip();
    void SetGamma(float brightness, float contrast, float gamma);
    bool RestoreSurfaces();
    bool IsCreated() const { return (flags & VISUALIZATOR_CREATED) != 0; }
    bool IsActive() const { return (flags & VISUALIZATOR_ACTIVE) != 0; }
    void SetActive(bool on) { flags = on ? (flags | VISUALIZATOR_ACTIVE) : (flags & ~VISUALIZATOR_ACTIVE); }
    bool IsFullScreen() const;
    CDXDirect3DDevice* GetDevice() const { return device; }
    // The scene light (the sun): kept counted, the previous one released, and handed to the
    // pipeline for figure lighting. Release lets go of it.
    void SetLight(CLight* light);
    CLight* GetLight() const { return light; }

    uint32_t flags = 0;
    int width = 0, height = 0;
    uint32_t clearColor = 0xFF000000;
    float gamma[3] = {0, 0, 0};
    uint32_t scenes = 0, flips = 0;
    uint32_t freeVideoMemory = 64u << 20, freeTextureMemory = 64u << 20;

private:
    CDXDirect3DDevice* device = nullptr; // counted
    CTransformPipeline* pipeline = nullptr; // counted
    CLight* light = nullptr; // counted
};

CD3DVisualizator* GetVisualizator();
