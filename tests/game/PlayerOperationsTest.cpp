// The player's own operations: its key in the manager, the party it is given, the units it takes
// and lets go, the quest items it and its units hold, and the charges its client hears of.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "client/WorldClient.h"
#include "game/ServerFixtures.h"
#include "game/players/PlayerManager.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/ZoneStartBlock.h"
#include "world/effects/EffectPointLight.h"
#include "core/ports/LocalConnector.h"
#include "net/packets/PacketBlock.h"
#include "support/TempDir.h"
#include "world/items/ItemManager.h"

namespace {

using namespace server_fixtures;

class PlayerOperationsTest : public WorldServerTest {
protected:
    CItem* PartyItem(CPlayer* player, int32_t type)
    {
        return dynamic_cast<CItem*>(player->party.GetItemManager()->RegisterInstant(type, -1));
    }
};

TEST_F(PlayerOperationsTest, ChangeKeyMovesThePlayerAndKeepsItsPlace)
{
    CPlayerManager& manager = *server.GetPlayerManager();
    CPlayer* first = AddPlayer(0);
    CPlayer* second = AddPlayer(1);
    const int32_t old = first->GetKey();

    ASSERT_TRUE(manager.ChangeKey(first, 500));
    EXPECT_EQ(first->GetKey(), 500);
    EXPECT_EQ(manager.FindInstant(500), first);
    EXPECT_EQ(manager.FindInstant(old), nullptr);
    EXPECT_EQ(manager.GetPlayers(), (std::vector<CPlayer*>{first, second}));
    // The highest key rose with it: the next player comes after.
    CPlayer* third = AddPlayer(2);
    EXPECT_EQ(third->GetKey(), 501);
    // Another player's key is refused and nothing moves.
    EXPECT_FALSE(manager.ChangeKey(second, 500));
    EXPECT_EQ(manager.FindInstant(500), first);
    EXPECT_TRUE(manager.ChangeKey(second, second->GetKey()));
    for (CPlayer* player : {first, second, third})
        manager.ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, AssignPartyCopiesThePartyAndForgetsTheRecharging)
{
    CPlayer* player = AddPlayer(0);
    player->recharging = {4, 9};
    CParty source;
    source.Init();
    source.money = 77;
    source.zone = "Tz2T";
    player->AssignParty(source);
    EXPECT_TRUE(player->recharging.empty());
    EXPECT_EQ(player->party.money, 77);
    EXPECT_EQ(player->party.zone, "Tz2T");
    source.Done();
    server.GetPlayerManager()->ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, UnitsThatLeftTheWorldAreDroppedTheOthersStay)
{
    CPlayer* player = AddPlayer(0);
    CUnit* staying = MakeUnit({30, 20, 0});
    CUnit* gone = MakeUnit({32, 20, 0});
    staying->SetOwner(player);
    gone->SetOwner(player);
    gone->SetState(gone->GetState() | 1);

    player->DropReleasedUnits();
    EXPECT_TRUE(player->OwnsUnit(staying->GetKey()));
    EXPECT_FALSE(player->OwnsUnit(gone->GetKey()));
    EXPECT_EQ(gone->GetOwnerPlayer(), nullptr);
    EXPECT_EQ(staying->GetOwnerPlayer(), player);
    server.GetPlayerManager()->ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, ATamedUnitJoinsThePlayerOfThisWorldOnly)
{
    CPlayer* player = AddPlayer(0);
    CPlayer* other = AddPlayer(1);
    CUnit* wolf = MakeUnit({30, 20, 0});
    CUnit* owned = MakeUnit({32, 20, 0});
    owned->SetOwner(other);

    server.OnUnitTamed(wolf, player);
    EXPECT_EQ(wolf->GetOwnerPlayer(), player);
    EXPECT_TRUE(player->OwnsUnit(wolf->GetKey()));
    // A unit that belongs to a player already stays with it.
    server.OnUnitTamed(owned, player);
    EXPECT_EQ(owned->GetOwnerPlayer(), other);
    // An owner that is no player of this world takes nothing.
    CUnit* stray = MakeUnit({34, 20, 0});
    CSilentUnitOwner outsider(7);
    server.OnUnitTamed(stray, &outsider);
    EXPECT_FALSE(stray->HasOwner());
    for (CPlayer* p : {player, other})
        server.GetPlayerManager()->ReleasePlayer(p);
}

TEST_F(PlayerOperationsTest, QuestItemsCountInTheUnitsInventoriesToo)
{
    CPlayer* player = AddPlayer(0);
    CUnit* unit = MakeUnit({30, 20, 0});
    unit->SetOwner(player);
    auto* quest = dynamic_cast<CItemQuest*>(server.itemManager.RegisterInstant(0x3009, -1));
    ASSERT_NE(quest, nullptr);
    quest->useValue = 42;
    EXPECT_FALSE(player->HasQuestItem(42));
    unit->AddInventoryItem(quest);
    EXPECT_TRUE(player->HasQuestItem(42));
    EXPECT_FALSE(player->HasQuestItem(43));
    // A unit of no player does not lend its items.
    unit->SetOwner(nullptr);
    EXPECT_FALSE(player->HasQuestItem(42));
    server.GetPlayerManager()->ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, TheZoneStartResendsTheChargesOfTheWatchedItems)
{
    CPlayer* player = AddPlayer(0);
    CItem* wand = PartyItem(player, 0x3006);
    ASSERT_NE(wand, nullptr);
    wand->charge = 2.5f;
    player->recharging = {wand->GetKey(), 9999};
    TakeSent(player);

    ServerEnd(*player)->AwaitReady();
    // Only the item the party still holds; the gone key is skipped.
    EXPECT_EQ(TakeSent(player), CPacket().U8(20).I32(wand->GetKey()).F32(2.5f).bytes);
    EXPECT_EQ(ServerEnd(*player)->state, CPlayerServer::kAwaitReady);
    server.GetPlayerManager()->ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, AUnitsDescriptionEndsWithItsNameAndPrototypeIndex)
{
    CUnit* unit = MakeUnit({30, 20, 0}, -1, "unhuma Villager");
    CPlayer* player = AddPlayer(0);
    TakeSent(player);
    CPacket expected;
    expected.U8(64).I32(unit->GetKey()).I32(80).I32(unit->GetUserValue()).I32(static_cast<int32_t>(unit->GetState()));
    for (int i = 0; i < 3; ++i)
        expected.F32(unit->GetMorphParameters()[i]);
    // The skins of a unit of the objects file are its record's server names, "none" by default.
    expected.Str(unit->questName.c_str()).Str(unit->GetModelName().c_str()).Str("none").Str("none");
    const auto parts = static_cast<uint16_t>(unit->GetPartNames().size());
    expected.U8(static_cast<uint8_t>(parts & 0xFF)).U8(static_cast<uint8_t>(parts >> 8));
    for (const std::string& part : unit->GetPartNames())
        expected.Str(part.c_str());
    expected.Str(unit->GetName()).I32(unit->voicePrototype);

    ServerEnd(*player)->SendAppear(unit);
    const std::vector<uint8_t> written = TakeSent(player);
    ASSERT_GT(written.size(), expected.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + static_cast<long>(expected.bytes.size())),
              expected.bytes);
    server.GetPlayerManager()->ReleasePlayer(player);
}

