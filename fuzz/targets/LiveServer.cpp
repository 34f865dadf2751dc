// A live server world fed by one client: the elder's hut (the smallest sample zone with units, so
// that a fresh world for each input costs little) loaded as the game loads a zone, with the real
// brains; a client logs in, its party is deployed as heroes, and then every block of the input
// reaches the server as one message from that client, with a server tick after each.
//
// The input: the first byte chooses the server mode (bits 0-1: modes 1 to 4) and whether the game
// is paused (bit 2); then blocks, each a 16-bit little-endian length and that many bytes of packets
// (a last block that is cut short takes what is left). Nothing a client sends may end the game, so
// here a fatal report is a finding like any other fault.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "ai/brain/UnitBrain.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "client/WorldClient.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "game/players/Party.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "serverharness/HarnessWorld.h"
#include "support/GameDatabases.h"
#include "world/units/Unit.h"

namespace {

constexpr size_t kMostBlocks = 48;
// Ticks after the last block, for what the server defers to later ticks.
constexpr int kTicksAfter = 3;

std::string GameFolder()
{
    return BRANTOVELLE_GAME_DIR;
}

// The installation's databases and rules, read once for the process.
void LoadInstallationOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    const std::string res = GameFolder() + "/res/";
    LoadInstallationDatabases(res);
    g_gameRules.Load(GameFolder() + "/config/ai.reg");
    g_settings.resourcesPath = res;
    g_appPaths.workPath = GameFolder() + "/";
    loaded = true;
}

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "LiveServer: %s\n", what);
    std::abort();
}

// The server world in the hut, a client logged in through its own codecs, the party's heroes
// deployed. Every world starts from the same state: the game's generators and the party store are
// set back first. The store keeps every party a login uploads until the program ends (up to its
// bound, after which uploads are no longer kept), so it is emptied too: otherwise each input would
// leave its party behind and play on a store that the inputs before it filled.
class CLiveServer {
public:
    CLiveServer(int32_t serverMode, bool paused)
    {
        LoadInstallationOnce();
        CrtSrand(1);
        CIsaacRandom::Words words{};
        words[0] = 1;
        GetIsaacRandom().InitSeeded(words);
        g_partyStore.Clear();
        g_partyStore.ResetNetworkGame();
        g_partyStore.ResetSinglePlayer();
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        if (!server.NewZone(GameFolder() + "/maps/hut.mpr", GameFolder() + "/maps/hut.mob", "TbriefT"))
            Finding("the sample hut does not load");
        server.SetConnectionMode(1);
        server.serverMode = serverMode;
        server.gameMode = CWorldServer::kModeGameZone;
        client = std::make_unique<CRawClient>(server.localConnector);
        server.Tick(); // accepts
        client->Post(LoginBlock());
        Tick();
        CPlayer* player = Player();
        if (player == nullptr)
            Finding("the login was refused");
        // A mode that gives the player no party (or a store without one) still plays with a hero.
        if (player->party.heroes.empty())
            player->party.AddHero("", "Human Hero", "Ada");
        for (int i = 0; i < 3; ++i)
            Tick();
        client->Post({9}); // ready: the party is deployed
        Tick();
        if (player->ownedUnits.empty())
            Finding("no hero was deployed");
        server.SetPausedByPlayer(paused);
        Tick();
    }
    ~CLiveServer()
    {
        client.reset();
        server.Destroy();
    }

    // What the game's client sends first: its party (the modes that keep parties by account take it
    // from the upload), then the login record.
    static std::vector<uint8_t> LoginBlock()
    {
        CParty party;
        party.AddHero("", "Human Hero", "Ada");
        CStateStream s;
        s.WriteUInt8(8);
        party.Save(s, true);
        std::vector<uint8_t> block(s.GetBuffer(), s.GetBuffer() + s.GetSize());
        std::vector<uint8_t> login = CRawClient::Login();
        block.insert(block.end(), login.begin(), login.end());
        return block;
    }

    CPlayer* Player()
    {
        std::vector<CPlayer*> players = server.GetPlayerManager()->GetPlayers();
        return players.empty() ? nullptr : players.front();
    }

    void Tick()
    {
        server.Tick();
        client->Drain();
    }

    void Post(const std::vector<uint8_t>& block)
    {
        client->Post(block);
        Tick();
    }

    CWorldServer server;
    std::unique_ptr<CRawClient> client;
};

std::vector<std::vector<uint8_t>> SplitBlocks(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> blocks;
    size_t at = 0;
    while (at < size && blocks.size() < kMostBlocks) {
        size_t length = data[at];
        if (at + 1 < size)
            length |= static_cast<size_t>(data[at + 1]) << 8;
        at += 2;
        if (at > size)
            break;
        length = std::min(length, size - at);
        blocks.emplace_back(data + at, data + at + length);
        at += length;
    }
    return blocks;
}

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    try {
        CLiveServer live(1 + (data[0] & 3), (data[0] & 4) != 0);
        for (const std::vector<uint8_t>& block : SplitBlocks(data + 1, size - 1)) {
            live.Post(block);
            // A peer that the server dropped sends nothing more.
            if (!live.client->IsOpen())
                break;
        }
        for (int i = 0; i < kTicksAfter; ++i)
            live.Tick();
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "LiveServer: a fatal report: %s\n", report.what());
        std::abort();
    }
}

