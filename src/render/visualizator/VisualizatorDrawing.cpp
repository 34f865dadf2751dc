// The visualizator's drawing operations: line objects, light strips, sprites, the ground marker,
// interface rectangles, screen polylines and textured screen quads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/AlignedArray.h"

#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Polyline.h"
#include "render/RenderLock.h"
#include "render/ScreenClipper.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"

namespace {

// Untextured vertex for DrawRect and DrawPolyline, already in screen coordinates. Direct3D reads
// it as raw memory by the format code below, so field order, size and code have to change
// together.
struct CColourScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
};
static_assert(sizeof(CColourScreenVertex) == 24);
constexpr uint32_t kColourScreenFormat = 0xC4;

// The line drawing below switches stage 0 to D3DTOP_DISABLE, so that the plain vertex colour comes
// through whatever texture is bound, and afterwards to D3DTOP_MODULATE. That value is fixed, not
// read back, so the code counts on MODULATE as the usual state.
void SetStageZeroOps(IDirect3DDevice7* d, uint32_t op)
{
    d->SetTextureStageState(0, D3DTSS_COLOROP, op);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
}

// Scratch of the light strips: kept at their largest size between frames.
struct CStripScratch {
    CAlignedArray<CTransformedVertex> transformed;
    CAlignedArray<uint8_t> codes;
    CAlignedArray<CTLVertex> points;
    CAlignedArray<CTLVertex> vertices;
    CAlignedArray<uint16_t> indices;
};

// One static instance serves each DrawStrip call, so its contents hold only until the next call
// and two calls must not overlap.
CStripScratch& StripScratch()
{
    static CStripScratch scratch;
    return scratch;
}

// Scratch of the sprites: kept at their largest size between frames.
struct CSpriteScratch {
    CAlignedArray<CTLVertex> vertices;
    CAlignedArray<CTLVertex> sorted; // with room behind the sprites for the vertices the screen clip adds
    CAlignedArray<uint8_t> codes;
    CAlignedArray<uint8_t> sortedCodes;
    CAlignedArray<uint32_t> keys;
    CAlignedArray<uint16_t> order;
    CAlignedArray<uint16_t> swap;
    CAlignedArray<uint16_t> indices;
};

CSpriteScratch& SpriteScratch()
{
    static CSpriteScratch scratch;
    return scratch;
}

// The round size bounds the scratch and keeps indices within 16 bits: 511 sprites have 2044
// vertices, and 2 triangles each, gaining up to 12, bring that to at most 2044 + 511 * 24 = 14308.
constexpr int kSpritesPerRound = 511;
// A triangle cut by the screen's four sides and the depth range gains at most 12 vertices and becomes
// a fan of at most 21 indices.
constexpr int kClipVertices = 12, kClipIndices = 21;

