// The display layer below the game: memory surfaces (locks, blits between formats), state blocks
// that record without applying, draws that refuse indices past their vertices, and frames shown
// from any thread with the area that changed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/D3DDevice.h"
#include "platform/DDraw.h"
#include "MemorySurfaceTest.h"

namespace {

class DisplayLayerTest : public MemorySurfaceTest {
protected:
    // A device on the target whose first stage shows its texture's colour alone, drawing with no
    // depth test and no culling.
    void TexturingDevice(IDirectDrawSurface7* target, IDirect3D7*& d3d, IDirect3DDevice7*& device)
    {
        ASSERT_EQ(dd_->QueryDirect3D(&d3d), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    }
};

TEST_F(DisplayLayerTest, LocksGiveThePitchAndRefuseRectanglesOutside)
{
    IDirectDrawSurface7* s = Surface(5, 3, MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
    DDSURFACEDESC2 locked;
    ASSERT_EQ(s->Lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(locked.lPitch, 12); // 10 bytes of pixels, rows kept on four-byte steps
    s->Unlock(nullptr);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    RECT inside{1, 1, 3, 2}, outside{4, 0, 6, 1};
    ASSERT_EQ(s->Lock(&inside, &locked, 0), DD_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.lpSurface), s->Bits() + 12 + 2);
    s->Unlock(nullptr);
    EXPECT_EQ(s->Lock(&outside, &locked, 0), DDERR_INVALIDPARAMS);
    s->Release();

    DDSURFACEDESC2 huge;
    huge.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    huge.dwWidth = 100000;
    huge.dwHeight = 100000;
    IDirectDrawSurface7* none = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&huge, &none), DDERR_INVALIDPARAMS);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DisplayLayerTest, BlitsConvertBetweenFormatsAndClipToTheTarget)
{
    IDirectDrawSurface7* source = Surface(4, 4, MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF));
    IDirectDrawSurface7* target = Surface(3, 3, MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
    const uint32_t white = 0xFFFFFF, red = 0xFF0000;
    for (int i = 0; i < 16; ++i)
        std::memcpy(source->Bits() + 4 * i, i == 5 ? &red : &white, 4);
    EXPECT_EQ(target->BltFast(-1, -1, source, nullptr, DDBLTFAST_WAIT), DD_OK);
    uint16_t pixel = 0;
    std::memcpy(&pixel, target->Bits(), 2); // source (1, 1) lands on (0, 0)
    EXPECT_EQ(pixel, 0xF800);
    std::memcpy(&pixel, target->Bits() + target->Pitch() * 2 + 4, 2);
    EXPECT_EQ(pixel, 0xFFFF);
    source->Release();
    target->Release();
}

TEST_F(DisplayLayerTest, StateBlocksRecordWithoutApplyingAndDrawsCheckTheirIndices)
{
    IDirectDrawSurface7* target = Surface(8, 8, MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_3DDEVICE);
    IDirect3D7* d3d = nullptr;
    ASSERT_EQ(dd_->QueryDirect3D(&d3d), DD_OK);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);

    uint32_t value = 0;
    ASSERT_EQ(device->BeginStateBlock(), DD_OK);
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INBEGINSTATEBLOCK);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->GetRenderState(D3DRENDERSTATE_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW); // recorded, not applied
    uint32_t block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(block), DD_OK);
    device->GetRenderState(D3DRENDERSTATE_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    EXPECT_EQ(device->DeleteStateBlock(block), DD_OK);
    EXPECT_EQ(device->ApplyStateBlock(block), D3DERR_INVALIDSTATEBLOCK);

    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    } vertices[3] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {8, 0, 0.5f, 1, 0xFFFF0000}, {0, 8, 0.5f, 1, 0xFFFF0000}};
    const uint16_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 3};
    const uint32_t fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, fvf, vertices, 3, bad, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x002, vertices, 3, good, 3, 0),
              D3DERR_INVALIDVERTEXFORMAT);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, fvf, vertices, 3, good, 3, 0), DD_OK);
    uint32_t pixel = 0;
    std::memcpy(&pixel, target->Bits() + target->Pitch() * 2 + 4 * 2, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DDERR_INVALIDPARAMS); // no z-buffer

    // Vertices far outside, not numbers, or a sliver with extreme colour steps draw what falls inside
    // the target and nothing else.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Vertex wild[][3] = {{{-1e30f, -1e30f, 0.5f, 1, 0xFF00FF00}, {1e30f, 0, 0.5f, 1, 0}, {0, 1e30f, 9, 1, 0xFFFFFFFF}},
                              {{nan, 0, 0.5f, 1, 0}, {8, 0, 0.5f, 1, 0}, {0, 8, 0.5f, 1, 0}},
                              {{0, 0, inf, 1, 0}, {8, inf, 0.5f, 1, 0}, {0, 8, 0.5f, nan, 0}},
                              {{-5000, 3, 0.5f, 1, 0xFFFFFFFF}, {5000, 3.0001f, 0.5f, 1, 0}, {-5000, 3.0002f, 0.5f, 1, 0}}};
    for (const auto& triangle : wild)
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, fvf, triangle, 3, good, 3, 0), DD_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, fvf, wild[0], 3, 0), DD_OK);

    device->Release();
    d3d->Release();
    target->Release();
}

