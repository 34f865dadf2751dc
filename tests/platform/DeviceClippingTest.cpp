// The device cuts triangles that cannot be drawn as they come: a corner behind the eye (its rhw
// negative after the division by w) is cut off at the near plane before anything is divided, so the
// triangle never shows turned round through the eye; a corner with no place on the screen leaves
// its triangle out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/D3DDevice.h"
#include "platform/DDraw.h"
#include "MemorySurfaceTest.h"

namespace {

struct Corner {
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr uint32_t kCornerFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kGameFormat = kCornerFormat | D3DFVF_SPECULAR | (1u << D3DFVF_TEXCOUNT_SHIFT);
constexpr uint32_t kOpaqueRed = 0xFFFF0000, kOpaqueGrey = 0xFF404040;

// A corner from its homogeneous place (x w, y w, z w, w), divided as the transform divides it.
Corner Divided(float hx, float hy, float hz, float w)
{
    return {hx / w, hy / w, hz / w, 1.0f / w, kOpaqueRed};
}

class DeviceClippingTest : public MemorySurfaceTest {
protected:
    void SetUp() override
    {
        MemorySurfaceTest::SetUp();
        ASSERT_EQ(dd_->QueryDirect3D(&d3d_), DD_OK);
        target_ = Surface(16, 16, Argb());
        ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DHALDevice, target_, &device_), DD_OK);
        device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }
    void TearDown() override
    {
        device_->Release();
        target_->Release();
        d3d_->Release();
        MemorySurfaceTest::TearDown();
    }

    // The surface after one triangle, as rows of '#' (red) and '.' (the grey it was cleared to). With
    // gameLayout_ the corners go in the layout of the game's own transformed vertices (specular and
    // a coordinate set too), which the device reads by a way of its own.
    std::string Draw(const Corner (&corners)[3])
    {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, kOpaqueGrey, 1.0f, 0);
        if (gameLayout_) {
            struct GameVertex {
                Corner corner;
                uint32_t specular;
                float u, v;
            };
            const GameVertex vertices[3] = {{corners[0], 0xFF000000, 0, 0}, {corners[1], 0xFF000000, 0, 0},
                                            {corners[2], 0xFF000000, 0, 0}};
            static_assert(sizeof(GameVertex) == 32);
            EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, kGameFormat, vertices, 3, 0), DD_OK);
        } else {
            EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, kCornerFormat, corners, 3, 0), DD_OK);
        }
        device_->FinishDraws();
        std::string rows;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                uint32_t p;
                std::memcpy(&p, target_->Bits() + y * target_->Pitch() + 4 * x, 4);
                rows += p == kOpaqueRed ? '#' : (p == kOpaqueGrey ? '.' : '?');
            }
            rows += '\n';
        }
        return rows;
    }

    bool gameLayout_ = false;
    IDirect3D7* d3d_ = nullptr;
    IDirectDrawSurface7* target_ = nullptr;
    IDirect3DDevice7* device_ = nullptr;
};

// Corners A (2, 2) and B (12, 2) lie in front (w 1, depth z w 0.5); C lies behind the eye (w -1,
// z w -1.5), where the division puts it at (7, 14). The near plane (z w = 0) cuts A-C and B-C a
// quarter of the way along, at w 0.5: (-0.5, -4) and (14.5, -4). What is left is the quadrilateral
// above A-B, so only rows 0 and 1 are drawn, columns 2 to 12; the triangle turned round through the
// eye would have filled the rows below instead.
TEST_F(DeviceClippingTest, ACornerBehindTheEyeIsCutAtTheNearPlane)
{
    for (const bool gameLayout : {false, true}) {
        SCOPED_TRACE(gameLayout ? "the game's vertex layout" : "corners with a colour only");
        gameLayout_ = gameLayout;
        const Corner crossing[3] = {Divided(2, 2, 0.5f, 1), Divided(12, 2, 0.5f, 1), Divided(-7, -14, -1.5f, -1)};
        const std::string above = "..###########...\n";
        std::string expected = above + above;
        for (int y = 2; y < 16; ++y)
            expected += "................\n";
        EXPECT_EQ(Draw(crossing), expected);

        // Wholly behind the eye, or with a corner on the eye plane (rhw 0, no place at all): nothing.
        const std::string nothing = [] {
            std::string rows;
            for (int y = 0; y < 16; ++y)
                rows += "................\n";
            return rows;
        }();
        const Corner behind[3] = {Divided(-2, -2, -1.5f, -1), Divided(-12, -2, -1.5f, -1), Divided(-7, -14, -1.5f, -1)};
        EXPECT_EQ(Draw(behind), nothing);
        const Corner onEyePlane[3] = {Divided(2, 2, 0.5f, 1), Divided(12, 2, 0.5f, 1), {0, 0, 0.5f, 0, kOpaqueRed}};
        EXPECT_EQ(Draw(onEyePlane), nothing);

        // A triangle wholly in front is drawn as it comes: the corner of the first one mirrored in front.
        const Corner front[3] = {Divided(2, 2, 0.5f, 1), Divided(12, 2, 0.5f, 1), Divided(7, 14, 1.5f, 1)};
        const std::string drawn = Draw(front);
        EXPECT_EQ(drawn.substr(0, 17), "................\n");
        EXPECT_EQ(drawn.substr(17 * 7, 17), ".....#####......\n"); // x from 4.08 to 9.92
    }
}

} // namespace
