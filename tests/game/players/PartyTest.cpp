/*
 * Tests a party on its own: equipping heroes, stacking items, marking zones, and passing through
 * streams and files. Small helpers turn streams into bytes and back and write an empty party by
 * hand, which lets the tests compare the exact layout, feed in older versions and plant false
 * counts. The stream tests save a party, load it into another one and compare the two, or check
 * that a refused load left the target as it was. The file tests build on the same stream inside a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/Party.h"
#include "game/players/PartyFixture.h"
#include "game/players/MapList.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"

namespace {

std::vector<uint8_t> BytesOf(CMemoryStream& stream)
{
    // Takes the whole buffer from its start, wherever the stream's position stands.
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

CMemoryStream StreamOf(const std::vector<uint8_t>& bytes, int32_t version = CDataStream::kCurrentVersion)
{
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    // The version is set on the stream, not written into the bytes, so the same bytes can be
    // offered to Load as an older layout.
    stream.SetVersion(version);
    return stream;
}

void Put32(std::vector<uint8_t>& bytes, uint32_t v)
{
    // Lowest byte first: 0x55 becomes 55 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An empty party's stream by hand: zone, entrance, empty key tables and instance blocks, no
// inventory, no heroes, then the money words.
std::vector<uint8_t> EmptyPartyStream(const std::string& zone, int32_t entrance, std::vector<uint32_t> moneyWords)
{
    std::vector<uint8_t> bytes(zone.begin(), zone.end());
    bytes.push_back(0);
    Put32(bytes, static_cast<uint32_t>(entrance));
    Put32(bytes, 0);
    Put32(bytes, 0);
    // Each empty instance block is one word and a zero byte, five bytes, so the two take ten.
    for (int i = 0; i < 2; ++i) {
        Put32(bytes, static_cast<uint32_t>(-1313));
        bytes.push_back(0);
    }
    // The inventory count comes first and the hero count right after it; the test of refused
    // streams overwrites both by position.
    Put32(bytes, 0);
    Put32(bytes, 0);
    // The number of words follows the version under test: one for 107, two for 108, and none when
    // the caller compares the part before the money.
    for (uint32_t word : moneyWords)
        Put32(bytes, word);
    return bytes;
}

// Adds nothing to the base. The separate class gives these tests their own suite, for which the
// databases are loaded once.
class PartyStreamTest : public PartyTest {};

TEST_F(PartyStreamTest, NewHeroIsEquippedFromItsPrototype)
{
    CParty party;
    CPartyHero* hero = party.AddHero("Hero", "Human Hero", "Aldo");
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(NameToObjectId("Hero"), hero->unitKey);
    EXPECT_EQ("Aldo", hero->name);
    EXPECT_EQ("Human", hero->baseName);
    EXPECT_EQ("Human Hero", hero->equipmentPrototype);
    EXPECT_EQ(0.5f, hero->morph[0]);
    EXPECT_GT(hero->params.strength, 0.0f);
    ASSERT_EQ(1u, hero->armor.size());
    ASSERT_EQ(1u, hero->weapons.size());
    ASSERT_EQ(1u, hero->spellItems.size());
    EXPECT_EQ(ItemType::Weapon, hero->weapons[0]->GetItemType());
    EXPECT_EQ(ItemType::Spell, hero->spellItems[0]->GetItemType());
    EXPECT_EQ(party.GetItemManager(), hero->weapons[0]->GetManager());
    EXPECT_GT(hero->GetItemsWeight(), 0.0f);

    // An empty object name is allowed and gives the unit key -1, which RemoveHero accepts like any
    // other key.
    EXPECT_EQ(-1, party.AddHero("", "Human Hero", "")->unitKey);
    // An unknown prototype gives null and adds nobody, so the count stays at two: Aldo and the
    // nameless hero.
    EXPECT_EQ(nullptr, party.AddHero("X", "No Such Prototype", ""));
    EXPECT_EQ(2u, party.heroes.size());
    EXPECT_TRUE(party.RemoveHero(-1));
    EXPECT_FALSE(party.RemoveHero(-1));
    // Looked up again by key instead of through the first pointer, since heroes have been added
    // and removed in the meantime.
    ASSERT_NE(nullptr, party.FindHero(NameToObjectId("Hero")));
    EXPECT_EQ("Aldo", party.FindHero(NameToObjectId("Hero"))->name);
}

TEST_F(PartyStreamTest, InventoryMergesAndRemovesStacks)
{
    // The workshop has an item manager of its own, so the items made here start out foreign to the
    // party.
    CItemWorkshop shop;
    CItem* potion = shop.GetItemManager()->CreateItemByName(std::string("healing potion"));
    ASSERT_NE(nullptr, potion);
    potion->SetCount(3);
    CParty party;
    CItem* stack = party.AddItem(potion, true, true);
    ASSERT_NE(nullptr, stack);
    EXPECT_NE(potion, stack); // a duplicate in the party's own manager
    EXPECT_EQ(party.GetItemManager(), stack->GetManager());
    // Changing the original does not touch the party's duplicate. Adding it again with both flags
    // true joins the equal stack with its full count: 3 + 2 = 5.
    potion->SetCount(2);
    EXPECT_EQ(stack, party.AddItem(potion, true, true));
    ASSERT_EQ(1u, party.inventory.size());
    EXPECT_EQ(5, stack->GetCount());
    // With both flags false the item gets an entry of its own and a single piece goes in, although
    // the original counts 2.
    EXPECT_NE(stack, party.AddItem(potion, false, false));
    EXPECT_EQ(2u, party.inventory.size());
    EXPECT_EQ(1, party.inventory[1]->GetCount());

    stack->SetCount(2);
    // Taking one piece from a stack of 2 leaves the stack in place and returns it. The next call,
    // with true, ends the entry and has no stack left to return, hence null.
    EXPECT_EQ(stack, party.RemoveItem(stack, false));
    EXPECT_EQ(1, stack->GetCount());
    EXPECT_EQ(nullptr, party.RemoveItem(stack, true));
    EXPECT_EQ(1u, party.inventory.size());
    EXPECT_EQ(nullptr, party.AddItem(nullptr, true, true));

    CItem* key = shop.GetItemManager()->CreateItemByName(std::string("old_key"));
    party.AddItem(key, false, false);
    party.AddItem(potion, false, false);
    // Before this call the inventory holds a potion, the key and another potion; the key is the
    // one that goes.
    party.RemoveQuestItems();
    EXPECT_EQ(2u, party.inventory.size());
    party.DestroyItems();
    EXPECT_TRUE(party.inventory.empty());
}

TEST_F(PartyStreamTest, StreamRoundTripWithAndWithoutNamedValues)
{
    CParty party;
    party.AddHero("Hero", "Human Hero", "Aldo");
    // The fields get distinct values that a new hero is unlikely to hold, so one forgotten by Save
    // or Load shows up.
    party.heroes[0].movementMode = 3;
    party.heroes[0].leaderKey = 77;
    party.heroes[0].selected = 1;
    CItemWorkshop shop;
    // An item with a spell, so that the stream has to carry the instances of the spell manager as
    // well as those of the item manager.
    party.AddItem(shop.GetItemManager()->CreateItemByName(std::string("wand.oak [heal{e1}]")), false, false);
    party.money = 1234;
    party.zone = "Tz2T";
    party.entrance = 2;
    party.values.Set("q.OldKey", 1.0f);

    for (bool withValues : {true, false}) {
        SCOPED_TRACE(withValues);
        CMemoryStream stream;
        party.Save(stream, withValues);
        stream.Seek(0);
        CParty copy;
        // Tells replacing from leaving alone. With named values in the stream, Load replaces the
        // table and this entry reads 0; without them the target keeps its own 3.
        copy.values.Set("kept", 3.0f);
        std::string error;
        ASSERT_TRUE(copy.Load(stream, withValues, &error)) << error;
        // Load has to stop exactly where Save stopped, or anything read from the same stream after
        // a party would start at the wrong byte.
        EXPECT_EQ(stream.GetSize(), stream.GetPosition());
        EXPECT_EQ(1234, copy.money);
        EXPECT_EQ("Tz2T", copy.zone);
        EXPECT_EQ(2, copy.entrance);
        EXPECT_EQ(withValues ? 1.0f : 0.0f, copy.values.Get("q.OldKey"));
        EXPECT_EQ(withValues ? 0.0f : 3.0f, copy.values.Get("kept"));
        ASSERT_EQ(1u, copy.heroes.size());
        const CPartyHero& hero = copy.heroes[0];
        EXPECT_EQ("Aldo", hero.name);
        EXPECT_EQ(3, hero.movementMode);
        EXPECT_EQ(77, hero.leaderKey);
        EXPECT_EQ(1, hero.selected);
        EXPECT_EQ(party.heroes[0].params.strength, hero.params.strength);
        ASSERT_EQ(1u, hero.weapons.size());
        EXPECT_TRUE(hero.weapons[0]->IsSame(*party.heroes[0].weapons[0]));
        ASSERT_EQ(1u, copy.inventory.size());
        ASSERT_NE(nullptr, copy.inventory[0]->GetSpell());
        // The loaded spell has to hang on the copy's own manager, not on that of the party it was
        // saved from.
        EXPECT_EQ(copy.GetSpellManager(), copy.inventory[0]->GetSpell()->GetManager());
        // Nothing but what the party holds stays in its managers.
        EXPECT_EQ(party.GetItemManager()->GetInstanceCount(), copy.GetItemManager()->GetInstanceCount());
    }

    // The money is masked with a fresh pad every time.
    GetIsaacRandom().Init();
    CMemoryStream a, b;
    party.Save(a, false);
    party.Save(b, false);
    EXPECT_NE(BytesOf(a), BytesOf(b));
    // Copying a party takes the money and the heroes along, without a stream between.
    CParty copy(party);
    EXPECT_EQ(1234, copy.money);
    EXPECT_EQ(1u, copy.heroes.size());
}

TEST_F(PartyStreamTest, ExactBytesOfAnEmptyPartyAndTheOlderMoneyField)
{
    CParty party;
    party.zone = "Tz1T";
    party.entrance = 2;
    party.money = 100;
    CMemoryStream stream;
    party.Save(stream, false);
    std::vector<uint8_t> bytes = BytesOf(stream);
    // The eight extra bytes are the two money words; all before them must equal the stream written
    // by hand.
    ASSERT_EQ(EmptyPartyStream("Tz1T", 2, {}).size() + 8, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 8, EmptyPartyStream("Tz1T", 2, {}).begin()));
    uint32_t masked = 0, pad = 0;
    std::memcpy(&masked, bytes.data() + bytes.size() - 8, 4);
    std::memcpy(&pad, bytes.data() + bytes.size() - 4, 4);
    // Two equal pads cancel out, so masked ^ pad gives back the 100 whatever the pad was, and the
    // order of the two words does not matter.
    EXPECT_EQ(100u, masked ^ pad);

    // Version 107 keeps the money in one plain word; 108 masks it.
    CParty old;
    CMemoryStream v107 = StreamOf(EmptyPartyStream("Tz1T", 1, {77}), 107);
    ASSERT_TRUE(old.Load(v107, false));
    EXPECT_EQ(77, old.money);
    // 77 ^ 0x55 is 24, and 24 ^ 0x55 is 77 again.
    CMemoryStream v108 = StreamOf(EmptyPartyStream("Tz1T", 1, {77 ^ 0x55u, 0x55u}), 108);
    ASSERT_TRUE(old.Load(v108, false));
    EXPECT_EQ(77, old.money);
}

TEST_F(PartyStreamTest, HostileOrCutStreamsAreRefusedAndChangeNothing)
{
    CParty party;
    party.AddHero("Hero", "Human Hero", "");
    party.money = 5;
    CMemoryStream good;
    party.Save(good, true);
    const std::vector<uint8_t> bytes = BytesOf(good);

    std::vector<std::vector<uint8_t>> bad;
    std::vector<uint8_t> inventory = EmptyPartyStream("Z", 0, {0, 0});
    // The inventory count sits after zone, entrance, two key tables and two instance blocks.
    const size_t countAt = 2 + 4 + 8 + 10;
    // The count is stored lowest byte first, so 0x7F in its fourth byte claims 0x7F000000 items,
    // over two thousand million, in a stream of 40 bytes. Load has to refuse it instead of trying
    // to make room.
    inventory[countAt + 3] = 0x7F;
    bad.push_back(inventory);
    std::vector<uint8_t> heroes = EmptyPartyStream("Z", 0, {0, 0});
    // The hero count is the word after the inventory count, hence four bytes further on.
    heroes[countAt + 4 + 3] = 0x7F;
    bad.push_back(heroes);
    // The cuts leave the first three bytes, half the stream, and all but the last five. The later
    // the cut, the more has been read by the time the end is missed, and all of that has to be
    // dropped.
    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 5})
        bad.push_back(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        CParty target;
        target.zone = "keep";
        CMemoryStream stream = StreamOf(bad[i]);
        std::string error;
        EXPECT_FALSE(target.Load(stream, true, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ("keep", target.zone);
        // Items already read before the refusal must not stay behind in the target's manager.
        EXPECT_EQ(0, target.GetItemManager()->GetInstanceCount());
    }
}

TEST_F(PartyStreamTest, StartingKitReplacesSpellItemsAndWeapons)
{
    CParty party;
    CPartyHero* hero = party.AddHero("Hero", "Human Hero", "");
    // Read before the kit is applied, because the kit raises the experience on the same hero.
    const float experience = hero->params.experience;
    ASSERT_TRUE(party.ApplyStartingKit(*hero));
    ASSERT_EQ(1u, hero->weapons.size());
    EXPECT_EQ(ItemType::Weapon, hero->weapons[0]->GetItemType());
    ASSERT_EQ(1u, hero->quickItems.size());
    EXPECT_EQ(ItemType::Quick, hero->quickItems[0]->GetItemType());
    EXPECT_EQ(1u, hero->spellItems.size());
    // The armour still counts one, as after AddHero, while the quick item and the 100 of money
    // arrive with the kit.
    EXPECT_EQ(1u, hero->armor.size());
    EXPECT_EQ(100, party.money);
    EXPECT_GT(hero->params.experience, experience);

    CPartyHero* villager = party.AddHero("V", "unhuma Villager", "");
    // Not every prototype gets a kit: for this one the call returns false and the hero stands
    // without weapons and spell items.
    EXPECT_FALSE(party.ApplyStartingKit(*villager));
    EXPECT_TRUE(villager->weapons.empty());
    EXPECT_TRUE(villager->spellItems.empty());
}

TEST_F(PartyStreamTest, MarkReachableZonesFromAnEdgeZone)
{
    CTextManager texts;
    ASSERT_EQ(1, texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res"));
    CMapList list;
    list.Load(texts);
    CParty party;
    party.zone = "TcampT";
    // Marked higher than 1 beforehand: the call sets the unmarked Tz1T to 1 but must not lower
    // this 2.
    party.values.Set("z.Tz2T", 2.0f);
    party.MarkReachableZones(list);
    EXPECT_EQ(1.0f, party.values.Get("z.Tz1T"));
    EXPECT_EQ(2.0f, party.values.Get("z.Tz2T"));
    // Emptied so that a count of 0 afterwards proves that nothing was marked.
    party.values.Clear();
    party.zone = "Tz1T"; // a game zone marks nothing
    party.MarkReachableZones(list);
    EXPECT_EQ(0, party.values.GetCount());
}

TEST_F(PartyStreamTest, PartyFilesAndThePersonageScan)
{
    TempDir dir;
    // The folder ends in a slash because file names are appended to it directly.
    const std::string folder = dir.Path() + "/mp/";
    platform::CreateDirectory(folder);
    CParty one;
    one.AddHero("Hero", "Human Hero", "Solo");
    one.values.Set("gtime", 8.0f);
    ASSERT_TRUE(one.SaveFile(folder, "07.mp"));
    EXPECT_FALSE(platform::FileExists(folder + "temp.mp"));
    CParty two;
    two.AddHero("A", "Human Hero", "");
    two.AddHero("B", "F", "");
    ASSERT_TRUE(two.SaveFile(folder, "08.mp"));
    CParty none;
    ASSERT_TRUE(none.SaveFile(folder, "09.mp"));
    dir.Write("mp/10.mp", "not a party");
    dir.Write("mp/a7.mp", "kept");

    // A name that is not a number writes nothing and deletes nothing.
    for (const char* name : {"a7.mp", "7", "../07.mp", "07.m/p", ".mp", "07.mp\n"})
        EXPECT_FALSE(one.SaveFile(folder, name)) << name;
    std::vector<uint8_t> kept;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "a7.mp", kept));
    EXPECT_EQ("kept", std::string(kept.begin(), kept.end()));

    // The file is one save block of type 276.
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "07.mp", file));
    ASSERT_GT(file.size(), 13u);
    // The type fills the first two bytes, lowest first: 276 is 0x14 followed by 0x01.
    EXPECT_EQ(276, file[0] | file[1] << 8);
    EXPECT_EQ(115, file[4]);

    CParty loaded;
    ASSERT_TRUE(loaded.LoadFile(folder, "07.mp"));
    EXPECT_EQ("Solo", loaded.heroes[0].name);
    EXPECT_EQ(8.0f, loaded.values.Get("gtime"));
    // A file that is no party and a file that does not exist both end in a plain false.
    EXPECT_FALSE(loaded.LoadFile(folder, "10.mp"));
    EXPECT_FALSE(loaded.LoadFile(folder, "11.mp"));

    CPartyFileList list;
    list.folder = folder;
    list.Scan();
    // Of the files in the folder the list takes just 07.mp, the party with a single hero. 08.mp
    // has two, 09.mp has none, 10.mp does not load and a7.mp is not named by a number.
    ASSERT_EQ(1u, list.entries.size());
    EXPECT_EQ("07.mp", list.entries[0].fileName);
    // The file holds the hour 8, as the load above showed, yet the listed party carries no named
    // values.
    EXPECT_EQ(0, list.entries[0].party->values.GetCount());

    list.folder = dir.Path() + "/other/";
    // The list writes to the folder it has now, not the one it scanned, and creates it: the test
    // never made this one.
    list.SaveAll();
    EXPECT_TRUE(platform::FileExists(list.folder + "07.mp"));
}

} // namespace
