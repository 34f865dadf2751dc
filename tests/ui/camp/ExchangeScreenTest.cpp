// The exchange screen of two players, each with its own interface root, party and client endpoint,
// connected over the loopback to one game server endpoint: items go on the table, money is typed,
// both accept, and each party ends with what the other gave.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/players/Party.h"
#include "game/server/GameDatabase.h"
#include "net/LinkHarness.h"
#include "net/endpoints/NetClient.h"
#include "net/endpoints/NetServer.h"
#include "support/GameDatabases.h"
#include "support/QuietSessionGame.h"
#include "ui/camp/ExchangeScreen.h"
#include "ui/camp/ExchangeSession.h"
#include "ui/framework/Controls.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/items/SpellManager.h"
#include "core/streams/MemoryStream.h"

using namespace nettest;

namespace {

// The game's part of a network session for two players in one process: what an endpoint reports
// goes to the exchange of the player whose endpoint is being pumped, as the game's own session
// hands it to its one exchange.
class CTwoPlayerGame : public CQuietSessionGame {
public:
    void ShowExchangePreview(const CNetTradeSide& offered) override { pumped->ShowPreview(offered); }
    void FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given,
                     const std::vector<uint8_t>& party) override
    {
        pumped->FinishTrade(received, given, party);
    }

    CExchangeSession* pumped = nullptr;
};

struct SPlayer {
    CInterface3D root;
    CParty party;
    CExchangeSession session;
    CExchangeScreen* screen = nullptr;
    CNetClient* client = nullptr;
};

class ExchangeScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }

    ExchangeScreenTest() : m_Clock(0x1357)
    {
        SetNetSessionGame(&m_Game);
        m_Server.Assign(NewSharedObject<CNetServer>(1, FreeUdpPort()));
        m_Server->SetSessionName("Market");
        Join(ann, "Ann", true);
        Join(bob, "Bob", false);
        Pump(0.3);
    }
    ~ExchangeScreenTest() override
    {
        for (SPlayer* player : {&ann, &bob}) {
            player->root.CloseAllScreens();
            player->root.FlushCloseAll();
        }
        for (auto& client : m_Clients)
            client.ReleaseAndClose();
        m_Server.ReleaseAndClose();
        SetNetSessionGame(nullptr);
    }

    void Join(SPlayer& player, const std::string& name, bool host)
    {
        CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
        client->GetOwnRecord()->m_Name = name;
        client->GetOwnRecord()->m_SecondName = "Human Hero";
        client->GetOwnRecord()->m_Status = 1;
        client->GetOwnRecord()->m_Host = host ? 1 : 0;
        std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        client->Connect(Loopback(m_Server->GetSocket().GetLocalPort()), field.data(), field.size());
        m_Clients.push_back(client);
        player.client = client.Get();
        player.session.client = client.Get();
        player.session.party = &player.party;
        player.session.root = &player.root;
        player.root.SetScreenSize(800, 600);
    }
    void Pump(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            m_Server->Receive(0.02);
            for (SPlayer* player : {&ann, &bob}) {
                m_Game.pumped = &player->session;
                player->client->Receive(0.02);
                player->root.Update();
            }
        }
    }
    static CPlayerEntryMessage* Entry(CNetClient* client, const std::string& name)
    {
        for (const auto& entry : client->GetPlayerEntries())
            if (entry->m_Name == name)
                return entry.Get();
        return nullptr;
    }
    // Both players offer to each other, and the server pairs the offers into a deal on which
    // both screens open.
    void OpenDeal()
    {
        ann.client->OpenExchange(Entry(ann.client, "Bob"));
        ann.client->PublishExchangeOffer({});
        bob.client->OpenExchange(Entry(bob.client, "Ann"));
        bob.client->PublishExchangeOffer({});
        Pump(0.5);
        ASSERT_NE(nullptr, ann.client->GetCurrentExchange());
        ASSERT_NE(nullptr, bob.client->GetCurrentExchange());
        for (SPlayer* player : {&ann, &bob}) {
            player->screen = new CExchangeScreen(&player->root, &player->session);
            player->root.SetScreen(player->screen);
        }
    }
    static CItem* Give(CParty& party, const char* name, int count)
    {
        CItem* item = party.GetItemManager()->CreateItemByName(std::string(name));
        EXPECT_NE(nullptr, item) << name;
        if (item == nullptr)
            return nullptr;
        item->SetCount(count);
        CItem* added = party.AddItem(item, true, true);
        item->Release();
        return added;
    }
    // The pieces of the items of a kind ("CItemWeapon": the swords, "CItemQuick": the potions).
    static int Count(const CParty& party, const char* kind)
    {
        int count = 0;
        for (const auto& item : party.inventory)
            if (item.Get() != nullptr && std::string(item->GetClassName()) == kind)
                count += item->GetCount();
        return count;
    }
    static void TypeMoney(SPlayer& player, const std::string& digits)
    {
        player.screen->GetMoneyBox()->SetText("");
        for (char c : digits)
            player.screen->GetMoneyBox()->OnChar(static_cast<uint8_t>(c), 1, 0);
    }

    CFixedClock m_Clock;
    CReportCapture m_Report;
    CTwoPlayerGame m_Game;
    CSharedRef<CNetServer> m_Server;
    std::vector<CSharedRef<CNetClient>> m_Clients;
    SPlayer ann, bob;
};

