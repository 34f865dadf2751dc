// An in-process client logs in to a headless server world and follows its objects through the
// game protocol.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"

namespace {

using namespace server_fixtures;

TEST_F(ServerProtocolTest, ClientLogsInAndFollowsTheObjects)
{
    CTestObject* a = AddServerObject(10.0f);
    CTestObject* far = AddServerObject(500.0f);
    Connect();

    ASSERT_EQ(server.GetPlayerManager()->GetInstanceCount(), 1);
    EXPECT_EQ(ServerEnd()->state, CPlayerServer::kInWorld);
    EXPECT_EQ(client.GetPlayerClient()->state, CPlayerClient::kInWorld);
    EXPECT_EQ(client.GetLocalPlayer()->GetKey(), ServerPlayer()->GetKey());
    EXPECT_EQ(client.zonesLoaded, 1);
    EXPECT_GE(client.partiesReceived, 1);
    // Only the near object is sent, with its position.
    ASSERT_NE(client.GetObject(a->GetKey()), nullptr);
    EXPECT_EQ(client.GetObject(far->GetKey()), nullptr);
    EXPECT_EQ(client.GetObject(a->GetKey())->m_LocalPosition.x, 10.0f);
    // Sent is not seen: a player without units sees nothing of it.
    EXPECT_TRUE(client.GetPlayerClient()->viewKeys.empty());
    EXPECT_EQ(client.windForce, 0.4f);

    // Updates follow the object.
    serverObjects.updateCounter = server.updateCounter;
    a->m_LocalPosition.x = 12.5f;
    a->SetChanged(CMapObject::kChannelPlacement);
    Step();
    EXPECT_EQ(client.GetObject(a->GetKey())->m_LocalPosition.x, 12.5f);

    // Removal reaches the client.
    int32_t key = a->GetKey();
    server.RemoveObject(a);
    Step();
    EXPECT_EQ(client.GetObject(key), nullptr);
    EXPECT_EQ(server.GetObject(key), nullptr);
}

TEST_F(ServerProtocolTest, PauseLeaveAndEnterRequests)
{
    Connect();
    CPlayerClient* end = client.GetPlayerClient();
    // A request leaves with the client's next update and is read by the tick after.
    end->SendPause(true);
    Step();
    Step();
    EXPECT_TRUE(server.paused);
    int32_t worldTick = server.tick;
    Step();
    EXPECT_EQ(server.tick, worldTick); // a paused world does not advance
    EXPECT_TRUE(client.paused);        // the status packet carries the pause
    end->SendPause(false);
    Step();
    Step();
    EXPECT_FALSE(server.paused);

    end->LeaveWorld(3);
    Step();
    Step();
    EXPECT_EQ(ServerEnd()->state, CPlayerServer::kOutOfWorld);
    EXPECT_EQ(client.screenMode, 3);
    end->EnterWorld();
    Step();
    Step();
    EXPECT_EQ(ServerEnd()->state, CPlayerServer::kInWorld);
}

TEST_F(RawClientTest, LoginRecordIsItsBytes)
{
    std::vector<uint8_t> bytes = Login(100, "Morva");
    ASSERT_EQ(bytes.size(), 1u + CLoginRecord::kSize);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)),
              (std::vector<uint8_t>{0, 100, 0, 0, 0, 'M', 'o', 'r', 'v', 'a'}));
    EXPECT_EQ(bytes[69], 'p');
}

TEST_F(RawClientTest, BadPacketsDropOnlyThatPlayer)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packets;
        bool dropped;
    } cases[] = {
        {"order before login is ignored", {48, 1, 0, 0, 0, 7, 0, 0, 0}, false},
        {"unknown packet before login is ignored", {200}, false},
        {"empty block", {}, false},
        {"empty name", Login(100, ""), true},
        {"control character in name", Login(100, "a\x01"), true},
        {"byte of another code page in name", Login(100, "Mor\xe9va"), true},
        {"wrong version is refused", Login(99, "Morva"), true},
    };
    for (const Case& c : cases) {
        Open();
        ASSERT_EQ(Players(), 1) << c.what;
        Post(c.packets);
        EXPECT_EQ(Players(), c.dropped ? 0 : 1) << c.what;
        port->Close();
        server.Tick();
        ASSERT_EQ(Players(), 0) << c.what;
    }
}

