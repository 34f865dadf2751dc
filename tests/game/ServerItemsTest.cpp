// Items given to the player travel as their states (packet 5, spells first) and their keys
// (packet 6); the client world keeps them in its own item and spell managers, which packet 3
// reloads whole.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"
#include "game/players/ItemRecords.h"
#include "world/items/ItemDatabase.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"

namespace {

using namespace server_fixtures;

std::vector<uint8_t> Saved(CBaseObject& instance)
{
    CStateStream state;
    instance.Save(state);
    return std::vector<uint8_t>(state.GetBuffer(), state.GetBuffer() + state.GetSize());
}

class ServerItemsTest : public ServerProtocolTest {
protected:
    static void SetUpTestSuite()
    {
        const std::string res = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        LoadItemDatabase(res, "database.res");
        LoadSpellDatabase(res, "database.res");
    }
    void Give(CItem* item, int32_t money)
    {
        ServerPlayer()->party.money = money;
        ServerPlayer()->AddItems(std::vector<CItem*>{item}, 1);
        ServerEnd()->Send();
        Step();
    }
};

TEST_F(ServerItemsTest, GivenItemsReachTheClientWithTheirSpells)
{
    Connect();
    CItem* scroll = server.itemManager.CreateItemByName(std::string("spell container [heal]"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->GetSpell(), nullptr);
    scroll->charge = 2.5f;
    CPlayer* local = client.GetLocalPlayer();
    local->party.money = 10;
    Give(scroll, 40);
    ASSERT_FALSE(client.IsConnectionLost());

    CItem* copy = client.FindItem(scroll->GetKey());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetManager(), client.GetItemManager());
    EXPECT_EQ(copy->GetUserValue(), scroll->GetUserValue());
    EXPECT_EQ(copy->charge, 2.5f);
    // The spell came first and the item found it by key in the client's spell manager.
    ASSERT_NE(copy->GetSpell(), nullptr);
    EXPECT_EQ(copy->GetSpell()->GetKey(), scroll->GetSpell()->GetKey());
    EXPECT_EQ(copy->GetSpell()->GetManager(), client.GetSpellManager());
    ASSERT_EQ(local->items.size(), 1u);
    EXPECT_EQ(local->items[0].Get(), copy);
    EXPECT_EQ(local->party.money, 40);
    EXPECT_EQ(heard.lastMoney, 30);

    // The same item again replaces the client's instance under its key.
    scroll->charge = 1.0f;
    Give(scroll, 40);
    ASSERT_FALSE(client.IsConnectionLost());
    ASSERT_NE(client.FindItem(scroll->GetKey()), nullptr);
    EXPECT_EQ(client.FindItem(scroll->GetKey())->charge, 1.0f);
    EXPECT_EQ(heard.lastMoney, 0);
}

TEST_F(ServerItemsTest, ItemPacketsAreTheirBytes)
{
    Connect();
    CItem* scroll = server.itemManager.CreateItemByName(std::string("spell container [heal]"));
    ASSERT_NE(scroll, nullptr);
    CSpell* spell = scroll->GetSpell();
    ASSERT_NE(spell, nullptr);
    ASSERT_LT(scroll->GetKey(), 256);
    ASSERT_LT(spell->GetKey(), 256);
    CStateStream& out = ServerEnd()->Outgoing();
    out.Reset();
    ServerPlayer()->party.money = 7;
    ServerEnd()->OnItemsAdded({scroll, nullptr}, 1);
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Reset();

    CPacket records;
    records.U8(1).I32(spell->GetKey()).I32(0x3002).I32(spell->GetUserValue()).Bytes(Saved(*spell)).U8(0);
    records.U8(1).I32(scroll->GetKey()).I32(scroll->GetType()).I32(scroll->GetUserValue()).Bytes(Saved(*scroll)).U8(0);
    // A block past 127 bytes has the four-byte prefix 2n + 1.
    ASSERT_GT(records.bytes.size(), 127u);
    CPacket expected;
    expected.U8(5).I32(static_cast<int32_t>(2 * records.bytes.size() + 1)).Bytes(records);
    expected.U8(6).I32(7).U8(1).I32(scroll->GetKey()).I32(-1);
    EXPECT_EQ(written, expected.bytes);
}

TEST_F(ServerItemsTest, PacketSixWithoutItemsStillReportsTheMoney)
{
    Connect();
    client.GetLocalPlayer()->party.money = 5;
    CStateStream& out = ServerEnd()->Outgoing();
    const std::vector<uint8_t> packet = CPacket().U8(6).I32(12).U8(0).I32(77).I32(-1);
    out.Write(packet.data(), static_cast<int>(packet.size()));
    ServerEnd()->Send();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_TRUE(client.GetLocalPlayer()->items.empty()); // key 77 is no item of the client's
    EXPECT_EQ(heard.lastMoney, 7);
}

// Packet 3 written by hand: the spell and item key tables, then their instance blocks.
TEST_F(ServerItemsTest, PacketThreeReloadsTheClientsItems)
{
    Connect();
    CPacket state;
    state.I32(0); // kind word: prototype 0
    for (float v : {1.0f, 1.0f, 3.0f, 5.0f, 0.0f, 0.5f, 10.0f, 0.0f})
        state.F32(v); // durability, its maximum, charge, capacity, recharge rate, weight, value, extra
    state.I32(-1).I32(2).I32(0).I32(4); // no spell, count 2, skill limit, quest key
    CPacket block;
    block.I32(0);                            // spell keys: none
    block.I32(1).I32(9).I32(0x3009).I32(0);  // item keys: quest item 9
    block.I32(-1313).U8(0);                  // spell instances: none
    block.I32(9).Bytes(state).I32(-1313).U8(0);
    CPacket packet;
    packet.U8(3).U8(static_cast<uint8_t>(2 * block.bytes.size())).Bytes(block);

    CStateStream& out = ServerEnd()->Outgoing();
    out.Write(packet.bytes.data(), static_cast<int>(packet.bytes.size()));
    ServerEnd()->Send();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    CItem* quest = client.FindItem(9);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->GetType(), 0x3009);
    EXPECT_EQ(quest->charge, 3.0f);
    EXPECT_EQ(quest->count, 2);
    EXPECT_EQ(quest->GetRefCount(), 1); // the client world's count

