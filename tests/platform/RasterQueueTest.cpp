// The device keeps its draws and draws them later, all together: whoever reaches a surface first
// (its pixels, a lock, a blit, new texels, another device, its end) sees every draw made so far, a
// draw reads the texels of the moment it was made, and a frame of many small draws, clears and lines
// comes out byte for byte the same with threads as with one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/D3DDevice.h"
#include "platform/DDraw.h"
#include "MemorySurfaceTest.h"

namespace {

struct KeptVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
constexpr uint32_t kKeptVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (1u << D3DFVF_TEXCOUNT_SHIFT);

class RasterQueueTest : public MemorySurfaceTest {
protected:
    void SetUp() override
    {
        MemorySurfaceTest::SetUp();
        ASSERT_EQ(dd_->QueryDirect3D(&d3d_), DD_OK);
    }
    void TearDown() override
    {
        d3d_->Release();
        MemorySurfaceTest::TearDown();
    }

    IDirect3DDevice7* Device(IDirectDrawSurface7* target, int threads)
    {
        IDirect3DDevice7* device = nullptr;
        EXPECT_EQ(d3d_->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        device->SetThreadCount(threads);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        return device;
    }

    static void Fill(IDirectDrawSurface7* surface, uint32_t argb)
    {
        DDSURFACEDESC2 desc;
        ASSERT_EQ(surface->Lock(nullptr, &desc, 0), DD_OK);
        for (int y = 0; y < surface->Height(); ++y)
            for (int x = 0; x < surface->Width(); ++x)
                std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + 4 * x, &argb, 4);
        surface->Unlock(nullptr);
    }

    // A rectangle of pixels [x0, x1) x [y0, y1) as a strip, the texture stretched over it.
    static void Quad(IDirect3DDevice7* device, float x0, float y0, float x1, float y1)
    {
        const KeptVertex quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                    {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 1, 0},
                                    {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                                    {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 1, 1}};
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kKeptVertexFormat, quad, 4, 0), DD_OK);
    }

    static uint32_t Pixel(const IDirectDrawSurface7* surface, int x, int y)
    {
        uint32_t p;
        std::memcpy(&p, surface->Bits() + y * surface->Pitch() + 4 * x, 4);
        return p;
    }

    IDirect3D7* d3d_ = nullptr;
};

TEST_F(RasterQueueTest, WhoeverReachesASurfaceSeesTheDrawsMadeSoFar)
{
    constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;
    IDirectDrawSurface7* target = Surface(64, 64, Argb(), DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* texture = Surface(2, 2, Argb(), DDSCAPS_TEXTURE);
    IDirectDrawSurface7* copy = Surface(64, 64, Argb(), DDSCAPS_OFFSCREENPLAIN);
    IDirect3DDevice7* device = Device(target, 4);
    Fill(texture, kRed);
    device->SetTexture(0, texture);

    // Read through the pixels.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
    Quad(device, 0, 0, 32, 64);
    EXPECT_EQ(Pixel(target, 10, 40), kRed);
    EXPECT_EQ(Pixel(target, 40, 40), kGrey);

    // New texels after a draw: the kept draw reads the old ones, the next one the new.
    Quad(device, 0, 0, 16, 16);
    Fill(texture, kGreen);
    Quad(device, 16, 0, 32, 16);
    // A blit from the target sees both.
    ASSERT_EQ(copy->BltFast(0, 0, target, nullptr, 0), DD_OK);
    EXPECT_EQ(Pixel(copy, 5, 5), kRed);
    EXPECT_EQ(Pixel(copy, 20, 5), kGreen);

    // A lock of the target, and a texture that goes before its draw is finished.
    Fill(texture, kBlue);
    Quad(device, 32, 32, 64, 64);
    device->SetTexture(0, nullptr);
    texture->Release();
    DDSURFACEDESC2 desc;
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_READONLY), DD_OK);
    uint32_t locked;
    std::memcpy(&locked, static_cast<uint8_t*>(desc.lpSurface) + 50 * desc.lPitch + 4 * 50, 4);
    target->Unlock(nullptr);
    EXPECT_EQ(locked, kBlue);

    // The target drawn by one device is the texture of another: the first one's draws come first.
    IDirectDrawSurface7* second = Surface(8, 8, Argb(), DDSCAPS_3DDEVICE);
    IDirect3DDevice7* reader = Device(second, 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    reader->SetTexture(0, target);
    Quad(reader, 0, 0, 8, 8);
    EXPECT_EQ(Pixel(second, 4, 4), kGreen);

    // A device that goes finishes its draws first.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
    device->Release();
    EXPECT_EQ(Pixel(target, 1, 1), kRed);

    reader->Release();
    second->Release();
    copy->Release();
    target->Release();
}

