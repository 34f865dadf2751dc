/*
 * Tests the camp profiles with their trader catalogs, the player list, and the store that keeps
 * both along with parties filed by account key. Each test builds its own lists and stores in
 * memory over databases shared by the suite, then compares sizes, returned pointers and reloaded
 * values. The last two tests go below that level: they cut the record block out of the saved
 * bytes, so a change of layout shows even when writer and reader change together.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "support/TagArchiveBytes.h"
#include "game/players/PartyFixture.h"
#include "game/players/PartyStore.h"
#include "world/items/Item.h"
#include "world/items/SpellDatabase.h"

namespace {

// The databases come from the base class, once for the suite, while SetUp runs before each test.
// RegisterPlayerFactories is therefore called many times in one process and has to bear the
// repetition.
class PartyStoreTest : public PartyTest {
protected:
    void SetUp() override { RegisterPlayerFactories(); }
};

TEST_F(PartyStoreTest, ProfilesOfBothKindsOfGame)
{
    CProfileList profiles;
    // The same list is filled twice without a clear between. The counts of 4 and then 5, not 9,
    // show that the call replaces what the list held.
    CreateDefaultProfiles(profiles, true);
    ASSERT_EQ(4u, profiles.size());
    EXPECT_EQ(nullptr, FindPlayerProfile(profiles, 2)); // the network game has no camp 2
    CreateDefaultProfiles(profiles, false);
    ASSERT_EQ(5u, profiles.size());
    CPlayerProfile* first = FindPlayerProfile(profiles, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->itemTraderOpen);
    EXPECT_EQ(0, first->spellTraderOpen);
    EXPECT_EQ(0.5f, first->parameters[1]);
    EXPECT_EQ(0.0f, first->parameters[9]);
    EXPECT_EQ(0.0f, FindPlayerProfile(profiles, 5)->parameters[0]);

    // Weapons follow the trader masks: none in camp 3. Every material is in every camp's item
    // catalog, whatever its mask (mithril's is 2), with 20 to 50 pieces.
    auto hasMaterial = [](const CPlayerProfile& p, const char* name) {
        // The first entry with the name decides the answer; a name that is not in the catalog
        // falls through to false.
        for (const auto& entry : p.itemCatalog.Materials())
            if (entry.material->name == name)
                return entry.minimum == 20 && entry.maximum == 50;
        return false;
    };
    for (int32_t camp : {1, 2, 3, 4, 5})
        for (const char* material : {"iron", "mithril", "leather"})
            EXPECT_TRUE(hasMaterial(*FindPlayerProfile(profiles, camp), material)) << camp << " " << material;
    EXPECT_FALSE(first->itemCatalog.Weapons().empty());
    EXPECT_TRUE(FindPlayerProfile(profiles, 3)->itemCatalog.Weapons().empty());
    // Spell prototypes and runes go to both catalogs.
    EXPECT_EQ(first->spellCatalog.SpellPrototypes().size(), first->itemCatalog.SpellPrototypes().size());
    EXPECT_FALSE(first->spellCatalog.Runes().empty());
    EXPECT_EQ(first->spellCatalog.Runes().size(), first->itemCatalog.Runes().size());

    // Cleared by hand first, since a flag that was already 1 would let the check pass without the
    // call doing anything.
    first->restockPending = 0;
    MarkProfilesForRestock(profiles);
    EXPECT_EQ(1, first->restockPending);
}

// A cast never makes the possession, the link or the taming charm act, and ends the effects at 22
// and 35 at once: no camp's traders sell them, nor compose spell items, armour or weapons with them.
TEST_F(PartyStoreTest, NoTraderOffersASpellThatACastLeavesWithoutEffect)
{
    // These are positions as FindPrototypeIndex gives them, not spell keys. If the prototypes
    // change their order in the database, this set has to change with them.
    const std::set<int> idle{21, 22, 27, 35, 36};
    for (bool network : {true, false}) {
        CProfileList profiles;
        CreateDefaultProfiles(profiles, network);
        for (const auto& profile : profiles)
            for (const CSpellPrototype* p : profile->spellCatalog.SpellPrototypes())
                EXPECT_EQ(idle.count(g_spellDatabase.FindPrototypeIndex(p->key)), 0u) << profile->number << " " << p->key;
    }
    for (const auto& table : g_spellDatabase.templates)
        for (const CSpellTemplate& t : table) {
            const int index = g_spellDatabase.FindPrototypeIndex(t.prototypeKey);
            // A key without a prototype must fail here: a negative index is not in the set, so the
            // next check alone would let it pass.
            EXPECT_GE(index, 0) << t.prototypeKey;
            EXPECT_EQ(idle.count(index), 0u) << t.prototypeKey;
        }
}

TEST_F(PartyStoreTest, RestockFillsOnlyOpenTraders)
{
    CProfileList profiles;
    CreateDefaultProfiles(profiles, false);
    CPlayerProfile& camp = *FindPlayerProfile(profiles, 1);
    const float levels[8] = {10, 10, 10, 10, 10, 10, 10, 10};
    camp.SetSkillLevels(levels, levels);
    // The spell trader's open flag is 0 in camp 1 of this kind of game, so the call has to leave
    // the shelf empty although the skill levels are set.
    camp.RestockSpellTrader(); // closed in camp 1
    EXPECT_TRUE(camp.spellTrader.inventory.empty());
    camp.RestockItemTrader();
    EXPECT_FALSE(camp.itemTrader.inventory.empty());
    // The goods have to belong to the trader's own item manager, or the count of instances at the
    // end of the test would say nothing about them.
    for (const auto& item : camp.itemTrader.inventory)
        EXPECT_EQ(camp.itemTrader.GetItemManager(), item->GetManager());
    const size_t stock = camp.itemTrader.inventory.size();
    camp.RestockItemTrader(); // the old goods go first
    EXPECT_LE(camp.itemTrader.inventory.size(), stock * 2);
    // Counting the manager's instances finds goods that left the shelf but were not destroyed: 30
    // old ones left behind and 30 new ones would make 60 instances against 30 on the shelf.
    EXPECT_EQ(camp.itemTrader.inventory.size(), static_cast<size_t>(camp.itemTrader.GetItemManager()->GetInstanceCount()));
}

TEST_F(PartyStoreTest, PlayerListSlots)
{
    CPlayerInfoList list;
    // Reset leaves a single nameless slot that already holds a party ready to play, with its hour,
    // its zone and one hero.
    list.Reset();
    ASSERT_EQ(1u, list.entries.size());
    CParty& start = list.entries[0]->party;
    EXPECT_TRUE(list.entries[0]->name.empty());
    EXPECT_EQ(6.0f, start.values.Get("gtime"));
    EXPECT_EQ(kFirstZoneName, start.zone);
    ASSERT_EQ(1u, start.heroes.size());
    EXPECT_EQ("Human Hero", start.heroes[0].prototype);

    list.entries.clear();
    for (const char* name : {"A", "", ""})
        list.AddPlayerInfo(name);
    // An unknown name gets a nameless slot, and of the two here the later one, index 2. A known
    // name gets its own slot. With no nameless slot left, as at the end of this test, the answer
    // is null.
    EXPECT_EQ(&list.entries[2]->party, list.FindPartyByName("B"));
    EXPECT_EQ(&list.entries[0]->party, list.FindPartyByName("A"));
    list.entries.clear();
    for (const char* name : {"A", "A", "C"})
        list.AddPlayerInfo(name);
    // Removal takes out both slots named A, not just the first match.
    list.RemovePlayerInfo("A");
    ASSERT_EQ(1u, list.entries.size());
    EXPECT_EQ("C", list.entries[0]->name);
    EXPECT_EQ(nullptr, list.FindPartyByName("B"));
}

TEST_F(PartyStoreTest, PartiesByAccountKey)
{
    CPartyStore store;
    CParty party;
    party.money = 9;
    // Key 0 is found although nothing was stored, and overwrites the argument with an empty party:
    // money goes from 9 to 0. An unknown key such as 7 returns false and leaves the argument
    // alone.
    EXPECT_TRUE(store.FindParty(0, party));
    EXPECT_EQ(0, party.money);
    party.money = 9;
    EXPECT_FALSE(store.FindParty(7, party));
    EXPECT_EQ(9, party.money);
    store.StoreParty(7, party);
    party.money = 10;
    store.StoreParty(7, party);
    // Storing under 0 files nothing, and the second store under 7 replaced the first, so one party
    // remains, the one with money 10.
    store.StoreParty(0, party);
    EXPECT_EQ(1u, store.parties.size());
    CParty found;
    EXPECT_TRUE(store.FindParty(7, found));
    EXPECT_EQ(10, found.money);

    // The first key's value is left open; the rule is that each following key is one higher.
    uint32_t a = 0, b = 0, c = 0;
    store.NewAccountKey(a);
    store.NewAccountKey(b);
    store.NewAccountKey(c);
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
}

TEST_F(PartyStoreTest, NamedPartiesGoBackToTheSlotTheyCameFrom)
{
    CPartyStore store;
    store.playerList.Reset();
    store.playerList.AddPlayerInfo("A");
    // Reset made the nameless slot 0, so A sits in slot 1.
    store.playerList.entries[1]->party.money = 50;
    store.playerList.currentName = "A";
    CParty live;
    store.LoadNamedParty(live);
    EXPECT_EQ(50, live.money);
    // The chosen name changes between load and store. Looking up B would give the nameless slot 0,
    // yet the 60 must land in slot 1, where the party was loaded from.
    store.playerList.currentName = "B";
    live.money = 60;
    live.zone = "Tz2T";
    live.values.Set("q.OldKey", 2.0f);
    store.StoreNamedParty(live);
    EXPECT_EQ(60, store.playerList.entries[1]->party.money);
    // The progress reaches every slot.
    EXPECT_EQ("Tz2T", store.playerList.entries[0]->party.zone);
    EXPECT_EQ(2.0f, store.playerList.entries[0]->party.values.Get("q.OldKey"));
    // Zone and named values are shared out to the other slot, but money is not: slot 0 keeps its 0
    // while slot 1 has 60.
    EXPECT_EQ(0, store.playerList.entries[0]->party.money);

    store.playerList.entries.clear();
    store.playerList.currentName = "";
    live.money = 5;
    // With no slots at all the load still overwrites the argument, here from money 5 to that of an
    // empty party.
    store.LoadNamedParty(live);
    EXPECT_EQ(0, live.money);
}

TEST_F(PartyStoreTest, SaveAndLoadRestoreTheWholeStore)
{
    CPartyStore store;
    // This call supplies the nameless slot and the five profiles that are counted after loading.
    store.ResetSinglePlayer();
    store.playerList.AddPlayerInfo("A");
    store.playerList.currentName = "A";
    store.playerList.loadedName = "A";
    store.playerList.entries[0]->party.values.Set("gtime", 9.0f);
    CParty stored;
    stored.AddHero("Hero", "F", "Net");
    store.StoreParty(3, stored);
    store.records.push_back({"one", "two", {4, 5}});
    store.spare = 42;
    CPlayerProfile& camp = *FindPlayerProfile(store.profiles, 1);
    camp.RestockItemTrader();
    // Saved as 0, so the 1 found after loading can come from nowhere but the load itself.
    camp.restockPending = 0;

    CMemoryStream stream;
    store.Save(stream);
    stream.Seek(0);
    CPartyStore loaded;
    std::string error;
    ASSERT_TRUE(loaded.Load(stream, &error)) << error;
    ASSERT_EQ(1u, loaded.parties.size());
    EXPECT_EQ("Net", loaded.parties[3]->heroes[0].name);
    ASSERT_EQ(1u, loaded.records.size());
    EXPECT_EQ((std::vector<int32_t>{4, 5}), loaded.records[0].values);
    EXPECT_EQ("two", loaded.records[0].second);
    EXPECT_EQ(42, loaded.spare);
    ASSERT_EQ(2u, loaded.playerList.entries.size());
    EXPECT_EQ("A", loaded.playerList.currentName);
    EXPECT_EQ("A", loaded.playerList.loadedName);
    EXPECT_EQ(9.0f, loaded.playerList.entries[0]->party.values.Get("gtime"));
    EXPECT_EQ(1u, loaded.playerList.entries[0]->party.heroes.size());
    ASSERT_EQ(5u, loaded.profiles.size());
    CPlayerProfile& back = *FindPlayerProfile(loaded.profiles, 1);
    EXPECT_EQ(camp.itemTrader.inventory.size(), back.itemTrader.inventory.size());
    EXPECT_EQ(camp.itemCatalog.Weapons().size(), back.itemCatalog.Weapons().size());
    EXPECT_EQ(camp.itemCatalog.Materials().size(), back.itemCatalog.Materials().size());
    EXPECT_EQ(0.5f, back.parameters[1]);
    EXPECT_EQ(1, back.restockPending); // loading asks for a restock

    // A block cut short changes nothing.
    CMemoryStream cut;
    cut.Write(stream.GetBuffer(), stream.GetSize() / 2);
    cut.Seek(0);
    // The target is the store filled above, so a load that cleared or partly filled it before
    // failing would show in the checks that follow.
    EXPECT_FALSE(loaded.Load(cut));
    EXPECT_EQ(42, loaded.spare);
    EXPECT_EQ(1u, loaded.parties.size());
}

} // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// The record block (tag 1) of an archive's bytes: its payload.
Bytes RecordBlock(const Bytes& archive)
{
    if (archive.size() < 2 || archive[0] != 1)
        return {};
    size_t at = 1;
    // The low bit of the first size byte picks the form. Clear, the size is that byte halved: 0x08
    // means 4. Set, four bytes hold it, lowest first: 91 01 00 00 in hex is 401, which means 200.
    uint32_t v = archive[at++];
    if (v & 1) {
        v |= static_cast<uint32_t>(archive[at]) << 8 | static_cast<uint32_t>(archive[at + 1]) << 16 |
             static_cast<uint32_t>(archive[at + 2]) << 24;
        at += 3;
    }
    const size_t n = v >> 1;
    return at + n <= archive.size() ? Bytes(archive.begin() + static_cast<long>(at), archive.begin() + static_cast<long>(at + n))
                                    : Bytes{};
}

TEST_F(PartyStoreTest, ThePlayerListsRecordHasItsExactBytes)
{
    CPlayerInfoList list;
    list.AddPlayerInfo("A");
    list.currentName = "A";
    // In the expected bytes the size 0x18 stands for the 12 bytes of the two inner fields, and
    // 0x04 for the letter with its closing zero. The empty loaded name still takes one byte, its
    // zero, hence 0x02.
    const Bytes bytes = WriteTagArchive([&list](CTagArchive& archive) { list.Serialize(archive); });
    // Field 1: the entries (field 1 their count, field 2 each one's object id, counted from 1);
    // field 2 the current name, field 3 the loaded name.
    EXPECT_EQ(RecordBlock(bytes), (Bytes{0x01, 0x18, 0x01, 0x08, 1, 0, 0, 0, 0x02, 0x08, 1, 0, 0, 0,
                                         0x02, 0x04, 'A', 0, 0x03, 0x02, 0}));
}

TEST_F(PartyStoreTest, TheStoresPartyEntriesLieSideBySide)
{
    CPartyStore store;
    store.StoreParty(3, CParty());
    store.spare = 7;
    CMemoryStream stream;
    store.Save(stream);
    stream.Seek(0);
    CMemoryStream image;
    // Save wraps the archive in a block. It has to be unwrapped first, because RecordBlock expects
    // the archive's own first byte.
    ASSERT_TRUE(stream.ReadBlock(image));
    const Bytes record = RecordBlock(Bytes(image.GetBuffer(), image.GetBuffer() + image.GetSize()));
    // Field 1 opens with the entry count (field 0), then the entry's key (field 1) and its party
    // (field 2) directly, with no chunk around the entry.
    ASSERT_GT(record.size(), 20u);
    ASSERT_EQ(record[0], 0x01);
    // Skips the tag and the size of field 1: one byte plus four in the long form, one plus one in
    // the short form.
    const size_t at = (record[1] & 1) ? 5 : 2;
    // Thirteen bytes are six for the count of 1, six for the key 3, and the tag that opens the
    // party. A chunk around the entry would put its own tag and size before the key.
    EXPECT_EQ(Bytes(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(at + 13)),
              (Bytes{0x00, 0x08, 1, 0, 0, 0, 0x01, 0x08, 3, 0, 0, 0, 0x02}));

    CPartyStore loaded;
    stream.Seek(0);
    ASSERT_TRUE(loaded.Load(stream));
    ASSERT_EQ(loaded.parties.size(), 1u);
    EXPECT_EQ(loaded.parties.begin()->first, 3u);
    EXPECT_EQ(loaded.spare, 7);
}

} // namespace
