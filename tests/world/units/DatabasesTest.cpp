// The perks and units databases: the sample databases of the installation, name indexes and derived
// indices, the loading rules of fixtures written here, and refusal of missing, cut and damaged files.
#include <gtest/gtest.h>

#include "core/streams/MemoryStream.h"
#include "core/base/ReportError.h"
#include "core/streams/TagArchive.h"
#include "support/TagArchiveBytes.h"
#include "support/TempDir.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "writers/ResWriter.h"

namespace {

// Both databases are entries of this one archive. The sample tests compare against its contents,
// so a change to the installed data can fail them with no change in the code.
const std::string kSampleDatabase = std::string(BRANTOVELLE_GAME_DIR) + "/res/database.res";

// Perks named as given, in one table (chunk 2).
std::vector<uint8_t> PerkTable(const std::vector<std::string>& names)
{
    return WriteTagArchive([&](CTagArchive& a) {
        // Chunks nest, so each BeginChunk needs its EndChunk. Ids count within their parent: chunk
        // 1 is one perk here, but the skill table at the top level.
        a.BeginChunk(2);
        for (size_t i = 0; i < names.size(); ++i) {
            a.BeginChunk(1);
            TextField(a, 1, names[i]);
            // Field 19 is read back as the bonus. Numbering the perks from 1 tells records apart
            // even when their names differ only in case.
            IntField(a, 19, static_cast<int32_t>(i + 1));
            a.EndChunk();
        }
        a.EndChunk();
    });
}

// Makes fatal reports throw CFatalReport, so that a test can catch one and read its message.
// TearDown restores the setting and empties both global databases, since the tests of fatal loads
// work on them and must leave nothing for the next test.
class DatabasesTest : public ::testing::Test {
protected:
    void SetUp() override { SetFatalReportsThrow(true); }
    void TearDown() override
    {
        SetFatalReportsThrow(false);
        g_perksDatabase = CPerksDatabase();
        g_unitsDatabase.Clear();
    }
};

} // namespace

// Checks known records of the installed perks, and that a skill required by name also carries its
// index in the skill table.
TEST_F(DatabasesTest, SamplePerksLoadFromTheInstallation)
{
    CPerksDatabase perks;
    LoadPerksDatabase(perks, kSampleDatabase);
    ASSERT_EQ(perks.GetSkillCount(), 8);
    EXPECT_EQ(perks.GetSkillDefinition(1)->name, "archery");
    EXPECT_EQ(perks.GetSkillDefinition(1)->statWords, std::vector<std::string>{"dexterity"});
    ASSERT_EQ(perks.GetPerkCount(), 78);
    const int toughness = perks.FindPerkIndex("TOUGHNESS 2");
    // The query in capitals finds the mixed-case record. Indices count from 0, so 49 is the
    // fiftieth of the 78 perks and can go straight to GetPerk.
    EXPECT_EQ(toughness, 3 * 16 + 1);
    const CPerkRecord* perk = perks.GetPerk(toughness);
    EXPECT_EQ(perk->name, "Toughness 2");
    EXPECT_EQ(perk->firstText, "Toughness");
    EXPECT_EQ(perks.GetSkillDefinition(1)->firstText, "archery");
    EXPECT_EQ(perk->bonus, 20u);
    EXPECT_EQ(perk->requiredPerk, "Toughness 1");
    // A perk that asks for no skill holds kNoSkill, so code must test for it before using the
    // value as an index.
    EXPECT_EQ(perk->requiredSkillIndex, CPerkRecord::kNoSkill);
    EXPECT_EQ(perk->enabled, 1);
    const CPerkRecord* bow = perks.FindPerk("Bow Mastery 3");
    EXPECT_EQ(bow->requiredSkill, "archery");
    // The index is derived from the name "archery" and agrees with GetSkillDefinition(1) above.
    EXPECT_EQ(bow->requiredSkillIndex, 1);
    EXPECT_EQ(bow->requiredSkillLevel, 30);
    EXPECT_EQ(bow->costLevel, 15);
    EXPECT_EQ(perks.FindPerk("Might 2")->requiredStrength, 25.0f);
}