TEST_F(PlayerOperationsTest, AUnitKeepsItsPrototypeOnTheClient)
{
    CUnit* unit = MakeUnit({30, 20, 0}, -1, "unhuma Villager");
    ASSERT_GT(unit->voicePrototype, 0) << "the test needs a prototype other than the first";
    server.drawVisibleOnly = false;
    CWorldClient client;
    client.ConnectToLocalServer(server.localConnector);
    client.GetPlayerClient()->uploadParty = 0;
    client.GetPlayerClient()->focus = {30, 20, 0};
    client.Segment();
    for (int i = 0; i < 4; ++i) {
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }
    auto* copy = dynamic_cast<CUnit*>(client.GetObject(unit->GetKey()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->voicePrototype, unit->voicePrototype);
    client.Destroy();
}

// The client's side of the login answer, of named values and of units leaving its view.
class ClientPacketsTest : public ServerProtocolTest {};

TEST_F(ClientPacketsTest, TheLocalPlayerTakesTheKeyOfTheLoginAnswer)
{
    // A player that came and went before makes the server's key differ from the client's first.
    CPlayer* earlier = server.GetPlayerManager()->CreatePlayer();
    server.GetPlayerManager()->ReleasePlayer(earlier);
    Connect();
    ASSERT_NE(ServerPlayer()->GetKey(), 1);
    EXPECT_EQ(client.GetLocalPlayer()->GetKey(), ServerPlayer()->GetKey());
}

TEST_F(ClientPacketsTest, ANamedValueOfZeroIsRemoved)
{
    Connect();
    const int count = client.GetLocalPlayer()->party.values.GetCount();
    ServerEnd()->SetVariable("z.gate", 3.0f);
    ServerEnd()->Send();
    Step();
    EXPECT_EQ(client.GetLocalPlayer()->party.values.Get("z.gate"), 3.0f);
    ServerEnd()->SetVariable("z.gate", 0.0f);
    ServerEnd()->Send();
    Step();
    EXPECT_EQ(client.GetLocalPlayer()->party.values.GetCount(), count) << "the name is gone, not kept at 0";
}

TEST_F(ClientPacketsTest, AnOwnedUnitLeavingTheViewLeavesThePlayer)
{
    client.objectFactory = nullptr;
    Connect();
    CMapObject* made = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 5000);
    auto* unit = dynamic_cast<CUnit*>(made);
    ASSERT_NE(unit, nullptr);
    CPlayer* local = client.GetLocalPlayer();
    local->AddKnown(unit);
    unit->SetOwner(local);
    made->AddRef(); // the test looks at it after the client let it go
    made->Release();
    ServerEnd()->SendDisappear(5000);
    ServerEnd()->Send();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_EQ(unit->GetOwnerPlayer(), nullptr);
    EXPECT_FALSE(local->OwnsUnit(5000));
    EXPECT_EQ(local->FindKnown(5000), nullptr);
}