// Another thread (the cursor's) may finish the kept draws while this one makes more, outside the
// render lock: no draw is lost or drawn twice, and they keep their order.
TEST_F(RasterQueueTest, AFinishFromAnotherThreadMeetsNoDrawHalfway)
{
    constexpr int kSize = 96;
    IDirectDrawSurface7* texture = Surface(2, 2, Argb(), DDSCAPS_TEXTURE);
    Fill(texture, 0x80FFFFFF);
    auto frame = [&](bool finishElsewhere) -> std::vector<uint8_t> {
        IDirectDrawSurface7* target = Surface(kSize, kSize, Argb(), DDSCAPS_3DDEVICE);
        IDirect3DDevice7* device = Device(target, 4);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        std::atomic<bool> stop{false};
        std::thread finisher;
        if (finishElsewhere)
            finisher = std::thread([&] {
                while (!stop)
                    device->FinishDraws();
            });
        // Blended over one another, so that a lost, repeated or reordered draw changes the colours.
        for (int i = 0; i < 3000; ++i) {
            const float x = static_cast<float>((i * 37) % (kSize - 8)), y = static_cast<float>((i * 53) % (kSize - 8));
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
            const KeptVertex quad[4] = {{x, y, 0.5f, 1, colour, 0xFF000000, 0, 0},
                                        {x + 8, y, 0.5f, 1, colour, 0xFF000000, 1, 0},
                                        {x, y + 8, 0.5f, 1, colour, 0xFF000000, 0, 1},
                                        {x + 8, y + 8, 0.5f, 1, colour, 0xFF000000, 1, 1}};
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kKeptVertexFormat, quad, 4, 0), DD_OK);
        }
        stop = true;
        if (finisher.joinable())
            finisher.join();
        std::vector<uint8_t> bytes(target->Bits(), target->Bits() + static_cast<size_t>(target->Pitch()) * kSize);
        device->Release();
        target->Release();
        return bytes;
    };
    EXPECT_TRUE(frame(false) == frame(true));
    texture->Release();
}

