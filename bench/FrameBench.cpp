// One full frame drawn two ways, side by side in one run: through our software device and through
// Mesa's software OpenGL (OSMesa, when the build found it), each on one core and on all cores. The
// frame is 20,000 textured, z-buffered, fogged triangles over 1024x768 with the same states on both
// sides (point-sampled 64x64 texture times the vertex colour, depth test "less or equal" with depth
// writes, vertex fog, no blending), so that the two pictures agree and the comparison is fair.
// Prints the frames per second of the four runs (of wall time and of processor time), ours over
// Mesa's on one core and on all cores (goals: 1.5 and 2), and how far the pictures differ. Ours is
// also drawn on the instruction set every x86-64 processor has (SSE2) when the processor has a wider
// one, and, with as many busy processes as cores running beside it, on one thread and on all: on a
// busy machine the frame on all threads must not be slower than on one.
//
// Usage: FrameBench [seconds per run]
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchSmoke.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"

#ifdef BRANTOVELLE_HAVE_OSMESA
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kCells = 100; // 100 x 100 quads: 20,000 triangles
constexpr int kTextureSide = 64;
constexpr uint32_t kFogColour = 0x00808090;

struct Scene {
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> texels; // ARGB, as our device reads the texture

    // A grid over the screen, off the pixel centres: depth and fog grow towards the bottom, where the
    // perspective shrinks the texture; each quad repeats the texture once.
    Scene()
    {
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                const float fx = static_cast<float>(i) / kCells, fy = static_cast<float>(j) / kCells;
                CTLVertex v;
                v.x = fx * kWidth + 0.25f;
                v.y = fy * kHeight + 0.25f;
                v.z = 0.2f + 0.6f * fy;
                v.rhw = 1.0f / (1.0f + 4.0f * fy);
                v.diffuse = 0xFFFFFFFF - (static_cast<uint32_t>(i * 2) << 8) - static_cast<uint32_t>(j);
                v.specular = static_cast<uint32_t>(255 - fy * 200) << 24;
                v.u = static_cast<float>(i);
                v.v = static_cast<float>(j);
                vertices.push_back(v);
            }
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i), b = a + 1,
                               c = static_cast<uint16_t>(a + kCells + 1), d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
    }
};

struct Rate {
    double fps = 0.0;        // frames per second of wall time
    double cpuFps = 0.0;     // frames per second of the process's processor time, all its threads together
};

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

// Runs frames for about the given time after a few to warm up. On a busy machine the wall time
// depends on what else runs; the processor time much less so, and with threads it shows the work
// that sharing out the frame adds.
template <class Fn>
Rate MeasureFps(double seconds, Fn drawFrame)
{
    using Clock = std::chrono::steady_clock;
    // A few frames first, and long enough for the raster threads to settle on their width.
    const auto warm = Clock::now();
    const int warmUp = BenchSize(3, 0);
    const double settle = BenchSmoke() ? 0.0 : 0.5;
    for (int i = 0; i < warmUp || std::chrono::duration<double>(Clock::now() - warm).count() < settle; ++i)
        drawFrame();
    const auto start = Clock::now();
    const double cpuStart = ProcessSeconds();
    int frames = 0;
    double elapsed = 0.0;
    do {
        drawFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    const double cpu = ProcessSeconds() - cpuStart;
    return {frames / elapsed, cpu > 0.0 ? frames / cpu : 0.0};
}

void PrintRate(const char* who, int threads, const Rate& r)
{
    std::printf("%s, %d thread%s: %.1f fps (%.1f frames per processor second)\n", who, threads, threads == 1 ? "" : "s",
                r.fps, r.cpuFps);
    std::fflush(stdout);
}

int g_window;

// As many processes as cores that do nothing but spin, while it lives: a machine that is busy with
// other work.
class BusyMachine {
public:
    explicit BusyMachine(int processes)
    {
        std::fflush(stdout);
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children_.push_back(child);
        }
    }
    ~BusyMachine()
    {
        for (const pid_t child : children_)
            kill(child, SIGKILL);
        for (const pid_t child : children_)
            waitpid(child, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<pid_t> children_;
};

struct OurFrame {
    CDXDirect3DDevice* device = nullptr;
    CDXDirectDrawSurface* texture = nullptr;
    const Scene& scene;

    explicit OurFrame(Scene& s)
        : scene(s)
    {
        device = new CDXDirect3DDevice();
        device->AddRef();
        device->Create(&g_window, nullptr, false, kWidth, kHeight, 32, 0, 1, 16, 0);
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = kTextureSide;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = MakeRGBFormat(16, 0, 0xF800, 0x07E0, 0x001F);
        texture = new CDXDirectDrawSurface();
        texture->AddRef();
        texture->CreateDDSurfaceFromDesc(device, desc);
        DDSURFACEDESC2 locked;
        texture->m_Surface->Lock(nullptr, &locked, DDLOCK_WAIT);
        for (int y = 0; y < kTextureSide; ++y)
            for (int x = 0; x < kTextureSide; ++x) {
                const uint16_t c = static_cast<uint16_t>(((x ^ y) & 8) ? 0xF81F : 0x07E0) ^ static_cast<uint16_t>(x * 3);
                std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + 2 * x, &c, 2);
            }
        texture->m_Surface->Unlock(nullptr);
        const uint32_t* argb = texture->m_Surface->ArgbTexels();
        s.texels.assign(argb, argb + kTextureSide * kTextureSide);

        IDirect3DDevice7* d = device->m_Device;
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, kFogColour);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        d->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[STATE_TEXTURE_MODULATE_DIFFUSE]);
        device->BindSurface(0, texture);
    }
    ~OurFrame()
    {
        device->BindSurface(0, nullptr);
        texture->Release();
        device->Release();
    }

    void Draw()
    {
        device->m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->DrawIndexed(D3DPT_TRIANGLELIST, kTLVertexFormat, scene.vertices.data(),
                            static_cast<int>(scene.vertices.size()), scene.indices.data(),
                            static_cast<int>(scene.indices.size()), 0);
    }

    std::vector<uint32_t> Picture() const
    {
        IDirectDrawSurface7* target = device->m_RenderTarget->m_Surface;
        std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * kWidth], target->Bits() + static_cast<size_t>(y) * target->Pitch(),
                        kWidth * 4);
        return out;
    }
};

