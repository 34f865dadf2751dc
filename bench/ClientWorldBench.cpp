// A client world following 1,000 objects of a server world over the in-process port, 200 of which
// change every tick. Measured: the client's side of one 55 ms tick, that is reading the server's
// block (the changed objects' placements, applied to their copies and to the object grid) and the
// rest of the client segment; the server's tick is left out. Goal: under 1 ms per tick on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/WorldClient.h"
#include "runtime/Settings.h"
#include "serverharness/HarnessWorld.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kChangingPerTick = 200;

void BM_ClientWorldFollowsServerObjects(benchmark::State& state)
{
    g_settings.resourcesPath = BRANTOVELLE_GAME_DIR "/res/";
    CSettings settings;
    settings.resourcesPath = g_settings.resourcesPath;
    CWorldServer server;
    server.Create(settings);
    server.SetConnectionMode(1);
    server.gameMode = CWorldServer::kModeGameZone;
    server.zoneLoaded = true;
    {
        CWorldClient client;
        client.Create(settings);
        CHarnessObjects objects(server);
        // 40 x 25 objects three units apart, all within the player's view.
        std::vector<CMapObject*> served;
        for (int i = 0; i < kObjects; ++i)
            served.push_back(objects.Add({static_cast<float>(i % 40) * 3.0f, static_cast<float>(i / 40) * 3.0f, 0.0f}));
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        client.Segment(); // login
        auto step = [&]() {
            server.Tick();
            while (client.HasServerUpdate())
                client.Segment();
            client.Segment(); // the client's own answers go out
        };
        // Every object described once.
        for (int i = 0; i < 4; ++i) {
            for (CMapObject* object : served)
                object->SetChanged(CMapObject::kChannelPlacement);
            step();
        }
        size_t next = 0;
        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < kChangingPerTick; ++i) {
                CMapObject* object = served[next % served.size()];
                // Back and forth, so that every object stays in view however long the run.
                object->m_LocalPosition.x += (next / kObjects) % 2 == 0 ? 0.5f : -0.5f;
                next = (next + 1) % (2 * served.size());
                object->SetChanged(CMapObject::kChannelPlacement);
            }
            server.Tick();
            state.ResumeTiming();
            while (client.HasServerUpdate())
                client.Segment();
        }
        state.counters["objects"] = static_cast<double>(client.objects.size());
        state.counters["in grid"] = static_cast<double>(client.GetObjectGrid().CountEntries());
        client.Destroy();
    }
    server.Destroy();
}
BENCHMARK(BM_ClientWorldFollowsServerObjects)->Unit(benchmark::kMicrosecond);

} // namespace
