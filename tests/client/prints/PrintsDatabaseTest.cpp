// The prints database: the layout of "prints.db" (pinned bytes), the tables read by position, the
// chunks that may be missing, the fatal texts of a missing archive or entry, and the sample file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/prints/PrintsDatabase.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "support/QuietFatalReports.h"
#include "support/TagArchiveBytes.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

// A table chunk of the records, each written by its own serialise operation.
template <class Record>
void WritePrintTable(CTagArchive& archive, uint8_t tag, std::vector<Record> records)
{
    archive.BeginChunk(tag);
    for (Record& record : records) {
        archive.BeginChunk(1);
        record.Serialize(archive);
        archive.EndChunk();
    }
    archive.EndChunk();
}

CPrintRecord PrintRecordOf(const char* name, SPrintParameters dry, SPrintParameters wet)
{
    CPrintRecord r;
    r.name = name;
    r.dry = dry;
    r.wet = wet;
    return r;
}

std::string PrintsHex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

} // namespace

TEST(PrintsDatabaseTest, OneRecordPerTableIsLaidOutAsTheArchiveOfThreeTables)
{
    CFootPrintRecord foot;
    foot.name = "mud";
    foot.dry = {0.5f, 300, 60};
    foot.wet = {0.75f, 600, 90};
    foot.third = {0.25f, 30, 6};
    const std::vector<uint8_t> bytes = WriteTagArchive([&](CTagArchive& a) {
        WritePrintTable(a, 1, std::vector<CPrintRecord>{PrintRecordOf("grass", {1.0f, 100, 20}, {0.5f, 50, 10})});
        WritePrintTable(a, 2, std::vector<CFootPrintRecord>{foot});
        WritePrintTable(a, 3, std::vector<CPrintRecord>{PrintRecordOf("rock", {0.0f, 7, 1}, {})});
    });
    // The archive's own root and field encoding around tags 1, 2, 3 / 1 / 1, 2, 3, 10 / 1, 2, 3.
    EXPECT_EQ(PrintsHex(bytes), "015b01000001640160010c677261737300022401080000803f020864000000030814000000032401080000003f020832000000"
                          "03080a0000000288018401086d756400022401080000003f02082c01000003083c000000032401080000403f020858"
                          "02000003085a0000000a2401080000803e02081e0000000308060000000362015e010a726f636b0002240108000000"
                          "0002080700000003080100000003240108000000000208000000000308000000000000020c020801000000");

    CPrintsDatabase db;
    std::string error;
    ASSERT_TRUE(db.Read(bytes.data(), bytes.size(), error)) << error;
    ASSERT_EQ(db.bloodTable.size(), 1u);
    ASSERT_EQ(db.footTable.size(), 1u);
    ASSERT_EQ(db.fireTable.size(), 1u);
    EXPECT_EQ(db.bloodTable[0].name, "grass");
    EXPECT_EQ(db.bloodTable[0].dry.life, 100);
    EXPECT_EQ(db.bloodTable[0].wet.fadeTicks, 10);
    EXPECT_EQ(db.footTable[0].name, "mud");
    EXPECT_FLOAT_EQ(db.footTable[0].wet.opacity, 0.75f);
    EXPECT_EQ(db.footTable[0].third.life, 30);
    EXPECT_EQ(db.fireTable[0].dry.life, 7);
    // A record with opacity 0 makes no print.
    EXPECT_FALSE(db.fireTable[0].dry.IsValid());
    EXPECT_TRUE(db.bloodTable[0].dry.IsValid());
}

TEST(PrintsDatabaseTest, MissingChunksLeaveTheirTablesAndTriplesEmpty)
{
    // Chunk 2 is missing (no plain footprints); the blood record lacks its wet triple; the fire
    // table is shorter than the classes.
    const std::vector<uint8_t> bytes = WriteTagArchive([&](CTagArchive& a) {
        a.BeginChunk(1);
        a.BeginChunk(1);
        std::string name = "dry only";
        a.FieldString(1, name);
        a.BeginChunk(2);
        float opacity = 0.5f;
        int32_t life = 40, fade = 8;
        a.Field(1, &opacity, 4);
        a.Field(2, &life, 4);
        a.Field(3, &fade, 4);
        a.EndChunk();
        a.EndChunk();
        a.EndChunk();
        WritePrintTable(a, 3, std::vector<CPrintRecord>{PrintRecordOf("a", {1, 1, 1}, {1, 1, 1}), PrintRecordOf("b", {1, 2, 2}, {})});
    });
    CPrintsDatabase db;
    db.footTable.assign(3, CFootPrintRecord());
    std::string error;
    ASSERT_TRUE(db.Read(bytes.data(), bytes.size(), error)) << error;
    // A table whose chunk is missing stays as it was.
    EXPECT_EQ(db.footTable.size(), 3u);
    ASSERT_EQ(db.bloodTable.size(), 1u);
    EXPECT_TRUE(db.bloodTable[0].dry.IsValid());
    EXPECT_FALSE(db.bloodTable[0].wet.IsValid());
    EXPECT_EQ(db.bloodTable[0].wet.life, 0);
    EXPECT_NE(db.FindFire(1), nullptr);
    EXPECT_EQ(db.FindFire(2), nullptr);
    EXPECT_EQ(db.FindFire(-1), nullptr);
    EXPECT_EQ(db.FindBlood(15), nullptr);
}

TEST(PrintsDatabaseTest, AMissingArchiveOrEntryIsFatalWithTheGamesTexts)
{
    CQuietFatalReports quiet;
    TempDir dir;
    CPrintsDatabase db;
    const std::string folder = dir.Path() + "/";
    try {
        db.Load(folder);
        ADD_FAILURE() << "a missing archive loaded";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't open database file \"" + folder + "database.res\"\n");
    }
    CResWriter archive;
    archive.Add("acks.db", std::string_view("x"));
    ASSERT_TRUE(archive.Write(folder + "database.res"));
    try {
        db.Load(folder);
        ADD_FAILURE() << "an archive without prints.db loaded";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Can't open terrain prints database\n");
    }
}

TEST(PrintsDatabaseTest, TheSampleDatabaseDescribesTheSampleGround)
{
    CPrintsDatabase db;
    EXPECT_EQ(db.Load(std::string(BRANTOVELLE_GAME_DIR) + "/res/"), 1);
    // Classes 0 to 8: the sample grounds and the outside of the map, which takes no prints.
    ASSERT_EQ(db.bloodTable.size(), 9u);
    ASSERT_EQ(db.footTable.size(), 9u);
    ASSERT_EQ(db.fireTable.size(), 9u);
    EXPECT_EQ(db.bloodTable[0].name, "grass");
    EXPECT_TRUE(db.footTable[1].dry.IsValid());
    // Dry rock keeps no footprints; wet rock does.
    EXPECT_FALSE(db.footTable[2].dry.IsValid());
    EXPECT_TRUE(db.footTable[2].wet.IsValid());
    EXPECT_FALSE(db.bloodTable[8].dry.IsValid());
    EXPECT_EQ(db.FindFoot(14), nullptr);
}
