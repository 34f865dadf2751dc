// One frame of the client world at 1024x768: the sample installation's larger zone ("hills"), loaded
// by an in-process server world that also holds 200 objects standing about the zone, seen from the
// game's default camera over the middle of the map at noon. The whole frame is timed, then the frame
// with one layer switched off at a time, so that each layer's share shows (the difference from the
// whole frame). The goal is at least 60 frames per second with all cores.
#include <benchmark/benchmark.h>

#include <cmath>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "game/players/PlayerClient.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/objects/MapObject.h"
#include "world/objects/records/MobObjectRecords.h"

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
        if (!server.NewZone(game + "hills.mpr", game + "hills.mob", nullptr))
            return;
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.drawVisibleOnly = false;
        for (int i = 0; i < kObjectCount; ++i) {
            CMobObjectRecord record;
            record.recordType = MobRecordType::Object;
            record.objectKind = TypeNumber(ObjectKind::Stone);
            record.objectKey = 60000 + i;
            record.modelName = "cairn";
            record.marked = true;
            record.position = {20.0f + static_cast<float>(i % 20) * 4.0f, 20.0f + static_cast<float>(i / 20) * 4.0f, 0.0f};
            server.CreateObjectFromRecord(record);
        }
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
        if (terrain == nullptr || !terrain->IsLoaded())
            return;
        camera.SetLocked(false);
        camera.SetLookAt({terrain->GetWidth() * 0.5f, terrain->GetHeightExtent() * 0.5f, 0.0f});
        camera.RebuildView();
        client.SetTimeOfDay(12.0f);
        ready = true;
    }
    ~SFrameSetUp()
    {
        client.SetCamera(nullptr);
        client.Destroy();
        server.Destroy();
        display.Release();
    }
    void Frame()
    {
        display.BeginScene();
        client.DrawWorld();
        display.EndScene();
        display.Flip();
    }
};

SFrameSetUp& SetUp()
{
    static SFrameSetUp setUp;
    return setUp;
}

// The argument is the layer switched off (0: none, the whole frame).
void BM_WorldFrame(benchmark::State& state)
{
    SFrameSetUp& s = SetUp();
    if (!s.ready) {
        state.SkipWithError("the sample zone did not load");
        return;
    }
    const uint32_t saved = s.client.stateWord;
    s.client.stateWord &= ~static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        s.Frame();
    s.client.stateWord = saved;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["objects"] = static_cast<double>(s.client.objects.size());
    state.counters["drawn"] = static_cast<double>(s.client.lastDrawnStatics + s.client.lastDrawnUnits);
}

} // namespace

// 0: whole frame; 0x100: without the terrain (ground and water); 0xC0: without the objects;
// 0x200: without shadows; 0x400: without the transparent layer; 0x1000: without the sky.
BENCHMARK(BM_WorldFrame)->Arg(0)->Arg(0x100)->Arg(0xC0)->Arg(0x200)->Arg(0x400)->Arg(0x1000)->Unit(benchmark::kMillisecond)->UseRealTime();