// A 4x1 strip of texels 0..3 drawn over 8 pixels with u from -1 to 1 (a quarter pixel off the texel
// edges): each addressing mode decides which texel every pixel shows. Also the coordinate set the first
// stage names, and a target without alpha that reads as opaque to DESTALPHA blending.
TEST_F(DisplayLayerTest, DrawsHonourAddressingCoordinateSetAndOpaqueDestination)
{
    IDirectDrawSurface7* target = Surface(8, 1, MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* texture = Surface(4, 1, MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE);
    const uint32_t texels[4] = {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003};
    for (int i = 0; i < 4; ++i)
        std::memcpy(texture->Bits() + 4 * i, &texels[i], 4);
    texture->Touch();
    IDirect3D7* d3d = nullptr;
    IDirect3DDevice7* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(TexturingDevice(target, d3d, device));
    device->SetTexture(0, texture);

    // Two coordinate sets: the first is garbage, the second runs u from -1 at x = -0.25 to 1 at x = 7.75.
    struct Vertex {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    const float l = -0.25f, r = 7.75f;
    const Vertex quad[6] = {{l, -1, 0.5f, 1, 9, 9, -1, 0.5f}, {r, -1, 0.5f, 1, 9, 9, 1, 0.5f},
                            {l, 2, 0.5f, 1, 9, 9, -1, 0.5f},  {r, -1, 0.5f, 1, 9, 9, 1, 0.5f},
                            {r, 2, 0.5f, 1, 9, 9, 1, 0.5f},   {l, 2, 0.5f, 1, 9, 9, -1, 0.5f}};
    const uint32_t fvf = D3DFVF_XYZRHW | (2u << D3DFVF_TEXCOUNT_SHIFT);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    auto row = [&] {
        std::array<uint32_t, 8> out{};
        for (int x = 0; x < 8; ++x) {
            uint32_t p = 0;
            std::memcpy(&p, target->Bits() + 4 * x, 4);
            out[static_cast<size_t>(x)] = p & 0xFF;
        }
        return out;
    };
    // Pixel x samples u = (x + 0.25) / 4 - 1, i.e. texel index floor(x + 0.25) - 4 before addressing.
    const struct {
        uint32_t mode;
        std::array<uint32_t, 8> texels;
    } cases[] = {{D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3}},
                 {D3DTADDRESS_MIRROR, {3, 2, 1, 0, 0, 1, 2, 3}},
                 {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 0, 1, 2, 3}}};
    for (const auto& c : cases) {
        device->SetTextureStageState(0, D3DTSS_ADDRESS, c.mode);
        for (uint32_t filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
            // Linear filtering on a 1:2 magnification: the point pattern is the nearest texel only with
            // point filtering, so only the mode's edge behaviour is checked for linear below.
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, quad, 6, 0), DD_OK);
            if (filter == D3DTFG_POINT) {
                EXPECT_EQ(row(), c.texels) << "mode " << c.mode;
            } else if (c.mode == D3DTADDRESS_CLAMP) {
                EXPECT_EQ(row()[0], 0u); // the edge texel, never a blend with the far side
            }
        }
    }
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);

    // Blending by destination alpha on a target without alpha: the destination reads as opaque, so
    // ONE x source + DESTALPHA x ... keeps the destination's colour whatever its unused byte holds.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    const uint32_t white = 0x00FFFFFF; // alpha byte 0 left in the X8 target
    for (int x = 0; x < 8; ++x)
        std::memcpy(target->Bits() + 4 * x, &white, 4);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_DESTALPHA);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, quad, 6, 0), DD_OK);
    EXPECT_EQ(row(), (std::array<uint32_t, 8>{255, 255, 255, 255, 255, 255, 255, 255}));

    device->Release();
    d3d->Release();
    texture->Release();
    target->Release();
}

