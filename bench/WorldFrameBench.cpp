// One frame of the client world at 1024x768, in three scenes:
// - "first view": a new game of the sample installation started through the game flow, as the main
//   menu's New game starts it; the client logs in over the local connection and the server places
//   the hero at the landing beach's entrance and the camera on it, as in the game. Nothing of the
//   view is set here: the beach, the hero, the zone's units the party sees, the time of day.
// - "village": the same game and camera, moved (as a player scrolls it) over the village's well,
//   with every unit of the zone sent to the client (the server's "draw visible only" off), the
//   villagers at work about the well, the huts and the fire.
// - "hills crowd": the hill country with 200 villagers standing in a block about the middle,
//   playing their idle animations, seen from the game's default camera at noon; the most units in
//   one view.
// Between frames the client time moves on by a quarter tick, and every fourth frame the server
// ticks (outside the timing), as in the game. The whole frame is timed, then the frame with one
// layer switched off at a time, so that each layer's share shows (the difference from the whole
// frame). The goal is at least 60 frames per second with all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ai/brain/UnitBrain.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerManager.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "render/DXDirect3DDevice.h"
#include "render/FrameCapture.h"
#include "render/Visualizator.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"

namespace {

constexpr int kCrowdCount = 200;
// The game's field of view (the application's camera and renderer).
constexpr float kFrameViewAngle = 0.8975979f;
const std::string kFrameBenchGame = std::string(BRANTOVELLE_GAME_DIR) + "/";

enum class FrameScene { FirstView, Village, HillsCrowd };

// A renderer of 1024x768, a client world drawing through it and its camera, over a server world.
class CFrameScene {
public:
    explicit CFrameScene(CWorldServer& world) : server(world) {}
    virtual ~CFrameScene()
    {
        client.SetCamera(nullptr);
        client.Destroy();
        server.Destroy();
        display.Release();
    }
    CFrameScene(const CFrameScene&) = delete;
    CFrameScene& operator=(const CFrameScene&) = delete;

    // A timed frame; kept out of line so that a profiler can collect its instructions alone
    // (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*CFrameScene::Frame*').
    [[gnu::noinline]] void Frame()
    {
        Draw();
        ++frames;
    }
    void Tick()
    {
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }

    CSettings settings;
    CWorldServer& server;
    CWorldClient client;
    CD3DVisualizator display;
    CCamera camera;
    bool ready = false;
    // Why the scene is not ready.
    std::string failure = "the renderer did not start";
    int frames = 0;
    double making = 0.0; // seconds the caller spent making the frames' draws, before the scene's end

protected:
    bool OpenDisplay()
    {
        CSettings video;
        video.videoWidth = 1024;
        video.videoHeight = 768;
        video.fullScreen = 0;
        display.SetCameraFrustum(settings.nearClipDistance, settings.farClipDistance, kFrameViewAngle);
        if (!display.Create(video))
            return false;
        display.SetActive(true);
        client.Create(settings);
        client.InitGraphics(&display);
        camera.InitFromSettings(settings, settings.nearClipDistance, settings.farClipDistance, kFrameViewAngle);
        client.SetCamera(&camera);
        // The client world reads the zone's static objects from the server world of its process.
        client.zoneServer = &server;
        return true;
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
    // One frame first: the textures are converted for the device and the ground's meshes are built
    // on their first draw, which a profile of a single frame would otherwise count.
    void Warm() { Draw(); }
};

// A folder that outlives the scene's worlds (a base class made before the scene, gone after it).
struct SFrameBenchWork {
    TempDir work;
};

// A new game of the installation, in a work folder of its own (the new game clears the saves'
// folder), played by the program's server world through the game flow.
class CNewGameScene : private SFrameBenchWork, public CFrameScene {
public:
    CNewGameScene() : CFrameScene(g_worldServer)
    {
        for (const char* folder : {"maps", "config"})
            std::filesystem::copy(kFrameBenchGame + folder, work.File(folder), std::filesystem::copy_options::recursive);
        RegisterPlayerFactories();
        LoadInstallationDatabases(kFrameBenchGame + "res/");
        g_gameRules.Load(kFrameBenchGame + "config/ai.reg");
        g_settings.resourcesPath = g_appPaths.resourcesPath = kFrameBenchGame + "res/";
        g_settings.workPath = g_appPaths.workPath = work.Path() + "/";
        g_settings.audio = 0;
        settings = g_settings;
        if (!OpenDisplay())
            return;
        failure = "the new game did not place the camera on the landing beach";
        g_mapList.Load(*client.GetTextManager());
        server.Create(settings);
        server.brainFactory = MakeUnitBrain;
        g_gameFlow.NewGame();
        g_gameFlow.ProcessCommand();
        // The game connects the client to its server once the zone is started, and the party comes
        // from the store, not from the client.
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        for (int i = 0; i < 100 && !client.cameraPlaced; ++i)
            Tick();
        CTerrain* terrain = client.GetTerrain();
        if (!client.cameraPlaced || terrain == nullptr || !terrain->IsLoaded())
            return;
        failure = "the village's well was not found";
        // The camera settles where the server set it (the game moves it every segment).
        for (int i = 0; i < 20; ++i) {
            Tick();
            camera.Update(1.0f);
        }
        firstView = camera.lookAt;
        // The well, by its name in the zone's objects file, stands in the middle of the village.
        for (const auto& [key, object] : server.objects)
            if (auto* half = dynamic_cast<CMapObjectServer*>(object->GetMapHalf()); half != nullptr && half->firstText == "well")
                village = object->m_LocalPosition;
        if (village.x <= 0.0f)
            return;
        Warm();
        ready = true;
    }
    ~CNewGameScene() override { g_gameFlow.EndSession(); }

