// How a login finds its party in each server mode, party uploads, travel, refusals and the traffic
// log of the game protocol.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ServerFixtures.h"
#include "game/players/PartyStore.h"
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
        Open();
    }
    void TearDown() override
    {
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
        port->Close();
        server.Tick();
        Open();
    }
}

TEST_F(ModesTest, ModeTwoSendsTheTravellingParty)
{
    server.serverMode = 2;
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
