// Drawing a crowd: 200 lit, textured figures of about 500 triangles each at 1024x768, through the
// real visualizator, figure halves, pipeline and software device, as the client world draws its
// units. Each frame relights every figure (as when they all move), so the figures' own code is
// measured at its worst. Reported: the frame time on one core and with all cores, and the share of
// the frame that the figures' own lighting takes (goal: under 25%; 200 figures at 60 frames per
// second with all cores).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/figures/FigureLighting.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Matrix.h"
#include "render/PixelFormat.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"
#include "writers/FigWriter.h"

namespace {

// One generated mesh is loaded into 200 figures, each paired with a client half, and a real
// visualizator draws them. CCrowd does all the setup outside the timed loops and reports success
// in ok, which must be checked before a frame is drawn or lit. Frame() takes the whole path from
// scene start to scene end, while LightAll() calls just the lighting routine on the same meshes
// with the same lamp and sun. Setting the second time against the first gives the lighting's
// share.
constexpr int kFigures = 200;
constexpr int kSides = 16;
constexpr int kRings = 16; // 16 x 16 x 2 - 2 x 16 = 480 triangles

// The clock stands still and bounds are off, so every frame asks for the same work.
class CBenchFigureWorld : public IFigureClientWorld {
public:
    float GetFigureClock() const override { return 0.0f; }
    bool IsBoundsDisplayOn() const override { return false; }
};

// An upright ellipsoid of kRings x kSides quads (fans at the poles), textured around and up.
std::vector<uint8_t> EllipsoidEntry()
{
    SFigMesh mesh;
    mesh.variants.resize(1);
    for (int ring = 0; ring <= kRings; ++ring) {
        const float theta = 3.14159265f * static_cast<float>(ring) / kRings;
        // Both loops include their end, giving 17 x 17 vertices. The last side repeats the first
        // one's place with u = 1 instead of 0; without it the last strip would run the whole
        // texture backwards.
        for (int side = 0; side <= kSides; ++side) {
            const float phi = 6.2831853f * static_cast<float>(side) / kSides;
            const SFigVec3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            mesh.variants[0].push_back({0.5f * n.x, 0.5f * n.y, 0.9f * n.z});
            mesh.normals.push_back(n);
            mesh.texCoords.push_back({static_cast<float>(side) / kSides, static_cast<float>(ring) / kRings});
        }
    }
    auto at = [](int ring, int side) {
        // Positions, normals and texture coordinates were pushed together, so one index serves all
        // three: ring 2, side 3 is 2 x 17 + 3 = 37. The highest, 288, fits 16 bits.
        const auto k = static_cast<uint16_t>(ring * (kSides + 1) + side);
        return SFigCorner{k, k, k};
    };
    for (int ring = 0; ring < kRings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            // At a pole a whole ring falls on one point, so one of the quad's two triangles would
            // have no area and is left out.
            if (ring != 0)
                mesh.triangles.push_back({at(ring, side), at(ring + 1, side), at(ring, side + 1)});
            if (ring != kRings - 1)
                mesh.triangles.push_back({at(ring, side + 1), at(ring + 1, side), at(ring + 1, side + 1)});
        }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!BuildFig(mesh, bytes, error))
        std::fprintf(stderr, "FigureBench: %s\n", error.c_str());
    return bytes;
}

class CCrowd {
public:
    explicit CCrowd(int threads)
    {
        // Message boxes are answered with OK at once, so that a failing setup can't leave the
        // benchmark waiting for a user. The destructor takes the hook away again.
        platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 1024;
        settings.videoHeight = 768;
        ok = visualizator.Create(settings);
        // From here on the device and pipeline are still null, but the destructor can run: there
        // are no figures and no texture yet.
        if (!ok)
            return;
        device = visualizator.GetDevice();
        device->m_Device->SetThreadCount(threads);
        pipeline = visualizator.GetPipeline();
        lights.Create(nullptr);
        sun = lights.CreateInstant('.');
        sun->SetDirection({1, 1, 1}, {0.3f, -0.5f, 1});
        visualizator.SetLight(sun);
        lamp = lights.CreateInstant('1');
        lamp->SetPosition({0.8f, 0.6f, 0.3f}, {0, 0, 16});
        material.Init();
        for (int i = 0; i < 3; ++i) {
            material.params.diffuse[i] = 0.6f;
            material.params.emissive[i] = 0.1f;
        }
        MakeTexture();
        const std::vector<uint8_t> entry = EllipsoidEntry();
        for (int i = 0; i < kFigures; ++i) {
            auto figure = std::make_unique<CMorphFigure>();
            figure->Init();
            auto half = std::make_unique<CFigureClientSpecific>();
            half->Init();
            // The half keeps no ownership of the world, nor the figure of its half; the crowd owns
            // them all. Moving the unique pointers into the vectors leaves the objects where they
            // are, so the raw pointers hold.
            half->SetClientWorld(&world);
            figure->SetClientSpecific(half.get());
            const uint8_t* cursor = entry.data();
            // After one failure no further mesh is loaded, but the remaining figures are still
            // made, so both vectors keep the same length.
            ok = ok && figure->LoadMesh(cursor, entry.size(), {});
            figure->SetName("body");
            figures.push_back(std::move(figure));
            halves.push_back(std::move(half));
        }
    }
    ~CCrowd()
    {
        for (auto& figure : figures)
            figure->Done();
        if (texture) {
            // The texture is unbound before its references are given up, and below the sun is
            // detached before the light manager is done, so the visualizator isn't left pointing
            // at either.
            visualizator.SetTexture(0, nullptr);
            texture->Release();
            surface->Release();
        }
        visualizator.SetLight(nullptr);
        visualizator.Release();
        lights.Done();
        platform::SetMessageBoxHook(nullptr);
    }

