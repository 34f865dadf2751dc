/*
 * Collects points in four-lane blocks, transforms whole blocks to the screen and hands the result
 * to a line-strip routine that also accepts screen vertices from elsewhere. Both drawing functions
 * share one static scratch area: Draw fills its transformed array and DrawScreenLineStrip reads
 * that while filling only the strip, so the two arrays must stay separate.
 */
#include "render/Polyline.h"

#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "render/TransformPipeline.h"

namespace {

// The line-strip vertex: position, diffuse and specular colours.
struct CLineVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
};
static_assert(sizeof(CLineVertex) == 24);

struct PolylineScratch {
    CAlignedArray<CTransformedVertex> transformed;
    CAlignedArray<uint8_t> codes;
    CAlignedArray<CLineVertex> strip;
};

PolylineScratch& PolylineScratchArea()
{
    static PolylineScratch scratch;
    return scratch;
}

} // namespace

int CPolyline::AddPoint(const CVector& p)
{
    if (m_PointCount == 4 * m_Blocks.GetSize())
        m_Blocks.SetSize(m_Blocks.GetSize() + 1);
    CPositionBlock& block = m_Blocks[m_PointCount / 4];
    // Point 5 opens block 1 and fills its lanes 0 to 3; point 6 then overwrites lanes 1 to 3.
    for (int lane = m_PointCount % 4; lane < 4; ++lane) {
        block.x[lane] = p.x;
        block.y[lane] = p.y;
        block.z[lane] = p.z;
        block.w[lane] = 1.0f;
    }
    return ++m_PointCount;
}

int CPolyline::Draw(CTransformPipeline& pipeline, CDXDirect3DDevice& device)
{
    PolylineScratch& s = PolylineScratchArea();
    // Sized in whole blocks, not points, because the transform works four lanes at a time: 5
    // points need room for 8. The padding lanes repeat the last point, so they cannot change the
    // visibility answer.
    const int count = 4 * m_Blocks.GetSize();
    s.transformed.Reserve(count);
    s.codes.Reserve(count);
    const int result = pipeline.pipeline->TransformBlocksClip(pipeline.Top(STACK_TO_CLIP), m_Blocks.GetData(),
                                                              s.transformed.GetData(), s.codes.GetData(),
                                                              m_Blocks.GetSize());
    if (result == VISIBLE_INSIDE)
        DrawScreenLineStrip(device, s.transformed.GetData(), m_PointCount, m_Colour);
    return 1;
}

void DrawScreenLineStrip(CDXDirect3DDevice& device, const CTransformedVertex* vertices, int count, uint32_t colour)
{
    PolylineScratch& s = PolylineScratchArea();
    s.strip.Reserve(count);
    // The specular alpha of 255 is the fog factor for no fog, so the line keeps its plain colour.
    for (int i = 0; i < count; ++i)
        s.strip[i] = {vertices[i].x, vertices[i].y, vertices[i].z, vertices[i].rhw, colour | 0xFF000000u, 0xFF000000u};
    IDirect3DDevice7* d = device.m_Device;
    d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    {
        // Only the draw call itself runs under the render lock.
        CRenderLockGuard lock;
        device.m_Result = d->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR,
                                           s.strip.GetData(), static_cast<uint32_t>(count), 0);
    }
    device.m_Vertices += static_cast<uint32_t>(count);
    device.m_Triangles += static_cast<uint32_t>(count / 3);
    device.m_DrawCalls += 1;
    // Puts back fixed values, modulate and Gouraud, not the ones found on entry; a caller that
    // uses others must set them again.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
}
