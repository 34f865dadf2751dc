// The software device drawing a full frame: 20,000 textured, z-buffered, fogged triangles covering
// the screen, cleared and presented to memory each frame. Reported beside a plain memory fill of the
// same frame (the physical limit of writing those pixels).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"

namespace {

// Only the address of this variable is used: the constructor hands it to Create in the window's
// place, and nothing here reads the value.
int g_window;

// Holds one reference each to the device and the texture, taken in the constructor and given back
// in the destructor. The grid is built once and drawn again unchanged by each Draw.
struct Frame {
    CDXDirect3DDevice* device = nullptr;
    CDXDirectDrawSurface* texture = nullptr;
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> indices;
    int width = 0, height = 0;

    // The order matters: the device must exist before MakeTexture creates a surface on it, and
    // MakeGrid scales its vertices by width and height, which the initializer list has already
    // set.
    Frame(int w, int h, int bits)
        : width(w), height(h)
    {
        device = new CDXDirect3DDevice();
        device->AddRef();
        device->Create(&g_window, nullptr, false, w, h, bits, 0, 1, 16, 0);
        MakeTexture();
        MakeGrid();
        IDirect3DDevice7* d = device->m_Device;
        d->SetThreadCount(1); // one core: FrameBench measures the threads
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00808090);
        // The grid's diffuse alpha is 255 at every vertex, above the reference value of 200 set
        // below.
        d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
        d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 200);
        // With factors ONE and ZERO the blend yields source * 1 + destination * 0, the source
        // colour itself, so blending is switched on without changing the picture.
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        d->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[STATE_TEXTURE_MODULATE_DIFFUSE]);
        device->BindSurface(0, texture);
    }
    ~Frame()
    {
        // The texture is unbound before its reference is dropped, and the device goes last because
        // the texture was created on it.
        device->BindSurface(0, nullptr);
        texture->Release();
        device->Release();
    }

    void MakeTexture()
    {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = 64;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F);
        texture = new CDXDirectDrawSurface();
        texture->AddRef();
        texture->CreateDDSurfaceFromDesc(device, desc);
        DDSURFACEDESC2 locked;
        texture->m_Surface->Lock(nullptr, &locked, DDLOCK_WAIT);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Bit 3 of x ^ y flips every 8 texels, which gives a checkerboard of 8 x 8
                // squares. The second term changes the low bits along x: at x = 8, y = 0 the
                // colour is 0xF81F ^ 24 = 0xF807.
                const uint16_t c = static_cast<uint16_t>(((x ^ y) & 8) ? 0xF81F : 0x07E0) ^ static_cast<uint16_t>(x * 3);
                // Rows are lPitch bytes apart, which may be more than the 128 bytes of 64 texels,
                // so the offset must use the pitch and not the width.
                std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + 2 * x, &c, 2);
            }
        texture->m_Surface->Unlock(nullptr);
    }

    // A grid of 100 x 100 quads over the screen: depth and fog vary, each quad repeats the texture.
    void MakeGrid()
    {
        // 100 cells need 101 vertices per side, since neighbouring quads share their corners:
        // 10,201 vertices and 60,000 indices.
        constexpr int kCells = 100;
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                const float fx = static_cast<float>(i) / kCells, fy = static_cast<float>(j) / kCells;
                CTLVertex v;
                v.x = fx * width;
                v.y = fy * height;
                v.z = 0.2f + 0.6f * fy;
                // Falls from 1 at the top to 0.2 at the bottom, so the texture coordinates need
                // perspective correction down the screen.
                v.rhw = 1.0f / (1.0f + 4.0f * fy);
                // Lowers green alone: i = 100 subtracts 0xC800 and gives 0xFFFF37FF. The largest
                // step, 200, is below 255, so nothing is borrowed from red or alpha.
                v.diffuse = 0xFFFFFFFF - ((i * 2) << 8);
                // For already transformed vertices Direct3D takes the fog factor from the specular
                // alpha, where 255 means no fog. Here it runs from 255 at the top to 55 at the
                // bottom.
                v.specular = static_cast<uint32_t>(255 - fy * 200) << 24;
                v.u = static_cast<float>(i);
                v.v = static_cast<float>(j);
                vertices.push_back(v);
            }
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                // Corners a and b are the upper pair, c and d the lower pair one row of 101
                // further on. The first quad has 0, 1, 101, 102 and gives triangles 0-1-102 and
                // 0-102-101, which share the diagonal. The highest index is 10,200, so 16 bits are
                // enough.
                const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i), b = a + 1,
                               c = static_cast<uint16_t>(a + kCells + 1), d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
    }

    void Draw()
    {
        // The clear depth of 1.0 lies behind the whole grid, whose z runs from 0.2 to 0.8.
        // Clearing and presenting both count towards the frame time.
        device->m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, vertices.data(), static_cast<int>(vertices.size()),
                            indices.data(), static_cast<int>(indices.size()), 0);
        device->Present();
    }
};

void BM_Frame(benchmark::State& state)
{
    Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    // Timed by hand as well, because the comparison with the fill below needs the seconds per
    // frame inside this function.
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame.Draw();
    const double frameSeconds =
        state.iterations() > 0
            ? std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / state.iterations()
            : 0.0;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frame.width * frame.height, benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(frame.indices.size() / 3);
    // The same pixels written by a plain fill of the render target, timed here on the same machine:
    // the frame's pixel rate as a fraction of that physical limit.
    IDirectDrawSurface7* target = frame.device->m_RenderTarget->m_Surface;
    // Uses the pitch, so any padding at the row ends is filled too.
    const size_t bytes = static_cast<size_t>(target->Pitch()) * target->Height();
    constexpr int kFills = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFills; ++i) {
        // The fill byte changes with each pass, and DoNotOptimize keeps the compiler from treating
        // the writes as unused.
        std::memset(target->Bits(), i, bytes);
        benchmark::DoNotOptimize(target->Bits());
    }
    const double fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFills;
    state.counters["fill_fps"] = fillSeconds > 0 ? 1.0 / fillSeconds : 0.0;
    // Fill time over frame time: a 0.2 ms fill beside a 4 ms frame gives 0.05, so the frame
    // reaches 5% of the fill's speed.
    state.counters["of_fill_rate"] = frameSeconds > 0 ? fillSeconds / frameSeconds : 0.0;
}
// The arguments are width, height and bits per pixel, in the order BM_Frame reads them.
BENCHMARK(BM_Frame)->Args({800, 600, 16})->Args({800, 600, 32})->Args({1024, 768, 16})->Args({1024, 768, 32})
    ->Unit(benchmark::kMillisecond);

// The physical limit: writing every pixel of the same frame once with a plain fill.
void BM_MemoryFill(benchmark::State& state)
{
    // Bits become bytes per pixel: 800 x 600 at 16 bits is 960,000 bytes, with no row padding.
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * (state.range(2) / 8);
    std::vector<uint8_t> frame(bytes);
    uint8_t value = 0;
    for (auto _ : state) {
        // The value wraps from 255 to 0, which is well defined for an unsigned byte.
        std::memset(frame.data(), ++value, bytes);
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * state.range(0) * state.range(1), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemoryFill)->Args({800, 600, 16})->Args({800, 600, 32})->Args({1024, 768, 16})->Args({1024, 768, 32});

} // namespace
