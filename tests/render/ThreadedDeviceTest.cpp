// The device drawing in threads: a textured, fogged, z-buffered frame comes out byte for byte the
// same with one thread as with several, and the device takes all cores unless told otherwise.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "DisplayTestSupport.h"

namespace {

// Adds one helper to the shared display fixture. The test below calls it once per thread count on
// the same device, so any difference between the results comes from the thread count alone.
class ThreadedDeviceTest : public DisplayTest {
protected:
    static constexpr int kWidth = 320, kHeight = 240;

    // Clears, draws a grid of 40 x 30 quads over two overlapping depths, and reads the target back.
    static std::vector<uint8_t> DrawGrid(CDXDirect3DDevice& device, CDXDirectDrawSurface* texture)
    {
        std::vector<CTLVertex> vertices;
        std::vector<uint16_t> indices;
        constexpr int kColumns = 40, kRows = 30;
        // Each layer adds 41 x 31 = 1271 vertices. The two together make 2542, well within 16-bit
        // indices, so base cannot overflow.
        for (int layer = 0; layer < 2; ++layer) {
            const auto base = static_cast<uint16_t>(vertices.size());
            for (int j = 0; j <= kRows; ++j)
                for (int i = 0; i <= kColumns; ++i) {
                    const float fx = static_cast<float>(i) / kColumns, fy = static_cast<float>(j) / kRows;
                    CTLVertex v;
                    // Layer 0 covers x from 0.25 to 256.25, and layer 1 lies 64 pixels further
                    // right and 48 further down. They overlap in the middle, where the depth test
                    // has to choose between them.
                    v.x = fx * kWidth * 0.8f + 0.25f + layer * 0.2f * kWidth;
                    v.y = fy * kHeight * 0.8f + 0.25f + layer * 0.2f * kHeight;
                    // Layer 0 recedes from left to right and layer 1 comes nearer from top to
                    // bottom. The surfaces therefore cross inside the overlap, and each hides part
                    // of the other.
                    v.z = layer == 0 ? 0.2f + 0.6f * fx : 0.8f - 0.6f * fy;
                    // Falls from 1 in the top row to 0.25 in the bottom row, so texture
                    // coordinates are not simply linear across the screen.
                    v.rhw = 1.0f / (1.0f + 3.0f * fy);
                    // The largest steps are 40 * 6 = 240 and 30 * 8 = 240, so neither red nor
                    // green spills into the next channel.
                    v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 6) << 16 | static_cast<uint32_t>(j * 8) << 8 | 0xC0;
                    // For vertices already transformed, the alpha of the specular colour carries
                    // the fog factor: 255 at the top (no fog) down to 75 at the bottom.
                    v.specular = static_cast<uint32_t>(255 - fy * 180) << 24;
                    v.u = static_cast<float>(i) * 0.5f;
                    v.v = static_cast<float>(j) * 0.5f;
                    vertices.push_back(v);
                }
            for (int j = 0; j < kRows; ++j)
                for (int i = 0; i < kColumns; ++i) {
                    // Corners of one quad: a and b on the upper row, c and d below them, one row
                    // being 41 vertices. In layer 0, j = 1 and i = 0 give 41, 42, 82 and 83. Both
                    // triangles share the diagonal from a to d.
                    const auto a = static_cast<uint16_t>(base + j * (kColumns + 1) + i), b = static_cast<uint16_t>(a + 1),
                               c = static_cast<uint16_t>(a + kColumns + 1), d = static_cast<uint16_t>(c + 1);
                    indices.insert(indices.end(), {a, b, d, a, d, c});
                }
        }
        IDirect3DDevice7* d = device.m_Device;
        // The depth buffer must be cleared too, or a second call would be tested against the
        // depths left by the first.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device.BindSurface(0, texture);
        device.DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()), 0);
        device.BindSurface(0, nullptr);
        IDirectDrawSurface7* target = device.m_RenderTarget->m_Surface;
        std::vector<uint8_t> pixels;
        // Copied row by row because the pitch may be larger than the 320 * 4 bytes of visible
        // pixels, and padding must not enter the comparison.
        for (int y = 0; y < kHeight; ++y)
            pixels.insert(pixels.end(), target->Bits() + static_cast<size_t>(y) * target->Pitch(),
                          target->Bits() + static_cast<size_t>(y) * target->Pitch() + kWidth * 4);
        return pixels;
    }
};

TEST_F(ThreadedDeviceTest, SeveralThreadsDrawTheSamePixelsAsOne)
{
    int window = 0;
    auto* device = new CDXDirect3DDevice();
    device->AddRef();
    ASSERT_TRUE(device->Create(&window, nullptr, false, kWidth, kHeight, 32, 0, 1, 16, 0));
    // hardware_concurrency may return 0 when the number of cores is unknown, hence the lower bound
    // of 1.
    EXPECT_EQ(device->m_Device->ThreadCount(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = 16;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat = MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F);
    auto* texture = new CDXDirectDrawSurface();
    texture->AddRef();
    texture->CreateDDSurfaceFromDesc(device, desc);
    DDSURFACEDESC2 locked;
    ASSERT_EQ(texture->m_Surface->Lock(nullptr, &locked, DDLOCK_WAIT), DD_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Squares of 4 x 4 texels alternate between two colours, and the XOR varies the texels
            // within them. At x = 4, y = 0 the value is 0xF81F ^ 20 = 0xF80B, so a shifted sample
            // is likely to show.
            const auto c = static_cast<uint16_t>((((x ^ y) & 4) ? 0xF81F : 0x07E0) ^ (x * 5 + y * 64));
            std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + 2 * x, &c, 2);
        }
    texture->m_Surface->Unlock(nullptr);

    IDirect3DDevice7* d = device->m_Device;
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00808090);
    d->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[STATE_TEXTURE_MODULATE_DIFFUSE]);

    d->SetThreadCount(1);
    const std::vector<uint8_t> alone = DrawGrid(*device, texture);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print two vectors of 307200
    // bytes.
    for (int threads : {2, 5}) {
        d->SetThreadCount(threads);
        EXPECT_TRUE(DrawGrid(*device, texture) == alone) << threads << " threads";
    }
    texture->Release();
    device->Release(); // its threads are joined here
}

} // namespace
