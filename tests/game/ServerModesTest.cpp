// How a login finds its party in each server mode, party uploads, travel, refusals and the traffic
// log of the game protocol.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/objects/NameObjectId.h"
#include "game/ServerFixtures.h"
#include "game/players/PartyStore.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "world/items/Item.h"

namespace {

using namespace server_fixtures;

class ModesTest : public RawClientTest {
protected:
    void SetUp() override
    {
        RawClientTest::SetUp();
        g_partyStore.playerList.entries.clear();
        g_partyStore.playerList.currentName.clear();
        // The zone's exit 1 leads to Tz2T, entrance 3; exit 0 leads nowhere.
        SZoneExit nowhere;
        nowhere.zoneName = "none";
        nowhere.entrance = -1;
        SZoneExit exit;
        exit.zoneName = "Tz2T";
        exit.entrance = 3;
        server.SetZoneExits({nowhere, exit});
        Open();
    }
    void TearDown() override
    {
        g_clientLink.ReleaseAndClose();
        g_partyStore.playerList.entries.clear();
        RawClientTest::TearDown();
    }
    static std::vector<uint8_t> Upload(int heroes, int32_t money, int32_t heroKey = 5)
    {
        CParty party;
        for (int i = 0; i < heroes; ++i) {
            party.heroes.emplace_back();
            party.heroes.back().unitKey = heroKey;
        }
        party.money = money;
        CStateStream s;
        s.WriteUInt8(8);
        party.Save(s, true);
        return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    // Login and the ready answer to the zone: the party plays.
    void LogInAndPlay()
    {
        Post(Login(100, "Morva"));
        Post(CPacket().U8(9));
        ASSERT_EQ(ServerEnd()->state, CPlayerServer::kInWorld);
    }
    static bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part)
    {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    }
};

TEST_F(ModesTest, ModeOneTakesThePartyOfThePlayerName)
{
    server.serverMode = 1;
    // From an edge zone a party travels even without its leader.
    server.gameMode = CWorldServer::kModeEdge;
    g_partyStore.playerList.AddPlayerInfo("A");
    g_partyStore.playerList.AddPlayerInfo("B");
    g_partyStore.playerList.FindPartyByName("B")->money = 77;
    g_partyStore.playerList.currentName = "B";
    Post(Upload(1, 5)); // an uploaded party does not play in this mode
    Post(Login(100, "Morva"));
    ASSERT_EQ(Players(), 1);
    EXPECT_EQ(ServerPlayer()->party.money, 77);

    // Travel stores the party back under the name, with its new zone.
    Post(CPacket().U8(9));
    ServerPlayer()->party.money = 78;
    Post(CPacket().U8(6).Str("Tz2T").I32(3));
    EXPECT_EQ(Players(), 0);
    EXPECT_EQ(g_partyStore.playerList.FindPartyByName("B")->money, 78);
    EXPECT_EQ(g_partyStore.playerList.FindPartyByName("A")->zone, "Tz2T");
    EXPECT_TRUE(Contains(Received(), CPacket().U8(8).Str("Tz2T").I32(3)));
}

TEST_F(ModesTest, ModesTwoAndThreeTakeTheUploadedParty)
{
    for (int32_t mode : {2, 3}) {
        server.serverMode = mode;
        // The upload names a key of an object of the world for its hero; the server picks another.
        CTestObject* taken = AddServerObject(1.0f);
        Post(Upload(1, 41, taken->GetKey()));
        Post(Login(100, "Morva"));
        ASSERT_EQ(Players(), 1) << mode;
        CPlayer* player = ServerPlayer();
        EXPECT_GT(player->accountKey, 0);
        EXPECT_EQ(player->party.money, 41);
        ASSERT_EQ(player->party.heroes.size(), 1u);
        const int32_t key = player->party.heroes[0].unitKey;
        EXPECT_GE(key, 16);
        EXPECT_FALSE(server.IsObjectKeyUsed(key));
        // A name-made key: the hero keeps the character rules of a hero.
        EXPECT_TRUE(IsNameObjectId(key)) << key;
        port->Close();
        server.Tick();
        Open();
    }
}

TEST_F(ModesTest, ModeTwoSendsTheTravellingParty)
{
    server.serverMode = 2;
    server.gameMode = CWorldServer::kModeEdge;
    Post(Upload(1, 41));
    LogInAndPlay();
    Received();
    Post(CPacket().U8(3).I32(1)); // exit 1 leads to Tz2T, entrance 3
    EXPECT_EQ(Players(), 0);
    std::vector<uint8_t> sent = Received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 128);
    EXPECT_TRUE(Contains(sent, CPacket().U8(8).Str("Tz2T").I32(3)));
    EXPECT_TRUE(Contains(sent, CPacket().I32(1000011214)));
}