TEST_F(ExchangeScreenTest, ADealCompletesWithTheRightItemsAndMoneyOnBothSides)
{
    CItem* sword = Give(ann.party, "short sword.iron", 1);
    Give(ann.party, "healing potion", 3);
    ann.party.money = 500;
    CItem* potions = Give(bob.party, "healing potion", 2);
    bob.party.money = 40;
    OpenDeal();

    ann.screen->OnItemClicked(sword, CExchangeScreen::kPartyStripId);
    TypeMoney(ann, "100");
    bob.screen->OnItemClicked(potions, CExchangeScreen::kPartyStripId);
    TypeMoney(bob, "30");
    Pump(0.5);
    EXPECT_EQ(100, ann.session.ownOffer.money);
    EXPECT_EQ(30, ann.session.remoteOffer.money);
    EXPECT_EQ(1, Count(ann.session.remoteOffer, "CItemQuick"));
    EXPECT_EQ(1, Count(bob.session.remoteOffer, "CItemWeapon"));

    // An offer above the party's money is not accepted.
    TypeMoney(bob, "41");
    Pump(0.3);
    bob.screen->Accept();
    Pump(0.3);
    EXPECT_FALSE(bob.session.IsOwnOfferAccepted());
    TypeMoney(bob, "30");
    Pump(0.3);

    ann.screen->Accept();
    bob.screen->Accept();
    Pump(1.0);
    EXPECT_TRUE(ann.screen->IsFinished());
    EXPECT_TRUE(bob.screen->IsFinished());
    // Ann gave the sword and 100, received one potion and 30: 500 - 100 + 30.
    EXPECT_EQ(430, ann.party.money);
    EXPECT_EQ(0, Count(ann.party, "CItemWeapon"));
    EXPECT_EQ(4, Count(ann.party, "CItemQuick"));
    EXPECT_EQ(40 - 30 + 100, bob.party.money);
    EXPECT_EQ(1, Count(bob.party, "CItemWeapon"));
    EXPECT_EQ(1, Count(bob.party, "CItemQuick"));
    // Nothing comes back from the table once the deal is done.
    Pump(0.5);
    EXPECT_EQ(1, Count(bob.party, "CItemQuick"));
    EXPECT_EQ(0, Count(ann.party, "CItemWeapon"));
}