TEST_F(ClientPacketsTest, TheLocalPlayersItemsRechargeUntilFull)
{
    Connect();
    CPlayer* local = client.GetLocalPlayer();
    auto* wand = dynamic_cast<CItem*>(local->party.GetItemManager()->RegisterInstant(0x3006, -1));
    ASSERT_NE(wand, nullptr);
    wand->chargeCapacity = 10.0f;
    wand->rechargeRate = 0.25f;
    wand->charge = 2.0f;
    local->WatchItem(wand);
    client.Segment();
    EXPECT_FLOAT_EQ(wand->charge, 4.5f);
    client.paused = true;
    client.Segment();
    EXPECT_FLOAT_EQ(wand->charge, 4.5f);
    client.paused = false;
    for (int i = 0; i < 4; ++i)
        client.Segment();
    EXPECT_FLOAT_EQ(wand->charge, 10.0f);
    EXPECT_TRUE(local->recharging.empty()) << "a full item is no longer watched";
}

TEST_F(ClientPacketsTest, MovingEffectsGoOnBetweenUpdatesUnlessPaused)
{
    Connect();
    auto* light = dynamic_cast<CEffectPointLight*>(server.effectManager.CreateEffect(ClassId::CEffectPointLight));
    light->m_LocalPosition = {10.0f, 5.0f, 1.0f};
    light->StoreVelocity({0.5f, 0.0f, 0.0f});
    server.AddEffect(light);
    Step();
    auto* copy = dynamic_cast<CEffect*>(client.GetLocalPlayer()->FindKnownEffect(light->GetKey()));
    ASSERT_NE(copy, nullptr);
    const float start = copy->m_LocalPosition.x;
    for (int i = 0; i < 3; ++i)
        client.Segment();
    EXPECT_FLOAT_EQ(copy->m_LocalPosition.x, start + 1.5f);
    client.paused = true;
    client.Segment();
    EXPECT_FLOAT_EQ(copy->m_LocalPosition.x, start + 1.5f);
}

