/*
 * Builds lever lists in memory as tagged chunks and checks the records read back from them. The
 * byte builder feeds both tests: one hands the bytes straight to the reader, the other packs them
 * into a resource archive in a temporary directory and loads that. Together they cover duplicate
 * names, an absent field, an oversized count, an absent list and an archive without the lever
 * file.
 */
#include "world/objects/statics/LeversDatabase.h"

#include <gtest/gtest.h>

#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TestLever {
    std::string name;
    int32_t pointCount = -1; // -1: no field 2
    uint32_t duration = 0;
};

// Without the list even the outer chunk is left out, so the reader meets a stream with no levers
// at all, not an empty list.
Bytes LeversBytes(const std::vector<TestLever>& levers, bool withList = true)
{
    CMemoryStream stream;
    CTagArchive a;
    a.Open(stream, false, 1);
    if (withList) {
        a.BeginChunk(1);
        for (TestLever lever : levers) {
            a.BeginChunk(1);
            a.FieldString(0, lever.name);
            float points[4] = {1, 2, 3, 4};
            a.Field(1, points, 16);
            if (lever.pointCount >= 0)
                a.Field(2, &lever.pointCount, 4);
            float factor = 0.5f;
            a.Field(3, &factor, 4);
            a.Field(4, &lever.duration, 4);
            std::string sound = lever.name + ".wav";
            a.FieldString(6, sound);
            a.EndChunk();
        }
        a.EndChunk();
    }
    a.Close(stream);
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

TEST(LeversDatabase, RecordsAreFoundByTheirLastName)
{
    CLeversDatabase database;
    // Both "gate" records are kept, hence three records, but the lookup gives the later one with
    // duration 30.
    Bytes bytes = LeversBytes({{"gate", 2, 20}, {"plain"}, {"gate", 9, 30}});
    std::string error;
    ASSERT_TRUE(ReadLeversDatabase(database, bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(database.GetRecords().size(), 3u);
    const CLeverRecord* gate = database.Find("gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->defaultDuration, 30u);
    EXPECT_EQ(gate->pointCount, 2); // the record has room for two
    // The four floats fill the points pair by pair, so the second point ends with 4.
    EXPECT_EQ(gate->points[1][1], 4.0f);
    EXPECT_EQ(gate->travelFactor, 0.5f);
    EXPECT_EQ(gate->moveSound, "gate.wav");
    EXPECT_EQ(database.Find("plain")->pointCount, 0);
    EXPECT_EQ(database.Find("Gate"), nullptr);

    // The database still holds three records here, so the empty result shows that reading replaces
    // the old contents.
    Bytes empty = LeversBytes({}, false);
    ASSERT_TRUE(ReadLeversDatabase(database, empty.data(), empty.size(), error));
    EXPECT_TRUE(database.GetRecords().empty());
}

TEST(LeversDatabase, LoadsFromTheArchiveOrReports)
{
    TempDir dir;
    CResWriter writer;
    writer.Add("Levers.ldb", LeversBytes({{"door", 1, 5}}));
    writer.Write(dir.File("database.res"));
    CLeversDatabase database;
    EXPECT_EQ(LoadLeversDatabase(database, dir.File("database.res")), 1);
    ASSERT_NE(database.Find("door"), nullptr);

    SetFatalReportsThrow(true);
    CResWriter other;
    other.Add("units.udb", Bytes{1});
    other.Write(dir.File("other.res"));
    try {
        LoadLeversDatabase(database, dir.File("other.res"));
        // Reached only when the load returns without a report, since adding a failure does not
        // throw.
        ADD_FAILURE() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_NE(std::string(report.what()).find("Can't open Levers database"), std::string::npos);
    }
    SetFatalReportsThrow(false);
}

} // namespace
