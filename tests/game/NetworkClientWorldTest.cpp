// The client world of a network game: its local player reaches the host's server world through the
// client endpoint's connection over the loopback, logs in with its party, loads the zone and sees
// its own hero and another player's.
#include <gtest/gtest.h>

#include <memory>

#include "ai/brain/UnitBrain.h"
#include "client/WorldClient.h"
#include "core/ports/NetPort.h"
#include "core/streams/LZCodec.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "net/NetTestSupport.h"
#include "net/Network.h"
#include "net/packets/PacketCompression.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "support/GameDatabases.h"
#include "world/units/Unit.h"

namespace {

// The party of a personage: one hero as the game makes it.
CParty HeroParty(int32_t heroKey)
{
    CParty party;
    party.AddHero("", "unhuma Villager", "");
    party.heroes.back().unitKey = heroKey;
    return party;
}

class NetworkClientWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }

    void SetUp() override
    {
        const std::string game = BRANTOVELLE_GAME_DIR;
        m_KeptResources = g_settings.resourcesPath;
        g_settings.resourcesPath = game + "/res/";
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = game + "/";
        server.brainFactory = MakeUnitBrain;
        server.Create(settings);
        ASSERT_EQ(server.zoneMap.Map().Load((game + "/maps/island.mpr").c_str()), 1);
        server.zoneMap.Map().SetLive(true);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        // The players bring their parties.
        server.serverMode = 2;
        server.SetConnectionMode(CWorldServer::kConnectionHost);
        link.Assign(NewSharedObject<CNetServer>(1, nettest::FreeUdpPort()));
        server.serverLink = link.Get();
        ASSERT_TRUE(client.Create(settings));
        client.objectFactory = nullptr;
    }
    void TearDown() override
    {
        other.port.Release();
        other.link.ReleaseAndClose();
        client.Destroy();
        g_clientLink.ReleaseAndClose();
        server.serverLink = nullptr;
        link.ReleaseAndClose();
        server.Destroy();
        g_settings.resourcesPath = m_KeptResources;
    }

    // One game tick on the host, one pass of every endpoint and the client world's segments, as
    // the two programs' main loops run them.
    void Pump()
    {
        const double seconds = NetworkSecondsFor(g_tickLength);
        server.Tick();
        link->Receive(seconds);
        if (g_clientLink)
            g_clientLink->Receive(seconds);
        if (other.link)
            other.link->Receive(seconds);
        other.Drain();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }

    CSharedRef<CNetClient> Connect(const char* name, bool host)
    {
        CSharedRef<CNetClient> endpoint(NewSharedObject<CNetClient>());
        endpoint->GetOwnRecord()->m_Name = name;
        endpoint->GetOwnRecord()->m_Host = host ? 1 : 0;
        // In the session's zone: the host's server world may take the player's port.
        endpoint->GetOwnRecord()->m_Status = 3;
        const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        endpoint->Connect(nettest::Loopback(link->GetSocket().GetLocalPort()), field.data(), field.size());
        return endpoint;
    }

    // A second player whose program speaks the game protocol by hand.
    struct CRawPlayer {
        CSharedRef<CNetClient> link;
        CSharedRef<CNetPort> port;
        CLZCodec compressor;
        CLZCodec expander;
        void Post(CStateStream& packets)
        {
            CStateStream raw;
            raw.Write(packets.GetBuffer(), packets.GetSize());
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
            while (port->Receive(message))
                message.Reset();
        }
    };

    // Bob joins by hand: his link, the upload of his own hero, his login and his ready.
    void JoinBobByHand()
    {
        other.link = Connect("Bob", false);
        for (int i = 0; i < 20 && other.link->GetState() != CNetClientLink::kActive; ++i)
            Pump();
        ASSERT_EQ(other.link->CountPeerLinks(), 1u);
        other.port.Assign(NewSharedObject<CNetPort>(other.link->GetPeer(0)));
        {
            CStateStream packets;
            packets.WriteUInt8(8);
            HeroParty(12).Save(packets, true);
            CLoginRecord login;
            std::snprintf(login.name, sizeof login.name, "%s", "Bob");
            std::snprintf(login.passPhrase, sizeof login.passPhrase, "%s", "p");
            packets.WriteUInt8(0);
            login.Write(packets);
            other.Post(packets);
        }
        for (int i = 0; i < 30; ++i)
            Pump();
        {
            CStateStream ready;
            ready.WriteUInt8(9);
            other.Post(ready);
        }
    }

    CWorldServer server;
    CWorldClient client;
    CSharedRef<CNetServer> link;
    CRawPlayer other;
    std::string m_KeptResources;
};

