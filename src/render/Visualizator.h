// The renderer that the rest of the program sees: it builds the 3D device for the window and the
// settings, sets its states, matrices, scene light and ambient colour, frames and times each scene,
// sets the gamma ramp, restores lost surfaces and offers the drawing operations of the game.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "render/materials/Light.h"

class CSettings;
class CDXDirect3DDevice;
class CRenderEffects;
class CTexture;
class CTransformPipeline;
class CPolyline;
class IFigureDrawing;
class CMaterial;
struct CTLVertex;
struct RECT;

enum VisualizatorFlags : uint32_t {
    VISUALIZATOR_ACTIVE = 1,
    VISUALIZATOR_CREATED = 2,
};

// The points of a light strip, in the form the transform pipeline takes (x, y, z, w).
struct CStripPoints {
    const struct CTransformedVertex* points = nullptr;
    int count = 0;
};

// Camera-facing sprites: the centres and radii, in the form the transform pipeline takes.
struct CSpriteList {
    const struct CSprite* sprites = nullptr;
    int count = 0;
};

// A sprite's texture rectangle (u0, v0 at the top left; u1, v1 at the bottom right).
struct CSpriteFrame {
    float u0, v0, u1, v1;
};

// The look of each sprite of a list: its colour (ARGB) and its frame.
struct CSpriteStyle {
    uint32_t colour = 0xFFFFFFFF;
    const CSpriteFrame* frame = nullptr;
};

struct CSpriteStyleList {
    const CSpriteStyle* styles = nullptr;
    int count = 0;
};

// A point of a screen polyline, in pixels.
struct CScreenPoint {
    int32_t x, y;
};

class CD3DVisualizator {
public:
    static constexpr uint32_t kNoShortestFrame = 0x80000000u;

    ~CD3DVisualizator();

    // Failures of the device are reported; false when a report returned.
    bool Create(CSettings& settings);
    void Release();
    bool BeginScene();
    void EndScene();
    // 0 on success.
    int32_t Flip();
    uint32_t GetFrameTime() const { return frameTime; }
    // False (nothing stored) when the display cannot set a gamma ramp.
    bool SetGamma(float brightness, float contrast, float gamma);
    void GetGamma(float& brightness, float& contrast, float& gammaValue) const;
    bool RestoreSurfaces();
    // The frustum of the camera: the renderer sits below the client, so the shell hands it over.
    void SetCameraFrustum(float nearDistance, float farDistance, float viewAngle);
    // Matrices and pipeline viewport for a rectangle; fieldOfView 0 takes the camera's angle.
    void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, float fieldOfView);
    bool IsCreated() const { return (flags & VISUALIZATOR_CREATED) != 0; }
    bool IsActive() const { return (flags & VISUALIZATOR_ACTIVE) != 0; }
    void SetActive(bool on) { flags = on ? (flags | VISUALIZATOR_ACTIVE) : (flags & ~VISUALIZATOR_ACTIVE); }
    bool IsFullScreen() const;
    CDXDirect3DDevice* GetDevice() const { return device; }
    CRenderEffects* GetRenderEffects() const { return effects; }
    CTransformPipeline* GetPipeline() const { return pipeline; }
    // The scene light (the sun): kept counted, the previous one released, and handed to the
    // pipeline for figure lighting. Release lets go of it.
    void SetLight(CLight* light);
    CLight* GetLight() const { return light; }
    void SetLightAndAmbient(CLight* light, float r, float g, float b);
    void SetAmbientColor(uint32_t argb);
    uint32_t GetAmbientColor() const { return ambientColor; }
    int SetFogColor(uint32_t colour);
    int Clear();
    uint32_t GetZBufferMode() const;
    int SetAlphaBlend(uint32_t source, uint32_t destination);
    int SetTexture(int stage, CTexture* texture);
    int DrawTLTriangles(CTLVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

    // Drawing operations.
    // A figure, handed to its client half: 1 without drawing when the figure is hidden (or has no
    // half), else the half's answer.
    int DrawFigureLit(IFigureDrawing* figure, CLight* const* lights, int lightCount, CMaterial* material, uint8_t alpha,
                      RECT* rect, CTexture* base, CTexture* overlay);
    int DrawFigure(IFigureDrawing* figure, const float* rotation, const float* offset, int flag, uint8_t alpha,
                   RECT* rect);
    int DrawLines(CPolyline& polyline);
    // Clip mode 0 draws unclipped, 1 clips against the view, 2 draws nothing.
    int DrawStrip(const CStripPoints& points, float width, int clipMode, float uSpan, float vTop, float vSpan);
    // Back to front, in rounds of at most 511; additive draws with the blend (source alpha, one).
    int DrawSprites(bool additive, const CSpriteList& sprites, const CSpriteStyleList& styles);
    int DrawMarker(const float position[3], float size, const float axisA[3], const float axisB[3]);
    int DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t alpha, bool outline);
    int DrawPolyline(const CScreenPoint* points, int count, uint32_t colour);
    int DrawTexturedQuad(CTexture* texture, float x, float y, float scale);

    // The named frame statistics of the last ended scene ("FPS", "num verts", "num trias").
    const std::map<std::string, std::string>& GetStatistics() const { return statistics; }

    uint32_t flags = 0;
    int width = 0, height = 0;
    uint32_t clearColor = 0xFF000000;
    uint32_t scenes = 0, flips = 0;
    uint32_t freeVideoMemory = 64u << 20, freeTextureMemory = 64u << 20;

    // Frame timing, in milliseconds.
    uint32_t frameTime = 0;
    uint32_t shortestFrame = kNoShortestFrame;
    uint32_t longestFrame = 0;
    uint32_t averageFrame = 0;
    uint32_t totalTime = 0;
    uint32_t frameCount = 0;
    uint32_t frameStart = 0;
    uint32_t previousFrameStart = 0;
    uint32_t secondAccumulator = 0;
    uint32_t secondFrames = 0;

private:
    void BuildMatrices(int32_t left, int32_t top, int32_t right, int32_t bottom, float viewAngle, float aspect);

    CDXDirect3DDevice* device = nullptr; // counted
    CTransformPipeline* pipeline = nullptr; // counted
    CRenderEffects* effects = nullptr; // counted
    CLight* light = nullptr; // counted
    CLightManager lights;
    bool lightsCreated = false;
    uint32_t ambientColor = 0;
    float gamma[3] = {0, 0, 0};
    float nearDistance = 1.0f, farDistance = 100.0f, cameraViewAngle = 0.8975979f;
    std::map<std::string, std::string> statistics;
};

CD3DVisualizator* GetVisualizator();
