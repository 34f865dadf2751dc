// Strips, fans, points and indexed lines reach the rasterizer as the lists it draws: each pixel of a
// small flat-shaded target tells which triangle (and so which vertex) covered it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/D3DDevice.h"
#include "platform/DDraw.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

struct ColourVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr uint32_t kColourFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class PrimitiveAssemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd_), DD_OK);
        dd_->SetCooperativeLevel(this, DDSCL_NORMAL);
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = 8;
        desc.ddpfPixelFormat = MakeRGBFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
        desc.ddsCaps.dwCaps = DDSCAPS_3DDEVICE;
        ASSERT_EQ(dd_->CreateSurface(&desc, &target_), DD_OK);
        ASSERT_EQ(dd_->QueryDirect3D(&d3d_), DD_OK);
        ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DHALDevice, target_, &device_), DD_OK);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }
    void TearDown() override
    {
        device_->Release();
        d3d_->Release();
        target_->Release();
        dd_->Release();
    }

    void ClearBlack() { device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }
    uint32_t Pixel(int x, int y) const
    {
        uint32_t p = 0;
        std::memcpy(&p, target_->Bits() + target_->Pitch() * y + 4 * x, 4);
        return p & 0xFFFFFF;
    }
    int LitPixels() const
    {
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                lit += Pixel(x, y) != 0 ? 1 : 0;
        return lit;
    }

    IDirectDraw7* dd_ = nullptr;
    IDirectDrawSurface7* target_ = nullptr;
    IDirect3D7* d3d_ = nullptr;
    IDirect3DDevice7* device_ = nullptr;
};

// The screen quad of the textured-quad draw, in strip order; the corners are a quarter pixel outside
// the target so that no pixel centre lies on an edge of the target.
const ColourVertex kStripQuad[4] = {{-0.25f, -0.25f, 0.5f, 1, kRed},
                                    {-0.25f, 8.25f, 0.5f, 1, kGreen},
                                    {8.25f, -0.25f, 0.5f, 1, kBlue},
                                    {8.25f, 8.25f, 0.5f, 1, kWhite}};

TEST_F(PrimitiveAssemblyTest, StripsCoverTheirQuadWithOneWindingAndColourFromTheirLeadingVertex)
{
    // Triangle 0 (v0 v1 v2) is the upper left half and takes v0's colour; triangle 1 turned round
    // (v1 v3 v2) the lower right half with v1's colour.
    ClearBlack();
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kColourFormat, kStripQuad, 4, 0), DD_OK);
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 6), kGreen);
    EXPECT_EQ(LitPixels(), 64);

    // Indexed: the same quad from vertices stored in another order.
    const ColourVertex shuffled[4] = {kStripQuad[3], kStripQuad[0], kStripQuad[2], kStripQuad[1]};
    const uint16_t order[4] = {1, 3, 2, 0};
    ClearBlack();
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, kColourFormat, shuffled, 4, order, 4, 0), DD_OK);
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 6), kGreen);
    EXPECT_EQ(LitPixels(), 64);

    // Both triangles share one winding: one cull mode keeps the whole quad, the other drops all of it.
    int lit[2] = {};
    const uint32_t culls[2] = {D3DCULL_CW, D3DCULL_CCW};
    for (int i = 0; i < 2; ++i) {
        device_->SetRenderState(D3DRENDERSTATE_CULLMODE, culls[i]);
        ClearBlack();
        device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kColourFormat, kStripQuad, 4, 0);
        lit[i] = LitPixels();
    }
    EXPECT_EQ(lit[0] + lit[1], 64);
    EXPECT_TRUE(lit[0] == 0 || lit[1] == 0);
}

TEST_F(PrimitiveAssemblyTest, FansTurnAroundTheirFirstVertex)
{
    // Hub v0 at the top left; triangle i (v0 v(i+1) v(i+2)) is coloured by v(i+1).
    const ColourVertex fan[4] = {{-0.25f, -0.25f, 0.5f, 1, kRed},
                                 {8.25f, -0.25f, 0.5f, 1, kGreen},
                                 {8.25f, 8.25f, 0.5f, 1, kBlue},
                                 {-0.25f, 8.25f, 0.5f, 1, kWhite}};
    ClearBlack();
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, kColourFormat, fan, 4, 0), DD_OK);
    EXPECT_EQ(Pixel(6, 1), kGreen);
    EXPECT_EQ(Pixel(1, 6), kBlue);
    EXPECT_EQ(LitPixels(), 64);

    const uint16_t reversed[4] = {0, 3, 2, 1}; // the same fan the other way round
    ClearBlack();
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, kColourFormat, fan, 4, reversed, 4, 0), DD_OK);
    EXPECT_EQ(Pixel(1, 6), kWhite);
    EXPECT_EQ(Pixel(6, 1), kBlue);

    // Too few vertices for a triangle draw nothing; an index past the vertices is refused.
    ClearBlack();
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, kColourFormat, fan, 2, 0), DD_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kColourFormat, fan, 0, 0), DD_OK);
    const uint16_t past[3] = {0, 1, 4};
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, kColourFormat, fan, 4, past, 3, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(LitPixels(), 0);
    EXPECT_EQ(device_->DrawPrimitive(7, kColourFormat, fan, 4, 0), DDERR_INVALIDPARAMS);
}

TEST_F(PrimitiveAssemblyTest, IndexedLinesFollowTheirIndicesAndPointsLightOnePixel)
{
    const ColourVertex corners[3] = {{1, 1, 0.5f, 1, kRed}, {6, 1, 0.5f, 1, kGreen}, {6, 6, 0.5f, 1, kBlue}};
    // The strip 2-1-0 runs down the right column, then along the top row, in the colours of its
    // leading vertices.
    const uint16_t strip[3] = {2, 1, 0};
    ClearBlack();
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_LINESTRIP, kColourFormat, corners, 3, strip, 3, 0), DD_OK);
    EXPECT_EQ(Pixel(6, 4), kBlue);
    EXPECT_EQ(Pixel(3, 1), kGreen);
    EXPECT_EQ(Pixel(3, 4), 0u);

    // A list takes the indices in pairs: 0-2 is the diagonal, and the odd index left over draws nothing.
    const uint16_t list[3] = {0, 2, 1};
    ClearBlack();
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_LINELIST, kColourFormat, corners, 3, list, 3, 0), DD_OK);
    EXPECT_EQ(Pixel(3, 3), kRed);
    EXPECT_EQ(Pixel(3, 1), 0u);
    EXPECT_EQ(Pixel(6, 1), 0u);

    ClearBlack();
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, kColourFormat, corners, 3, 0), DD_OK);
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 1), kGreen);
    EXPECT_EQ(Pixel(6, 6), kBlue);
    EXPECT_EQ(LitPixels(), 3);
    const uint16_t one[1] = {2};
    ClearBlack();
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_POINTLIST, kColourFormat, corners, 3, one, 1, 0), DD_OK);
    EXPECT_EQ(Pixel(6, 6), kBlue);
    EXPECT_EQ(LitPixels(), 1);
}

} // namespace
