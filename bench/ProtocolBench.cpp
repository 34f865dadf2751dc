// The server's per-player updates: a server world with 500 dynamic objects that all change every
// tick and 4 logged-in players that see all of them. Measured: one server tick, that is collecting
// each player's visible objects, encoding their changes and compressing each player's block (the
// objects' own moves are left out). Counters: the sizes of the compressed blocks, against the
// 32765 bytes a network port takes at most. Goal: under 2 ms per tick for all four players.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/Settings.h"
#include "game/players/Player.h"
#include "serverharness/HarnessWorld.h"

namespace {

constexpr int kObjects = 500;
constexpr int kPlayers = 4;
constexpr int kPortLimit = 32765;

void BM_ServerTickFourPlayers(benchmark::State& state)
{
    CWorldServer server;
    CSettings settings;
    settings.resourcesPath = BRANTOVELLE_GAME_DIR "/res/";
    server.Create(settings);
    server.SetConnectionMode(1);
    server.serverMode = 4;
    server.gameMode = CWorldServer::kModeGameZone;
    server.zoneLoaded = true;
    {
        CHarnessObjects objects(server);
        // A grid of 25 x 20 objects three units apart: every one lies near every player's view.
        for (int i = 0; i < kObjects; ++i)
            objects.Add({static_cast<float>(i % 25) * 3.0f, static_cast<float>(i / 25) * 3.0f, 0.0f});
        std::vector<std::unique_ptr<CRawClient>> clients;
        // The local connector hands out one connection at a time.
        for (int i = 0; i < kPlayers; ++i) {
            clients.push_back(std::make_unique<CRawClient>(server.localConnector));
            server.Tick();
        }
        for (auto& client : clients)
            client->Post(CRawClient::Login());
        server.Tick(); // logins; the zone goes out
        for (auto& client : clients)
            client->Post({9});
        for (int i = 0; i < 3; ++i) { // ready; every object described once
            objects.MoveAll();
            server.Tick();
        }
        for (auto& client : clients) {
            client->Drain();
            client->blockSizes.clear();
        }

        for (auto _ : state) {
            state.PauseTiming();
            objects.MoveAll();
            state.ResumeTiming();
            server.Tick();
            state.PauseTiming();
            for (auto& client : clients)
                client->Drain();
            state.ResumeTiming();
        }

        int largest = 0;
        double total = 0;
        size_t blocks = 0;
        for (auto& client : clients) {
            for (int size : client->blockSizes) {
                largest = std::max(largest, size);
                total += size;
                ++blocks;
            }
        }
        state.counters["players"] = static_cast<double>(server.GetPlayerManager()->GetInstanceCount());
        state.counters["block_bytes_max"] = largest;
        state.counters["block_bytes_mean"] = blocks > 0 ? total / static_cast<double>(blocks) : 0.0;
        state.counters["port_limit_share"] = static_cast<double>(largest) / kPortLimit;
    }
    server.Destroy();
}
BENCHMARK(BM_ServerTickFourPlayers)->Unit(benchmark::kMillisecond);

} // namespace