    // One frame: every figure relit and drawn at its place in a 20 x 10 crowd in front of the eye.
    void Frame()
    {
        visualizator.BeginScene();
        visualizator.SetTexture(0, texture.get());
        for (int i = 0; i < kFigures; ++i) {
            float model[16];
            SetIdentityMatrix4(model);
            // Column vectors: the translation in the fourth column.
            model[3] = -11.4f + 1.2f * static_cast<float>(i % 20);
            // Ten rows run from -5.4 to 5.4 and twenty columns from -11.4 to 11.4, so the crowd is
            // centred on zero.
            model[7] = -5.4f + 1.2f * static_cast<float>(i / 20);
            // Depths run from 18 to 21 in steps of 0.5, so neighbours in a row stand at different
            // distances.
            model[11] = 18.0f + 0.5f * static_cast<float>(i % 7);
            // The placement goes on all three stacks and comes off again after the draw. A missed
            // pop would carry this figure's placement over to the next.
            pipeline->PushMatrix(STACK_MODEL, model);
            pipeline->PushMatrix(STACK_TO_CLIP, model);
            pipeline->PushMatrix(STACK_TO_SCREEN, model);
            // Only this bit is cleared. Left set, it would let the draw reuse the colours of an
            // earlier frame, and the lighting would drop out of the measurement.
            figures[i]->SetState(figures[i]->GetState() & ~static_cast<uint32_t>(FIGURE_COLOURS_COMPUTED));
            visualizator.DrawFigureLit(halves[i].get(), &lamp, 1, &material, 255, nullptr, nullptr, nullptr);
            pipeline->PopMatrix(STACK_TO_SCREEN);
            pipeline->PopMatrix(STACK_TO_CLIP);
            pipeline->PopMatrix(STACK_MODEL);
        }
        visualizator.EndScene();
    }

    // The figures' own lighting of one frame, alone.
    void LightAll()
    {
        // The same emissive value as the material's, to match what the frame computes.
        const float emissive[3] = {0.1f, 0.1f, 0.1f};
        const float ambient[3] = {0.4f, 0.4f, 0.38f};
        for (auto& figure : figures) {
            const CFigureMeshView& view = figure->m_View;
            // Each normal block takes four colours. All figures share one mesh shape, so the
            // buffer is allocated on the first figure and reused after that.
            colours.resize(static_cast<size_t>(view.normalBlockCount) * 4);
            LightFigureColours(view.positions, view.positionBlockCount, view.normals, view.normalBlockCount,
                               colours.data(), view.extras, view.extraCount, &lamp, 1, sun, ambient, emissive, 255);
        }
    }

    bool ok = false;
    uint32_t triangles() const { return device->m_Triangles; }

private:
    void MakeTexture()
    {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = 64;
        desc.dwHeight = 64;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        // Eight bits a channel with alpha on top, so the colour words below can be copied in as
        // they are.
        desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
        surface = new CDXDirectDrawSurface();
        surface->AddRef();
        surface->CreateDDSurfaceFromDesc(device, desc);
        IDirectDrawSurface7* texels = surface->m_Surface;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A checkerboard of 8 x 8 texel squares: x = 8, y = 0 gives an odd sum and the
                // lighter colour, x = 8, y = 8 an even one and the darker.
                const uint32_t colour = ((x / 8 + y / 8) & 1) != 0 ? 0xFFC08050u : 0xFF604030u;
                // Rows are found by the pitch, in bytes, which may be more than 64 x 4.
                std::memcpy(texels->Bits() + texels->Pitch() * y + x * 4, &colour, 4);
            }
        texels->Touch();
        texture = std::make_unique<CTexture>();
        texture->AddRef();
        texture->SetSurface(surface);
    }

    CD3DVisualizator visualizator;
    // Borrowed from the visualizator, as is the pipeline; neither is released here.
    CDXDirect3DDevice* device = nullptr;
    CTransformPipeline* pipeline = nullptr;
    CLightManager lights;
    CLight* sun = nullptr;
    CLight* lamp = nullptr;
    CMaterial material;
    // Declared before the halves, so it is destroyed after them and their pointers to it never
    // dangle.
    CBenchFigureWorld world;
    CDXDirectDrawSurface* surface = nullptr;
    std::unique_ptr<CTexture> texture;
    std::vector<std::unique_ptr<CMorphFigure>> figures;
    // Entry i belongs to figures[i]; Frame() relies on this when it resets one and draws the
    // other.
    std::vector<std::unique_ptr<CFigureClientSpecific>> halves;
    std::vector<uint32_t> colours;
};

void BM_CrowdFrame(benchmark::State& state)
{
    // Argument 0 means all cores, anything else one thread.
    const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
    CCrowd crowd(threads);
    if (!crowd.ok) {
        state.SkipWithError("the crowd could not be set up");
        return;
    }
    for (auto _ : state)
        crowd.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
    state.counters["triangles"] = crowd.triangles();
}
// Wall time is needed with several threads, as the benchmark thread's processor time would leave
// out the work of the others. It is also what the fps counter divides by: 10 ms a frame shows as
// 100.
BENCHMARK(BM_CrowdFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figures' own share: their lighting alone, to set against the frame above.
void BM_CrowdLighting(benchmark::State& state)
{
    CCrowd crowd(1);
    if (!crowd.ok) {
        state.SkipWithError("the crowd could not be set up");
        return;
    }
    for (auto _ : state)
        crowd.LightAll();
}
// Compare with the one-thread frame: 2 ms here against 10 ms there is a share of 20%, within the
// goal.
BENCHMARK(BM_CrowdLighting)->Unit(benchmark::kMillisecond);

} // namespace
