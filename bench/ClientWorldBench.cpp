// A client world following 1,000 objects of an in-process server world, 200 of which move each tick.
// One iteration is one 55 ms tick: the server codes and sends the changes (not timed), then the
// client runs its segment, which reads the block and applies every update. The goal is under 1 ms
// per tick on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "client/WorldClient.h"
#include "game/players/PlayerClient.h"
#include "game/server/WorldServer.h"
#include "runtime/Settings.h"
#include "world/objects/ObjectFixtures.h"

namespace {

constexpr int kObjectCount = 1000;
constexpr int kChangedPerTick = 200;

void BM_ClientWorldFollowsObjects(benchmark::State& state)
{
    CSettings settings;
    settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    CWorldServer server;
    server.Create(settings);
    server.SetConnectionMode(1);
    server.gameMode = CWorldServer::kModeGameZone;
    server.zoneLoaded = true;
    server.drawVisibleOnly = false;
    CTestWorld serverObjects{true};
    CTestWorld clientObjects{false};
    CWorldClient client;
    client.objectFactory = [&clientObjects](int32_t, int32_t key) -> CMapObject* {
        return clientObjects.Create(TypeNumber(ObjectKind::Stone), key);
    };
    std::vector<CTestObject*> objects;
    for (int i = 0; i < kObjectCount; ++i) {
        CTestObject* object = serverObjects.Create(TypeNumber(ObjectKind::Stone));
        server.AddObject(object, true);
        object->Release();
        object->m_LocalPosition = {static_cast<float>(i % 40), static_cast<float>(i / 40), 0.0f};
        object->SetChanged(CMapObject::kChannelPlacement);
        objects.push_back(object);
    }
    auto step = [&] {
        serverObjects.updateCounter = server.updateCounter;
        server.Tick();
    };
    client.ConnectToLocalServer(server.localConnector);
    client.GetPlayerClient()->uploadParty = 0;
    client.Segment();
    for (int i = 0; i < 4; ++i) {
        step();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kChangedPerTick; ++i) {
            CTestObject* object = objects[static_cast<size_t>(next++ % kObjectCount)];
            // Back and forth along x, so that every object stays where the client sees it.
            object->m_LocalPosition.x += object->m_LocalPosition.x == std::floor(object->m_LocalPosition.x) ? 0.25f : -0.25f;
            object->SetChanged(CMapObject::kChannelPlacement);
        }
        step();
        state.ResumeTiming();
        client.Segment();
    }
    state.counters["objects"] = static_cast<double>(client.objects.size());
    // Objects that stand on the client where they stand on the server: the moves were applied.
    int followed = 0;
    for (CTestObject* object : objects) {
        const auto found = client.objects.find(object->GetKey());
        followed += found != client.objects.end() && found->second->m_LocalPosition.x == object->m_LocalPosition.x;
    }
    state.counters["followed"] = followed;
    client.Destroy();
    server.Destroy();
}
BENCHMARK(BM_ClientWorldFollowsObjects)->Unit(benchmark::kMicrosecond);

} // namespace
