// The item and spell databases: the sample content of both installation archives, the name
// indexes, fields that a record leaves out, and refusal of missing and damaged entries.
#include "ItemFixtures.h"

#include <cstring>

#include "core/resources/MappedResource.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "support/TagArchiveBytes.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

// Turns tag archives into item and spell tables and looks records up in them, by name and by
// position. Some tests go through LoadItemDatabase and LoadSpellDatabase, which take an archive
// and throw CFatalReport on failure because the fixture switched throwing on. Others write a small
// archive in memory and give its bytes to ReadItemDatabase or ReadSpellDatabase, which return
// false and fill an error string instead. The fixture has already loaded the sample content into
// the two globals, so a refused load is checked by finding the sample counts still there, such as
// 8 weapons or 42 spell prototypes.
class DatabaseTest : public ItemTest {};

TEST_F(DatabaseTest, BothInstallationArchivesHoldTheSampleContent)
{
    for (const char* archive : {"database.res", "databaseLMP.res"}) {
        SCOPED_TRACE(archive);
        // The fixture has filled both globals already, and the first pass fills them again.
        // Without clearing, a load that did nothing could pass on the older content.
        g_itemDatabase.Clear();
        g_spellDatabase.Clear();
        EXPECT_EQ(LoadItemDatabase(kGameRes, archive), 1);
        EXPECT_EQ(LoadSpellDatabase(kGameRes, archive), 1);
        EXPECT_EQ(g_itemDatabase.materials.Size(), 6);
        EXPECT_EQ(g_itemDatabase.weapons.Size(), 8);
        EXPECT_EQ(g_itemDatabase.armors.Size(), 6);
        EXPECT_EQ(g_itemDatabase.quickItems.Size(), 6);
        // The old key, and the key of the network quest "Barrow".
        EXPECT_EQ(g_itemDatabase.questItems.Size(), 2);
        EXPECT_EQ(g_itemDatabase.loot.Size(), 7);
        // Every material's id is its position, as kind words need.
        for (int i = 0; i < g_itemDatabase.materials.Size(); ++i)
            EXPECT_EQ(g_itemDatabase.materials.Get(i)->id, i);
        EXPECT_EQ(g_spellDatabase.prototypes.size(), 42u);
        // Other item tests rely on this position: a spell item for "heal" has the texture
        // "spell0024".
        EXPECT_EQ(g_spellDatabase.FindPrototypeIndex("heal"), 24);
        // 41 is the last position in a table of 42, so the index reaches the end of the table.
        EXPECT_EQ(g_spellDatabase.FindPrototypeIndex("shocktouch"), 41);
        EXPECT_EQ(g_spellDatabase.runes.size(), 17u);
        EXPECT_EQ(g_spellDatabase.templates[0].size(), 5u);
        EXPECT_EQ(g_spellDatabase.templates[1].size(), 2u);
        EXPECT_EQ(g_spellDatabase.templates[2].size(), 2u);
    }
    // From here on the tables are those of databaseLMP.res, the last archive of the loop.
    const CArmorPrototype* jacket = g_itemDatabase.FindArmorPrototype("leather jacket");
    ASSERT_NE(jacket, nullptr);
    EXPECT_FLOAT_EQ(jacket->layers[0].protection[0], 3.0f);
    EXPECT_EQ(jacket->paintOrder, 2);
    EXPECT_EQ(g_itemDatabase.FindWeaponPrototype("dagger")->bonusBytes[0], 8);
    EXPECT_EQ(g_itemDatabase.FindQuestItemPrototype("old_key")->zones, std::vector<std::string>{"island"});
    EXPECT_EQ(g_itemDatabase.FindQuestItemPrototype("barrow_key")->zones, std::vector<std::string>{"Barrow"});
    EXPECT_EQ(g_itemDatabase.FindQuickItemPrototype("scroll of fire")->spellText, "firearrow{e1}");
    const CRuneRecord* rune = g_spellDatabase.FindRuneRecord("fe");
    ASSERT_NE(rune, nullptr);
    EXPECT_EQ(rune->name, "Foes Only");
    const CSpellPrototype* fireball = g_spellDatabase.FindSpellPrototype("fireball");
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->allowance[2], 1);
    EXPECT_FLOAT_EQ(fireball->lightColour[1], 0.4f);
}