// Follows the links between the tables: a prototype leads to its base record by index, a base
// record's parts lead to part definitions by index, and a hero template shares its name with the
// prototype it completes.
TEST_F(DatabasesTest, SampleUnitsLoadWithTheirIndexes)
{
    CUnitsDatabase units;
    LoadUnitsDatabase(units, kSampleDatabase);
    const CUnitPrototype* hero = units.FindPrototype("Human Hero");
    // ASSERT stops the test here, because the next line would otherwise read through a null
    // pointer.
    ASSERT_NE(hero, nullptr);
    const CUnitBaseRecord* human = units.GetBaseRecord(hero->baseIndex);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->name, "Human");
    EXPECT_EQ(human->objectKind, 50);
    EXPECT_EQ(human->bodyParts[4].name, "Human Leg");
    // The part's index points into the table of definitions. It is signed because -1 marks an
    // absent part, so the cast holds only for a part that exists, as this leg does; -1 would turn
    // into a huge index.
    EXPECT_EQ(units.BodyParts()[static_cast<size_t>(human->bodyParts[4].index)].kind, 3);
    EXPECT_FLOAT_EQ(human->bodyParts[1].share, 0.4f);
    EXPECT_EQ(human->stepSounds.size(), 4u);
    EXPECT_EQ(human->mouth[3], 8);
    // The factors are stored for modes 3, 2, 1, 0: each mode of the sample kinds is slower than the
    // one before it (run, walk, sneak, crawl).
    for (const CUnitBaseRecord& base : units.BaseRecords())
        for (int i = 1; i < 4; ++i)
            EXPECT_LE(base.modeFactors[i], base.modeFactors[i - 1]) << base.name << " mode " << 3 - i;
    EXPECT_EQ(hero->weapon1, "short sword.iron");
    EXPECT_EQ(hero->senses[1], 50.0f);
    EXPECT_EQ(hero->morph[2], 0.5f);

    // The same name finds two records: the prototype above gives weapon and senses, the template
    // skills, perks and money.
    const CHeroTemplate* heroTemplate = units.FindHeroTemplate("Human Hero");
    ASSERT_NE(heroTemplate, nullptr);
    EXPECT_EQ(heroTemplate->skills[0], 10);
    EXPECT_EQ(heroTemplate->perks, std::vector<std::string>{"Toughness 1"});
    EXPECT_EQ(heroTemplate->money, 100);
    EXPECT_NE(units.FindHeroTemplate("F"), nullptr);
    EXPECT_TRUE(units.FindHeroTemplate("F")->spells.empty());

    // The wisp has neither limbs nor legs: parts of size 0 are absent and name no definition.
    const CUnitBaseRecord* wisp = units.FindBaseRecord("Wisp");
    ASSERT_NE(wisp, nullptr);
    EXPECT_EQ(wisp->bodyParts[4].baseMax, 0.0f);
    EXPECT_EQ(wisp->bodyParts[4].index, -1);

    EXPECT_EQ(units.GetUnitKind("Wolf"), 51);
    EXPECT_EQ(units.GetUnitKind("unhuma Villager"), 50);
    // The AI takes a unit for a human by the start of its prototype's name: every humanoid that no
    // player leads (no hero template completes it) is named so.
    for (const CUnitPrototype& prototype : units.Prototypes())
        if (units.GetUnitKind(prototype.name) == 50 && units.FindHeroTemplate(prototype.name) == nullptr) {
            // With start position 0, rfind can match only at the very beginning, so this tests the
            // prefix without searching the rest of the name.
            EXPECT_EQ(prototype.name.rfind("unhu", 0), 0u) << prototype.name;
        }
    // An unknown name yields a marker value and not a report, so callers have to compare against
    // it.
    EXPECT_EQ(units.GetUnitKind("Dragon"), kUnknownUnitKind);
    EXPECT_EQ(units.GetPrototype(-1), nullptr);
    // The record count is one past the last valid index, so this and the -1 above test both ends
    // of the range.
    EXPECT_EQ(units.GetBaseRecord(static_cast<int>(units.BaseRecords().size())), nullptr);
}

