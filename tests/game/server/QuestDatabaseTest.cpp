/*
 * Builds quest data in memory in two forms, a tagged binary archive and compiled registry source,
 * and checks what the database holds after reading each. QuestsImage and Registry make the input
 * bytes; the first two tests feed them to a database of their own. The registry is applied on top
 * of tables already read, since it may add names but not replace them. The remaining tests go
 * through LoadQuestDatabase, which takes a folder, reports a missing file or entry as fatal, and
 * on success fills the global g_questDatabase.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "game/server/QuestDatabase.h"
#include "support/TempDir.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// The string is taken by value, so a literal becomes a named, modifiable string to pass to
// FieldString.
void Text(CTagArchive& a, uint8_t tag, std::string text) { a.FieldString(tag, text); }
// The parameter is a local copy whose address can be passed; 4 is the size of the float in bytes.
void Float(CTagArchive& a, uint8_t tag, float v) { a.Field(tag, &v, 4); }

// A "quests.qdb" image: quests named as given, each with places (1, 2), (3, 4) and a stray 5;
// one briefing with two lists.
std::vector<uint8_t> QuestsImage(const std::vector<std::string>& questNames)
{
    // Chunks nest, so each BeginChunk needs its EndChunk before Close. Top-level chunk 1 holds the
    // quests and chunk 2 the briefings; inside both, one record is again a chunk 1.
    CMemoryStream stream;
    CTagArchive a;
    a.Open(stream, false);
    a.BeginChunk(1);
    int order = 0;
    for (const std::string& name : questNames) {
        a.BeginChunk(1);
        Text(a, 0, name);
        Float(a, 1, 10.0f);
        // Numbered from 1 by position, so records of the same name can be told apart: "Lost",
        // "Wolves", "Lost" get 1, 2 and 3.
        int32_t n = ++order;
        a.Field(6, &n, 4);
        a.BeginChunk(7);
        // Coordinates are separate fields with one repeated tag; only their order makes them
        // pairs.
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
            Float(a, 1, v);
        a.EndChunk();
        a.EndChunk();
    }
    a.EndChunk();
    a.BeginChunk(2);
    a.BeginChunk(1);
    Text(a, 0, "Meet");
    Float(a, 2, 25.0f);
    a.BeginChunk(3);
    Text(a, 1, "healing potion");
    Text(a, 1, "old key");
    a.EndChunk();
    // Chunk 3 is read back as giveItems and chunk 9 as completeZones. With no list written for
    // giveQuests, that one has to stay empty.
    a.BeginChunk(9);
    Text(a, 1, "z.Tz1T");
    a.EndChunk();
    a.EndChunk();
    a.EndChunk();
    a.Close(stream);
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

std::vector<uint8_t> Registry(const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, which gtest allows only in functions returning void; after a
    // failure the caller still gets whatever bytes there are.
    EXPECT_TRUE(CompileRegSource(source, "quest.reg", bytes, error)) << error;
    return bytes;
}

TEST(QuestDatabase, ReadsBothTablesAndFindsTheLaterOfTwoNames)
{
    CQuestDatabase db;
    const std::vector<uint8_t> image = QuestsImage({"Lost", "Wolves", "Lost"});
    std::string error;
    ASSERT_TRUE(db.Read(image.data(), image.size(), error)) << error;
    ASSERT_EQ(3u, db.Quests().size());
    const CQuestRecord* lost = db.FindQuest("Lost");
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ(3, lost->order); // the later record of the name
    ASSERT_EQ(2u, lost->places.size()); // the odd fifth value has no partner
    EXPECT_EQ(3.0f, lost->places[1].x);
    EXPECT_EQ(4.0f, lost->places[1].y);
    EXPECT_EQ(nullptr, db.FindQuest("lost")); // names are case-sensitive
    const CBriefingRecord* meet = db.FindBriefing("Meet");
    ASSERT_NE(nullptr, meet);
    EXPECT_EQ(25.0f, meet->money);
    EXPECT_EQ((CStringArray{"healing potion", "old key"}), meet->giveItems);
    EXPECT_EQ((CStringArray{"z.Tz1T"}), meet->completeZones);
    EXPECT_TRUE(meet->giveQuests.empty());

    // Damaged bytes leave the tables as they were.
    const std::vector<uint8_t> cut(image.begin(), image.begin() + 5);
    // The database already holds three quests, so a read that cleared the tables before failing
    // would show here.
    EXPECT_FALSE(db.Read(cut.data(), cut.size(), error));
    EXPECT_EQ(3u, db.Quests().size());
}

TEST(QuestDatabase, RegistryAddsOneQuestAndThreeBriefingsWithoutReplacing)
{
    CQuestDatabase db;
    const std::vector<uint8_t> image = QuestsImage({"Lost"});
    std::string error;
    ASSERT_TRUE(db.Read(image.data(), image.size(), error));

    // Each questplaces string stands for one point, extra braces and spaces ignored: "{1.5;2}"
    // gives (1.5, 2) and "{{3; 4}}" gives (3, 4), so four strings leave two places.
    const std::vector<uint8_t> pack = Registry(
        "[quest]\nstring name = \"Bandits\"\nfloat exp = 50.0\nfloat money = 20.5\nint zone index = 2\nint order = 4\n"
        "string[] questplaces = \"{1.5;2}\", \"{{3; 4}}\", \"{1;2;3}\", \"{7}\"\n"
        "[briefing receive]\nstring name = \"Bandits receive\"\nstring[] give items = \"short sword.iron\", \"\"\n"
        "string[] give quests = \"q.Bandits\"\n"
        "[briefing complete]\nstring name = \"Meet\"\nfloat money = 999.0\n");
    ASSERT_TRUE(ParseQuestRegistry(db, pack.data(), pack.size()));
    const CQuestRecord* bandits = db.FindQuest("Bandits");
    ASSERT_NE(nullptr, bandits);
    EXPECT_EQ(50.0f, bandits->experience);
    EXPECT_EQ(20.5f, bandits->money);
    EXPECT_EQ(2, bandits->zoneIndex);
    EXPECT_EQ(4, bandits->order);
    ASSERT_EQ(2u, bandits->places.size()); // one or three parts add no point
    EXPECT_EQ(1.5f, bandits->places[0].x);
    EXPECT_EQ(2.0f, bandits->places[0].y);
    EXPECT_EQ(3.0f, bandits->places[1].x);
    const CBriefingRecord* receive = db.FindBriefing("Bandits receive");
    ASSERT_NE(nullptr, receive);
    EXPECT_EQ((CStringArray{"short sword.iron"}), receive->giveItems); // the empty entry is dropped
    // The archive gave "Meet" 25 and the registry offers 999; the first one stays.
    EXPECT_EQ(25.0f, db.FindBriefing("Meet")->money); // a name already present is not replaced
    // The missing "briefing reject" section adds a record with the empty name, the first time only.
    ASSERT_NE(nullptr, db.FindBriefing(""));
    // Counted after the first registry, because the second has no briefing sections and must leave
    // this number alone. Its "Lost" offers 1.0 experience against the 10.0 already held.
    const size_t briefings = db.Briefings().size();
    const std::vector<uint8_t> again = Registry("[quest]\nstring name = \"Lost\"\nfloat exp = 1.0\n");
    ASSERT_TRUE(ParseQuestRegistry(db, again.data(), again.size()));
    EXPECT_EQ(10.0f, db.FindQuest("Lost")->experience);
    EXPECT_EQ(briefings, db.Briefings().size());

    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(ParseQuestRegistry(db, junk, sizeof junk));
}

TEST(QuestDatabase, MissingArchiveAndEntryAreFatal)
{
    TempDir dir;
    // Turns a fatal report into a CFatalReport exception, which both checks below rely on.
    SetFatalReportsThrow(true);
    // The folder is still empty, so this load fails for want of the archive itself.
    EXPECT_THROW(LoadQuestDatabase(dir.Path() + "/"), CFatalReport);
    CResWriter archive;
    // Now the archive exists but holds only another entry, which takes the load to its second way
    // of failing.
    archive.Add("units.udb", std::string_view("x"));
    ASSERT_TRUE(archive.Write(dir.File("database.res")));
    try {
        LoadQuestDatabase(dir.Path() + "/");
        // Reached only if the load returns normally.
        FAIL();
    } catch (const CFatalReport& report) {
        EXPECT_EQ("Can't open quests database\n", std::string(report.what()));
    }
    SetFatalReportsThrow(false);
}

#ifdef BRANTOVELLE_GAME_DIR
TEST(QuestDatabase, SampleDatabaseLoads)
{
    LoadQuestDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/");
    ASSERT_NE(nullptr, g_questDatabase.FindQuest("OldKey"));
    const CBriefingRecord* complete = g_questDatabase.FindBriefing("OldKey complete");
    ASSERT_NE(nullptr, complete);
    EXPECT_EQ((CStringArray{"old_key"}), complete->removeItems);
}
#endif

} // namespace