TEST_F(DatabaseTest, NamesAreExactAndALaterRecordOfANameWins)
{
    // Each table is a chunk holding one chunk 1 per record. Chunk 2 fills the weapons and chunk 5
    // the quest items; in a record, field 0 is the name and, for weapons, field 5 the figure
    // number.
    const std::vector<uint8_t> bytes = WriteTagArchive([](CTagArchive& a) {
        a.BeginChunk(2);
        for (int i = 0; i < 3; ++i) {
            a.BeginChunk(1);
            TextField(a, 0, i == 2 ? "Blade" : "blade");
            // The figure number is the record's position, so a lookup shows which record it found:
            // "blade" is written at 0 and 1 and gives 1, "Blade" is written at 2 and gives 2.
            IntField(a, 5, i);
            a.EndChunk();
        }
        a.EndChunk();
        a.BeginChunk(5);
        a.BeginChunk(1);
        TextField(a, 0, "token");
        a.EndChunk();
        a.EndChunk();
        a.BeginChunk(6);
        a.EndChunk();
    });
    CItemDatabase database;
    std::string error;
    ASSERT_TRUE(ReadItemDatabase(database, bytes.data(), bytes.size(), error)) << error;
    // A repeated name replaces only the index entry; the earlier record keeps its place in the
    // table, so later positions do not shift.
    EXPECT_EQ(database.weapons.Size(), 3);
    EXPECT_EQ(database.FindWeaponPrototype("blade")->figureNumber, 1);
    EXPECT_EQ(database.FindWeaponPrototype("Blade")->figureNumber, 2);
    EXPECT_EQ(database.FindWeaponPrototype("BLADE"), nullptr);
    // Fields left out read as zero and empty; the constructible flag too.
    const CQuestItemPrototype* token = database.FindQuestItemPrototype("token");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->constructible, 0);
    EXPECT_EQ(token->price, 0.0f);
    EXPECT_TRUE(token->zones.empty());
    EXPECT_EQ(database.loot.Size(), 0);
    // The last valid position is 2; one past it gives null instead of a read beyond the table.
    EXPECT_EQ(database.weapons.Get(3), nullptr);
}

TEST_F(DatabaseTest, SpellIndexesAndNameScans)
{
    const std::vector<uint8_t> bytes = WriteTagArchive([](CTagArchive& a) {
        a.BeginChunk(1);
        for (const char* name : {"Bolt", "Other", "bolt"}) {
            a.BeginChunk(1);
            TextField(a, 0, name);
            // All three records share the key "bolt" and differ only in their name, which tells a
            // lookup by key from a scan by name.
            TextField(a, 1, "bolt");
            a.EndChunk();
        }
        a.EndChunk();
        a.BeginChunk(2);
        for (const char* code : {"fg", "fe"}) {
            a.BeginChunk(1);
            // The code is a field of four bytes. Two letters are copied without a terminator, and
            // the zeroed array supplies the other two bytes.
            uint8_t bytes4[4] = {};
            std::memcpy(bytes4, code, 2);
            a.Field(1, bytes4, 4);
            TextField(a, 0, code);
            a.EndChunk();
        }
        a.EndChunk();
    });
    std::string error;
    // This reads into the global because the static CSpellManager lookups below are given no
    // database of their own.
    ASSERT_TRUE(ReadSpellDatabase(g_spellDatabase, bytes.data(), bytes.size(), error)) << error;
    // The index finds the later record of a key; the name scan the first name that matches.
    EXPECT_EQ(g_spellDatabase.FindPrototypeIndex("bolt"), 2);
    // The index goes by key with exact case, so a record's name "Bolt" does not help here. The
    // scan in the next check ignores case and returns the key of the record it matches.
    EXPECT_EQ(g_spellDatabase.FindPrototypeIndex("Bolt"), -1);
    EXPECT_EQ(CSpellManager::GetPrototypeKey("BOLT"), "bolt");
    EXPECT_EQ(g_spellDatabase.FindRuneIndex("fg"), 0);
    EXPECT_EQ(g_spellDatabase.FindRuneIndex("fe"), 1);
    EXPECT_EQ(CSpellManager::GetRuneCode("FE"), "fe");
    // No allowance field: every allowance byte is 0.
    for (uint8_t b : g_spellDatabase.prototypes[0].allowance)
        EXPECT_EQ(b, 0);
    // The sample had five templates here and this archive has none, so a successful read also
    // empties tables that the archive leaves out.
    EXPECT_TRUE(g_spellDatabase.templates[0].empty());
}