TEST_F(RawClientTest, MalformedPacketsAfterLoginDropThePlayer)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packets;
    } cases[] = {
        {"unknown id", {200}},
        {"short read", {4, 1}},
        {"unit count beyond the block", {48, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"second login", Login(100, "Morva")},
    };
    for (const Case& c : cases) {
        Open();
        Post(Login(100, "Morva"));
        ASSERT_EQ(Players(), 1) << c.what;
        Post(c.packets);
        EXPECT_EQ(Players(), 0) << c.what;
        port->Close();
    }
}

TEST_F(RawClientTest, LongNameIsCutAndAccepted)
{
    Open();
    std::vector<uint8_t> login = Login(100, "");
    std::memset(login.data() + 5, 'x', 64); // no terminator at all
    Post(login);
    EXPECT_EQ(Players(), 1);
    EXPECT_EQ(ServerEnd()->state, CPlayerServer::kAwaitReady);
}

TEST(FormationOffsets, UnitDirectionsFromTheCentroid)
{
    auto one = FormationOffsets({{5, 5, 0}});
    EXPECT_EQ(one[0].x, 0.0f);
    auto three = FormationOffsets({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
    for (const CVector& offset : three)
        EXPECT_NEAR(offset.x * offset.x + offset.y * offset.y, 1.0f, 1e-6f);
    EXPECT_LT(three[0].x, 0.0f);
    EXPECT_LT(three[0].y, 0.0f);
}

} // namespace

namespace {

TEST_F(ServerProtocolTest, ServerPacketsReachTheClient)
{
    Connect();
    CPlayerServer* end = ServerEnd();
    CPlayer* local = client.GetLocalPlayer();
    local->party.values.Set("z.kept", 1.0f);
    std::vector<int> traced;
    client.GetPlayerClient()->packetTrace = [&traced](uint8_t id, const uint8_t* bytes, int size) {
        EXPECT_GT(size, 0);
        EXPECT_EQ(bytes[0], id);
        traced.push_back(id);
    };

    end->SendMusic("battle");
    end->SendValue(42);
    end->SendText("The gate opens.");
    end->SetVariable("q.gate", 2.0f);
    end->SetVariable("q.", 3.0f); // too short for a quest event
    end->RaiseVariable("q.gate", 1.0f); // lower: nothing is sent
    end->RemoveVariable("q.old");
    const CRouteList route{{1, 2}, {2, 2}, {3, 3}};
    end->SendUnitEffect(0, 1, 5.0f, 6.0f, 77, 1000000.0f, &route);
    end->SendPartyData();
    end->OnItemsCleared();
    end->Send();
    Step();

    EXPECT_FALSE(client.IsConnectionLost());
    EXPECT_EQ(client.scriptValue, 42);
    EXPECT_EQ(heard.scriptMessages, std::vector<std::string>{"The gate opens."});
    EXPECT_EQ(local->party.values.Get("q.gate"), 2.0f);
    EXPECT_EQ(local->party.values.Get("q."), 3.0f);
    // The party data leaves the client's named values as they were.
    EXPECT_EQ(local->party.values.Get("z.kept"), 1.0f);
    EXPECT_EQ(heard.questEvents,
              (std::vector<std::pair<std::string, float>>{{"q.gate", 2.0f}, {"q.old", 0.0f}}));
    EXPECT_EQ(client.lastFeedback, (std::array<int32_t, 3>{0, 77, 3}));
    // Every handled packet is traced, in order; the update follows in the same block.
    ASSERT_GE(traced.size(), 10u);
    EXPECT_EQ((std::vector<int>(traced.begin(), traced.begin() + 10)),
              (std::vector<int>{13, 18, 19, 129, 129, 130, 14, 131, 23, 96}));

    // The player's units reach this end through their owner.
    EXPECT_EQ(FindUnitPlayerLink(ServerPlayer()), static_cast<CUnitPlayerLink*>(end));
    EXPECT_EQ(FindUnitPlayerLink(nullptr), nullptr);

    // Leaving for another zone: the client's game flow is told where to. (From an edge zone, where
    // a party without its leader may travel.)
    server.gameMode = CWorldServer::kModeEdge;
    end->Travel("Tz2T", 2);
    Step();
    EXPECT_EQ(client.goToZone, "Tz2T");
    EXPECT_EQ(client.goToEntrance, 2);
}

} // namespace

namespace {

TEST_F(ServerProtocolTest, TheClientMakesTheDescribedObjectsItself)
{
    client.objectFactory = nullptr;
    CTestObject* stone = AddServerObject(10.0f);
    CTestObject* tree = AddServerObject(20.0f);
    tree->classId = ClassId::CTree;
    Connect();
    CMapObject* made = client.GetObject(stone->GetKey());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "CStone");
    EXPECT_EQ(made->m_LocalPosition.x, 10.0f);
    ASSERT_NE(client.GetObject(tree->GetKey()), nullptr);
    EXPECT_EQ(client.GetObject(tree->GetKey())->GetClassId(), ClassId::CTree);

    // A class that is no map object fails the block: the client leaves rather than guess.
    CTestObject* odd = AddServerObject(30.0f);
    odd->classId = ClassId::CPlayer;
    Step();
    EXPECT_TRUE(client.IsConnectionLost());
}

} // namespace

