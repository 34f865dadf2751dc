// A polyline of points in four-wide blocks, drawn as a screen line strip when it is wholly in view.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "render/AlignedArray.h"
#include "render/RenderTypes.h"

class CDXDirect3DDevice;
class CTransformPipeline;

class CPolyline {
public:
    // Returns the new point count. The unused lanes of the last block repeat the new point, so
    // four-wide work never reads undefined points.
    int AddPoint(const CVector& point);
    // Transforms the points with the top of stack 2 and draws them only when every point is inside.
    int Draw(CTransformPipeline& pipeline, CDXDirect3DDevice& device);

    int GetPointCount() const { return m_PointCount; }
    const CAlignedArray<CPositionBlock>& GetBlocks() const { return m_Blocks; }

    uint32_t m_Colour = 0xFFFFFFFF;

private:
    CAlignedArray<CPositionBlock> m_Blocks;
    int m_PointCount = 0;
};

// Draws screen vertices as a flat-shaded line strip in the colour (alpha forced opaque).
void DrawScreenLineStrip(CDXDirect3DDevice& device, const CTransformedVertex* vertices, int count, uint32_t colour);