#ifdef BRANTOVELLE_HAVE_OSMESA
// The same frame through OpenGL. Our pixel centres lie on integer coordinates and our rows run
// downwards; OpenGL's centres lie on halves and its rows run upwards: the vertices are moved by half a
// pixel and flipped, and the picture is read back flipped. The fog factor becomes a fog coordinate of
// a linear fog from 0 to 1.
struct MesaFrame {
    OSMesaContext context = nullptr;
    std::vector<uint32_t> buffer; // BGRA bytes: ARGB words, as ours
    std::vector<float> positions, texCoords, fog;
    std::vector<uint8_t> colours;
    const Scene& scene;
    GLuint texture = 0;

    explicit MesaFrame(const Scene& s)
        : buffer(static_cast<size_t>(kWidth) * kHeight), scene(s)
    {
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (context == nullptr || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
            std::fprintf(stderr, "OSMesa: no context\n");
            std::exit(1);
        }
        for (const CTLVertex& v : s.vertices) {
            const float w = 1.0f / v.rhw;
            const float nx = 2.0f * (v.x + 0.5f) / kWidth - 1.0f;
            const float ny = 2.0f * (kHeight - v.y - 0.5f) / kHeight - 1.0f;
            const float nz = 2.0f * v.z - 1.0f;
            positions.insert(positions.end(), {nx * w, ny * w, nz * w, w});
            texCoords.insert(texCoords.end(), {v.u, v.v});
            colours.insert(colours.end(), {static_cast<uint8_t>(v.diffuse >> 16), static_cast<uint8_t>(v.diffuse >> 8),
                                           static_cast<uint8_t>(v.diffuse), static_cast<uint8_t>(v.diffuse >> 24)});
            fog.push_back(1.0f - static_cast<float>(v.specular >> 24) / 255.0f);
        }
        std::vector<uint8_t> rgba;
        for (uint32_t t : s.texels)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t),
                                     static_cast<uint8_t>(t >> 24)});
        glViewport(0, 0, kWidth, kHeight);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        const float fogColour[4] = {((kFogColour >> 16) & 0xFF) / 255.0f, ((kFogColour >> 8) & 0xFF) / 255.0f,
                                    (kFogColour & 0xFF) / 255.0f, 1.0f};
        glFogfv(GL_FOG_COLOR, fogColour);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, positions.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        glFogCoordPointer(GL_FLOAT, 0, fog.data());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
    }
    ~MesaFrame()
    {
        glDeleteTextures(1, &texture);
        OSMesaDestroyContext(context);
    }

    void Draw()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene.indices.size()), GL_UNSIGNED_SHORT, scene.indices.data());
        glFinish();
    }

    std::vector<uint32_t> Picture() const
    {
        std::vector<uint32_t> out(buffer.size());
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * kWidth], &buffer[static_cast<size_t>(kHeight - 1 - y) * kWidth],
                        kWidth * 4);
        return out;
    }
};

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Mesa reads its thread count once per process, when its screen is made: each run is a child process
// with its own setting. Returns false when the child failed.
bool RunMesa(const Scene& scene, int threads, double seconds, Rate& fps, std::vector<uint32_t>* picture)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(fds[0]);
        setenv("LP_NUM_THREADS", std::to_string(threads <= 1 ? 0 : threads).c_str(), 1);
        MesaFrame frame(scene);
        const Rate result = MeasureFps(seconds, [&] { frame.Draw(); });
        const std::vector<uint32_t> pixels = frame.Picture();
        const bool ok = WriteAll(fds[1], &result, sizeof result) &&
                        WriteAll(fds[1], pixels.data(), pixels.size() * sizeof(uint32_t));
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    const bool ok = ReadAll(fds[0], &fps, sizeof fps) && ReadAll(fds[0], pixels.data(), pixels.size() * sizeof(uint32_t));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (picture != nullptr)
        *picture = std::move(pixels);
    return true;
}