TEST_F(ModesTest, RefusedLogins)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t accountKey;
        std::vector<uint8_t> before;
        bool accepted;
    } cases[] = {
        {"mode 2 without an upload plays an empty party", 2, 0, {}, true},
        {"mode 3 with an account the store never had", 3, 4711, {}, false},
        {"an upload of two heroes", 2, 0, Upload(2, 0), false},
        {"an upload without heroes", 3, 0, Upload(0, 0), false},
    };
    for (const Case& c : cases) {
        server.serverMode = c.mode;
        ServerPlayer()->accountKey = c.accountKey;
        if (!c.before.empty())
            Post(c.before);
        if (Players() == 1)
            Post(Login(100, "Morva"));
        EXPECT_EQ(Players(), c.accepted ? 1 : 0) << c.what;
        port->Close();
        server.Tick();
        Open();
    }
}

TEST_F(ModesTest, ModeFourResetsEvenAnUploadedParty)
{
    server.serverMode = 4;
    Post(Upload(1, 41));
    Post(Login(100, "Morva"));
    ASSERT_EQ(Players(), 1);
    EXPECT_TRUE(ServerPlayer()->party.heroes.empty());
    EXPECT_EQ(ServerPlayer()->party.money, 0);
}

TEST_F(ModesTest, WrongVersionGetsTheServersTextBeforeItIsDropped)
{
    Post(Login(99, "Morva"));
    EXPECT_EQ(Players(), 0);
    const std::vector<uint8_t> sent = Received();
    const std::vector<uint8_t> expected =
        CPacket().U8(17).Str("This server speaks version 1.0 of the game; your game cannot join it.");
    EXPECT_EQ(std::string(sent.begin(), sent.end()), std::string(expected.begin(), expected.end()));
}

TEST_F(ModesTest, TravelAndBriefingRequests)
{
    server.serverMode = 4;
    LogInAndPlay();
    server.log.clear();
    // Names that are no zone's, and an exit the zone lacks.
    Post(CPacket().U8(6).Str("..\\..\\x").I32(0));
    EXPECT_EQ(Players(), 1);
    Post(CPacket().U8(7).Str("Intro"));
    EXPECT_EQ(server.log, std::vector<std::string>{"briefing " + std::to_string(ServerPlayer()->playerId) + " Intro"});
    Post(CPacket().U8(3).I32(2));
    EXPECT_EQ(Players(), 0);
}

TEST_F(ModesTest, AGameOrBriefingZoneIsLeftOnlyWithTheLeader)
{
    server.serverMode = 4; // an empty party: its leader is missing
    for (int32_t kind : {CWorldServer::kModeGameZone, CWorldServer::kModeBriefing, CWorldServer::kModeEdge}) {
        server.gameMode = kind;
        LogInAndPlay();
        Received();
        Post(CPacket().U8(3).I32(1));
        const std::vector<uint8_t> sent = Received();
        const bool travels = kind == CWorldServer::kModeEdge;
        EXPECT_EQ(Players(), travels ? 0 : 1) << kind;
        EXPECT_EQ(Contains(sent, CPacket().U8(8).Str("Tz2T").I32(3)), travels) << kind;
        if (!travels) {
            // Game over instead of the journey.
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0], 9) << kind;
            EXPECT_EQ(ServerEnd()->state, CPlayerServer::kInWorld) << kind;
        }
        port->Close();
        server.Tick();
        Open();
    }
}

TEST_F(ModesTest, ASecondCostlyRequestWaitsForTheNextTick)
{
    server.serverMode = 4;
    LogInAndPlay();
    CPlayerServer* end = ServerEnd();
    CStateStream back;
    back.WriteUInt8(80);
    CStateStream party;
    ServerPlayer()->party.Save(party, false);
    back.WriteBlock(party);
    const std::vector<uint8_t> partyBack(back.GetBuffer(), back.GetBuffer() + back.GetSize());
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
    } cases[] = {
        {"resend of everything", CPacket().U8(2), CPacket().U8(2)},
        {"party back from the screens", partyBack, partyBack},
        {"party upload after a resend", CPacket().U8(2), Upload(1, 3)},
    };
    for (const Case& c : cases) {
        end->viewPoint = {0.0f, 0.0f, 0.0f};
        // The second request and the packets behind it wait, in their order.
        Post(CPacket().Bytes(c.first).Bytes(c.second).U8(64).F32(7).F32(8));
        EXPECT_EQ(Players(), 1) << c.what;
        EXPECT_EQ(end->viewPoint.x, 0.0f) << c.what;
        server.Tick();
        EXPECT_EQ(Players(), 1) << c.what;
        EXPECT_EQ(end->viewPoint.x, 7.0f) << c.what;
        EXPECT_EQ(end->viewPoint.y, 8.0f) << c.what;
    }
}

