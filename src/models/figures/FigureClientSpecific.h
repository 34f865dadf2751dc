// The presentation half of a figure: it animates frame textures, chooses the vertex colours
// (uniform colours, the ambient colour or lighting), draws the mesh through the device or through
// the owner's shared model mesh, keeps the screen rectangle of its last draw and draws the figure's
// box for debugging. The visualizator draws a figure by handing it to its half.
#pragma once
#include <cstdint>

#include "core/objects/BaseObject.h"
#include "platform/DDrawTypes.h"
#include "render/AlignedArray.h"
#include "render/FigureDrawing.h"
#include "render/RenderTypes.h"

class CFigure;
class CD3DVisualizator;
class IFigureMeshDraw;

// What the half needs of the client world it is drawn in. The client world implements it; the
// figure manager hands it to every half it attaches.
class IFigureClientWorld {
public:
    virtual ~IFigureClientWorld() = default;
    // The world's tick counter plus its tick fraction: the clock of the frame textures.
    virtual float GetFigureClock() const = 0;
    // The world's bounds-display bit (0x4000 of its state word): figures draw their boxes.
    virtual bool IsBoundsDisplayOn() const = 0;
};

// The state bit of a half that animates a frame texture.
constexpr uint32_t kFigureHalfAnimatesBit = 0x200;

class CFigureClientSpecific : public CBaseObject, public IFigureDrawing {
public:
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CFigureClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CFigureClientSpecific; }

    // Set by CFigure::SetClientSpecific; cleared when the figure lets the half go.
    void SetFigure(CFigure* figure) { m_Figure = figure; }
    CFigure* GetFigure() const { return m_Figure; }
    void SetClientWorld(IFigureClientWorld* world) { m_World = world; }
    IFigureClientWorld* GetClientWorld() const { return m_World; }

    uint32_t GetFigureState() const override;
    int Draw(CD3DVisualizator& visualizator, const float* rotation, const float* offset, int flag, uint8_t alpha,
             RECT* rect) override;
    int DrawLit(CD3DVisualizator& visualizator, CLight* const* lights, int lightCount, CMaterial* material,
                uint8_t alpha, RECT* rect, CTexture* base, CTexture* overlay) override;
    // The frame offset of the figure's frame texture at time t (ticks); other textures keep theirs.
    void AnimateTexture(float t);
    // The figure's box as a red line strip, when the world shows bounds.
    void DrawBounds(CD3DVisualizator& visualizator);

    RECT m_ScreenRect{};

private:
    // Step 6 of the draws: the positions to draw, with the vertex offsets applied.
    const CPositionBlock* DrawnPositions();
    void LightFigure(CD3DVisualizator& visualizator, CLight* const* lights, int lightCount, CMaterial* material,
                     uint8_t alpha, IFigureMeshDraw* shared);
    void TakeRect(int drawResult, RECT* rect, const RECT& drawn);

    CFigure* m_Figure = nullptr;
    IFigureClientWorld* m_World = nullptr;
};

// A new half for the client-specific manager (kind 69).
CBaseObject* MakeFigureClientSpecific();
