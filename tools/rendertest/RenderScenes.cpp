/*
 * Draws small named scenes, each exercising one part of the renderer, and returns the picture as
 * ARGB pixels with a checksum. RenderScene looks the name up, makes a new device, sets a common
 * base state, runs the scene's function between BeginScene and EndScene, and copies the primary
 * surface. Because the device is new each time, a scene may change render states without restoring
 * them. Most scenes give vertices in screen coordinates; near_plane goes through the matrices that
 * SetCamera sets up. WriteBmp saves a picture for the eye.
 */
#include "rendertest/RenderScenes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "core/base/GameException.h"
#include "core/resources/Dib.h"
#include "core/streams/FileStream.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Matrix.h"
#include "render/RenderEffects.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"

namespace rendertest {

namespace {

int g_windowToken; // the device only needs a window handle that is not null

// Makes a vertex already in screen space, with 1 as its reciprocal w, so textures are mapped
// without perspective. The default specular has alpha 255, which means no fog when fog is on.
CTLVertex V(float x, float y, float z, uint32_t diffuse, uint32_t specular = 0xFF000000, float u = 0, float v = 0)
{
    return {x, y, z, 1.0f, diffuse, specular, u, v};
}

// The common starting point: depth test and writes on, no culling, blending, alpha test or fog,
// and the plain vertex colour. Scenes then change just what they exercise. The background is dark
// grey, so pixels drawn black can still be told from untouched ones.
void BaseStates(CDXDirect3DDevice& d)
{
    IDirect3DDevice7* dev = d.m_Device;
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
}

// The corners run from top left clockwise, and both corners of a side share its colour, so colour,
// alpha and fog vary only from left to right. The two triangles share the diagonal from corner 0
// to corner 2.
void Quad(CDXDirect3DDevice& d, float x0, float y0, float x1, float y1, float z, uint32_t left, uint32_t right,
          uint32_t specLeft = 0xFF000000, uint32_t specRight = 0xFF000000)
{
    CTLVertex v[4] = {V(x0, y0, z, left, specLeft, 0, 0), V(x1, y0, z, right, specRight, 1, 0),
                      V(x1, y1, z, right, specRight, 1, 1), V(x0, y1, z, left, specLeft, 0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    d.DrawTLTriangles(v, 4, indices, 6);
}

void FillRule(CDXDirect3DDevice& d)
{
    // Additive: a pixel drawn twice would show twice the grey.
    d.m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    // Source and target are added unscaled: one layer gives 0x40 per channel and two give 0x80, so
    // a doubled pixel on a shared edge stands out, and a gap stays black.
    d.m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d.m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d.m_Device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    // Cleared again to black, because the grey of BaseStates would be added into every sum.
    d.m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The edges lie on pixel centres. By Direct3D's top-left rule the left and top edges are drawn
    // and the right and bottom ones are not, so the quad covers pixels 10 to 39, 30 each way.
    Quad(d, 10, 10, 40, 40, 0.5f, 0xFF404040, 0xFF404040);
    // A fan of four triangles around a centre between pixels, and one on pixel centres.
    CTLVertex fan[5] = {V(65.5f, 30.5f, 0.5f, 0xFF404040), V(50, 12, 0.5f, 0xFF404040), V(81, 12, 0.5f, 0xFF404040),
                        V(81, 49, 0.5f, 0xFF404040), V(50, 49, 0.5f, 0xFF404040)};
    const uint16_t fanIndices[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    d.DrawTLTriangles(fan, 5, fanIndices, 12);
}

void ZOverlap(CDXDirect3DDevice& d)
{
    // Where the two overlap, x 35 to 60 and y 20 to 48, the picture must stay blue. The red quad
    // comes later, so depth alone can keep it out.
    Quad(d, 35, 20, 85, 60, 0.3f, 0xFF0000FF, 0xFF0000FF); // near, blue, drawn first
    Quad(d, 10, 8, 60, 48, 0.5f, 0xFFFF0000, 0xFFFF0000);  // far, red
    // Two quads that cross in depth: the left half of the green one is in front.
    Quad(d, 5, 52, 90, 62, 0.2f, 0xFFFFFF00, 0xFFFFFF00);
    // Depth rises from 0 at x = 5 to 0.4 at x = 90 and meets the yellow quad's 0.2 halfway, at x =
    // 47.5. Left of that green covers yellow; right of it yellow stays, with green showing in the
    // thin strips above and below.
    CTLVertex slope[4] = {V(5, 50, 0.0f, 0xFF00FF00), V(90, 50, 0.4f, 0xFF00FF00), V(90, 63, 0.4f, 0xFF00FF00),
                          V(5, 63, 0.0f, 0xFF00FF00)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    d.DrawTLTriangles(slope, 4, indices, 6);
}

void AlphaTest(CDXDirect3DDevice& d)
{
    d.m_Device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    // Strictly greater, so the reference value itself fails. The two quads below sit on either
    // side of that limit: 0xC8 is 200 and 0xC9 is 201.
    d.m_Device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    d.m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 200);
    Quad(d, 4, 4, 46, 30, 0.5f, 0xC800FF00, 0xC800FF00);  // alpha 200: rejected
    Quad(d, 50, 4, 92, 30, 0.5f, 0xC900FF00, 0xC900FF00); // alpha 201: drawn
    // Alpha climbs from 0 to 255 over 96 pixels and passes 200 at about x = 75.3, so the green
    // begins at pixel 76.
    Quad(d, 0, 34, 96, 60, 0.5f, 0x0000FF00, 0xFF00FF00); // a ramp: drawn where alpha passes 200
}

void FogRamp(CDXDirect3DDevice& d)
{
    d.m_Device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    // The fog factor comes from the specular alpha of the vertices. Halfway across it is about
    // half, so the black strip is mid grey there and the red one is halfway to white.
    d.m_Device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00FFFFFF);
    // Fog factor 255 (no fog) at the left edge to 0 (all fog) at the right.
    Quad(d, 0, 0, 96, 32, 0.5f, 0xFF000000, 0xFF000000, 0xFF000000, 0x00000000);
    Quad(d, 0, 32, 96, 64, 0.5f, 0xFFFF0000, 0xFFFF0000, 0xFF000000, 0x00000000);
}

// A square 32-bit texture; with several levels, the texel function also gets the level and each
// smaller level is filled through the chain attached to the one above.
CDXDirectDrawSurface* MakeTexture(CDXDirect3DDevice& d, const std::function<uint32_t(int, int, int)>& texel,
                                  int side = 8, int levels = 1)
{
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = static_cast<uint32_t>(side);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // A mip chain has to be asked for as a complex surface with its level count; a plain texture
    // leaves these flags out.
    if (levels > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = static_cast<uint32_t>(levels);
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    auto* surface = new CDXDirectDrawSurface();
    // This reference is the caller's: the scenes end by releasing the surface they were given.
    surface->AddRef();
    surface->CreateDDSurfaceFromDesc(&d, desc);
    IDirectDrawSurface7* level = surface->m_Surface;
    // The top level gets a reference of its own, so that the loop can release every level in the
    // same way, including those GetAttachedSurface returns.
    level->AddRef();
    for (int k = 0; k < levels && level != nullptr; ++k) {
        DDSURFACEDESC2 locked;
        level->Lock(nullptr, &locked, DDLOCK_WAIT);
        for (int y = 0; y < level->Height(); ++y)
            for (int x = 0; x < level->Width(); ++x) {
                const uint32_t c = texel(x, y, k);
                // Rows are stepped by the locked pitch, which may be larger than four times the
                // width.
                std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + 4 * x, &c, 4);
            }
        level->Unlock(nullptr);
        level->Touch();
        // Stays null when there is no smaller level, and that ends the loop.
        IDirectDrawSurface7* next = nullptr;
        const DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0};
        level->GetAttachedSurface(&mipCaps, &next);
        level->Release();
        level = next;
    }
    // The loop can also stop on the count while a further level is in hand, and that one still has
    // to be let go.
    if (level != nullptr)
        level->Release();
    return surface;
}

// Texture stage 0 shows the texture's colour alone, with the given filters and addressing.
void TextureOnly(CDXDirect3DDevice& d, CDXDirectDrawSurface* texture, uint32_t magFilter, uint32_t mipFilter,
                 uint32_t address)
{
    IDirect3DDevice7* dev = d.m_Device;
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, magFilter);
    // Minification stays at point sampling, so blending seen in a shrunken quad can only come from
    // the mip filter.
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilter);
    dev->SetTextureStageState(0, D3DTSS_ADDRESS, address);
    d.BindSurface(0, texture);
}

// A quad from (x0, y0) to (x1, y1) with texture coordinates u0..u1 and v0..v1, in white.
void TexturedQuad(CDXDirect3DDevice& d, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    CTLVertex v[4] = {V(x0, y0, 0.5f, 0xFFFFFFFF, 0xFF000000, u0, v0), V(x1, y0, 0.5f, 0xFFFFFFFF, 0xFF000000, u1, v0),
                      V(x1, y1, 0.5f, 0xFFFFFFFF, 0xFF000000, u1, v1), V(x0, y1, 0.5f, 0xFFFFFFFF, 0xFF000000, u0, v1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    d.DrawTLTriangles(v, 4, indices, 6);
}

// Texel (x, y) of the 8x8 test pattern: red rises with x, green with y, so a probe names its texel.
uint32_t PatternTexel(int x, int y, int) { return 0xFF000000u | (static_cast<uint32_t>(x) * 32u << 16) | (static_cast<uint32_t>(y) * 32u << 8); }

void Textured(CDXDirect3DDevice& d)
{
    // Magnified 5 x 6 times, a quarter pixel off the texel edges: point sampling on the left, linear
    // on the right.
    CDXDirectDrawSurface* pattern = MakeTexture(d, PatternTexel);
    TextureOnly(d, pattern, D3DTFG_POINT, D3DTFP_NONE, D3DTADDRESS_WRAP);
    // Pixel 4 lies 0.25 pixels inside the left edge. At 5 pixels a texel, pixels 4 to 8 read texel
    // 0 (up to 0.85) and pixel 9 reads texel 1 (1.05), so no centre falls on a texel border.
    TexturedQuad(d, 3.75f, 7.75f, 43.75f, 55.75f, 0, 0, 1, 1);
    TextureOnly(d, pattern, D3DTFG_LINEAR, D3DTFP_NONE, D3DTADDRESS_WRAP);
    TexturedQuad(d, 51.75f, 7.75f, 91.75f, 55.75f, 0, 0, 1, 1);
    // Unbound before the release, so that the device is not left with a texture the scene has
    // given up.
    d.BindSurface(0, nullptr);
    pattern->Release();
}

// The colours of the mip levels: red, green, blue, yellow, magenta.
constexpr uint32_t kLevelColours[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu};

void MipMapped(CDXDirect3DDevice& d)
{
    // A 16x16 texture of five levels drawn at 16, 8, 4 and 2 pixels square: point mip filtering shows
    // levels 0 to 3. Below, squares between the sizes blend the two nearest levels.
    CDXDirectDrawSurface* levels = MakeTexture(d, [](int, int, int k) { return kLevelColours[k]; }, 16, 5);
    // The level follows from texels per pixel: 16 texels over 8 pixels is 2, whose base-2
    // logarithm is 1, so the second square is wholly green. The four squares come out red, green,
    // blue and yellow.
    TextureOnly(d, levels, D3DTFG_POINT, D3DTFP_POINT, D3DTADDRESS_WRAP);
    float x = 3.75f;
    for (float side : {16.0f, 8.0f, 4.0f, 2.0f}) {
        TexturedQuad(d, x, 3.75f, x + side, 3.75f + side, 0, 0, 1, 1);
        x += side + 4;
    }
    TextureOnly(d, levels, D3DTFG_POINT, D3DTFP_LINEAR, D3DTADDRESS_WRAP);
    x = 3.75f;
    // 16 / 11.3137 is the square root of 2, which gives level 0.5, an even mix of red and green.
    // 16 / 5.6569 gives 1.5, an even mix of green and blue. The whole levels between them must
    // show one pure colour.
    for (float side : {16.0f, 11.3137085f, 8.0f, 5.6568542f}) { // levels of detail 0, 0.5, 1, 1.5
        TexturedQuad(d, x, 35.75f, x + side, 35.75f + side, 0, 0, 1, 1);
        x += side + 4;
    }
    d.BindSurface(0, nullptr);
    levels->Release();
}

void Clamped(CDXDirect3DDevice& d)
{
    // Coordinates from -0.5 to 1.5 over 40 x 48 pixels: clamping stretches the edge texels over the
    // outer quarters on the left; wrapping repeats the pattern on the right.
    CDXDirectDrawSurface* pattern = MakeTexture(d, PatternTexel);
    TextureOnly(d, pattern, D3DTFG_POINT, D3DTFP_NONE, D3DTADDRESS_CLAMP);
    // Two texture widths over 40 pixels leave 20 pixels for the texture itself, x 13.75 to 33.75,
    // with 10 on either side. Clamped, the left 10 repeat texel column 0 and the right 10 repeat
    // column 7.
    TexturedQuad(d, 3.75f, 7.75f, 43.75f, 55.75f, -0.5f, -0.5f, 1.5f, 1.5f);
    TextureOnly(d, pattern, D3DTFG_POINT, D3DTFP_NONE, D3DTADDRESS_WRAP);
    // Wrapped, -0.5 is the middle of the texture, so the left edge starts at texel column 4 and a
    // whole copy of the pattern begins 10 pixels in.
    TexturedQuad(d, 51.75f, 7.75f, 91.75f, 55.75f, -0.5f, -0.5f, 1.5f, 1.5f);
    d.BindSurface(0, nullptr);
    pattern->Release();
}

// Draws the same checker and shade textures twice: on the left with an effect from a
// CRenderEffects made with false, on the right with one made with true. The geometry and the
// starting states are the same, so the two ways of combining textures can be compared side by
// side.
void MultiPass(CDXDirect3DDevice& d)
{
    CDXDirectDrawSurface* checker =
        MakeTexture(d, [](int x, int y, int) { return ((x + y) & 1) ? 0xFFFF4040u : 0xFFFFFFFFu; });
    // Eight vertical grey bands, from 0x000000 at x = 0 to 0xE0E0E0 at x = 7. The largest channel
    // value, 7 times 0x20, still fits a byte, so nothing carries into the next channel.
    CDXDirectDrawSurface* shade =
        MakeTexture(d, [](int x, int, int) { return 0xFF000000u | (0x202020u * static_cast<uint32_t>(x)); });
    CTexture* textures[2] = {new CTexture(), new CTexture()};
    textures[0]->AddRef();
    textures[1]->AddRef();
    textures[0]->SetSurface(checker);
    textures[1]->SetSurface(shade);
    auto* oneEffects = new CRenderEffects(d.m_Device, false);
    auto* multiEffects = new CRenderEffects(d.m_Device, true);
    oneEffects->AddRef();
    multiEffects->AddRef();
    for (int half = 0; half < 2; ++half) {
        auto* set = new CTextureSet();
        set->AddRef();
        set->SetEffect((half == 0 ? oneEffects : multiEffects)->GetDefaultEffect(1));
        set->m_Stages.resize(2);
        for (int s = 0; s < 2; ++s) {
            set->m_Stages[s].name = s == 0 ? "checker" : "shade";
            AssignRef(set->m_Stages[s].texture, textures[s]);
        }
        // Applied for each half, so that the right one starts from the same states whatever the
        // left one's effect changed.
        d.m_Device->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[STATE_TEXTURE_MODULATE_DIFFUSE]);
        d.SetTextureSet(set);
        // A quarter pixel off the texel edges, so that no pixel centre ties between two texels.
        const float x0 = half == 0 ? 3.75f : 51.75f, y0 = 7.75f;
        CTLVertex v[4] = {V(x0, y0, 0.5f, 0xFFFFFFFF, 0xFF000000, 0, 0), V(x0 + 40, y0, 0.5f, 0xFFFFFFFF, 0xFF000000, 1, 0),
                          V(x0 + 40, y0 + 48, 0.5f, 0xFFFFFFFF, 0xFF000000, 1, 1),
                          V(x0, y0 + 48, 0.5f, 0xFFFFFFFF, 0xFF000000, 0, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        d.DrawWithTextureSet(D3DPT_TRIANGLELIST, kTLVertexFormat, v, 4, indices, 6, 0);
        // The device lets go of the set before the scene releases it. Both stages are then
        // unbound, so that the second half does not begin with the first half's textures.
        d.SetTextureSet(nullptr);
        set->Release();
        d.BindSurface(0, nullptr);
        d.BindSurface(1, nullptr);
    }
    multiEffects->Release();
    oneEffects->Release();
    // Textures that no manager registered are deleted by their owner once nothing holds them.
    for (CTexture* texture : textures) {
        texture->Release();
        delete texture;
    }
    checker->Release();
    shade->Release();
}

} // namespace

// Sets the matrices of a camera at the origin looking along +z, as the visualizator does.
void SetCamera(CTransformPipeline& p, int width, int height)
{
    float projection[16], flip[16], viewport[16], t[16], screen[16], clip[16];
    // A view angle of 90 degrees (in radians), with the near plane at 1 and the far plane at 100.
    // The near_plane scene relies on that 1.
    CTransformPipeline::BuildProjection(projection, 1.5707964f, static_cast<float>(width) / height, 1.0f, 100.0f);
    CTransformPipeline::BuildFlipMatrix(flip);
    CTransformPipeline::BuildViewportMatrix(viewport, 0, 0, width, height);
    // The order matters: clip combines flip and projection, and screen is then built from clip and
    // the viewport.
    MultiplyMatrix4(clip, flip, projection);
    MultiplyMatrix4(screen, viewport, clip);
    // Emptied first, so that calling this again replaces the camera instead of piling matrices on
    // the old one.
    p.ResetStacks();
    p.PushMatrix(STACK_PROJECTION, projection);
    p.PushMatrix(STACK_FLIP, flip);
    p.PushMatrix(STACK_VIEWPORT, viewport);
    p.PushMatrix(STACK_SCREEN_BASE, screen);
    p.PushMatrix(STACK_TO_SCREEN, screen);
    p.PushMatrix(STACK_TO_CLIP, clip);
    // SetProjection is given the transposed matrix, while the stacks above take it as built.
    TransposeMatrix4(t, projection);
    p.pipeline->SetProjection(t);
    p.pipeline->SetViewport(static_cast<float>(width), static_cast<float>(height));
    p.pipeline->SetFogRange(10.0f, 100.0f);
}

namespace {

void NearPlane(CDXDirect3DDevice& d)
{
    // A floor below the eye from behind the near plane to far ahead, and a wall entirely behind.
    CPositionBlock floor{{-6, 6, 6, -6}, {2, 2, 2, 2}, {0.25f, 0.25f, 40, 40}, {1, 1, 1, 1}};
    // The near edge is orange and the far edge blue, so clipping must also interpolate the colour
    // where it cuts the sides. The near corners are at depth 0.25, before the near plane at 1, and
    // the cut falls about 0.019 of the way to depth 40.
    uint32_t diffuse[4] = {0xFFFF8000, 0xFFFF8000, 0xFF0080FF, 0xFF0080FF};
    uint32_t specular[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    const CTexCoord uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Every array has one entry per corner, so the three numbers of corner i are all i.
    const CCorner corners[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    CMeshRecord mesh;
    // The mesh record only points at these local arrays, so they have to stay in place until
    // DrawMesh returns.
    mesh.positions = &floor;
    mesh.positionBlockCount = 1;
    mesh.normalBlockCount = 1;
    mesh.diffuse = diffuse;
    mesh.specular = specular;
    mesh.texCoords = uv;
    mesh.texCoordCount = 4;
    mesh.corners = corners;
    mesh.cornerCount = 4;
    mesh.indices = indices;
    mesh.indexCount = 6;
    // The floor crosses the near plane, so the mesh has to ask for clipping.
    mesh.flags = MESH_CLIP | MESH_DRAWN_BOUNDS;
    d.DrawMesh(mesh);
}

void Culling(CDXDirect3DDevice& d)
{
    const uint16_t tri[3] = {0, 1, 2};
    for (int row = 0; row < 2; ++row) {
        // D3DCULL_CW drops clockwise triangles and D3DCULL_CCW the others. The top row must
        // therefore show just the green triangle on the right, and the bottom row just the red one
        // on the left.
        d.m_Device->SetRenderState(D3DRENDERSTATE_CULLMODE, row == 0 ? D3DCULL_CW : D3DCULL_CCW);
        const float top = row == 0 ? 4.0f : 34.0f;
        // Clockwise on the screen (y runs down), then counter-clockwise.
        CTLVertex cw[3] = {V(4, top, 0.5f, 0xFFFF0000), V(44, top, 0.5f, 0xFFFF0000), V(4, top + 26, 0.5f, 0xFFFF0000)};
        CTLVertex ccw[3] = {V(52, top, 0.5f, 0xFF00FF00), V(52, top + 26, 0.5f, 0xFF00FF00),
                            V(92, top, 0.5f, 0xFF00FF00)};
        d.DrawTLTriangles(cw, 3, tri, 3);
        d.DrawTLTriangles(ccw, 3, tri, 3);
    }
}

using SceneFunction = void (*)(CDXDirect3DDevice&);

// Maps each scene's name to its function. SceneNames repeats the same ten names by hand, so a new
// scene has to be entered in both: left out here, RenderScene refuses the name; left out there, it
// is not listed.
const std::map<std::string, SceneFunction>& Scenes()
{
    static const std::map<std::string, SceneFunction> scenes = {
        {"fill_rule", FillRule},   {"z_overlap", ZOverlap},   {"alpha_test", AlphaTest}, {"fog_ramp", FogRamp},
        {"multi_pass", MultiPass}, {"near_plane", NearPlane}, {"culling", Culling},   {"textured", Textured},
        {"mip_mapped", MipMapped}, {"clamped", Clamped}};
    return scenes;
}

} // namespace

// Returns a device with one reference, which the caller must release, or null when it cannot be
// created. The camera is already set when it returns.
CDXDirect3DDevice* CreateSceneDevice(int bitsPerPixel)
{
    auto* device = new CDXDirect3DDevice();
    device->AddRef();
    if (!device->Create(&g_windowToken, nullptr, false, kSceneWidth, kSceneHeight, bitsPerPixel, 0, 1, 16, 0)) {
        device->Release();
        return nullptr;
    }
    auto* pipeline = new CTransformPipeline();
    device->SetTransformPipeline(pipeline);
    SetCamera(*pipeline, kSceneWidth, kSceneHeight);
    return device;
}

// Kept apart from the map, which would give the names in alphabetical order; this list has its own
// fixed order.
const std::vector<std::string>& SceneNames()
{
    static const std::vector<std::string> names = {"fill_rule",  "z_overlap",  "alpha_test", "fog_ramp",
                                                   "multi_pass", "near_plane", "culling",    "textured",
                                                   "mip_mapped", "clamped"};
    return names;
}

// Returns false for an unknown name or a device that cannot be made, and in both cases leaves out
// untouched.
bool RenderScene(const std::string& name, SceneImage& out)
{
    auto it = Scenes().find(name);
    if (it == Scenes().end())
        return false;
    CDXDirect3DDevice* device = CreateSceneDevice();
    if (device == nullptr)
        return false;
    BaseStates(*device);
    device->m_Device->BeginScene();
    it->second(*device);
    device->m_Device->EndScene();
    // The copy below reads the primary surface, so the finished frame has to be presented first.
    device->Present();
    IDirectDrawSurface7* primary = device->m_Primary->m_Surface;
    const PixelLayout layout(primary->Format());
    out.name = name;
    out.width = kSceneWidth;
    out.height = kSceneHeight;
    out.argb.resize(static_cast<size_t>(kSceneWidth) * kSceneHeight);
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x) {
            uint32_t p = 0;
            // Copies just the bytes one pixel has into a zeroed word, so 16-bit and 32-bit
            // surfaces go through the same code.
            std::memcpy(&p, primary->Bits() + y * primary->Pitch() + x * layout.bytes, layout.bytes);
            // Alpha is forced to 255, so that what the surface keeps there cannot change the
            // checksum.
            out.argb[y * kSceneWidth + x] = layout.ToArgb(p) | 0xFF000000u;
        }
    out.checksum = Checksum(out.argb);
    // Must follow the last read of primary, which is a plain pointer into the device and holds no
    // reference of its own.
    device->Release();
    return true;
}

// The 32-bit FNV-1a hash over the four bytes of each pixel, lowest first: blue, green, red, alpha.
// The bytes are taken by shifting, so the result does not depend on the machine's byte order.
// Width and height are not part of it, and an empty picture gives the starting value.
uint32_t Checksum(const std::vector<uint32_t>& argb)
{
    uint32_t hash = 2166136261u;
    for (uint32_t pixel : argb)
        for (int i = 0; i < 4; ++i) {
            hash ^= (pixel >> (8 * i)) & 0xFF;
            hash *= 16777619u;
        }
    return hash;
}

bool WriteBmp(const std::string& path, const SceneImage& image)
{
    CDib dib;
    dib.Create(image.width, image.height, 32, 0xFF0000, 0xFF00, 0xFF);
    dib.AllocatePixels();
    uint8_t* rows = dib.GetPixels();
    const int64_t rowSize = CDib::GetRowSize(image.width, 32);
    // The bitmap's rows are stored bottom up, so picture row 0 goes to the last row; with 64 rows,
    // y = 0 lands in row 63.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(rows + (image.height - 1 - y) * rowSize, image.argb.data() + y * image.width,
                    static_cast<size_t>(image.width) * 4);
    // Saved under a temporary name and renamed at the end, so a failed save does not leave half a
    // picture under the wanted name.
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so that the file is completely
        // written and no longer open by then.
        CFileStream file;
        if (!file.Open(temporary, "wb") || !dib.Save(file))
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace rendertest
