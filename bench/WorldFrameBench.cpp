// One frame of the client world at 1024x768: the sample installation's larger zone ("hills"), loaded
// by an in-process server world that also holds 200 villagers standing about the middle of the
// zone, playing their idle animations, seen from the game's default camera over the middle of the
// map at noon. Between frames the client time moves on by a quarter tick, and every fourth frame
// the server ticks (outside the timing), as in the game. The whole frame is timed, then the frame
// with one layer switched off at a time, so that each layer's share shows (the difference from the
// whole frame). The goal is at least 60 frames per second with all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "game/players/PlayerClient.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/objects/MapObject.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"

namespace {

constexpr int kObjectCount = 200;
constexpr float kPi = 3.14159265358979f;

struct SFrameSetUp {
    CSettings settings;
    CWorldServer server;
    CWorldClient client;
    CD3DVisualizator display;
    CCamera camera;
    bool ready = false;

    SFrameSetUp()
    {
        const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = game + "res/";
        g_settings.workPath = game;
        g_appPaths.workPath = game;
        g_settings.audio = 0;
        settings = g_settings;
        CSettings video;
        video.videoWidth = 1024;
        video.videoHeight = 768;
        video.fullScreen = 0;
        display.SetCameraFrustum(settings.nearClipDistance, settings.farClipDistance, kPi / 3.5f);
        if (!display.Create(video))
            return;
        display.SetActive(true);
        // The zone's units are made from the installation's prototypes.
        LoadUnitDatabases(settings.resourcesPath);
        server.Create(settings);
        client.Create(settings);
        client.InitGraphics(&display);
        // The client loads the zone its server names, as in the game: the server names it within the
        // work folder (a client refuses a map named by a path from the root), and the zone's static
        // objects reach the client through the block of the server world of this process.
        client.zoneServer = &server;
        if (!server.NewZone("hills.mpr", "hills.mob", nullptr))
            return;
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.drawVisibleOnly = false;
        camera.InitFromSettings(g_settings, settings.nearClipDistance, settings.farClipDistance, kPi / 3.5f);
        client.SetCamera(&camera);
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        client.Segment();
        for (int i = 0; i < 8; ++i) {
            server.Tick();
            while (client.HasServerUpdate())
                client.Segment();
            client.Segment();
        }
        CTerrain* terrain = client.GetTerrain();
        if (terrain == nullptr || !terrain->IsLoaded() || server.GetPlayerManager()->GetPlayers().empty())
            return;
        // The villagers stand in a block of 20 x 10 around the middle, where the camera looks; as
        // units of the player they are sent to its client and kept in play.
        const float middleX = terrain->GetWidth() * 0.5f, middleY = terrain->GetHeightExtent() * 0.5f;
        for (int i = 0; i < kObjectCount; ++i) {
            CMobUnitRecord record;
            record.recordType = MobRecordType::Unit;
            record.objectKind = TypeNumber(ObjectKind::Human);
            record.unitName = "unhuma Villager";
            record.modelName = "Human";
            record.objectKey = 60000 + i;
            record.visible = true;
            record.position = {middleX - 19.0f + static_cast<float>(i % 20) * 2.0f,
                               middleY - 9.0f + static_cast<float>(i / 20) * 2.0f, 0.0f};
            const int32_t key = server.CreateObjectFromRecord(record);
            if (auto* unit = dynamic_cast<CUnit*>(server.GetUnit(key)))
                server.GetPlayerManager()->GetPlayers().front()->AddUnit(unit);
        }
        for (int i = 0; i < 8; ++i)
            Tick();
        camera.SetLocked(false);
        camera.SetLookAt({terrain->GetWidth() * 0.5f, terrain->GetHeightExtent() * 0.5f, 0.0f});
        camera.RebuildView();
        client.SetTimeOfDay(12.0f);
        // One frame first: the textures are converted for the device and the ground's meshes are
        // built on their first draw, which a profile of a single frame would otherwise count.
        Draw();
        ready = true;
    }
    ~SFrameSetUp()
    {
        client.SetCamera(nullptr);
        client.Destroy();
        server.Destroy();
        display.Release();
    }
    // A timed frame; kept out of line so that a profiler can collect its instructions alone
    // (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*SFrameSetUp::Frame*').
    [[gnu::noinline]] void Frame()
    {
        Draw();
        ++frames;
    }
    void Draw()
    {
        client.interpolationFraction = static_cast<float>(frames % 4) * 0.25f;
        display.BeginScene();
        const auto start = std::chrono::steady_clock::now();
        client.DrawWorld();
        making += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        display.EndScene();
        display.Flip();
    }
    void Tick()
    {
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }
    int frames = 0;
    double making = 0.0; // seconds the caller spent making the frames' draws, before the scene's end
};

SFrameSetUp& SetUp()
{
    static SFrameSetUp setUp;
    return setUp;
}

// The first argument is the layer switched off (0: none, the whole frame), the second the raster
// threads (0: one for each core; 1 also gives a profiler's instruction counts without the pool).
void BM_WorldFrame(benchmark::State& state)
{
    SFrameSetUp& s = SetUp();
    if (!s.ready) {
        state.SkipWithError("the sample zone did not load");
        return;
    }
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    s.display.GetDevice()->m_Device->SetThreadCount(threads);
    const uint32_t saved = s.client.stateWord;
    s.client.stateWord &= ~static_cast<uint32_t>(state.range(0));
    IDirect3DDevice7* device = s.display.GetDevice()->m_Device;
    const uint64_t finishes = device->FinishCount(), shared = device->SharedCount();
    const double making = s.making;
    for (auto _ : state) {
        s.Frame();
        if (s.frames % 4 == 0) {
            state.PauseTiming();
            s.Tick();
            state.ResumeTiming();
        }
    }
    s.client.stateWord = saved;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["objects"] = static_cast<double>(s.client.objects.size());
    state.counters["drawn"] = static_cast<double>(s.client.lastDrawnStatics + s.client.lastDrawnUnits);
    state.counters["units"] = static_cast<double>(s.client.lastDrawnUnits);
    state.counters["threads"] = threads;
    // Milliseconds a frame the caller spends making the draws, which the raster threads cannot share.
    state.counters["make_ms"] = (s.making - making) * 1000.0 / static_cast<double>(state.iterations());
    // How often a frame's kept draws were drawn: once is when the threads share the most.
    state.counters["finishes"] = static_cast<double>(device->FinishCount() - finishes) / static_cast<double>(state.iterations());
    // Batches the threads were given while the frame was still being made: the more, the earlier
    // they start.
    state.counters["batches"] = static_cast<double>(device->SharedCount() - shared) / static_cast<double>(state.iterations());
}

} // namespace

// 0: whole frame; 0x100: without the terrain (ground and water); 0xC0: without the objects;
// 0x200: without shadows; 0x400: without the transparent layer; 0x1000: without the sky.
// Then the same on one raster thread, where a profiler's instruction counts give each layer's share
// (with threads, the workers' instructions fall outside the timed function).
BENCHMARK(BM_WorldFrame)
    ->ArgsProduct({{0, 0x100, 0xC0, 0x200, 0x400, 0x1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