// A mip-mapped 8x8 texture whose three levels (8x8, 4x4, 2x2) each hold one colour (blue 0, 100, 200),
// drawn over rectangles of w x h pixels: the texel-to-pixel area ratio 64 / (w h) gives the level of
// detail half its base-two logarithm, which point filtering rounds and linear filtering blends.
TEST_F(DisplayLayerTest, MipFilteringPicksOrBlendsTheLevelsByTheTexelToPixelRatio)
{
    IDirectDrawSurface7* target = Surface(8, 8, MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_3DDEVICE);
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    desc.dwWidth = desc.dwHeight = 8;
    desc.dwMipMapCount = 3;
    desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&desc, &texture), DD_OK);
    // Fill the chain through the attached surfaces, as a picture loader walks it.
    const DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0};
    IDirectDrawSurface7* level = texture;
    level->AddRef();
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->Width(), 8 >> k);
        const uint32_t colour = 0xFF000000u | (100u * k);
        for (int i = 0; i < level->Width() * level->Height(); ++i)
            std::memcpy(level->Bits() + 4 * i, &colour, 4);
        level->Touch();
        IDirectDrawSurface7* next = nullptr;
        const HRESULT found = level->GetAttachedSurface(&mipCaps, &next);
        EXPECT_EQ(found == DD_OK, k < 2) << "level " << k;
        level->Release();
        level = next;
    }

    IDirect3D7* d3d = nullptr;
    IDirect3DDevice7* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(TexturingDevice(target, d3d, device));
    device->SetTexture(0, texture);
    struct Vertex {
        float x, y, z, rhw;
        float u, v;
    };
    const uint32_t fvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
    // Rectangle, mip filter, the blue of its top-left pixel.
    const struct {
        float w, h;
        uint32_t filter;
        uint32_t blue;
    } cases[] = {
        {8, 8, D3DTFP_POINT, 0},   {8, 8, D3DTFP_LINEAR, 0},   // ratio 1: the top level
        {8, 4, D3DTFP_POINT, 100}, {8, 4, D3DTFP_LINEAR, 50},  // level of detail 0.5
        {8, 2, D3DTFP_POINT, 100}, {8, 2, D3DTFP_LINEAR, 100}, // exactly 1
        {4, 2, D3DTFP_POINT, 200}, {4, 2, D3DTFP_LINEAR, 150}, // 1.5
        {2, 1, D3DTFP_POINT, 200}, {2, 1, D3DTFP_LINEAR, 200}, // 2.5: past the smallest level
        {4, 2, D3DTFP_NONE, 0},                                // no mip filter: the top level only
    };
    for (const auto& c : cases) {
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, c.filter);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        const float l = -0.25f, t = -0.25f, r = c.w - 0.25f, b = c.h - 0.25f;
        const Vertex quad[6] = {{l, t, 0.5f, 1, 0, 0}, {r, t, 0.5f, 1, 1, 0}, {l, b, 0.5f, 1, 0, 1},
                                {r, t, 0.5f, 1, 1, 0}, {r, b, 0.5f, 1, 1, 1}, {l, b, 0.5f, 1, 0, 1}};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, quad, 6, 0), DD_OK);
        uint32_t p = 0;
        std::memcpy(&p, target->Bits(), 4);
        EXPECT_EQ(p & 0xFFFFFF, c.blue) << c.w << "x" << c.h << " filter " << c.filter;
    }

    device->Release();
    d3d->Release();
    texture->Release();
    target->Release();
}

