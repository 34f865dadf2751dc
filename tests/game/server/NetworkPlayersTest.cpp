// Players of a network game reach the real server world through its server endpoint: they join
// over the loopback, their game protocol travels in the link's byte streams, their heroes are
// deployed, their orders are taken, and one leaving ends cleanly for the other.
#include <optional>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "ai/brain/UnitBrain.h"
#include "core/ports/NetPort.h"
#include "core/streams/LZCodec.h"
#include "core/streams/StateStream.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/NetTestSupport.h"
#include "net/Network.h"
#include "net/packets/PacketCompression.h"
#include "runtime/Settings.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "runtime/TickLength.h"
#include "support/GameDatabases.h"
#include "world/objects/MapObject.h"
#include "world/units/server/UnitServer.h"

namespace {

// One player's machine: its client endpoint and the port of its game protocol.
struct CNetPlayer {
    CSharedRef<CNetClient> link;
    CSharedRef<CNetPort> port;
    CLZCodec compressor;
    CLZCodec expander;
    size_t bytesReceived = 0;

    void Post(const std::vector<uint8_t>& packets)
    {
        CStateStream raw;
        raw.Write(packets.data(), static_cast<int>(packets.size()));
        CStateStream block;
        CompressPacket(raw, compressor, block);
        port->Post(block);
    }
    void Drain()
    {
        if (!port)
            return;
        port->Pull();
        CStateStream message;
        while (port->Receive(message)) {
            message.Seek(0);
            CStateStream plain;
            if (DecompressPacket(message, expander, plain))
                bytesReceived += static_cast<size_t>(plain.GetSize());
            message.Reset();
        }
    }
};

std::vector<uint8_t> LoginPacket(const char* name)
{
    CLoginRecord record;
    std::snprintf(record.name, sizeof record.name, "%s", name);
    std::snprintf(record.passPhrase, sizeof record.passPhrase, "%s", "Quiet oak lanes");
    CStateStream s;
    s.WriteUInt8(0);
    record.Write(s);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// The party a player brings: one hero of the sample installation, made as the game makes a
// personage's hero, so that it has the parameters and the model it walks with.
std::vector<uint8_t> PartyUpload(int32_t heroKey)
{
    CParty party;
    party.AddHero("", "unhuma Villager", "");
    party.heroes.back().unitKey = heroKey;
    CStateStream s;
    s.WriteUInt8(8);
    party.Save(s, true);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

float GroundDistance(const CVector& a, const CVector& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::vector<uint8_t> MoveOrder(int32_t unit, const CVector& to)
{
    CStateStream s;
    s.WriteUInt8(48);
    s.WriteInt32(1);
    s.WriteInt32(unit);
    s.WriteInt32(0);
    s.WriteFloat(to.x);
    s.WriteFloat(to.y);
    s.WriteFloat(0.0f);
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

class NetworkPlayersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }

    void SetUp() override
    {
        CSettings settings;
        settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        server.brainFactory = MakeUnitBrain;
        server.Create(settings);
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = settings.resourcesPath;
        ASSERT_EQ(server.zoneMap.Map().Load(BRANTOVELLE_GAME_DIR "/maps/island.mpr"), 1);
        g_settings.resourcesPath = old;
        server.zoneMap.Map().SetLive(true);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        // The players bring their parties.
        server.serverMode = 2;
        server.SetConnectionMode(CWorldServer::kConnectionHost);
        link.Assign(NewSharedObject<CNetServer>(1, nettest::FreeUdpPort()));
        server.serverLink = link.Get();
    }
    void TearDown() override
    {
        for (auto& player : players) {
            player->port.Release();
            player->link.ReleaseAndClose();
        }
        server.serverLink = nullptr;
        g_serverLink.Release();
        if (keptMapList)
            g_mapList = *keptMapList;
        link.ReleaseAndClose();
        server.Destroy();
    }

    // Ann hosts and her hero lands at the first entrance of the network's first zone; the zone
    // list stays loaded until the test ends.
    CNetPlayer& AnnAtTheLanding()
    {
        PlayTheNetworksFirstZone();
        CNetPlayer& ann = Join("Ann", true);
        EnterAll();
        return ann;
    }
    // The server plays the network's first zone: its heroes land at its entrances.
    void PlayTheNetworksFirstZone()
    {
        keptMapList = g_mapList;
        CTextManager texts;
        EXPECT_EQ(texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/textsLmp.res"), 1);
        g_mapList.LoadFile(texts, "map-LMP.txt");
        server.zoneName = "Tz1N";
    }
    std::optional<CMapList> keptMapList;

    CNetPlayer& Join(const char* name, bool host)
    {
        auto player = std::make_unique<CNetPlayer>();
        player->link.Assign(NewSharedObject<CNetClient>());
        CSessionPlayerRecord* record = player->link->GetOwnRecord();
        record->m_Name = name;
        record->m_Host = host ? 1 : 0;
        // In the session's zone: the server world may take the player's port.
        record->m_Status = 3;
        const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        player->link->Connect(nettest::Loopback(link->GetSocket().GetLocalPort()), field.data(), field.size());
        players.push_back(std::move(player));
        for (int i = 0; i < 20 && players.back()->link->GetState() != CNetClientLink::kActive; ++i)
            Pump();
        CNetPlayer& joined = *players.back();
        if (joined.link->CountPeerLinks() == 1) {
            joined.port.Assign(NewSharedObject<CNetPort>(joined.link->GetPeer(0)));
            joined.Post(PartyUpload(static_cast<int32_t>(players.size()) + 5));
            joined.Post(LoginPacket(name));
        }
        return joined;
    }

    // One game tick on the host and one pass of every endpoint, as the main loop runs them.
    void Pump()
    {
        const double seconds = NetworkSecondsFor(g_tickLength);
        server.Tick();
        link->Receive(seconds);
        for (auto& player : players) {
            if (player->link) {
                player->link->Receive(seconds);
                player->Drain();
            }
        }
    }

    // The links settle, then every joined player sends packet 9 and is taken into the world.
    void EnterAll()
    {
        for (int i = 0; i < 20; ++i)
            Pump();
        for (auto& player : players)
            player->Post({9});
        for (int i = 0; i < 20; ++i)
            Pump();
    }

    int32_t HeroOf(size_t index)
    {
        std::vector<CPlayer*> list = server.GetPlayerManager()->GetPlayers();
        return index < list.size() && !list[index]->party.heroes.empty() ? list[index]->party.heroes[0].unitKey : -1;
    }

    CWorldServer server;
    CSharedRef<CNetServer> link;
    std::vector<std::unique_ptr<CNetPlayer>> players;
};

TEST_F(NetworkPlayersTest, PlayersJoinOverTheLoopbackGetTheirHeroesAndOneLeavesCleanly)
{
    CNetPlayer& ann = Join("Ann", true);
    CNetPlayer& bob = Join("Bob", false);
    ASSERT_EQ(ann.link->GetState(), CNetClientLink::kActive);
    ASSERT_EQ(bob.link->GetState(), CNetClientLink::kActive);
    EnterAll();
    ASSERT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);
    const int32_t annHero = HeroOf(0);
    const int32_t bobHero = HeroOf(1);
    ASSERT_NE(annHero, -1);
    ASSERT_NE(bobHero, -1);
    CMapObject* bobUnit = server.GetUnit(bobHero);
    ASSERT_NE(bobUnit, nullptr);

    // Both heroes stand in the server world, and each player keeps receiving the world's updates
    // while Bob gives orders.
    EXPECT_NE(server.GetUnit(annHero), nullptr);
    const size_t annBefore = ann.bytesReceived;
    const size_t bobBefore = bob.bytesReceived;
    for (int i = 0; i < 20; ++i) {
        bob.Post(MoveOrder(bobHero, {160.0f, 66.0f, 0.0f}));
        Pump();
    }
    EXPECT_GT(ann.bytesReceived, annBefore);
    EXPECT_GT(bob.bytesReceived, bobBefore);
    EXPECT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);

    // The pause of the hosted zone. While no player is ready (both still on their way in, their
    // leading units unknown), nobody may pause.
    g_serverLink = link;
    EXPECT_EQ(server.GetFirstReadyPeerKey(), -1);
    ann.Post({16, 1});
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_FALSE(server.paused) << "no ready peer: nobody pauses";
    // Their zones loaded, the players' client ends name their leading units; Ann joined first, so
    // only she may pause, and everybody is told.
    for (auto [player, hero] : {std::pair{&ann, annHero}, std::pair{&bob, bobHero}}) {
        player->link->GetOwnRecord()->m_Status = 0;
        player->link->GetOwnRecord()->m_Key = hero;
        player->link->GetOwnRecord()->RaiseVersion();
    }
    for (int i = 0; i < 10; ++i)
        Pump();
    EXPECT_EQ(server.GetFirstReadyPeerKey(), annHero);
    bob.Post({16, 1});
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_FALSE(server.paused);
    ann.Post({16, 1});
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_TRUE(server.paused);
    ASSERT_FALSE(bob.link->GetEventLines().empty());
    EXPECT_EQ(bob.link->GetEventLines().back()->m_Text, "Ann");
    bob.Post({16, 0});
    for (int i = 0; i < 5; ++i)
        Pump();
    EXPECT_FALSE(server.paused);
    g_serverLink.Release();

    // Bob leaves: his player leaves the server world and Ann's session forgets him.
    bob.port.Release();
    bob.link.ReleaseAndClose();
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_EQ(server.GetPlayerManager()->GetPlayers().size(), 1u);
    EXPECT_EQ(ann.link->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(ann.link->GetState(), CNetClientLink::kActive);
    EXPECT_EQ(link->CountPeerLinks(), 1u);
}

// A move order over the network moves the hero. (A hero uploaded without the parameters that the
// game gives a personage's hero has no walking speed and barely moves: it is the party, not the
// network.)
TEST_F(NetworkPlayersTest, AHeroWalksToThePointItsPlayerOrdersOverTheNetwork)
{
    // The heroes stand at the zone's first entrance.
    CNetPlayer& ann = AnnAtTheLanding();
    CMapObject* hero = server.GetUnit(HeroOf(0));
    ASSERT_NE(hero, nullptr);
    // Ten units inland (north) from where he landed on the beach.
    const CVector goal{hero->m_LocalPosition.x + 2.0f, hero->m_LocalPosition.y + 10.0f, 0.0f};
    ASSERT_GT(GroundDistance(hero->m_LocalPosition, goal), 6.0f);

    ann.Post(MoveOrder(HeroOf(0), goal));
    for (int i = 0; i < 400 && GroundDistance(hero->m_LocalPosition, goal) > 0.5f; ++i)
        Pump();
    EXPECT_LT(GroundDistance(hero->m_LocalPosition, goal), 0.5f);
}

// A player who opens the camp or the exchange screen takes the party out of the world (packet 4);
// coming back (packet 5) puts each hero where it stood, facing as it did, not at the entrance.
TEST_F(NetworkPlayersTest, AHeroBackFromTheCampOrTheExchangeStandsWhereItLeft)
{
    CNetPlayer& ann = AnnAtTheLanding();
    CMapObject* hero = server.GetUnit(HeroOf(0));
    ASSERT_NE(hero, nullptr);
    const CVector entrance = hero->m_LocalPosition;
    // The hero walks inland, away from the entrance, and stands still there.
    const CVector goal{entrance.x + 4.0f, entrance.y + 10.0f, 0.0f};
    ann.Post(MoveOrder(HeroOf(0), goal));
    for (int i = 0; i < 400 && GroundDistance(hero->m_LocalPosition, goal) > 0.5f; ++i)
        Pump();
    for (int i = 0; i < 20; ++i)
        Pump();
    ASSERT_GT(GroundDistance(hero->m_LocalPosition, entrance), 8.0f);

    constexpr int32_t kCampScreen = 5;
    constexpr int32_t kExchangeScreen = 9;
    for (int32_t screen : {kCampScreen, kExchangeScreen}) {
        const int32_t key = HeroOf(0);
        const CVector stood = server.GetUnit(key)->m_LocalPosition;
        const CQuaternion facing = server.GetUnit(key)->m_LocalOrientation;
        CStateStream leave;
        leave.WriteUInt8(4);
        leave.WriteInt32(screen);
        ann.Post(std::vector<uint8_t>(leave.GetBuffer(), leave.GetBuffer() + leave.GetSize()));
        for (int i = 0; i < 5; ++i)
            Pump();
        ASSERT_EQ(server.GetUnit(key), nullptr) << screen << ": the party is out of the world";
        ann.Post({5});
        for (int i = 0; i < 5; ++i)
            Pump();
        CMapObject* back = server.GetUnit(HeroOf(0));
        ASSERT_NE(back, nullptr) << screen;
        EXPECT_LT(GroundDistance(back->m_LocalPosition, stood), 0.01f) << screen;
        EXPECT_NEAR(back->m_LocalOrientation.w, facing.w, 1e-4f) << screen;
        EXPECT_NEAR(back->m_LocalOrientation.z, facing.z, 1e-4f) << screen;
    }
}

// Bob joins before Ann, who hosts: Bob's player is the world's first and the first ready peer, so
// he alone pauses; the scripts' leader is the administrator's leading unit, Ann's hero, and none
// while her record names no unit.
TEST_F(NetworkPlayersTest, TheFirstReadyPeerPausesAndTheScriptsLeaderIsTheAdministratorsHero)
{
    PlayTheNetworksFirstZone();
    CNetPlayer& bob = Join("Bob", false);
    CNetPlayer& ann = Join("Ann", true);
    EnterAll();
    ASSERT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);
    const int32_t bobHero = HeroOf(0);
    const int32_t annHero = HeroOf(1);
    g_serverLink = link;
    const auto publish = [this](CNetPlayer& player, int32_t key) {
        player.link->GetOwnRecord()->m_Status = 0;
        player.link->GetOwnRecord()->m_Key = key;
        player.link->GetOwnRecord()->RaiseVersion();
        for (int i = 0; i < 10; ++i)
            Pump();
    };
    publish(bob, bobHero);
    publish(ann, annHero);
    std::ostringstream lines;
    server.zoneScriptMachine.GetScript().SetOutput(&lines);
    const auto leader = [&] {
        lines.str("");
        EXPECT_TRUE(server.zoneScriptMachine.Load("WorldScript( ConsoleFloat( GetObjectID( GetLeader( ) ) ) )", 1));
        server.zoneScriptMachine.Run();
        return lines.str();
    };
    // Script numbers are floats, too coarse for a hero's key: the leader is told by where it stands.
    const auto placeOf = [](const CMapObject* unit) {
        std::ostringstream place;
        place << unit->m_LocalPosition.x << "\n" << unit->m_LocalPosition.y << "\n";
        return place.str();
    };
    const auto leaderPlace = [&] {
        lines.str("");
        EXPECT_TRUE(server.zoneScriptMachine.Load("WorldScript( ConsoleFloat( GetX( GetLeader( ) ) ) )", 1));
        server.zoneScriptMachine.Run();
        EXPECT_TRUE(server.zoneScriptMachine.Load("WorldScript( ConsoleFloat( GetY( GetLeader( ) ) ) )", 1));
        server.zoneScriptMachine.Run();
        return lines.str();
    };
    ASSERT_NE(placeOf(server.GetUnit(annHero)), placeOf(server.GetUnit(bobHero)));
    EXPECT_EQ(leaderPlace(), placeOf(server.GetUnit(annHero)));
    publish(ann, -1);
    EXPECT_EQ(leader(), "0\n") << "no object: the administrator's unit is not there";
    server.zoneScriptMachine.GetScript().SetOutput(nullptr);

    const auto pause = [this](CNetPlayer& player, uint8_t flag) {
        player.Post({16, flag});
        for (int i = 0; i < 5; ++i)
            Pump();
        return server.paused;
    };
    EXPECT_FALSE(pause(ann, 1)) << "the administrator is not the first ready peer";
    EXPECT_TRUE(pause(bob, 1));
    EXPECT_FALSE(pause(ann, 0)) << "anyone may let the game go on";
    g_serverLink.Release();
}

// In a network game the zone script's quest variables and its quest's end belong to the session:
// they go through the server endpoint to every player, and the finished quest's experience is
// shared among all the players' heroes once.
TEST_F(NetworkPlayersTest, AZoneScriptKeepsTheSessionsQuestAndRewardsEveryPlayerOnce)
{
    CNetPlayer& ann = Join("Ann", true);
    Join("Bob", false);
    EnterAll();
    ASSERT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);
    // Experience is shared by the square roots of what the heroes have.
    std::vector<CUnitParams*> heroes;
    for (size_t i = 0; i < 2; ++i) {
        auto* half = dynamic_cast<CUnitServer*>(
            static_cast<CUnit*>(server.GetUnit(HeroOf(i)))->GetHalf());
        ASSERT_NE(half, nullptr);
        half->GetParams().experience = i == 0 ? 100.0f : 400.0f;
        heroes.push_back(&half->GetParams());
    }
    const CQuestDatabase keptQuests = g_questDatabase;
    CQuestRecord ruins;
    ruins.name = "Ruins";
    ruins.experience = 300.0f;
    g_questDatabase.AddQuest(ruins);
    g_serverLink = link;
    link->TakeQuest("Ruins");
    auto run = [this](const std::string& text) {
        ASSERT_TRUE(server.zoneScriptMachine.Load(text, 1)) << server.zoneScriptMachine.GetScript().GetErrorText();
        server.zoneScriptMachine.Run();
    };

    // Player 7 does not exist: the session's variables need none.
    run("WorldScript( GSSetVar( 7, \"q.Ruins.gate\", 2 ) GSSetVarMax( 0, \"q.Ruins.gate\", 1 ) "
        "GSSetVar( 0, \"q.Ruins.key\", 1 ) GSDelVar( 0, \"q.Ruins.key\" ) "
        "GSSetVar( 0, \"q.Ruins.seen\", GSGetVar( 5, \"q.Ruins.gate\" ) ) )");
    EXPECT_EQ(link->GetQuestVariable("q.Ruins.gate"), 2.0f);
    EXPECT_EQ(link->GetQuestVariable("q.Ruins.key"), 0.0f);
    EXPECT_EQ(link->GetQuestVariable("q.Ruins.seen"), 2.0f);
    for (CPlayer* player : server.GetPlayerManager()->GetPlayers())
        EXPECT_EQ(player->party.values.Get("q.Ruins.gate"), 0.0f) << "not a player's own value";
    for (int i = 0; i < 20; ++i)
        Pump();
    float received = 0.0f;
    for (const auto& variable : ann.link->GetQuestVariables())
        if (variable->m_Name == "q.Ruins.gate")
            received = variable->m_Value;
    EXPECT_EQ(received, 2.0f) << "the players hear of it over the network";

    run("WorldScript( QuestComplete( 0, \"Ruins\" ) )");
    EXPECT_EQ(link->GetCurrentQuestName(), "");
    ASSERT_FALSE(link->GetQuestStates().empty());
    EXPECT_EQ(link->GetQuestStates().back()->m_Text, "Ruins_3");
    // 100 and 200 of the 300, each scaled alike by the two villagers' equal intelligence.
    const float first = heroes[0]->experience - 100.0f;
    const float second = heroes[1]->experience - 400.0f;
    EXPECT_GT(first, 0.0f);
    EXPECT_NEAR(second / first, 2.0f, 0.01f);
    // The quest is no longer the session's: completing it again gives nothing.
    run("WorldScript( QuestComplete( 0, \"Ruins\" ) )");
    EXPECT_EQ(heroes[0]->experience, 100.0f + first);
    EXPECT_EQ(heroes[1]->experience, 400.0f + second);

    g_serverLink.Release();
    g_questDatabase = keptQuests;
}

} // namespace
