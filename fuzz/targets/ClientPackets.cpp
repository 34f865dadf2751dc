// Packet blocks from a server reach a client world that shows a zone: an in-process server world, its
// client logged in and the elder's hut (the smallest sample zone, so that a fresh client for each
// input costs little) loaded on the client with a renderer and a camera; then
// every block of the input is sent to the client as the server's end sends its packets, the client
// runs a few segments and draws one frame. A block the client cannot read ends its connection;
// nothing the server sends may crash or hang it.
//
// The input: blocks, each a 16-bit little-endian length and that many bytes of packets (a last block
// cut short takes what is left).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "effects/particles/ParticleManager.h"
#include "game/server/ZoneStartBlock.h"
#include "render/Visualizator.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectParticle.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/IslandClientView.h"
#include "world/objects/MapObjectManager.h"
#include "world/units/Unit.h"

namespace {

constexpr size_t kMostClientBlocks = 32;
// Segments a client runs for one block at most: one block is one message.
constexpr int kMostSegments = 8;
// The segments that follow each block, as the frames between two messages run them.
constexpr int kSegmentsAfterBlock = 3;

void LoadClientInstallationOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    const std::string res = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    LoadInstallationDatabases(res);
    g_settings.resourcesPath = res;
    g_settings.workPath = g_appPaths.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    loaded = true;
}

class CClientSession {
public:
    CClientSession()
    {
        LoadClientInstallationOnce();
        server.Create(g_settings);
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        // A small screen, the client world with its sound manager as the game makes it, and the
        // hut on the client as a zone start brings it.
        g_settings.audio = 1;
        view.Open(64, 48);
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        zoneLoaded = view.LoadZone(0, "hut.mpr", "hut.mob");
        camera.SetLookAt({32.0f, 32.0f, 0.0f});
        client.Segment();
        for (int i = 0; i < 4; ++i)
            Step();
    }
    ~CClientSession()
    {
        view.Close();
        server.Destroy();
    }
    // The frames between two messages: a few segments and one drawn frame.
    void Frame()
    {
        for (int i = 0; i < kSegmentsAfterBlock; ++i) {
            client.Segment();
            camera.Update(1.0f);
        }
        client.ApplyDaylight();
        if (display.BeginScene()) {
            client.DrawWorld();
            display.EndScene();
        }
    }
    CPlayerServer* End()
    {
        std::vector<CPlayer*> players = server.GetPlayerManager()->GetPlayers();
        return players.empty() ? nullptr : dynamic_cast<CPlayerServer*>(players.front()->GetConnection());
    }
    void Step()
    {
        server.Tick();
        for (int i = 0; i < kMostSegments && client.HasServerUpdate(); ++i)
            client.Segment();
        client.Segment();
    }
    // The block goes to the client as the server end's own packets.
    void Send(const std::vector<uint8_t>& block)
    {
        CPlayerServer* end = End();
        if (end == nullptr)
            return;
        end->Outgoing().Write(block.data(), static_cast<int>(block.size()));
        end->Send();
        for (int i = 0; i < kMostSegments && client.HasServerUpdate(); ++i)
            client.Segment();
    }

    CWorldServer server;
    CIslandClientView view;
    CD3DVisualizator& display = view.display;
    CCamera& camera = view.camera;
    CWorldClient& client = view.client;
    bool zoneLoaded = false;
};

void Run(const uint8_t* data, size_t size)
{
    try {
        CClientSession session;
        size_t at = 0;
        for (size_t blocks = 0; at < size && blocks < kMostClientBlocks && !session.client.IsConnectionLost();
             ++blocks) {
            size_t length = data[at];
            if (at + 1 < size)
                length |= static_cast<size_t>(data[at + 1]) << 8;
            at = std::min(at + 2, size);
            length = std::min(length, size - at);
            session.Send(std::vector<uint8_t>(data + at, data + at + length));
            session.Frame();
            at += length;
        }
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "ClientPackets: a fatal report: %s\n", report.what());
        std::abort();
    }
}

void AddBlock(FuzzBytes& seed, const std::vector<uint8_t>& block)
{
    seed.push_back(static_cast<uint8_t>(block.size() & 0xFF));
    seed.push_back(static_cast<uint8_t>(block.size() >> 8));
    seed.insert(seed.end(), block.begin(), block.end());
}