// Colour channels only: our target has no alpha.
void ComparePictures(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    constexpr int kFewLevels = 4;
    double sum = 0.0;
    int maximum = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int pixelMax = 0;
        for (int shift : {16, 8, 0}) {
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            sum += d;
            pixelMax = std::max(pixelMax, d);
        }
        maximum = std::max(maximum, pixelMax);
        differing += pixelMax > kFewLevels ? 1 : 0;
    }
    std::printf("picture difference (ours vs Mesa): mean %.3f, max %d levels per channel; %.3f%% of pixels differ "
                "by more than %d levels\n",
                sum / (3.0 * static_cast<double>(a.size())), maximum,
                100.0 * static_cast<double>(differing) / static_cast<double>(a.size()), kFewLevels);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Scene scene;
    std::printf("frame: %dx%d, %zu triangles, textured, z-buffered, fogged; %d cores\n", kWidth, kHeight,
                scene.indices.size() / 3, cores);
    std::vector<uint32_t> ours;
    Rate oursOne, oursAll;
    bool picturesDiffer = false;
    {
        OurFrame frame(scene);
        IDirect3DDevice7* device = frame.device->m_Device;
        for (int threads : {1, cores}) {
            device->SetThreadCount(threads);
            const Rate rate = MeasureFps(seconds, [&] { frame.Draw(); });
            (threads == 1 ? oursOne : oursAll) = rate;
            PrintRate("ours", threads, rate);
        }
        ours = frame.Picture();
        if (RasterBestPath() != RasterPath::SSE2) {
            // The same frame on the narrowest instruction set: what the wider pixels bring.
            const RasterPath best = RasterPathInUse();
            SetRasterPath(RasterPath::SSE2);
            for (int threads : {1, cores}) {
                device->SetThreadCount(threads);
                PrintRate("ours (SSE2)", threads, MeasureFps(seconds, [&] { frame.Draw(); }));
            }
            const bool same = frame.Picture() == ours;
            SetRasterPath(best);
            std::printf("pictures of SSE2 and AVX2: %s\n", same ? "the same" : "DIFFER");
            if (!same)
                picturesDiffer = true;
        }
        {
            BusyMachine busy(BenchSize(cores, 1));
            Rate one;
            for (int threads : {1, cores}) {
                device->SetThreadCount(threads);
                const Rate rate = MeasureFps(seconds, [&] { frame.Draw(); });
                if (threads == 1)
                    one = rate;
                PrintRate("ours beside busy processes", threads, rate);
                if (threads > 1)
                    std::printf("  all threads over one on the busy machine: %.2f (goal: at least 1)\n",
                                one.fps > 0.0 ? rate.fps / one.fps : 0.0);
            }
        }
    }
#ifdef BRANTOVELLE_HAVE_OSMESA
    std::vector<uint32_t> mesa;
    for (int threads : {1, cores}) {
        Rate fps;
        if (!RunMesa(scene, threads, seconds, fps, mesa.empty() ? &mesa : nullptr)) {
            std::printf("Mesa, %d thread%s: failed\n", threads, threads == 1 ? "" : "s");
            continue;
        }
        PrintRate("Mesa", threads, fps);
        const Rate& our = threads == 1 ? oursOne : oursAll;
        std::printf("  ours over Mesa, %d thread%s: %.2f (goal: at least %s)\n", threads, threads == 1 ? "" : "s",
                    fps.fps > 0.0 ? our.fps / fps.fps : 0.0, threads == 1 ? "1.5" : "2");
    }
    if (!mesa.empty())
        ComparePictures(ours, mesa);
#else
    std::printf("Mesa: not built (OSMesa was not found)\n");
#endif
    // The instruction sets must draw the same bytes: a difference fails the run.
    return picturesDiffer ? 1 : 0;
}
