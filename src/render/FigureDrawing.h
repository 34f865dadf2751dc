// What the visualizator draws a figure through: the figure's client half, which lives above the
// renderer with the figures themselves.
#pragma once
#include <cstdint>

#include "platform/DDrawTypes.h"

class CD3DVisualizator;
class CLight;
class CMaterial;
class CTexture;

class IFigureDrawing {
public:
    virtual ~IFigureDrawing() = default;
    // The state word of the figure the half draws; bit 0x80 hides it.
    virtual uint32_t GetFigureState() const = 0;
    // The plain draw; the rotation, offset and flag are carried for the caller and not used.
    virtual int Draw(CD3DVisualizator& visualizator, const float* rotation, const float* offset, int flag,
                     uint8_t alpha, RECT* rect) = 0;
    // The draw lit by the point lights that reach the owner and the scene light, in the material;
    // the two layer textures are used only when both are given.
    virtual int DrawLit(CD3DVisualizator& visualizator, CLight* const* lights, int lightCount, CMaterial* material,
                        uint8_t alpha, RECT* rect, CTexture* base, CTexture* overlay) = 0;
};

// State bit of a hidden figure: the visualizator skips it.
constexpr uint32_t kFigureHiddenBit = 0x80;