    // Puts the camera over the scene's point, the server sending what the game sends there.
    void Show(FrameScene scene)
    {
        if (scene == shown)
            return;
        shown = scene;
        server.drawVisibleOnly = scene == FrameScene::FirstView;
        CVector at = scene == FrameScene::FirstView ? firstView : village;
        at.z = client.GetTerrainHeight(at.x, at.y);
        camera.SetLookAt(at);
        camera.RebuildView();
        // The client reports its new view point; the server sends the objects about it.
        for (int i = 0; i < 12; ++i)
            Tick();
        Warm();
    }

    CVector firstView, village;
    FrameScene shown = FrameScene::FirstView;
};

// A server world that outlives the scene's client (a base class made before the scene, gone after it).
struct SFrameBenchWorld {
    CWorldServer world;
};

// The hill country with a crowd of villagers, on a server world of its own, without the game flow.
class CHillsCrowdScene : private SFrameBenchWorld, public CFrameScene {
public:
    CHillsCrowdScene() : CFrameScene(world)
    {
        g_settings.resourcesPath = kFrameBenchGame + "res/";
        g_settings.workPath = kFrameBenchGame;
        g_appPaths.workPath = kFrameBenchGame;
        g_settings.audio = 0;
        settings = g_settings;
        if (!OpenDisplay())
            return;
        failure = "the hill country did not load";
        // The zone's units are made from the installation's prototypes.
        LoadUnitDatabases(settings.resourcesPath);
        server.Create(settings);
        // The client loads the zone its server names, as in the game: the server names it within the
        // work folder (a client refuses a map named by a path from the root).
        if (!server.NewZone("hills.mpr", "hills.mob", nullptr))
            return;
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.drawVisibleOnly = false;
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        client.Segment();
        for (int i = 0; i < 8; ++i)
            Tick();
        CTerrain* terrain = client.GetTerrain();
        if (terrain == nullptr || !terrain->IsLoaded() || server.GetPlayerManager()->GetPlayers().empty())
            return;
        // The villagers stand in a block of 20 x 10 around the middle, where the camera looks; as
        // units of the player they are sent to its client and kept in play.
        const float middleX = terrain->GetWidth() * 0.5f, middleY = terrain->GetHeightExtent() * 0.5f;
        for (int i = 0; i < kCrowdCount; ++i) {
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
        camera.SetLookAt({middleX, middleY, 0.0f});
        camera.RebuildView();
        client.SetTimeOfDay(12.0f);
        Warm();
        ready = true;
    }
};

CFrameScene& Scene(FrameScene scene)
{
    if (scene == FrameScene::HillsCrowd) {
        static CHillsCrowdScene hills;
        return hills;
    }
    static CNewGameScene game;
    if (game.ready)
        game.Show(scene);
    return game;
}

// The arguments: the scene, the layer switched off (0: none, the whole frame), and the raster
// threads (0: one for each core; 1 also gives a profiler's instruction counts without the pool).
void BM_WorldFrame(benchmark::State& state)
{
    CFrameScene& s = Scene(static_cast<FrameScene>(state.range(0)));
    if (!s.ready) {
        state.SkipWithError(s.failure.c_str());
        return;
    }
    const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    s.display.GetDevice()->m_Device->SetThreadCount(threads);
    const uint32_t saved = s.client.stateWord;
    s.client.stateWord &= ~static_cast<uint32_t>(state.range(1));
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
    static const char* const kSceneNames[] = {"first view", "village", "hills crowd"};
    state.SetLabel(kSceneNames[state.range(0)]);
    // With BRANTOVELLE_BENCH_FRAMES naming a folder, each scene's whole frame is written there, for
    // a person to see what was measured.
    if (const char* folder = std::getenv("BRANTOVELLE_BENCH_FRAMES"); folder != nullptr && *folder != '\0' && state.range(1) == 0) {
        CFramePicture picture;
        if (ReadPresentedFrame(s.display, picture))
            WriteFramePicture(std::string(folder) + "/" + kSceneNames[state.range(0)] + ".bmp", picture);
    }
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

// Scenes 0: the new game's first view, 1: over the village, 2: the hills' crowd.
// Layers 0: whole frame; 0x100: without the terrain (ground and water); 0xC0: without the objects;
// 0x200: without shadows; 0x400: without the transparent layer; 0x1000: without the sky.
// Then the same on one raster thread, where a profiler's instruction counts give each layer's share
// (with threads, the workers' instructions fall outside the timed function).
// One scene after the other: the camera moves and the server sends the new view's objects twice only.
const bool kWorldFrameCasesRegistered = [] {
    for (int64_t scene : {0, 1, 2})
        benchmark::RegisterBenchmark("BM_WorldFrame", BM_WorldFrame)
            ->ArgNames({"scene", "off", "threads"})
            ->ArgsProduct({{scene}, {0, 0x100, 0xC0, 0x200, 0x400, 0x1000}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();