// Orders the sprites order[0..count) by descending key, keeping the order of equal keys: a radix sort
// of four byte-wide passes, least significant first, over the inverted keys for large rounds, and a
// merge sort for small ones.
void SortFarthestFirst(CSpriteScratch& s, int count)
{
    uint16_t* order = s.order.GetData();
    const uint32_t* keys = s.keys.GetData();
    if (count <= 128) {
        std::stable_sort(order, order + count, [keys](uint16_t a, uint16_t b) { return keys[a] > keys[b]; });
        return;
    }
    uint16_t* from = order;
    uint16_t* to = s.swap.GetData();
    for (int shift = 0; shift < 32; shift += 8) {
        // Counts go in one place up, so the running sum turns start[v] into the first output
        // position of byte v: 3 keys with byte 0 and 2 with byte 1 give start[0] = 0, start[1] = 3
        // and start[2] = 5.
        int start[257] = {};
        // Inverting makes the ascending passes sort downwards: depths 1.0 and 2.0 have the keys
        // 0x3F800000 and 0x40000000, inverted 0xC07FFFFF and 0xBFFFFFFF, so 2.0 comes first.
        for (int i = 0; i < count; ++i)
            ++start[((~keys[from[i]] >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        // Going forwards keeps equal bytes in their earlier order; without that a later pass would
        // undo the passes before it.
        for (int i = 0; i < count; ++i)
            to[start[(~keys[from[i]] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Four passes leave the result where it started.
}

} // namespace

// Works in rounds: fill colours and texture corners, transform, sort, clip if needed, then one
// indexed draw. Sorting stays within a round, so the rounds themselves follow the list's order.
// Sprites beyond the shorter of the two lists are left out, and the answer is 1 even when nothing
// is drawn.
int CD3DVisualizator::DrawSprites(bool additive, const CSpriteList& list, const CSpriteStyleList& styles)
{
    if (device == nullptr || pipeline == nullptr || list.sprites == nullptr || styles.styles == nullptr)
        return 1;
    const int total = std::min(list.count, styles.count);
    IDirect3DDevice7* d = device->m_Device;
    uint32_t source = 0, destination = 0;
    if (additive) {
        d->GetRenderState(D3DRENDERSTATE_SRCBLEND, &source);
        d->GetRenderState(D3DRENDERSTATE_DESTBLEND, &destination);
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    }
    const IDirectDrawSurface7* target = device->m_RenderTarget != nullptr ? device->m_RenderTarget->m_Surface : nullptr;
    const float screenWidth = target != nullptr ? static_cast<float>(target->Width()) : 0.0f;
    const float screenHeight = target != nullptr ? static_cast<float>(target->Height()) : 0.0f;
    float toClip[16];
    const float* m = pipeline->Top(STACK_TO_CLIP);
    // TransformSprites gets the matrix transposed, unlike the point transforms of DrawStrip, which
    // take the stack's matrix as it is: m[1], row 0 column 1, ends up in toClip[4].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            toClip[c * 4 + r] = m[r * 4 + c];

    CSpriteScratch& s = SpriteScratch();
    s.vertices.Reserve(std::max(8192, 4 * kSpritesPerRound));
    // Room for 28 vertices a sprite, its own 4 plus 12 for each of its 2 triangles, and 4 more to
    // spare: 16352 in all.
    s.sorted.Reserve(4 * kSpritesPerRound * (1 + 2 * kClipVertices / 4) + 4 * kSpritesPerRound);
    s.codes.Reserve(std::max(2048, 4 * kSpritesPerRound));
    s.sortedCodes.Reserve(4 * kSpritesPerRound);
    s.keys.Reserve(kSpritesPerRound);
    s.order.Reserve(kSpritesPerRound);
    s.swap.Reserve(kSpritesPerRound);
    s.indices.Reserve(std::max(12288, 2 * kClipIndices * kSpritesPerRound));

    for (int first = 0; first < total; first += kSpritesPerRound) {
        const int count = std::min(kSpritesPerRound, total - first);
        for (int k = 0; k < count; ++k) {
            const CSpriteStyle& style = styles.styles[first + k];
            const CSpriteFrame frame = style.frame != nullptr ? *style.frame : CSpriteFrame{0, 0, 1, 1};
            const float us[4] = {frame.u0, frame.u1, frame.u1, frame.u0};
            const float vs[4] = {frame.v0, frame.v0, frame.v1, frame.v1};
            for (int i = 0; i < 4; ++i) {
                CTLVertex& v = s.vertices[4 * k + i];
                v.diffuse = style.colour;
                // For transformed vertices Direct3D 7 takes the fog factor from the specular
                // alpha, where 0xFF means no fog.
                v.specular = 0xFF000000;
                v.u = us[i];
                v.v = vs[i];
            }
        }
        const int answer = pipeline->pipeline->TransformSprites(toClip, list.sprites + first, s.vertices.GetData(),
                                                                s.codes.GetData(), count);
        if (answer != VISIBLE_INSIDE && answer != VISIBLE_PARTLY)
            continue;
        // Farthest first; a sprite behind the eye has a negative depth and is left out.
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            // The first corner's depth stands for the whole sprite. The negated test also leaves
            // out a depth that is not a number, which a plain z < 0 would let through.
            const float z = s.vertices[4 * k].z;
            if (!(z >= 0.0f))
                continue;
            const float positive = z + 0.0f; // -0 sorts with +0
            // The bits of a float that is not negative grow with its value, so they sort as
            // unsigned integers. Without the addition above, -0 would be 0x80000000 and come ahead
            // of all positive depths.
            std::memcpy(&s.keys[k], &positive, 4);
            s.order[kept++] = static_cast<uint16_t>(k);
        }
        if (kept == 0)
            continue;
        SortFarthestFirst(s, kept);
        // After this copy sprite j owns vertices 4j to 4j + 3, and the space from 4 * kept on is
        // free for the clipper.
        for (int j = 0; j < kept; ++j) {
            const int k = s.order[j];
            std::memcpy(&s.sorted[4 * j], &s.vertices[4 * k], 4 * sizeof(CTLVertex));
            std::memcpy(&s.sortedCodes[4 * j], &s.codes[4 * k], 4);
        }
        int vertexCount = 4 * kept, indexCount = 0;
        for (int j = 0; j < kept; ++j) {
            const uint16_t b = static_cast<uint16_t>(4 * j);
            const uint16_t triangles[2][3] = {{b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1)},
                                              {b, static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2)}};
            for (const auto& triangle : triangles) {
                if (answer == VISIBLE_INSIDE) {
                    for (uint16_t index : triangle)
                        s.indices[indexCount++] = index;
                    continue;
                }
                uint16_t cut[kClipIndices] = {triangle[0], triangle[1], triangle[2]};
                int cutCount = 3;
                // The clipper rewrites cut in place, possibly to nothing, and moves vertexCount on
                // as it adds vertices, so later triangles append behind earlier ones.
                ClipTriangleToScreen(s.sorted.GetData(), s.sortedCodes.GetData(), cut, vertexCount, cutCount,
                                     screenWidth, screenHeight);
                for (int i = 0; i < cutCount; ++i)
                    s.indices[indexCount++] = cut[i];
            }
        }
        if (indexCount == 0)
            continue;
        // Fog comes after clipping, so that the vertices added at the cuts are fogged as well.
        if (device->m_FogOn)
            pipeline->pipeline->ApplyFog(s.sorted.GetData(), vertexCount);
        device->DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, s.sorted.GetData(), vertexCount,
                            s.indices.GetData(), indexCount, 0);
    }
    if (additive) {
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination);
    }
    return 1;
}

// Transforms the points to the screen and widens each there into two vertices across the strip's
// direction, joined by two triangles a segment. clipMode 2 draws nothing, 1 tests the points
// against the view first, and other values take them straight to the screen. The answer is 1 in
// all cases.
int CD3DVisualizator::DrawStrip(const CStripPoints& list, float width, int clipMode, float uSpan, float vTop,
                                float vSpan)
{
    const int count = list.count;
    // Two vertices per point must fit 16-bit indices.
    if (clipMode == 2 || count < 2 || list.points == nullptr || count > 32000 || device == nullptr ||
        pipeline == nullptr)
        return 1;
    CStripScratch& s = StripScratch();
    s.transformed.Reserve(count);
    s.codes.Reserve(count);
    s.points.Reserve(count);
    s.vertices.Reserve(count * 2 + 100);
    s.indices.Reserve((count * 2 + 100) * 3 + 150);

    ITLPipeline* tl = pipeline->pipeline;
    int visibility = VISIBLE_INSIDE;
    if (clipMode == 1) {
        visibility = tl->TransformPointsClip(pipeline->Top(STACK_TO_CLIP), list.points, s.transformed.GetData(),
                                             s.codes.GetData(), count);
        if (visibility == VISIBLE_OUTSIDE)
            return 1;
    } else {
        tl->TransformPoints(pipeline->Top(STACK_TO_SCREEN), list.points, s.transformed.GetData(), count);
    }
    for (int i = 0; i < count; ++i) {
        const CTransformedVertex& p = s.transformed[i];
        s.points[i] = {p.x, p.y, p.z, p.rhw, 0xFFFFFFFF, 0xFF000000, 0, 0};
    }
    // Transparent ends, so that a trail fades in and out.
    s.points[0].diffuse = 0x00FFFFFF;
    s.points[count - 1].diffuse = 0x00FFFFFF;
    // Only a strip partly in view goes through ProjectClipped; otherwise the transformed points
    // serve as screen positions directly. The codes are filled in clip mode 1 alone, and partly
    // can be true only there, so the loop below never reads stale codes.
    const bool partly = visibility == VISIBLE_PARTLY;
    if (partly)
        tl->ProjectClipped(s.points.GetData(), count);

    int vertexCount = 0, indexCount = 0;
    // Moves the two vertices of a point apart at right angles to (dx, dy). Dividing by the length
    // cancels the direction's size, and rhw thins the strip with distance: width 2, rhw 0.1 and
    // direction (4, 0) give h = 2 * 0.1 * 15 / 4 = 0.75, so the vertices lie 0.75 * 4 = 3 pixels
    // above and below the point.
    const auto emit = [&](int point, float dx, float dy, float u) {
        const CTLVertex& p = s.points[point];
        const float length = std::sqrt(dx * dx + dy * dy);
        // A point on top of its neighbour has no direction: the strip is pinched there.
        const float h = length > 0.0f ? width * p.rhw * 15.0f / length : 0.0f;
        CTLVertex upper = p, lower = p;
        upper.x = p.x + h * dy;
        upper.y = p.y - h * dx;
        upper.u = u;
        upper.v = vTop;
        lower.x = p.x - h * dy;
        lower.y = p.y + h * dx;
        lower.u = u;
        lower.v = vTop + vSpan;
        s.vertices[vertexCount++] = upper;
        s.vertices[vertexCount++] = lower;
    };
    // Five points and a uSpan of 1 give steps of 0.25, so u runs from 0 to 1. With a uSpan of 0
    // the whole strip uses u = 0.875.
    const float uStep = uSpan / static_cast<float>(count - 1);
    float u = uSpan == 0.0f ? 0.875f : 0.0f;
    float previousU = u;
    int previousEmitted = -1;
    for (int j = 1; j < count; ++j) {
        // u moves on before the skip test, so a dropped segment still uses up its share and the
        // texture does not shift on the rest.
        previousU = u;
        if (uSpan != 0.0f)
            u += uStep;
        if (partly && s.codes[j - 1] != 0 && s.codes[j] != 0)
            continue;
        const CTLVertex& a = s.points[j - 1];
        const CTLVertex& b = s.points[j];
        // The start of the first segment, or of the first after a gap, has no vertices yet; its
        // direction is that of this segment alone.
        if (previousEmitted != j - 1)
            emit(j - 1, b.x - a.x, b.y - a.y, previousU);
        const CTLVertex& next = s.points[j + 1 < count ? j + 1 : j];
        const CTLVertex& back = s.points[j - 1];
        // The direction at a joint runs from the previous point to the next, and both segments
        // share the resulting two vertices, so no crack opens there. At the last point next is the
        // point itself, which leaves the last segment's direction.
        emit(j, next.x - back.x, next.y - back.y, u);
        previousEmitted = j;
        // The last four vertices are upper and lower of j - 1, then upper and lower of j, whether
        // the first pair was emitted just now or with the segment before.
        const uint16_t a0 = static_cast<uint16_t>(vertexCount - 4), b0 = static_cast<uint16_t>(vertexCount - 3);
        const uint16_t a1 = static_cast<uint16_t>(vertexCount - 2), b1 = static_cast<uint16_t>(vertexCount - 1);
        const uint16_t triangles[6] = {a0, b0, a1, a1, b0, b1};
        for (uint16_t index : triangles)
            s.indices[indexCount++] = index;
    }
    if (indexCount == 0)
        return 1;
    IDirect3DDevice7* d = device->m_Device;
    uint32_t source = 0, destination = 0;
    d->GetRenderState(D3DRENDERSTATE_SRCBLEND, &source);
    d->GetRenderState(D3DRENDERSTATE_DESTBLEND, &destination);
    // The strip's colour times its alpha is added to the picture, so the ends with alpha 0 add
    // nothing.
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->DrawTLTriangles(s.vertices.GetData(), vertexCount, s.indices.GetData(), indexCount);
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination);
    return 1;
}

