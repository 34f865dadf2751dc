// A hosted network game on the sample zone: the server world with its server endpoint, and 8
// players that joined over the loopback, each with its own client endpoint and network port, each
// sending a move order for its hero every tick. Measured: the server's processor time of one tick,
// that is the world's tick (reading the players' blocks, the heroes' orders and moves, the players'
// updates) and one pump of the server endpoint (its datagrams in and out). The clients' side runs
// outside the measurement. Counters: the bytes the server sends each player per second of game
// time (UDP payload), against about 1.5 to 2.4 KB per second that a game sending 75 to 120 bytes
// per client per snapshot at 20 snapshots a second spends. Goal: under 1 ms per tick and under
// 2 KB per player per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "core/ports/NetPort.h"
#include "core/streams/LZCodec.h"
#include "core/streams/StateStream.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/server/WorldServer.h"
#include "net/NetTestSupport.h"
#include "net/Network.h"
#include "net/packets/PacketCompression.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "serverharness/HarnessWorld.h"
#include "support/GameDatabases.h"

namespace {

constexpr int kPlayers = 8;

struct CBenchPlayer {
    CSharedRef<CNetClient> link;
    CSharedRef<CNetPort> port;
    CLZCodec compressor;
    CLZCodec expander;

    void Post(const std::vector<uint8_t>& packets)
    {
        CStateStream raw;
        if (!packets.empty())
            raw.Write(packets.data(), static_cast<int>(packets.size()));
        CStateStream block;
        CompressPacket(raw, compressor, block);
        port->Post(block);
    }
    void Drain()
    {
        port->Pull();
        CStateStream message;
        while (port->Receive(message)) {
            message.Seek(0);
            CStateStream plain;
            DecompressPacket(message, expander, plain);
            message.Reset();
        }
    }
};

// Each player brings a party of one hero of the sample installation.
std::vector<uint8_t> PartyUpload(int32_t heroKey)
{
    // Made as the game makes a personage's hero: with the parameters it walks with.
    CParty party;
    party.AddHero("", "unhuma Villager", "");
    party.heroes.back().unitKey = heroKey;
    CStateStream s;
    s.WriteUInt8(8);
    party.Save(s, true);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

std::vector<uint8_t> MoveOrder(int32_t unit, float x, float y)
{
    CStateStream s;
    s.WriteUInt8(48);
    s.WriteInt32(1);
    s.WriteInt32(unit);
    s.WriteInt32(0);
    s.WriteFloat(x);
    s.WriteFloat(y);
    s.WriteFloat(0.0f);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

void BM_HostedGameTickEightPlayers(benchmark::State& state)
{
    LoadUnitDatabases(SampleResources());
    CWorldServer server;
    CSettings settings;
    settings.resourcesPath = BRANTOVELLE_GAME_DIR "/res/";
    server.brainFactory = MakeUnitBrain;
    server.Create(settings);
    const std::string old = g_settings.resourcesPath;
    g_settings.resourcesPath = settings.resourcesPath;
    if (server.zoneMap.Map().Load(BRANTOVELLE_GAME_DIR "/maps/island.mpr") != 1) {
        state.SkipWithError("the sample zone did not load");
        return;
    }
    g_settings.resourcesPath = old;
    server.zoneMap.Map().SetLive(true);
    server.gameMode = CWorldServer::kModeGameZone;
    server.zoneLoaded = true;
    server.serverMode = 2;
    server.SetConnectionMode(CWorldServer::kConnectionHost);

    const double tickSeconds = NetworkSecondsFor(g_tickLength);
    {
        CSharedRef<CNetServer> link(NewSharedObject<CNetServer>(1, nettest::FreeUdpPort()));
        server.serverLink = link.Get();
        const CNetAddress address = [&] {
            const uint8_t ip[4] = {127, 0, 0, 1};
            return CNetAddress::FromIp(ip, static_cast<uint16_t>(link->GetSocket().GetLocalPort()));
        }();
        std::vector<std::unique_ptr<CBenchPlayer>> players;
        auto pumpClients = [&] {
            for (auto& player : players)
                player->link->Receive(tickSeconds);
        };
        for (int i = 0; i < kPlayers; ++i) {
            auto player = std::make_unique<CBenchPlayer>();
            player->link.Assign(NewSharedObject<CNetClient>());
            CSessionPlayerRecord* record = player->link->GetOwnRecord();
            record->m_Name = "Player" + std::to_string(i + 1);
            record->m_Status = 3;
            record->m_Host = i == 0 ? 1 : 0;
            const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
            player->link->Connect(address, field.data(), field.size());
            players.push_back(std::move(player));
        }
        for (int i = 0; i < 10; ++i) {
            link->Receive(tickSeconds);
            pumpClients();
        }
        for (auto& player : players) {
            if (player->link->CountPeerLinks() == 0) {
                state.SkipWithError("a player could not join");
                server.Destroy();
                return;
            }
            player->port.Assign(NewSharedObject<CNetPort>(player->link->GetPeer(0)));
            player->Post(PartyUpload(static_cast<int32_t>(&player - &players[0]) + 5));
            player->Post(CRawClient::Login());
        }
        // Logins, the zone, the ready answers and the heroes deployed.
        for (int i = 0; i < 40; ++i) {
            server.Tick();
            link->Receive(tickSeconds);
            pumpClients();
            for (auto& player : players) {
                player->Drain();
                if (i == 20)
                    player->Post({9});
            }
        }
        std::vector<int32_t> heroes;
        for (CPlayer* player : server.GetPlayerManager()->GetPlayers())
            if (!player->party.heroes.empty())
                heroes.push_back(player->party.heroes[0].unitKey);

        uint64_t bytesBefore = 0;
        for (size_t i = 0; i < link->CountPeerLinks(); ++i)
            bytesBefore += link->GetPeer(i)->GetBytesSent();
        int64_t ticks = 0;
        for (auto _ : state) {
            server.Tick();
            link->Receive(tickSeconds);
            state.PauseTiming();
            pumpClients();
            for (size_t i = 0; i < players.size(); ++i) {
                players[i]->Drain();
                const float angle = static_cast<float>(ticks % 64) * 0.1f + static_cast<float>(i);
                const int32_t hero = i < heroes.size() ? heroes[i] : -1;
                players[i]->Post(MoveOrder(hero, 30.0f + 6.0f * std::cos(angle), 30.0f + 6.0f * std::sin(angle)));
            }
            ++ticks;
            state.ResumeTiming();
        }
        uint64_t bytes = 0;
        for (size_t i = 0; i < link->CountPeerLinks(); ++i)
            bytes += link->GetPeer(i)->GetBytesSent();
        const double gameSeconds = static_cast<double>(ticks) * g_tickLength / 1000.0;
        state.counters["players"] = static_cast<double>(link->CountPeerLinks());
        state.counters["in_game"] = static_cast<double>(server.GetPlayerManager()->GetPlayers().size());
        state.counters["heroes"] = static_cast<double>(heroes.size());
        state.counters["bytes_per_player_s"] =
            gameSeconds > 0 ? static_cast<double>(bytes - bytesBefore) / gameSeconds / kPlayers : 0.0;
        for (auto& player : players) {
            player->port.Release();
            player->link.ReleaseAndClose();
        }
        server.serverLink = nullptr;
        link.ReleaseAndClose();
    }
    server.Destroy();
}
BENCHMARK(BM_HostedGameTickEightPlayers)->Unit(benchmark::kMillisecond);

} // namespace
