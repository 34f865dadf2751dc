// The particle layer of one frame: 10,000 live particles in 20 systems, ticked once and drawn back to
// front through the visualizator at 1024 x 768. Goal: under 4 ms per frame. The frame is also
// measured without the drawing and with sprites too small to cover a pixel, which shows how much of
// it is the particle code and how much the rasterizer's fill.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureHandle.h"
#include "runtime/Settings.h"

namespace {

class BenchTextures : public ITextureSource {
public:
    BenchTextures() { texture.AddRef(); }
    CTexture* FindOrRegister(int32_t, const std::string&) override { return &texture; }
    int LoadTexture(CTexture& t) override
    {
        t.SetState(t.GetState() | kTextureLoaded);
        return 1;
    }
    CTexture texture;
};

class BenchWorld : public IParticleWorld {
public:
    BenchWorld()
    {
        CIsaacRandom::Words seed{};
        for (int i = 0; i < CIsaacRandom::kSize; ++i)
            seed[i] = 2654435761u * static_cast<uint32_t>(i + 7);
        random.InitSeeded(seed);
    }
    void GetWind(float wind[4]) override
    {
        wind[0] = 1.0f;
        wind[1] = wind[2] = 0.0f;
        wind[3] = 0.2f;
    }
    float GetTickFraction() override { return 0.5f; }
    CIsaacRandom& GetRandom() override { return random; }
    CQuaternion GetCameraOrientation() override { return {}; }
    CVector GetCameraPosition() override { return {0.0f, 0.0f, 100.0f}; }
    ITextureSource& GetTextureSource() override { return textures; }
    float SampleHeight(float, float) override { return 0.0f; }
    float GetBridgeHeight(const CVector&, float height) override { return height; }
    void GetDeckAt(float, float, CVector& normal, float& height) override
    {
        normal = {0.0f, 0.0f, 1.0f};
        height = 0.0f;
    }
    int32_t GetClientTick() override { return 0; }
    CVector GetSunColour() override { return {1.0f, 1.0f, 1.0f}; }
    void AddCameraShake(const CVector&, float, float, float) override {}

    CIsaacRandom random;
    BenchTextures textures;
};

// A drifting puff that lives for ever, so the count stays at the cap.
int PuffInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    p.position = {system.m_EmitterPosition.x + RandomUniform(random, -2.0f, 2.0f),
                  system.m_EmitterPosition.y + RandomUniform(random, -1.5f, 1.5f),
                  system.m_EmitterPosition.z + RandomUniform(random, -2.0f, 2.0f)};
    p.vector1 = {RandomUniform(random, -0.01f, 0.01f), RandomUniform(random, -0.01f, 0.01f), 0.0f};
    p.size = system.m_ParticleSize;
    p.frame = static_cast<int32_t>(random.Next() % 16);
    p.colour = 0xC0FFFFFF;
    return 1;
}

int PuffUpdate(CParticle& system, CParticleRecord& p)
{
    CVector::Accumulate(p.position, p.vector1);
    p.position.x += system.m_Wind[0] * system.m_Wind[3] * 0.001f;
    p.frame = (p.frame + 1) & 15;
    return 1;
}

// Argument 0: tick and draw; 1: tick only; 2: tick, and fill the sprite arrays but draw sprites of
// size 0 (what the particle code costs without the rasterizer).
void BM_ParticleLayer(benchmark::State& state)
{
    const int64_t mode = state.range(0);
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = 1024;
    settings.videoHeight = 768;
    CD3DVisualizator v;
    if (!v.Create(settings)) {
        state.SkipWithError("no device");
        return;
    }
    BenchWorld world;
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    auto* surface = new CDXDirectDrawSurface();
    surface->AddRef();
    surface->CreateDDSurfaceFromDesc(v.GetDevice(), desc);
    world.textures.texture.SetSurface(surface);
    surface->Release();
    {
        CParticleManager manager(world);
        manager.Create(nullptr);
        for (int i = 0; i < 20; ++i) {
            CParticle* system = manager.CreateParticle(8192);
            system->SetState(system->GetState() | CParticle::kEmitting | CParticle::kStaysWithoutParticles);
            system->m_InitCallback = PuffInit;
            system->m_UpdateCallback = PuffUpdate;
            system->m_ParticlesPerTick = 500;
            system->m_MaxParticles = 500;
            system->m_ParticleSize = mode == 2 ? 0.0f : 0.15f;
            system->m_Additive = i % 3 == 0 ? 1 : 0;
            system->m_LocalPosition = {static_cast<float>(i % 5) * 2.0f - 4.0f, static_cast<float>(i / 5) - 1.5f,
                                       12.0f + static_cast<float>(i % 7)};
            system->AttachTo(nullptr);
        }
        manager.Segment(false);
        for (auto _ : state) {
            v.BeginScene();
            manager.Segment(false);
            if (mode != 1)
                manager.Draw(v);
            v.EndScene();
        }
        state.counters["particles"] = 10000;
        manager.DestroyAll();
    }
    v.SetTexture(0, nullptr);
    world.textures.texture.SetSurface(nullptr);
    v.Release();
}
BENCHMARK(BM_ParticleLayer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