// The client world hears of every unit that joins or leaves the local player; in a network game
// the lone hero's unit is also the key the endpoint tells the other peers.
class CRecordingClient : public CWorldClient {
public:
    void OnUnitOwnerChanged(CMapObject* unit, bool owned) override
    {
        changes.push_back(std::to_string(unit->GetKey()) + (owned ? " owned" : " let go"));
    }
    void SetNetworkHeroKey(int32_t key) override { changes.push_back("hero " + std::to_string(key)); }
    void OnUnitCameIntoView(CMapObject* unit) override { changes.push_back("view " + std::to_string(unit->GetKey())); }
    void PlayMusic(const std::string& theme) override
    {
        changes.push_back("music " + theme);
        CWorldClient::PlayMusic(theme);
    }
    void OnScriptMessage(const std::string& text) override
    {
        changes.push_back("text " + text);
        CWorldClient::OnScriptMessage(text);
    }
    // The zone hands over packets it held: they run after the rest of the block.
    bool LoadZone(CMemoryStream& block) override
    {
        changes.push_back("zone");
        if (!heldBack.empty()) {
            CStateStream held;
            held.Write(heldBack.data(), static_cast<int>(heldBack.size()));
            GetPlayerClient()->AppendIncoming(held);
        }
        return CWorldClient::LoadZone(block);
    }
    std::vector<uint8_t> heldBack;
    std::vector<std::string> changes;
};

// A recording client world of its own beside the fixture's server (which loads the databases that
// the client's units are made from).
class ClientUnitsTest : public ServerProtocolTest {
protected:
    void TearDown() override
    {
        recording.Destroy();
        ServerProtocolTest::TearDown();
    }

    CRecordingClient recording;
    CLocalConnector connector;
};

TEST_F(ClientUnitsTest, JoiningAndLeavingUnitsAreAnnounced)
{
    CRecordingClient& client = recording;
    client.ConnectToLocalServer(connector);
    CPlayer* local = client.GetLocalPlayer();
    CPartyHero hero;
    hero.unitKey = 5001;
    local->party.heroes.push_back(std::move(hero));
    auto* unit = dynamic_cast<CUnit*>(client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 5001));
    ASSERT_NE(unit, nullptr);

    unit->SetOwner(local);
    unit->SetOwner(nullptr);
    EXPECT_EQ(client.changes, (std::vector<std::string>{"5001 owned", "5001 let go"}));
    client.changes.clear();
    client.networkGame = true;
    unit->SetOwner(local);
    unit->SetOwner(nullptr);
    EXPECT_EQ(client.changes, (std::vector<std::string>{"5001 owned", "hero 5001", "5001 let go", "hero -1"}));
    unit->Release();
}

// The server's end of a client's in-process port, posting hand-made packets through its own codec.
class CRawServer {
public:
    explicit CRawServer(CLocalConnector& connector)
    {
        std::vector<CSharedRef<CMessagePort>> ports;
        connector.CollectConnections(ports);
        if (!ports.empty())
            port = ports.front();
    }
    void Post(const std::vector<uint8_t>& packets) { PostPackets(*port, codec, packets); }

    CSharedRef<CMessagePort> port;
    CLZCodec codec;
};

TEST_F(ClientUnitsTest, AUnitOfNoPlayerComingIntoViewAlertsOnce)
{
    CRecordingClient& client = recording;
    client.ConnectToLocalServer(connector);
    CRawServer raw(connector);
    ASSERT_TRUE(raw.port);
    CPlayer* local = client.GetLocalPlayer();
    std::vector<CUnit*> units;
    for (int32_t key : {6001, 6002}) {
        units.push_back(dynamic_cast<CUnit*>(client.CreateObject(static_cast<int32_t>(ClassId::CUnit), key)));
        ASSERT_NE(units.back(), nullptr);
        local->AddKnown(units.back());
        units.back()->Release();
    }
    units[1]->SetOwner(local);
    client.changes.clear();
    auto status = [&](std::vector<int32_t> keys) {
        CPacket packet;
        packet.U8(96).U8(0).I32(-1).I32(static_cast<int32_t>(keys.size()));
        for (int32_t key : keys)
            packet.I32(key);
        packet.I32(0).I32(0);
        raw.Post(packet);
        client.Segment();
        ASSERT_FALSE(client.IsConnectionLost());
    };
    local->mode = 1;
    status({6001, 6002});
    status({6001, 6002});
    status({6002});
    status({6001});
    EXPECT_EQ(client.changes, (std::vector<std::string>{"view 6001", "view 6001"}));
    // Outside the game zone's play nothing alerts.
    client.changes.clear();
    local->mode = 3;
    status({});
    status({6001});
    EXPECT_TRUE(client.changes.empty());
    units[1]->SetOwner(nullptr);
}