    // An empty block empties the managers; a damaged one fails the block and keeps nothing.
    out.Write(CPacket().U8(3).U8(0).bytes.data(), 2);
    ServerEnd()->Send();
    Step();
    ASSERT_FALSE(client.IsConnectionLost());
    EXPECT_EQ(client.FindItem(9), nullptr);
    const std::vector<uint8_t> cut = CPacket().U8(3).U8(2 * 8).I32(0).I32(5);
    out.Write(cut.data(), static_cast<int>(cut.size()));
    ServerEnd()->Send();
    Step();
    EXPECT_TRUE(client.IsConnectionLost());
    EXPECT_EQ(client.GetItemManager()->GetInstanceCount(), 0);
}

TEST(ItemRecords, DamagedRecordsStopTheRead)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        int instances;
    } cases[] = {
        {"empty list", {0}, true, 0},
        {"no end byte", {}, false, 0},
        {"negative key", CPacket().U8(1).I32(-1).I32(0x3009).I32(0), false, 0},
        {"type the manager does not build", CPacket().U8(1).I32(3).I32(0x3002).I32(0), false, 0},
        {"state cut short", CPacket().U8(1).I32(3).I32(0x3009).I32(0).I32(0), false, 0},
    };
    for (const Case& c : cases) {
        CItemWorkshop owner;
        CStateStream stream;
        if (!c.bytes.empty())
            stream.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        stream.Seek(0);
        EXPECT_EQ(ReadItemRecords(*owner.GetItemManager(), stream), c.ok) << c.what;
        EXPECT_EQ(owner.GetItemManager()->GetInstanceCount(), c.instances) << c.what;
    }
}

} // namespace