// The second stage reads the coordinate set it names: stage 0 shows texel 3 through set 0, stage 1 adds
// the texel under set 1, which runs u from -1 to 1 across the row.
TEST_F(DisplayLayerTest, EachStageReadsItsOwnCoordinateSet)
{
    IDirectDrawSurface7* target = Surface(8, 1, MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* texture = Surface(4, 1, MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t texel = 0xFF000000u | i;
        std::memcpy(texture->Bits() + 4 * i, &texel, 4);
    }
    texture->Touch();
    IDirect3D7* d3d = nullptr;
    IDirect3DDevice7* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(TexturingDevice(target, d3d, device));
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTexture(0, texture);
    device->SetTexture(1, texture);
    struct Vertex {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    const float l = -0.25f, r = 7.75f, s = 0.875f;
    const Vertex quad[6] = {{l, -1, 0.5f, 1, s, 0.5f, -1, 0.5f}, {r, -1, 0.5f, 1, s, 0.5f, 1, 0.5f},
                            {l, 2, 0.5f, 1, s, 0.5f, -1, 0.5f},  {r, -1, 0.5f, 1, s, 0.5f, 1, 0.5f},
                            {r, 2, 0.5f, 1, s, 0.5f, 1, 0.5f},   {l, 2, 0.5f, 1, s, 0.5f, -1, 0.5f}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | (2u << D3DFVF_TEXCOUNT_SHIFT), quad, 6, 0),
              DD_OK);
    std::array<uint32_t, 8> row{};
    for (int x = 0; x < 8; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, target->Bits() + 4 * x, 4);
        row[static_cast<size_t>(x)] = p & 0xFF;
    }
    EXPECT_EQ(row, (std::array<uint32_t, 8>{3, 4, 5, 6, 3, 4, 5, 6}));

    device->Release();
    d3d->Release();
    texture->Release();
    target->Release();
}

// What any thread puts on the primary surface is shown at once, from that thread, and only the area
// that changed goes out (cut to the surface); a flip shows the whole surface.
TEST_F(DisplayLayerTest, AFrameOfAnyThreadIsShownAtOnceWithTheAreaThatChanged)
{
    const DDPIXELFORMAT format = MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* primary = Surface(4, 2, format, DDSCAPS_PRIMARYSURFACE);
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface7* back = Surface(primary->Width(), primary->Height(), primary->Format());
    IDirectDrawSurface7* source = Surface(2, 1, format);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(source, nullptr);
    DDSURFACEDESC2 desc;
    ASSERT_EQ(source->Lock(nullptr, &desc, 0), DD_OK);
    static_cast<uint32_t*>(desc.lpSurface)[0] = static_cast<uint32_t*>(desc.lpSurface)[1] = 0x112233;
    source->Unlock(nullptr);
    struct Shown {
        std::thread::id thread;
        RECT area;
        uint32_t corner; // the pixel at the area's top-left, as it stood during the call
    };
    std::vector<Shown> shown;
    SetPresenter([&](const PresentedFrame& frame) {
        uint32_t corner = 0;
        std::memcpy(&corner, frame.pixels + frame.area.top * frame.pitch + frame.area.left * 4, 4);
        shown.push_back({std::this_thread::get_id(), frame.area, corner});
    });
    const auto sides = [](const RECT& r) { return std::array<int, 4>{r.left, r.top, r.right, r.bottom}; };
    std::thread::id otherId;
    std::thread other([&] {
        otherId = std::this_thread::get_id();
        primary->BltFast(1, 1, source, nullptr, 0);
    });
    other.join();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, otherId);
    EXPECT_EQ(sides(shown[0].area), (std::array<int, 4>{1, 1, 3, 2}));
    EXPECT_EQ(shown[0].corner & 0xFFFFFF, 0x112233u);

    const int w = primary->Width(), h = primary->Height();
    primary->BltFast(w - 1, h - 1, source, nullptr, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(sides(shown[1].area), (std::array<int, 4>{w - 1, h - 1, w, h})) << "cut to the surface";
    source->BltFast(0, 0, primary, nullptr, 0);
    EXPECT_EQ(shown.size(), 2u) << "other surfaces show nothing";
    ASSERT_EQ(primary->Flip(back, 0), DD_OK);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(sides(shown[2].area), (std::array<int, 4>{0, 0, w, h}));
    SetPresenter(nullptr);
    source->Release();
    back->Release();
    primary->Release();
}

} // namespace
