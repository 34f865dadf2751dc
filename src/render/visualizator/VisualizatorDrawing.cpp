// The visualizator's drawing operations: line objects, the ground marker, interface rectangles,
// screen polylines and textured screen quads.
#include <vector>

#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Polyline.h"
#include "render/RenderLock.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"

namespace {

struct CColourScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
};
static_assert(sizeof(CColourScreenVertex) == 24);
constexpr uint32_t kColourScreenFormat = 0xC4;

void SetStageZeroOps(IDirect3DDevice7* d, uint32_t op)
{
    d->SetTextureStageState(0, D3DTSS_COLOROP, op);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
}

} // namespace

int CD3DVisualizator::DrawLines(CPolyline& polyline)
{
    if (device != nullptr && pipeline != nullptr)
        polyline.Draw(*pipeline, *device);
    return 1;
}

int CD3DVisualizator::DrawMarker(const float p[3], float size, const float a[3], const float b[3])
{
    if (device == nullptr)
        return 1;
    const float u = size / 3.0f;
    const float corners[6][2] = {{3 * u, 2 * u}, {-3 * u, 2 * u}, {0, -5 * u}, {2 * u, 1.4f * u}, {-2 * u, 1.4f * u},
                                 {0, -4 * u}};
    CPositionBlock blocks[2] = {};
    for (int i = 0; i < 8; ++i) {
        CPositionBlock& block = blocks[i / 4];
        const int k = i % 4;
        // The two positions past the six corners are the marker's centre.
        const float ka = i < 6 ? corners[i][0] : 0.0f, kb = i < 6 ? corners[i][1] : 0.0f;
        block.x[k] = p[0] + ka * a[0] + kb * b[0];
        block.y[k] = p[1] + ka * a[1] + kb * b[1];
        block.z[k] = p[2] + 0.3f;
        block.w[k] = 1.0f;
    }
    static const uint16_t kIndices[18] = {0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 3, 5, 2, 0, 3};
    static const CTexCoord kTexCoords[8] = {};
    CQuadMeshRecord mesh;
    mesh.positions = blocks;
    mesh.texCoords = kTexCoords;
    mesh.blockCount = 2;
    mesh.indices = kIndices;
    mesh.indexCount = 18;
    mesh.diffuse = 0x8000FF00;
    mesh.specular = 0xFF000000;
    mesh.volume = nullptr;
    mesh.depthFactor = 1.0f;
    device->DrawMeshQuads(mesh);
    return 1;
}

int CD3DVisualizator::DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t alpha, bool outline)
{
    if (x1 < x0 || y1 < y0)
        return 0;
    if (device == nullptr)
        return 1;
    IDirect3DDevice7* d = device->m_Device;
    const float inset = outline ? 1.0f : 0.0f;
    const float left = static_cast<float>(x0) + inset, top = static_cast<float>(y0) + inset;
    const float right = static_cast<float>(x1) - inset, bottom = static_cast<float>(y1) - inset;
    const uint32_t shade = static_cast<uint32_t>(alpha) << 24;
    const CColourScreenVertex fill[4] = {{left, top, 0, 1, shade, 0xFF000000},
                                         {left, bottom, 0, 1, shade, 0xFF000000},
                                         {right, bottom, 0, 1, shade, 0xFF000000},
                                         {right, top, 0, 1, shade, 0xFF000000}};
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    device->BindSurface(0, nullptr);
    device->DrawIndexed(D3DPT_TRIANGLELIST, kColourScreenFormat, fill, 4, kIndices, 6, 0);
    if (outline) {
        const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
        const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
        const CColourScreenVertex frame[5] = {{fx0, fy0, 0, 1, 0xFFFFFFFF, 0xFF000000},
                                              {fx0, fy1, 0, 1, 0xFFFFFFFF, 0xFF000000},
                                              {fx1, fy1, 0, 1, 0xFFFFFFFF, 0xFF000000},
                                              {fx1, fy0, 0, 1, 0xFFFFFFFF, 0xFF000000},
                                              {fx0, fy0, 0, 1, 0xFFFFFFFF, 0xFF000000}};
        d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        SetStageZeroOps(d, D3DTOP_DISABLE);
        {
            CRenderLockGuard lock;
            d->DrawPrimitive(D3DPT_LINESTRIP, kColourScreenFormat, frame, 5, 0);
        }
        device->m_Vertices += 5;
        device->m_DrawCalls += 1;
        SetStageZeroOps(d, D3DTOP_MODULATE);
        d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    }
    return 1;
}

int CD3DVisualizator::DrawPolyline(const CScreenPoint* points, int count, uint32_t colour)
{
    if (points == nullptr || count < 2)
        return 0;
    if (device == nullptr)
        return 1;
    std::vector<CColourScreenVertex> vertices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        vertices[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y), 0, 1, colour | 0xFF000000,
                       0xFF000000};
    IDirect3DDevice7* d = device->m_Device;
    SetStageZeroOps(d, D3DTOP_DISABLE);
    {
        CRenderLockGuard lock;
        d->DrawPrimitive(D3DPT_LINESTRIP, kColourScreenFormat, vertices.data(), static_cast<uint32_t>(count), 0);
    }
    device->m_Vertices += static_cast<uint32_t>(count);
    device->m_DrawCalls += 1;
    SetStageZeroOps(d, D3DTOP_MODULATE);
    return 1;
}

int CD3DVisualizator::DrawTexturedQuad(CTexture* texture, float x, float y, float scale)
{
    if (texture == nullptr)
        return 0;
    if (device == nullptr)
        return 1;
    // The size comes from the texture's surface: the picture as the texture layer loaded it.
    const IDirectDrawSurface7* surface =
        texture->m_Surface != nullptr ? texture->m_Surface->m_Surface : nullptr;
    const float w = surface != nullptr ? static_cast<float>(surface->Width()) * scale : 0.0f;
    const float h = surface != nullptr ? static_cast<float>(surface->Height()) * scale : 0.0f;
    SetTexture(0, texture);
    const CTLVertex quad[4] = {{x, y, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                               {x, y + h, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                               {x + w, y, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 1, 0},
                               {x + w, y + h, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 1, 1}};
    // The strip's two triangles as a list, in the strip's own winding: the display draws lists only.
    static const uint16_t kStripAsList[6] = {0, 1, 2, 2, 1, 3};
    device->DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, quad, 4, kStripAsList, 6, 0);
    return 1;
}