// A frame of many small draws in several states, partial clears and lines, through a device with one
// thread and with several: colour and depth come out the same to the byte.
TEST_F(RasterQueueTest, ManySmallDrawsComeOutTheSameWithThreadsAsWithOne)
{
    constexpr int kWidth = 200, kHeight = 150;
    IDirectDrawSurface7* texture = Surface(8, 8, Argb(), DDSCAPS_TEXTURE);
    {
        DDSURFACEDESC2 desc;
        ASSERT_EQ(texture->Lock(nullptr, &desc, 0), DD_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t texel = ((x ^ y) & 2) ? 0xC0E04010u + static_cast<uint32_t>(x * 20) : 0x60109020u + static_cast<uint32_t>(y << 12);
                std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + 4 * x, &texel, 4);
            }
        texture->Unlock(nullptr);
    }
    auto frame = [&](int threads) -> std::vector<uint8_t> {
        IDirectDrawSurface7* target = Surface(kWidth, kHeight, MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F), DDSCAPS_3DDEVICE);
        IDirectDrawSurface7* depth = Surface(kWidth, kHeight, MakeZBufferFormat(16, 16, 0), DDSCAPS_ZBUFFER);
        target->AddAttachedSurface(depth);
        IDirect3DDevice7* device = Device(target, threads);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00304050);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetTexture(0, texture);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto corner = [&](float cx, float cy, float spread) {
            return KeptVertex{cx + (unit(random) - 0.5f) * spread, cy + (unit(random) - 0.5f) * spread, unit(random),
                              0.5f + unit(random), static_cast<uint32_t>(random()), static_cast<uint32_t>(random()),
                              unit(random) * 3.0f, unit(random) * 3.0f};
        };
        for (int draw = 0; draw < 600; ++draw) {
            // Every so often the states change: blended over what is there, filtered, or flat lines.
            const int variant = (draw / 50) % 4;
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, variant == 1);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, variant != 1);
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, variant == 2 ? D3DTFG_LINEAR : D3DTFG_POINT);
            const float cx = unit(random) * kWidth, cy = unit(random) * kHeight;
            const float spread = draw % 97 == 0 ? 2.0f * kWidth : (draw % 5 == 0 ? 50.0f : 12.0f);
            std::vector<KeptVertex> vertices;
            for (int k = 0; k < 12; ++k)
                vertices.push_back(corner(cx, cy, spread));
            if (variant == 3 && draw % 3 == 0) {
                EXPECT_EQ(device->DrawPrimitive(draw % 2 ? D3DPT_LINESTRIP : D3DPT_POINTLIST, kKeptVertexFormat,
                                                vertices.data(), 12, 0), DD_OK);
            } else {
                const uint16_t indices[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
                EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kKeptVertexFormat, vertices.data(), 12,
                                                       indices, 12, 0), DD_OK);
            }
            if (draw % 150 == 149) {
                const RECT part{static_cast<int32_t>(cx) / 2, static_cast<int32_t>(cy) / 2, static_cast<int32_t>(cx),
                                static_cast<int32_t>(cy) + 40};
                device->Clear(1, &part, D3DCLEAR_ZBUFFER | (draw % 300 == 299 ? D3DCLEAR_TARGET : 0), 0xFF405060, 0.7f, 0);
            }
        }
        std::vector<uint8_t> bytes(target->Bits(), target->Bits() + static_cast<size_t>(target->Pitch()) * kHeight);
        bytes.insert(bytes.end(), depth->Bits(), depth->Bits() + static_cast<size_t>(depth->Pitch()) * kHeight);
        device->Release();
        depth->Release();
        target->Release();
        return bytes;
    };
    const std::vector<uint8_t> alone = frame(1);
    EXPECT_TRUE(alone == frame(3));
    EXPECT_TRUE(alone == frame(8));
    texture->Release();
}

