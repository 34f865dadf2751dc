// The client's terrain on the sample installation's larger zone: a frame of the visible ground and
// water at 1024 x 768 from the game's camera (the goal: under 30% of a 60 fps frame), and a
// sector's load (with its mesh build) and relight (each under 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "client/Camera.h"
#include "render/DXDirect3DDevice.h"
#include "render/TransformPipeline.h"
#include "runtime/Settings.h"
#include "terrainprobe/TerrainPicture.h"

namespace {

// The installation's folders, set before the texture manager opens its archives.
struct CBenchSettings {
    std::string game = BRANTOVELLE_GAME_DIR;
    CBenchSettings()
    {
        g_settings.workPath = game + "/";
        g_settings.resourcesPath = game + "/res/";
        g_settings.textureQuality = 0;
    }
};

struct CBenchTerrain : CBenchSettings {
    CTerrainPictureView view{1024, 768};
    CBenchTerrain()
    {
        view.Terrain().LoadMap(game + "/maps/hills.mpr", "Oltra", false);
        view.LightBySun();
    }
};

CBenchTerrain& Terrain()
{
    static CBenchTerrain terrain;
    return terrain;
}

void BM_TerrainFrame(benchmark::State& state)
{
    CBenchTerrain& b = Terrain();
    CTerrain& terrain = b.view.Terrain();
    // The game's camera: 20 units above the ground, 50 degrees down, looking north over the pass.
    b.view.LookAlong(64.0f, 40.0f, 23.0f, 0.8726646f);
    IDirect3DDevice7& device = *b.view.Visualizator().GetDevice()->m_Device;
    for (auto _ : state) {
        device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device.BeginScene();
        terrain.SetViewArea(64.0f, 40.0f, 100.0f);
        terrain.DrawGround(b.view.Visualizator());
        terrain.SetViewArea(64.0f, 40.0f, 100.0f);
        terrain.DrawWater(b.view.Visualizator());
        device.EndScene();
        terrain.Segment();
    }
    state.counters["share of a 60 fps frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SectorLoadAndBuild(benchmark::State& state)
{
    CBenchTerrain& b = Terrain();
    CTerrain& terrain = b.view.Terrain();
    int k = 0;
    for (auto _ : state) {
        // Far enough in frames that the cache reuses the oldest sector every time.
        state.PauseTiming();
        for (int i = 0; i < CTerrain::kCacheFrames + 1; ++i)
            terrain.Segment();
        state.ResumeTiming();
        benchmark::DoNotOptimize(terrain.GetSector(k % 4, (k / 4) % 4, CTerrainSector::kLit, true));
        ++k;
    }
}
BENCHMARK(BM_SectorLoadAndBuild)->Unit(benchmark::kMicrosecond);

void BM_SectorRelight(benchmark::State& state)
{
    CBenchTerrain& b = Terrain();
    CTerrain& terrain = b.view.Terrain();
    CTerrainSector* sector = terrain.GetSector(1, 1, CTerrainSector::kLit, true);
    for (auto _ : state)
        sector->LightRect(terrain.GetSun(), terrain, false, 0, 0, 32, 32);
}
BENCHMARK(BM_SectorRelight)->Unit(benchmark::kMicrosecond);

} // namespace