TEST_F(DatabasesTest, PerkLookupsIgnoreCaseAndFindTheFirst)
{
    CPerksDatabase perks;
    std::string error;
    // The first and third names are equal once case is ignored, and the lookup must settle on
    // index 0.
    const std::vector<uint8_t> bytes = PerkTable({"Alpha", "beta", "ALPHA"});
    ASSERT_TRUE(ReadPerksDatabase(perks, bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(perks.FindPerkIndex("alpha"), 0);
    EXPECT_EQ(perks.FindPerk("BETA")->bonus, 2u);
    EXPECT_EQ(perks.FindPerk("gamma"), nullptr);
    // The index comes from the record itself and not from its name: the third perk gives 2,
    // although looking up "ALPHA" by name would give 0.
    EXPECT_EQ(perks.IndexOfPerk(perks.GetPerk(2)), 2);
    CPerkRecord outside;
    // A record that is not an element of the table gives -1, even though its type fits.
    EXPECT_EQ(perks.IndexOfPerk(&outside), -1);
    EXPECT_EQ(perks.GetPerk(3), nullptr);

    // A database without chunk 2 leaves the perk table as it was.
    const std::vector<uint8_t> skillsOnly = WriteTagArchive([](CTagArchive& a) {
        // The outer chunk 1 is the skill table and the inner chunk 1 a single skill.
        a.BeginChunk(1);
        a.BeginChunk(1);
        TextField(a, 1, "melee");
        a.BeginChunk(10);
        // Field 1 means a stat word inside chunk 10, though it is the name one level up. It
        // repeats once per word, and the order is kept.
        TextField(a, 1, "strength");
        TextField(a, 1, "dexterity");
        a.EndChunk();
        a.EndChunk();
        a.EndChunk();
    });
    ASSERT_TRUE(ReadPerksDatabase(perks, skillsOnly.data(), skillsOnly.size(), error)) << error;
    // The same object is read into twice: the three perks of the first read stay, and the skill
    // table is filled beside them.
    EXPECT_EQ(perks.GetPerkCount(), 3);
    ASSERT_EQ(perks.GetSkillCount(), 1);
    EXPECT_EQ(perks.GetSkillDefinition(0)->statWords, (std::vector<std::string>{"strength", "dexterity"}));
    perks.ClearSkillTable();
    EXPECT_EQ(perks.GetSkillCount(), 0);
}

TEST_F(DatabasesTest, CutOrDamagedEntriesAreRefusedAndChangeNothing)
{
    CPerksDatabase perks;
    std::string error;
    const std::vector<uint8_t> bytes = PerkTable({"Alpha", "Beta"});
    ASSERT_TRUE(ReadPerksDatabase(perks, bytes.data(), bytes.size(), error));
    // Nothing at all, a single byte and half of the archive: each must be reported as cut short.
    for (size_t length : {size_t(0), size_t(1), bytes.size() / 2}) {
        // Cleared each time, so that the text checked below comes from this read and not from the
        // one before.
        error.clear();
        EXPECT_FALSE(ReadPerksDatabase(perks, bytes.data(), length, error)) << length;
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        // The two perks of the good read must survive each failed one, so a refused read may not
        // leave a half-filled table.
        EXPECT_EQ(perks.GetPerkCount(), 2);
    }
    CUnitsDatabase units;
    EXPECT_FALSE(units.Read(bytes.data(), 3, error));

    // Every cut of a real units database either reads or is refused; nothing crashes or hangs.
    TempDir dir;
    CResWriter writer;
    // Chunk 3 holds the prototypes. Field 0 is the name and field 1 the base record, here one that
    // does not exist.
    const std::vector<uint8_t> unitBytes = WriteTagArchive([](CTagArchive& a) {
        a.BeginChunk(3);
        for (const char* name : {"One", "Two"}) {
            a.BeginChunk(1);
            TextField(a, 0, name);
            TextField(a, 1, "Nobody");
            a.EndChunk();
        }
        a.EndChunk();
    });
    // The loop runs up to and including the full size, so the uncut archive is tried as well.
    for (size_t length = 0; length <= unitBytes.size(); ++length) {
        // A fresh database for each length keeps the prototypes of an earlier read out of the
        // count.
        CUnitsDatabase cut;
        std::string why;
        if (cut.Read(unitBytes.data(), length, why)) {
            EXPECT_LE(cut.Prototypes().size(), 2u);
        } else {
            // A refusal has to give its reason, since the caller has nothing else to report.
            EXPECT_FALSE(why.empty());
        }
    }
    // A prototype naming a missing base record keeps index -1.
    ASSERT_TRUE(units.Read(unitBytes.data(), unitBytes.size(), error));
    EXPECT_EQ(units.FindPrototype("Two")->baseIndex, -1);
    // The unresolved -1 can be passed on as it is: GetBaseRecord answers it with null.
    EXPECT_EQ(units.GetBaseRecord(units.FindPrototype("Two")->baseIndex), nullptr);
}

TEST_F(DatabasesTest, MissingArchivesEntriesAndDamageAreFatal)
{
    TempDir dir;
    try {
        LoadPerksDatabase(g_perksDatabase, dir.File("database.res"));
        // FAIL returns from the test and throws nothing, so the catch below does not swallow it.
        // Without this line a load that came back quietly would pass.
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't open database file \"" + dir.File("database.res") + "\"\n");
    }

    // This archive opens but has no entries, so the message names the missing database and not the
    // file.
    CResWriter empty;
    ASSERT_TRUE(empty.Write(dir.File("empty.res")));
    EXPECT_THROW(
        {
            try {
                LoadPerksDatabase(g_perksDatabase, dir.File("empty.res"));
            } catch (const CFatalReport& report) {
                EXPECT_EQ(std::string(report.what()), "Can't open perks database\n");
                // The inner catch checks the text and must throw again, or EXPECT_THROW would see
                // no exception and fail.
                throw;
            }
        },
        CFatalReport);
    EXPECT_THROW(
        {
            try {
                LoadUnitsDatabase(g_unitsDatabase, dir.File("empty.res"));
            } catch (const CFatalReport& report) {
                EXPECT_EQ(std::string(report.what()), "Can't open units database\n");
                throw;
            }
        },
        CFatalReport);

    CResWriter damaged;
    // Both entries exist under the names the loaders look for, so the report must come from their
    // contents and not from a missing entry.
    damaged.Add("perks.pdb", std::string_view("\x01\x7F garbage"));
    damaged.Add("units.udb", std::string_view("\x01\x7F garbage"));
    ASSERT_TRUE(damaged.Write(dir.File("damaged.res")));
    // The first pass loads the perks and the second the units; both must call the entry damaged.
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                LoadPerksDatabase(g_perksDatabase, dir.File("damaged.res"));
            else
                LoadUnitsDatabase(g_unitsDatabase, dir.File("damaged.res"));
            FAIL() << "no report";
        } catch (const CFatalReport& report) {
            EXPECT_NE(std::string(report.what()).find("Damaged"), std::string::npos) << report.what();
        }
    }
}

TEST_F(DatabasesTest, SoundCountsMatchPrefixesWhateverTheCase)
{
    CUnitsDatabase units;
    LoadUnitsDatabase(units, kSampleDatabase);
    // Counts, for each base record, the files whose names begin with one of its step sound
    // prefixes. The prefixes come from the database, so the load has to come first.
    units.CountSounds({"Step_Grass01.wav", "step_grass02.WAV", "grass_step_grass.wav", "STEP_STONE1.wav", "wolf_step.wav"});
    const CUnitBaseRecord* human = units.FindBaseRecord("Human");
    // The counts run parallel to stepSounds: one entry per prefix at the same index, with 0 where
    // no file fits. ASSERT guards the indexing below.
    ASSERT_EQ(human->stepSoundCounts.size(), 4u);
    EXPECT_EQ(human->stepSoundCounts[0], 2); // not the one that holds the prefix elsewhere
    EXPECT_EQ(human->stepSoundCounts[1], 0);
    EXPECT_EQ(human->stepSoundCounts[2], 1);
    // Each base record counts by its own prefixes, so the wolf finds only its one file among the
    // same five names.
    EXPECT_EQ(units.FindBaseRecord("Wolf")->stepSoundCounts[0], 1);
}