TEST_F(NetworkClientWorldTest, TheClientWorldJoinsTheHostOverTheNetworkAndSeesBothPlayersHeroes)
{
    // Without a usable client endpoint nothing changes.
    EXPECT_FALSE(client.JoinNetworkServer(""));
    g_clientLink = Connect("Ann", true);
    EXPECT_FALSE(client.JoinNetworkServer("")) << "not connected yet";
    for (int i = 0; i < 20 && g_clientLink->GetState() != CNetClientLink::kActive; ++i)
        Pump();
    ASSERT_EQ(g_clientLink->GetState(), CNetClientLink::kActive);
    ASSERT_TRUE(client.JoinNetworkServer(""));
    client.GetLocalPlayer()->AssignParty(HeroParty(11));
    client.GetPlayerClient()->uploadParty = 1;

    // Bob joins by hand with his own hero.
    ASSERT_NO_FATAL_FAILURE(JoinBobByHand());
    // The heroes' keys are the host's: each player's hero as the host deployed it.
    const auto heroes = [this] {
        std::vector<int32_t> keys;
        for (CPlayer* player : server.GetPlayerManager()->GetPlayers())
            if (!player->party.heroes.empty() && server.GetUnit(player->party.heroes[0].unitKey) != nullptr)
                keys.push_back(player->party.heroes[0].unitKey);
        return keys;
    };
    const auto seesAll = [&] {
        const std::vector<int32_t> keys = heroes();
        return keys.size() == 2 && dynamic_cast<CUnit*>(client.GetObject(keys[0])) != nullptr &&
               dynamic_cast<CUnit*>(client.GetObject(keys[1])) != nullptr;
    };
    for (int i = 0; i < 60 && !(client.IsLocalPlayerInWorld() && seesAll()); ++i)
        Pump();

    // Both players stand in the host's world; Ann's client world shows both heroes.
    EXPECT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);
    EXPECT_TRUE(client.IsLocalPlayerInWorld());
    EXPECT_EQ(heroes().size(), 2u);
    EXPECT_TRUE(seesAll());
    EXPECT_FALSE(client.IsConnectionLost());

    // The client world's player lets go of the connection: the host drops it, Bob plays on.
    client.DisconnectLocalPlayer();
    g_clientLink.ReleaseAndClose();
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_EQ(server.GetPlayerManager()->GetPlayers().size(), 1u);
    EXPECT_EQ(other.link->GetState(), CNetClientLink::kActive);
}

// A fallen hero's goods lie with its corpse for its own player: the status packet's hero group of
// each player lists the corpses of that player's fallen heroes only, as the server endpoint's
// player entries tell which player a hero key belongs to.
TEST_F(NetworkClientWorldTest, AFallenHerosCorpseIsListedOnlyInItsOwnPlayersHeroGroup)
{
    struct SServerLink {
        explicit SServerLink(const CSharedRef<CNetServer>& link) { g_serverLink = link; }
        ~SServerLink() { g_serverLink.Release(); }
    } serverLink(link);
    g_clientLink = Connect("Ann", true);
    for (int i = 0; i < 20 && g_clientLink->GetState() != CNetClientLink::kActive; ++i)
        Pump();
    ASSERT_TRUE(client.JoinNetworkServer(""));
    client.GetLocalPlayer()->AssignParty(HeroParty(11));
    client.GetPlayerClient()->uploadParty = 1;
    ASSERT_NO_FATAL_FAILURE(JoinBobByHand());
    ASSERT_EQ(server.GetPlayerManager()->GetPlayers().size(), 2u);
    CPlayer* ann = server.GetPlayerManager()->GetPlayers()[0];
    CPlayer* bob = server.GetPlayerManager()->GetPlayers()[1];
    const auto heroOf = [](CPlayer* player) { return player->party.heroes.at(0).unitKey; };
    for (int i = 0; i < 60 && !(client.IsLocalPlayerInWorld() && server.GetUnit(heroOf(bob)) != nullptr); ++i)
        Pump();
    ASSERT_TRUE(client.IsLocalPlayerInWorld());
    // Each program names its leading unit in its player record.
    const auto nameLeaders = [&] {
        for (auto [endpoint, player] : {std::pair{&g_clientLink, ann}, std::pair{&other.link, bob}}) {
            (*endpoint)->GetOwnRecord()->m_Key = heroOf(player);
            (*endpoint)->GetOwnRecord()->RaiseVersion();
        }
        for (int i = 0; i < 10; ++i)
            Pump();
    };
    nameLeaders();
    // A hero falls to a zone script's blow and comes back under a new key.
    const auto fall = [&](CPlayer* player) {
        const int32_t fallen = heroOf(player);
        const std::string text = "WorldScript( KillUnit( GetObjectByID( \"" + std::to_string(fallen) + "\" ) ) )";
        EXPECT_TRUE(server.zoneScriptMachine.Load(text, 1));
        server.zoneScriptMachine.Run();
        for (int i = 0; i < 200 && heroOf(player) == fallen; ++i)
            Pump();
        EXPECT_NE(heroOf(player), fallen);
        nameLeaders();
        return fallen;
    };
    const std::vector<int32_t>& annSees = client.GetPlayerClient()->heroGroupKeys;

    const int32_t bobsCorpse = fall(bob);
    ASSERT_NE(server.GetUnit(bobsCorpse), nullptr);
    EXPECT_TRUE(annSees.empty()) << "Bob's corpse is not Ann's to see";
    const int32_t annsCorpse = fall(ann);
    EXPECT_EQ(annSees, std::vector<int32_t>{annsCorpse});
}

} // namespace