TEST_F(ClientUnitsTest, PacketsAppendedWhileAZoneLoadsRunAfterTheBlock)
{
    CRecordingClient& client = recording;
    client.ConnectToLocalServer(connector);
    CRawServer raw(connector);
    ASSERT_TRUE(raw.port);
    client.heldBack = CPacket().U8(19).Str("later");
    // A zone of no files, exits or units.
    CStateStream zone;
    CZoneStartBlock::WriteHead(zone, 7, "", "", {}, 0);
    zone.WriteUInt32(0);
    zone.WriteUInt32(0);
    CStateStream packets;
    packets.WriteUInt8(2);
    WritePacketBlock(packets, zone);
    const std::vector<uint8_t> music = CPacket().U8(13).Str("calm");
    packets.Write(music.data(), static_cast<int>(music.size()));
    raw.Post(std::vector<uint8_t>(packets.GetBuffer(), packets.GetBuffer() + packets.GetSize()));
    client.Segment();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_EQ(client.changes, (std::vector<std::string>{"zone", "music calm", "text later"}));
}

TEST_F(ClientPacketsTest, RecordingAsksForEverythingAndKeepsTheMessages)
{
    CTestObject* stone = AddServerObject(10.0f);
    Connect();
    TempDir folder;
    const std::string file = folder.File("autoplay.apl");
    CPlayerClient& end = *client.GetPlayerClient();
    CMessagePort& port = *client.GetLocalPlayer()->GetPort();
    end.StartRecording(file);
    EXPECT_TRUE(port.IsRecording());
    EXPECT_EQ(std::vector<uint8_t>(end.Outgoing().GetBuffer(), end.Outgoing().GetBuffer() + end.Outgoing().GetSize()),
              std::vector<uint8_t>{2});
    // The server forgets what the client knows and describes the stone again.
    const int before = ServerEnd()->described.GetSize();
    Step();
    Step();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_NE(client.GetObject(stone->GetKey()), nullptr);
    EXPECT_EQ(ServerEnd()->described.GetSize(), before);
    end.StopRecording();
    EXPECT_FALSE(port.IsRecording());
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

// Packet 80 brings the party back from the client's screens: its goods are taken, heroes or keys
// the server did not give are not.
TEST_F(RawClientTest, AReturnedPartyKeepsTheHeroesTheServerGave)
{
    Open();
    Post(Login(100, "Morva"));
    ASSERT_EQ(Players(), 1);
    CParty& party = ServerPlayer()->party;
    party.values.Set("z.server", 1.0f);
    auto returned = [&](int32_t money, std::vector<int32_t> heroKeys) {
        CParty sent;
        sent.money = money;
        for (int32_t key : heroKeys) {
            CPartyHero hero;
            hero.unitKey = key;
            sent.heroes.push_back(std::move(hero));
        }
        sent.values.Set("z.client", 1.0f);
        CStateStream image;
        sent.Save(image, false);
        CStateStream packet;
        packet.WriteUInt8(80);
        packet.WriteBlock(image);
        Post(std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize()));
        EXPECT_EQ(Players(), 1);
    };
    returned(50, {});
    EXPECT_EQ(party.money, 50);
    EXPECT_EQ(party.values.Get("z.server"), 1.0f) << "the server's named values stay";
    EXPECT_EQ(party.values.Get("z.client"), 0.0f);
    // A hero of the client's own making, under a key of the world's choosing or not, is refused.
    returned(900, {77});
    EXPECT_EQ(party.money, 50);
    EXPECT_TRUE(party.heroes.empty());
}

// A packet that drops the player ends its block: what follows is not carried out.
TEST_F(RawClientTest, NothingAfterLeavingIsCarriedOut)
{
    Open();
    Post(Login(100, "Morva"));
    ASSERT_EQ(Players(), 1);
    Post(CPacket().U8(1).U8(16).U8(1));
    EXPECT_EQ(Players(), 0);
    EXPECT_FALSE(server.paused);
}

} // namespace