TEST_F(ExchangeScreenTest, TheTableTakesEightKindsAndAWholeStackWithShift)
{
    const char* names[] = {"short sword.iron", "healing potion", "leather jacket.leather"};
    for (const char* name : names)
        Give(ann.party, name, 5);
    OpenDeal();
    // Nine different items: the ninth stays in the party; another piece of one already on the
    // table still merges into it.
    std::vector<CItem*> kinds;
    for (int i = 0; i < 9; ++i) {
        CItem* item = ann.party.GetItemManager()->CreateItemByName(std::string("short sword.iron"));
        ASSERT_NE(nullptr, item);
        item->weight = 1.0f + static_cast<float>(i); // every sword differs
        kinds.push_back(ann.party.AddItem(item, true, false));
        item->Release();
    }
    for (CItem* item : kinds)
        ann.screen->OnItemClicked(item, CExchangeScreen::kPartyStripId);
    EXPECT_EQ(8u, ann.session.ownOffer.inventory.size());
    CItem* potion = nullptr;
    for (const auto& held : ann.party.inventory)
        if (std::string(held->GetClassName()) == "CItemQuick")
            potion = held.Get();
    ASSERT_NE(nullptr, potion);
    ann.screen->OnItemClicked(potion, CExchangeScreen::kPartyStripId);
    EXPECT_EQ(8u, ann.session.ownOffer.inventory.size());

    // A click on the table takes the own item back.
    CItem* offered = ann.session.ownOffer.inventory.front().Get();
    ann.screen->OnItemClicked(offered, CExchangeScreen::kTableId);
    EXPECT_EQ(7u, ann.session.ownOffer.inventory.size());
    // One potion goes on the table at a time; with Shift held, the rest of the stack follows.
    ann.screen->OnItemClicked(potion, CExchangeScreen::kPartyStripId);
    EXPECT_EQ(1, Count(ann.session.ownOffer, "CItemQuick"));
    EXPECT_EQ(4, Count(ann.party, "CItemQuick"));
    ann.root.OnKeyDown(16, 1, 0x2A);
    ann.screen->OnItemClicked(potion, CExchangeScreen::kPartyStripId);
    ann.root.OnKeyUp(16, 1, 0x2A);
    EXPECT_EQ(5, Count(ann.session.ownOffer, "CItemQuick"));
    EXPECT_EQ(0, Count(ann.party, "CItemQuick"));

    // When the partner leaves, the deal ends and the table's items return.
    bob.client->CloseExchange();
    Pump(1.0);
    EXPECT_TRUE(ann.screen->IsFinished());
    EXPECT_TRUE(ann.session.ownOffer.inventory.empty());
    EXPECT_EQ(5, Count(ann.party, "CItemQuick"));
}

// An offered item travels as its own record: its spell's key, class id, user value and saved
// state, then its type, kind word and saved state. The partner sees it with its spell in the
// preview and owns it once both accepted.
TEST_F(ExchangeScreenTest, ASpellItemTravelsWithItsSpellInItsOwnRecord)
{
    CItem* made = ann.party.GetItemManager()->CreateSpellItem(std::string("spark"), ann.party.GetSpellManager());
    ASSERT_NE(nullptr, made);
    ASSERT_NE(nullptr, made->GetSpell());
    CItem* scroll = ann.party.AddItem(made, true, false);
    made->Release();
    ASSERT_NE(nullptr, scroll);
    const float manaCost = scroll->GetSpell()->manaCost;
    const int32_t kindWord = scroll->GetKindWord();
    OpenDeal();
    ann.screen->OnItemClicked(scroll, CExchangeScreen::kPartyStripId);
    Pump(0.5);

    // The record as the partner's endpoint holds it.
    CObjectListMessage* offer = bob.client->FindCounterOffer();
    ASSERT_NE(nullptr, offer);
    ASSERT_EQ(1u, offer->m_Items.size());
    auto* record = dynamic_cast<CPacketMessage*>(offer->m_Items.front().Get());
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1u, ann.session.ownOffer.inventory.size());
    CItem* offered = ann.session.ownOffer.inventory.front().Get();
    CSpell* spell = offered->GetSpell();
    ASSERT_NE(nullptr, spell);
    CMemoryStream spellState;
    spell->Save(spellState);
    CMemoryStream bytes;
    bytes.Write(record->m_Payload.GetBuffer(), record->m_Payload.GetSize());
    bytes.Seek(0);
    EXPECT_EQ(spell->GetKey(), bytes.ReadInt32());
    EXPECT_GT(spell->GetKey(), 0);
    EXPECT_EQ(static_cast<int32_t>(SpellKind::Spell), bytes.ReadInt32());
    EXPECT_EQ(spell->GetUserValue(), bytes.ReadInt32());
    bytes.Seek(bytes.GetPosition() + spellState.GetSize());
    EXPECT_EQ(static_cast<int32_t>(ItemType::Spell), bytes.ReadInt32());
    EXPECT_EQ(kindWord, bytes.ReadInt32());

    ASSERT_EQ(1u, bob.session.remoteOffer.inventory.size());
    CItem* previewed = bob.session.remoteOffer.inventory.front().Get();
    ASSERT_NE(nullptr, previewed->GetSpell());
    EXPECT_FLOAT_EQ(manaCost, previewed->GetSpell()->manaCost);

    ann.screen->Accept();
    bob.screen->Accept();
    Pump(1.0);
    ASSERT_TRUE(bob.screen->IsFinished());
    EXPECT_EQ(0, Count(ann.party, "CItemSpell"));
    ASSERT_EQ(1, Count(bob.party, "CItemSpell"));
    for (const auto& item : bob.party.inventory) {
        ASSERT_NE(nullptr, item->GetSpell());
        EXPECT_FLOAT_EQ(manaCost, item->GetSpell()->manaCost);
        EXPECT_EQ(kindWord, item->GetKindWord());
    }
}

