// What the lit figure drawing needs of the model mesh that the figures of one owner share: the
// shared mesh keeps every part's arrays and draws a part by the figure's name.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "platform/DDrawTypes.h"
#include "render/AlignedArray.h"

class CDXDirectDrawSurface;
class CLight;
class CMaterial;

// The per-draw values of a part's drawing.
struct SFigurePartDraw {
    uint32_t flags = 0;            // device mesh flags; 8 turns specular highlights on for the draw
    uint32_t* diffuse = nullptr;   // one colour per normal of the part
    uint32_t* specular = nullptr;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    const CVector* offsets = nullptr; // vertex offsets (the displaced draws)
    int offsetCount = 0;
    CDXDirectDrawSurface* base = nullptr; // the two layers (the two-layer draws)
    CDXDirectDrawSurface* overlay = nullptr;
};

class IFigureMeshDraw {
public:
    virtual ~IFigureMeshDraw() = default;
    // Sizes both lists to one entry per normal of the part and fills them.
    virtual void FillPartColours(const char* part, uint32_t diffuse, uint32_t specular,
                                 CAlignedArray<uint32_t>& diffuseList, CAlignedArray<uint32_t>& specularList) = 0;
    // Sizes both lists and lights the part (the lights already in the part's space).
    virtual void LightPart(const char* part, CLight* const* lights, int lightCount, CMaterial* material,
                           uint8_t alpha, CAlignedArray<uint32_t>& diffuseList,
                           CAlignedArray<uint32_t>& specularList) = 0;
    // The device's answer: 0 drawn, 1 drawn clipped, 2 nothing drawn (a missing part too).
    virtual int DrawPart(const char* part, const SFigurePartDraw& draw) = 0;
    virtual int DrawPartDisplaced(const char* part, const SFigurePartDraw& draw) = 0;
    virtual int DrawPartTwoLayers(const char* part, const SFigurePartDraw& draw) = 0;
    virtual int DrawPartTwoLayersDisplaced(const char* part, const SFigurePartDraw& draw) = 0;
    // The screen rectangle of the part's last draw; false for a missing part.
    virtual bool GetPartRect(const char* part, RECT& out) const = 0;
};