namespace {

TEST_F(ServerProtocolTest, ATextLongerThanTheClientTakesFailsTheBlock)
{
    Connect();
    ServerEnd()->SendText(std::string(255, 'x'));
    ServerEnd()->Send();
    Step();
    EXPECT_FALSE(client.IsConnectionLost());
    ServerEnd()->SendText(std::string(256, 'x'));
    ServerEnd()->Send();
    Step();
    EXPECT_TRUE(client.IsConnectionLost());
}

} // namespace

namespace {

// Packet 113 carries a rate the client can take: a stopped clock (a fresh world's) goes as 0,
// which stops the client's clock too, never as an infinity.
TEST_F(ServerProtocolTest, TimePacketCarriesAUsableRate)
{
    struct Case {
        const char* what;
        float speed; // the server clock's time speed; 0 stops it
        float rate;  // the rate on the wire
    } cases[] = {
        {"stopped clock", 0.0f, 0.0f},
        {"running clock", 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        Connect();
        server.SetTimeSpeed(c.speed);
        server.SetTimeOfDay(6.0f);
        std::vector<uint8_t> packet;
        client.GetPlayerClient()->packetTrace = [&packet](uint8_t id, const uint8_t* bytes, int size) {
            if (id == 113)
                packet.assign(bytes, bytes + size);
        };
        server.paused = true; // the hour stands still while the packet travels
        ServerPlayer()->pendingUpdates |= CPlayer::kPendingTime;
        Step();
        ASSERT_EQ(packet.size(), 9u) << c.what;
        EXPECT_EQ(packet[0], 113) << c.what;
        const std::vector<uint8_t> rateBytes = CPacket().F32(c.rate);
        EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 5, packet.end()), rateBytes) << c.what;
        float hour = 0.0f;
        float rate = 0.0f;
        client.GetTime(hour, rate);
        EXPECT_NEAR(hour, 6.0f, 1e-4f) << c.what;
        EXPECT_EQ(client.hoursPerTick, server.hoursPerTick) << c.what;
        client.GetPlayerClient()->packetTrace = nullptr;
    }
}

} // namespace