TEST_F(ModesTest, UploadsKeepOnePartyPerConnectionInABoundedStore)
{
    g_partyStore.parties.clear();
    // Every mode stores the upload under the connection's account, with a hero key of the
    // server's choosing, though modes 1 and 4 log in without it; a connection's new upload
    // replaces its earlier one.
    int32_t account = 0;
    for (int32_t mode : {1, 4, 2, 3}) {
        server.serverMode = mode;
        CTestObject* taken = AddServerObject(1.0f);
        Post(Upload(1, 5 + mode, taken->GetKey()));
        ASSERT_EQ(g_partyStore.parties.size(), 1u) << mode;
        if (account == 0)
            account = ServerPlayer()->accountKey;
        EXPECT_GT(account, 0) << mode;
        EXPECT_EQ(ServerPlayer()->accountKey, account) << mode;
        CParty stored;
        ASSERT_TRUE(g_partyStore.FindParty(static_cast<uint32_t>(account), stored)) << mode;
        EXPECT_EQ(stored.money, 5 + mode) << mode;
        ASSERT_EQ(stored.heroes.size(), 1u) << mode;
        EXPECT_FALSE(server.IsObjectKeyUsed(stored.heroes[0].unitKey)) << mode;
    }
    // A full store takes no new connection's party.
    port->Close();
    server.Tick();
    for (uint32_t key = 1000000; g_partyStore.parties.size() < CPartyStore::kMaxStoredParties; ++key)
        g_partyStore.StoreParty(key, CParty());
    Open();
    CNetLogCapture log;
    Post(Upload(1, 7));
    EXPECT_EQ(Players(), 1);
    EXPECT_EQ(g_partyStore.parties.size(), CPartyStore::kMaxStoredParties);
    EXPECT_EQ(ServerPlayer()->accountKey, 0);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Party store is full"), std::string::npos);
    g_partyStore.parties.clear();
}

TEST_F(ModesTest, PartyResendCountdown)
{
    server.serverMode = 4;
    LogInAndPlay();
    CPlayerServer* end = ServerEnd();
    end->deployed = true;
    Received();
    // Drawn anew after every send of the party, always within 900 to 1800 ticks.
    for (int i = 0; i < 50; ++i) {
        end->SendParty();
        EXPECT_GE(end->resendCountdown, 900);
        EXPECT_LE(end->resendCountdown, 1800);
    }
    end->Outgoing().Reset();
    // Danger holds the resend back; the countdown keeps falling and the resend follows at once.
    end->resendCountdown = 1;
    end->danger = 2;
    end->StepResendCountdown();
    EXPECT_EQ(end->Outgoing().GetSize(), 0);
    end->danger = 0;
    end->StepResendCountdown();
    ASSERT_GT(end->Outgoing().GetSize(), 0);
    EXPECT_EQ(end->Outgoing().GetBuffer()[0], 128);
    EXPECT_GE(end->resendCountdown, 900);
}

TEST_F(ModesTest, OnlyTheFirstReadyPeerPausesANetworkGame)
{
    server.serverMode = 2;
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    Post(Upload(1, 0));
    LogInAndPlay();
    const int32_t hero = ServerPlayer()->party.heroes[0].unitKey;
    server.firstReadyPeer = hero + 1;
    Post(CPacket().U8(16).U8(1));
    EXPECT_FALSE(server.paused);
    server.firstReadyPeer = hero;
    server.log.clear();
    Post(CPacket().U8(16).U8(1));
    EXPECT_TRUE(server.paused);
    EXPECT_EQ(server.log, std::vector<std::string>{"pause of " + std::to_string(hero)});
    // Anyone may end the pause.
    server.firstReadyPeer = hero + 1;
    Post(CPacket().U8(16).U8(0));
    EXPECT_FALSE(server.paused);
    // While no peer is ready, nobody pauses.
    server.firstReadyPeer = -1;
    Post(CPacket().U8(16).U8(1));
    EXPECT_FALSE(server.paused);
}

TEST_F(ModesTest, NetLogWritesOneLinePerSend)
{
    CNetLogCapture log;
    Post(Login(100, "Morva"));
    ServerPlayer()->netLog = 1;
    log.Take();
    Post(CPacket().U8(64).F32(1).F32(2));
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("server to client, size = ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" squeezed to "), std::string::npos);
}

} // namespace