// The seeds: what the game's client sends for the player's requests and orders, one request per
// block, for each server mode, paused and not.
class CSeedWriter {
public:
    explicit CSeedWriter(uint8_t head) { bytes.push_back(head); }
    // The block that the client's end holds, taken out of it.
    void Take(CPlayerClient& end)
    {
        CStateStream& out = end.Outgoing();
        Add(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()));
        out.Reset();
    }
    void Add(const std::vector<uint8_t>& block)
    {
        bytes.push_back(static_cast<uint8_t>(block.size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>(block.size() >> 8));
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    FuzzBytes bytes;
};

void Seeds(CFuzzSeeds& seeds)
{
    // The keys of the heroes and of another unit of the zone, as a deployed world has them.
    std::vector<int32_t> heroes;
    int32_t other = -1;
    CVector near;
    {
        CLiveServer live(1, false);
        for (auto& [key, unit] : live.Player()->ownedUnits)
            heroes.push_back(key);
        near = live.Player()->ownedUnits.begin()->second->m_LocalPosition;
        for (auto& [key, object] : live.server.dynamicObjects)
            if (object->GetClassId() == ClassId::CUnit && !live.Player()->OwnsUnit(key)) {
                other = key;
                break;
            }
    }
    const int32_t hero = heroes.front();
    const CVector ahead{near.x + 4.0f, near.y + 3.0f, near.z};
    // The game's client end writes the packets; its player's party goes out with the requests
    // that carry it.
    CWorldClient encoder;
    CPlayerClient end(encoder);
    CPlayer local;
    end.player = &local;

    struct SScript {
        const char* name;
        uint8_t head;
        void (*write)(CPlayerClient&, CSeedWriter&, const std::vector<int32_t>&, int32_t, int32_t, const CVector&);
    };
    const SScript scripts[] = {
        {"orders", 0, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>& hs, int32_t h, int32_t o,
                         const CVector& p) {
             e.SendPointOrder(hs, 0, p);
             w.Take(e);
             e.SendObjectOrder(hs, o, 1, 0);
             w.Take(e);
             e.SendPointOrder2(hs, 1, {p.x - 2.0f, p.y, p.z});
             w.Take(e);
             e.SendLeader(h, h);
             w.Take(e);
         }},
        {"unit-settings", 4, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>&, int32_t h, int32_t,
                                const CVector&) {
             e.SendWeaponChoice(h, 1);
             e.SendMoveMode(h, 2);
             w.Take(e);
             e.SendCommandFlag(h, 1);
             w.Take(e);
             e.SendPause(false);
             w.Take(e);
         }},
        {"casts-and-items", 1, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>&, int32_t h, int32_t o,
                                  const CVector& p) {
             e.SendCastAtPoint(0, h, p, false);
             w.Take(e);
             e.SendCastAtObject(1, h, o, true);
             w.Take(e);
             e.SendQuickItemAtPoint(0, h, p, false);
             w.Take(e);
             e.SendInteract(h, o, 1, 0, 0);
             w.Take(e);
         }},
        {"leave-and-enter", 2, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>& hs, int32_t,
                                  int32_t o, const CVector& p) {
             e.SendPause(true);
             w.Take(e);
             e.LeaveWorld(2);
             w.Take(e);
             e.EnterWorld();
             w.Take(e);
             e.SendGroupInteract(hs, o, 0);
             e.SendPointOrder(hs, 0, p);
             w.Take(e);
         }},
        {"travel", 3, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>&, int32_t, int32_t,
                         const CVector&) {
             e.SendPartyData();
             w.Take(e);
             e.UseExit(1);
             w.Take(e);
             e.Travel("Tz2T", 1);
             w.Take(e);
         }},
        {"paused-orders", 6, [](CPlayerClient& e, CSeedWriter& w, const std::vector<int32_t>& hs, int32_t h, int32_t,
                                const CVector& p) {
             e.SendPointOrder(hs, 0, p);
             w.Take(e);
             e.SendPause(false);
             e.SendQuickItemAtObject(1, h, h, false);
             w.Take(e);
         }},
    };
    for (const SScript& script : scripts) {
        CSeedWriter writer(script.head);
        script.write(end, writer, heroes, hero, other, ahead);
        seeds.Add(script.name, writer.bytes);
    }
    // The login block again, as a second login on a live connection.
    CSeedWriter again(7);
    again.Add(CLiveServer::LoginBlock());
    seeds.Add("login-again", again.bytes);
    end.player = nullptr;
}

const CFuzzTarget target("LiveServer", Run, Seeds);

} // namespace