std::vector<uint8_t> Take(CStateStream& out)
{
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Reset();
    return bytes;
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    CClientSession session;
    if (!session.zoneLoaded)
        std::fprintf(stderr, "ClientPackets: the sample hut did not load on the client\n");
    CPlayerServer* end = session.End();
    CStateStream& out = end->Outgoing();
    out.Reset();
    // What the server's end writes of a unit that appears, changes and goes.
    CMapObjectManager* manager = dynamic_cast<CMapObjectManager*>(session.server.GetMapObjectManager());
    auto* unit = manager != nullptr ? dynamic_cast<CUnit*>(manager->RegisterInstant(TypeNumber(ObjectKind::Unit), 4321))
                                    : nullptr;
    FuzzBytes life;
    if (unit != nullptr) {
        unit->AddRef();
        unit->m_LocalPosition = {10.0f, 12.0f, 0.0f};
        end->SendAppear(unit);
        AddBlock(life, Take(out));
        unit->m_LocalPosition.x = 11.0f;
        unit->SetChanged(CMapObject::kChannelPlacement);
        unit->WriteDeltaUpdate();
        end->SendUpdate(unit);
        end->SendStatusByte(0, 4321);
        end->SendRemoveHeroWeapon(4321, 0);
        AddBlock(life, Take(out));
        end->SendDisappear(4321);
        AddBlock(life, Take(out));
        unit->Release();
    }
    seeds.Add("unit-life", life);
    FuzzBytes world;
    end->SendCameraSetup({5.0f, 6.0f, 0.0f}, 1.0f, 3);
    end->SendMode(3, 100);
    end->SendTime(12.0f, 0.1f);
    end->SendWind({1.0f, 0.0f, 0.0f}, 2.0f);
    CMemoryStream levels;
    CParamFader fader;
    fader.FadeTo(2, 0.5f, 4);
    fader.Save(levels);
    end->SendFaderBytes(levels);
    AddBlock(world, Take(out));
    seeds.Add("world-values", world);
    // What a hostile server may send: a poison cloud of the widest scale a half carries, a type the
    // client cannot make, a missile without a trail, a camera point far off the map, a clock before
    // the day's start, rain at once after the zone load.
    auto effect = [&](ClassId id, int32_t key) {
        return dynamic_cast<CEffect*>(session.server.effectManager.RegisterInstant(static_cast<int32_t>(id), key));
    };
    struct SParticleSeed {
        const char* name;
        int32_t type;
        float scale;
    } particleSeeds[] = {{"poison-cloud-wide", 8199, 65504.0f}, {"poison-cloud-tinted", 8200, 30000.0f},
                         {"unknown-particle-type", 7, 1.0f}};
    int32_t key = 9001;
    for (const SParticleSeed& seed : particleSeeds) {
        if (auto* cloud = dynamic_cast<CEffectParticle*>(effect(ClassId::CEffectParticle, key++))) {
            cloud->m_LocalPosition = {40.0f, 40.0f, 0.0f};
            cloud->particleType = seed.type;
            cloud->scale = seed.scale;
            cloud->SetChanged();
            end->SendEffects(cloud);
            FuzzBytes bytes;
            AddBlock(bytes, Take(out));
            seeds.Add(seed.name, bytes);
        }
    }
    if (auto* arrow = dynamic_cast<CEffectArrow*>(effect(ClassId::CEffectArrow, key++))) {
        arrow->m_LocalPosition = {40.0f, 40.0f, 3.0f};
        arrow->particleType = 0;
        arrow->SetTarget(4321);
        arrow->SetChanged();
        end->SendEffects(arrow);
        FuzzBytes bytes;
        AddBlock(bytes, Take(out));
        seeds.Add("arrow-without-trail", bytes);
    }
    FuzzBytes hostile;
    end->SendCameraSetup({5.0f, 1e30f, 0.0f}, 1.0f, 3);
    AddBlock(hostile, Take(out));
    end->SendTime(-5.0f, 0.1f);
    AddBlock(hostile, Take(out));
    end->SendWeather(1, 40);
    AddBlock(hostile, Take(out));
    seeds.Add("far-camera-early-clock-rain", hostile);
    // An object description that claims more part names than its bytes hold.
    FuzzBytes broken;
    AddBlock(broken, {64, 1, 2, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 'm', 0, 0, 0, 0xFF, 0xFF, 'h', 'r', 0});
    seeds.Add("too-many-parts", broken);
}

const CFuzzTarget target("ClientPackets", Run, Seeds);

} // namespace