int CD3DVisualizator::DrawLines(CPolyline& polyline)
{
    if (device != nullptr && pipeline != nullptr)
        polyline.Draw(*pipeline, *device);
    return 1;
}

// Draws a triangular frame lying level at 0.3 above p, with a and b as its axes, of which only x
// and y count. For size 3 the unit u is 1: the outer corners are (3, 2), (-3, 2) and (0, -5), the
// inner ones (2, 1.4), (-2, 1.4) and (0, -4).
int CD3DVisualizator::DrawMarker(const float p[3], float size, const float a[3], const float b[3])
{
    if (device == nullptr)
        return 1;
    const float u = size / 3.0f;
    const float corners[6][2] = {{3 * u, 2 * u}, {-3 * u, 2 * u}, {0, -5 * u}, {2 * u, 1.4f * u}, {-2 * u, 1.4f * u},
                                 {0, -4 * u}};
    CPositionBlock blocks[2] = {};
    // A block holds four positions, with x, y, z and w in separate arrays: corner 5 goes to place
    // 1 of block 1. The last two positions only fill up the second block; no index refers to them.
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
    // Two triangles for each side, between outer corners 0 to 2 and inner corners 3 to 5; the
    // middle stays open.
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

// Fills with black at the given alpha and, with outline, adds a white frame. Reversed edges give
// 0, a missing device 1.
int CD3DVisualizator::DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t alpha, bool outline)
{
    if (x1 < x0 || y1 < y0)
        return 0;
    if (device == nullptr)
        return 1;
    IDirect3DDevice7* d = device->m_Device;
    // The fill makes way for the frame: 10, 10, 50, 30 is filled from 11, 11 to 49, 29 and framed
    // on the edges given.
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
        // A line strip closes only if its first point is repeated, hence five points.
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
        // The frame goes straight to the Direct3D device, so the counters are kept by hand; lines
        // leave m_Triangles alone.
        device->m_Vertices += 5;
        device->m_DrawCalls += 1;
        SetStageZeroOps(d, D3DTOP_MODULATE);
        d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    }
    return 1;
}

// Joins the points by screen lines of one colour, left open unless the caller repeats the first
// point. Fewer than two points give 0, a missing device 1.
int CD3DVisualizator::DrawPolyline(const CScreenPoint* points, int count, uint32_t colour)
{
    if (points == nullptr || count < 2)
        return 0;
    if (device == nullptr)
        return 1;
    std::vector<CColourScreenVertex> vertices(static_cast<size_t>(count));
    // The colour's own alpha is overridden: 0x00FF0000 is drawn as opaque 0xFFFF0000.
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
    // Strip order, left pair then right pair, each top before bottom, makes two triangles without
    // indices.
    const CTLVertex quad[4] = {{x, y, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                               {x, y + h, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                               {x + w, y, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 1, 0},
                               {x + w, y + h, 0.9f, 1, 0xFFFFFFFF, 0xFF000000, 1, 1}};
    IDirect3DDevice7* d = device->m_Device;
    {
        CRenderLockGuard lock;
        device->m_Result = d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFormat, quad, 4, 0);
    }
    device->m_Vertices += 4;
    device->m_Triangles += 2;
    device->m_DrawCalls += 1;
    return 1;
}