// After a clear, a sky that writes no depth and a ground drawn over most of it: the frame comes out the
// same kept whole as with the sky finished before the ground is drawn, whether the ground covers the
// sky for certain (opaque, "less or equal" against the cleared far depth) or not (nearer depth left by
// the clear, blended, alpha-tested, "less").
TEST_F(RasterQueueTest, ASkyDrawnOverByTheGroundComesOutTheSame)
{
    constexpr int kWidth = 96, kHeight = 80;
    IDirectDrawSurface7* sky = Surface(4, 4, Argb(), DDSCAPS_TEXTURE);
    IDirectDrawSurface7* ground = Surface(4, 4, Argb(), DDSCAPS_TEXTURE);
    {
        DDSURFACEDESC2 desc;
        for (IDirectDrawSurface7* texture : {sky, ground}) {
            ASSERT_EQ(texture->Lock(nullptr, &desc, 0), DD_OK);
            for (int i = 0; i < 16; ++i) {
                // The ground's texels are transparent on one side, for the alpha test.
                const uint32_t texel = texture == sky ? 0xFF4080C0u + static_cast<uint32_t>(i * 3)
                                                      : ((i % 4) < 2 ? 0xFF30A020u : 0x0030A020u) + static_cast<uint32_t>(i << 16);
                std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + (i / 4) * desc.lPitch + 4 * (i % 4), &texel, 4);
            }
            texture->Unlock(nullptr);
        }
    }
    struct Case {
        const char* name;
        float clearZ;
        bool blend, alphaTest;
        uint32_t zFunc;
    };
    const Case cases[] = {{"opaque", 1.0f, false, false, D3DCMP_LESSEQUAL},
                          {"nearer cleared depth", 0.5f, false, false, D3DCMP_LESSEQUAL},
                          {"blended", 1.0f, true, false, D3DCMP_LESSEQUAL},
                          {"alpha-tested", 1.0f, false, true, D3DCMP_LESSEQUAL},
                          {"less", 1.0f, false, false, D3DCMP_LESS}};
    for (const Case& c : cases) {
        auto frame = [&](int threads, bool finishSky) -> std::vector<uint8_t> {
            IDirectDrawSurface7* target = Surface(kWidth, kHeight, Argb(), DDSCAPS_3DDEVICE);
            IDirectDrawSurface7* depth = Surface(kWidth, kHeight, MakeZBufferFormat(32, 24, 8), DDSCAPS_ZBUFFER);
            target->AddAttachedSurface(depth);
            IDirect3DDevice7* device = Device(target, threads);
            device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, c.clearZ, 0);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            // The sky over everything, in two draws, nearer than either clear but writing no depth.
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
            device->SetTexture(0, sky);
            std::vector<KeptVertex> dome;
            for (int i = 0; i < 2; ++i) {
                const float y0 = i * kHeight / 2.0f - 0.3f, y1 = y0 + kHeight / 2.0f + 0.1f;
                const KeptVertex part[4] = {{-0.7f, y0, 0.3f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                            {kWidth + 0.2f, y0, 0.3f, 1, 0xFFFFFFFF, 0xFF000000, 3, 0},
                                            {-0.7f, y1, 0.3f, 1, 0xFFFFFFFF, 0xFF000000, 0, 2},
                                            {kWidth + 0.2f, y1, 0.3f, 1, 0xFFFFFFFF, 0xFF000000, 3, 2}};
                EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kKeptVertexFormat, part, 4, 0), DD_OK);
            }
            if (finishSky)
                target->Bits();
            // The ground: a slanted fan over the lower two thirds, with a notch, nearer than the sky.
            device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_ZFUNC, c.zFunc);
            device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.blend);
            device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, c.alphaTest);
            device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
            device->SetTexture(0, ground);
            const KeptVertex fan[5] = {{kWidth * 0.5f, kHeight - 0.4f, 0.7f, 1, 0xFFC0C0C0, 0xFF000000, 1, 1},
                                       {-3.3f, kHeight * 0.3f, 0.6f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                       {kWidth * 0.4f, kHeight * 0.45f, 0.65f, 1, 0x80FFFFFF, 0xFF000000, 1.3f, 0},
                                       {kWidth + 3.1f, kHeight * 0.25f, 0.6f, 1, 0xFFFFFFFF, 0xFF000000, 2.1f, 0},
                                       {kWidth + 3.1f, kHeight + 5.0f, 0.8f, 1, 0xFFFFFFFF, 0xFF000000, 2.1f, 2}};
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, kKeptVertexFormat, fan, 5, 0), DD_OK);
            std::vector<uint8_t> bytes(target->Bits(), target->Bits() + static_cast<size_t>(target->Pitch()) * kHeight);
            device->Release();
            depth->Release();
            target->Release();
            return bytes;
        };
        const std::vector<uint8_t> finished = frame(1, true);
        EXPECT_TRUE(finished == frame(1, false)) << c.name;
        EXPECT_TRUE(finished == frame(4, false)) << c.name;
        // The sky stays above the ground and, behind the nearer cleared depth, everywhere.
        uint32_t corner, bottom;
        std::memcpy(&corner, finished.data() + 4 * 2, 4);
        std::memcpy(&bottom, finished.data() + static_cast<size_t>(kHeight - 2) * kWidth * 4 + 4 * (kWidth / 2), 4);
        EXPECT_EQ(corner & 0xFFFF00, 0x408000u) << c.name;
        if (!c.blend && !c.alphaTest) {
            EXPECT_EQ((bottom & 0xFFFF00) == 0x408000u, c.clearZ < 0.6f) << c.name;
        }
    }
    ground->Release();
    sky->Release();
}

} // namespace