// What a peer publishes is read as anything from a peer: a record that claims a spell another
// record already brought, names another spell than its own, or is no item, shows nothing; the
// records around it still show.
TEST_F(ExchangeScreenTest, OfferedRecordsThatDoNotReadShowNothingInThePreview)
{
    CParty source;
    CItem* made = source.GetItemManager()->CreateSpellItem(std::string("spark"), source.GetSpellManager());
    ASSERT_NE(nullptr, made);
    CItem* potion = source.GetItemManager()->CreateItemByName(std::string("healing potion"));
    ASSERT_NE(nullptr, potion);
    const std::vector<uint8_t> scroll = EncodeTradeItem(*made);
    const std::vector<uint8_t> plain = EncodeTradeItem(*potion);
    // The scroll's record with its item naming a spell key of nothing the record brought.
    std::vector<uint8_t> strayed = scroll;
    const int32_t stray = made->GetSpell()->GetKey() + 7;
    // A spell item's state ends with its spell key, count, skill limit and use value.
    const size_t spellKeyAt = scroll.size() - 16;
    std::memcpy(strayed.data() + spellKeyAt, &stray, 4);
    made->Release();
    potion->Release();
    OpenDeal();
    // The screens have published their first (empty) offers.
    Pump(0.3);
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> records;
        int scrolls;
        int potions;
    } cases[] = {
        {"the same spell twice", {scroll, scroll, plain}, 1, 1},
        {"an item naming another spell", {strayed, plain}, 0, 1},
        {"no item type", {{0xFF, 0xFF, 0xFF, 0xFF, 99, 0, 0, 0, 0, 0, 0, 0}, plain}, 0, 1},
    };
    for (const auto& c : cases) {
        CNetTradeSide side;
        side.items = c.records;
        bob.client->PublishExchangeOffer(side);
        Pump(0.5);
        EXPECT_EQ(c.scrolls, Count(ann.session.remoteOffer, "CItemSpell")) << c.what;
        EXPECT_EQ(c.potions, Count(ann.session.remoteOffer, "CItemQuick")) << c.what;
    }
}

TEST(TradeItemTest, BytesThatAreNotOneItemAddNothing)
{
    LoadUnitDatabases(SampleResources());
    CParty party;
    const std::vector<std::vector<uint8_t>> bad = {{}, {1, 2, 3}, std::vector<uint8_t>(64, 0xFF)};
    for (const auto& bytes : bad)
        EXPECT_FALSE(DecodeTradeItem(bytes, party));
    EXPECT_TRUE(party.inventory.empty());

    CParty source;
    CItem* item = source.GetItemManager()->CreateItemByName(std::string("healing potion"));
    ASSERT_NE(nullptr, item);
    item->SetCount(3);
    std::vector<uint8_t> bytes = EncodeTradeItem(*item);
    item->Release();
    ASSERT_TRUE(DecodeTradeItem(bytes, party));
    ASSERT_EQ(1u, party.inventory.size());
    EXPECT_EQ(3, party.inventory.front()->GetCount());
    // Cut short anywhere, the record reads as nothing.
    for (size_t n = 0; n < bytes.size(); n += 7)
        EXPECT_FALSE(DecodeTradeItem(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)), party));
    EXPECT_EQ(1u, party.inventory.size());
}

} // namespace