TEST_F(DatabaseTest, MissingAndDamagedDatabasesAreFatalAndChangeNothing)
{
    TempDir dir;
    // The directory is still empty, so the archive file itself is missing.
    EXPECT_THROW(LoadItemDatabase(dir.Path() + "/", "database.res"), CFatalReport);

    CResWriter empty;
    // This archive opens properly but has no database entry, a different failure from a missing
    // file.
    empty.Add("other.bin", std::string_view("x"));
    ASSERT_TRUE(empty.Write(dir.File("empty.res")));
    EXPECT_THROW(LoadItemDatabase(dir.Path() + "/", "empty.res"), CFatalReport);
    EXPECT_THROW(LoadSpellDatabase(dir.Path() + "/", "empty.res"), CFatalReport);

    // A cut entry: its tables are refused and the loaded ones stay.
    CMappedResource sample;
    ASSERT_TRUE(sample.OpenResource((kGameRes + "database.res").c_str(), false));
    uint32_t size = 0;
    uint8_t* items = sample.GetResource("items.idb", &size);
    ASSERT_NE(items, nullptr);
    CResWriter cut;
    // Half the entry under its proper name: it is found, and the failure comes only when its
    // content is read.
    cut.Add("items.idb", items, size / 2);
    sample.CloseFile(items);
    ASSERT_TRUE(cut.Write(dir.File("cut.res")));
    EXPECT_THROW(LoadItemDatabase(dir.Path() + "/", "cut.res"), CFatalReport);
    // These are the weapons that the fixture loaded. Reading straight into the global before the
    // whole entry has proved good would break this.
    EXPECT_EQ(g_itemDatabase.weapons.Size(), 8);
}

TEST_F(DatabaseTest, TablesLongerThanAKindWordCanAddressAreRefused)
{
    const std::vector<uint8_t> bytes = WriteTagArchive([](CTagArchive& a) {
        a.BeginChunk(2);
        // A kind word has 16 bits for a position in a table. 65536 records are one more than the
        // 65535 named in the error text; empty records are enough, since only their number
        // matters.
        for (int i = 0; i < 65536; ++i) {
            a.BeginChunk(1);
            a.EndChunk();
        }
        a.EndChunk();
    });
    std::string error;
    EXPECT_FALSE(ReadItemDatabase(g_itemDatabase, bytes.data(), bytes.size(), error));
    EXPECT_NE(error.find("65535"), std::string::npos);
    EXPECT_EQ(g_itemDatabase.weapons.Size(), 8);
    // The string is used again, so the first reader's message must not remain in it.
    error.clear();
    // The spell reader gets the same bytes. Its chunk 2 holds runes, as in the spell index test,
    // so here the rune table is too long.
    EXPECT_FALSE(ReadSpellDatabase(g_spellDatabase, bytes.data(), bytes.size(), error));
    EXPECT_EQ(g_spellDatabase.prototypes.size(), 42u);
}
