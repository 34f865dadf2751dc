// A client world following 1,000 objects of an in-process server world, 200 of which move each tick.
// Both worlds make their own objects, as in the game: the server's from zone records, the client's
// through its map-object manager with their client halves, so that every object ticks on the client
// and moves in its object grid. One iteration is one 55 ms tick: the server codes and sends the
// changes (not timed), then the client runs its segment, which reads the block, applies every update
// and ticks every object. The goal is under 1 ms per tick on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "client/WorldClient.h"
#include "game/players/PlayerClient.h"
#include "game/server/WorldServer.h"
#include "runtime/Settings.h"
#include "world/objects/MapObject.h"
#include "world/objects/records/MobObjectRecords.h"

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
    CWorldClient client;
    std::vector<CMapObject*> objects;
    for (int i = 0; i < kObjectCount; ++i) {
        CMobObjectRecord record;
        record.recordType = MobRecordType::Object;
        record.objectKind = TypeNumber(ObjectKind::Stone);
        record.objectKey = 50000 + i;
        record.modelName = "cairn";
        // Marked objects are the zone's dynamic ones, which the server sends to its players.
        record.marked = true;
        record.position = {static_cast<float>(i % 40), static_cast<float>(i / 40), 0.0f};
        CMapObject* object = server.GetObject(server.CreateObjectFromRecord(record));
        if (object == nullptr) {
            state.SkipWithError("the server world made no object of the record");
            return;
        }
        objects.push_back(object);
    }
    auto step = [&] { server.Tick(); };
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
            CMapObject* object = objects[static_cast<size_t>(next++ % kObjectCount)];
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
    for (CMapObject* object : objects) {
        const auto found = client.objects.find(object->GetKey());
        followed += found != client.objects.end() && found->second->m_LocalPosition.x == object->m_LocalPosition.x;
    }
    state.counters["followed"] = followed;
    state.counters["ticking"] = static_cast<double>(client.GetTickingCount());
    client.Destroy();
    server.Destroy();
}
BENCHMARK(BM_ClientWorldFollowsObjects)->Unit(benchmark::kMicrosecond);

} // namespace
