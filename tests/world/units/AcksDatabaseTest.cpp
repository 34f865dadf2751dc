// The acknowledgement database: the sample of the installation with its kind maps, the refusal of
// damaged entries and the fatal errors of loading, and the client's choice of a sound.
#include <gtest/gtest.h>

#include "core/base/ReportError.h"
#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "support/TempDir.h"
#include "world/rules/AcksDatabase.h"
#include "writers/ResWriter.h"

namespace {

// The trailing slash is needed: the loader takes a folder string and joins the file name straight
// on to it, as the temporary folder case shows by passing its path with "/" added.
const std::string kGameRes = std::string(BRANTOVELLE_GAME_DIR) + "/res/";

void Text(CTagArchive& a, uint8_t tag, std::string text) { a.FieldString(tag, text); }
void Int(CTagArchive& a, uint8_t tag, int32_t v) { a.Field(tag, &v, 4); }

struct SEntry {
    int32_t chance;
    const char* sound;
    int32_t situations = 0;
};

// An archive with one ack set "Voice" (its lists by tag), a shout set "Base" and a small set "Voice".
std::vector<uint8_t> AcksBytes(const std::vector<std::pair<uint8_t, std::vector<SEntry>>>& lists)
{
    // The layout is three top chunks, 1 for ack sets, 2 for shout sets and 3 for small sets.
    // Inside each, a chunk 1 is one set: its name as text field 1, then its lists, each under the
    // tag that tells its kind.
    CMemoryStream stream;
    CTagArchive a;
    a.Open(stream, false, 1);
    // A list is a chunk with the list's own tag, holding one chunk 1 per entry. In an entry, field
    // 1 is the sound, 2 the chance and 10 the situations. An empty list still writes its chunk.
    auto writeList = [&a](uint8_t tag, const std::vector<SEntry>& entries) {
        a.BeginChunk(tag);
        for (const SEntry& entry : entries) {
            a.BeginChunk(1);
            Text(a, 1, entry.sound);
            Int(a, 2, entry.chance);
            Int(a, 10, entry.situations);
            a.EndChunk();
        }
        a.EndChunk();
    };
    a.BeginChunk(1);
    a.BeginChunk(1);
    Text(a, 1, "Voice");
    for (const auto& [tag, entries] : lists)
        writeList(tag, entries);
    a.EndChunk();
    a.EndChunk();
    a.BeginChunk(2);
    a.BeginChunk(1);
    Text(a, 1, "Base");
    // Tag 10 in a shout set is the list that the choice test reaches by asking for kind 46, so
    // tags mean different kinds in different sorts of set.
    writeList(10, {{100, "aggression.wav"}});
    a.EndChunk();
    a.EndChunk();
    a.BeginChunk(3);
    a.BeginChunk(1);
    Text(a, 1, "Voice");
    // In a small set tag 11 serves kind 45. The set shares the name "Voice" with the ack set
    // above, which works because each sort of set is looked up separately.
    writeList(11, {{100, "small45.wav"}});
    a.EndChunk();
    a.EndChunk();
    a.Close(stream);
    // The bytes are copied out after the archive is closed, since the stream and its buffer go
    // away when the function returns.
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// A choice without an entry becomes the empty string, so a test that expected a sound fails with a
// readable comparison instead of following a null pointer.
std::string Sound(const SAckChoice& choice) { return choice.entry != nullptr ? choice.entry->sound : ""; }

class AcksDatabaseTest : public ::testing::Test {
protected:
    // With throwing switched on, a fatal report arrives as a CFatalReport that a test can catch
    // and read.
    void SetUp() override { SetFatalReportsThrow(true); }
    void TearDown() override
    {
        SetFatalReportsThrow(false);
        // The global database outlives the test that filled it, so it is emptied here and the next
        // test starts without the sample's sets.
        g_acksDatabase.Clear();
    }
};

} // namespace

TEST_F(AcksDatabaseTest, SampleLoadsFromTheInstallationWithItsKindMaps)
{
    // The loader fills the global g_acksDatabase, which is why the lookups below go there and not
    // to a local object.
    LoadAcksDatabase(kGameRes);
    const CAckSet* hero = g_acksDatabase.FindAckSet("Human Hero");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetList(14), nullptr);
    EXPECT_EQ(hero->GetList(14)->front().sound, "speech\\hero\\noway2.wav");
    EXPECT_EQ(hero->GetList(14)->front().text1, "hero_no_way");
    // Chatter entries keep their situations.
    ASSERT_NE(hero->GetList(41), nullptr);
    EXPECT_EQ(hero->GetList(41)->front().situations, 1);
    EXPECT_NE(g_acksDatabase.FindShoutSet("Wolf"), nullptr);
    EXPECT_NE(g_acksDatabase.FindSmallSet("Human Hero")->GetList(45), nullptr);
    EXPECT_EQ(g_acksDatabase.FindAckSet("Nobody"), nullptr);
}

TEST_F(AcksDatabaseTest, ListTagsServeTheirKinds)
{
    // The tags that do not follow the kind's number.
    const std::vector<std::pair<uint8_t, int>> cases = {{10, 0}, {19, 9}, {36, 10}, {20, 11}, {33, 12},
                                                        {21, 13}, {27, 19}, {34, 20}, {35, 21}, {28, 28},
                                                        {37, 35}, {38, 36}, {39, 32}, {40, 33}, {42, 34},
                                                        {43, 39}, {44, 40}, {32, 41}, {41, 42}};
    // Among the lists used in this file, tags 10 to 19 give the kind by subtracting 10: tag 13
    // serves kind 3. The table holds both ends of that run and then the irregular ones, such as
    // tag 36 for kind 10 and tag 20 for kind 11.
    for (const auto& [tag, kind] : cases) {
        // A fresh database for each case keeps a list read for an earlier tag from answering for
        // this one.
        CAcksDatabase database;
        std::string error;
        const std::vector<uint8_t> bytes = AcksBytes({{tag, {{100, "x.wav"}}}});
        ASSERT_TRUE(database.Read(bytes.data(), bytes.size(), error)) << error;
        const CAckSet* set = database.FindAckSet("Voice");
        ASSERT_NE(set, nullptr);
        // Walking all kinds proves both halves of the mapping: the tag's own kind has a list, and
        // each other kind gives null. A tag that landed in two kinds would fail here.
        for (int k = 0; k < AckKind::kCount; ++k)
            EXPECT_EQ(set->GetList(k) != nullptr, k == kind) << "tag " << int(tag) << " kind " << k;
    }
}

TEST_F(AcksDatabaseTest, DamageIsRefusedAndLoadingFailuresAreFatal)
{
    CAcksDatabase database;
    std::string error;
    const std::vector<uint8_t> good = AcksBytes({{10, {{100, "x.wav"}}}});
    ASSERT_TRUE(database.Read(good.data(), good.size(), error));
    // Half of a well-formed archive ends inside its chunks, so the read must notice that data is
    // lacking. The same database object is used again to see what the refusal leaves behind.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_FALSE(database.Read(cut.data(), cut.size(), error));
    EXPECT_NE(database.FindAckSet("Voice"), nullptr) << "a refused read keeps what was there";

    TempDir dir;
    // Returns the text of the fatal report, or an empty string when loading raised none, so a
    // missing failure shows up as a text mismatch. It depends on the throwing mode set by the
    // fixture.
    const auto reportOf = [](const std::string& folder) {
        try {
            LoadAcksDatabase(folder);
        } catch (const CFatalReport& report) {
            return std::string(report.what());
        }
        return std::string();
    };
    // The temporary folder holds no database.res yet, so this is the failure to open the file
    // itself.
    EXPECT_EQ(reportOf(dir.Path() + "/"), "Can't open database file \"" + dir.File("database.res") + "\"\n");
    // Now the file exists and opens but has no entries, which moves the failure one step on, to
    // the acks data inside it.
    CResWriter empty;
    ASSERT_TRUE(empty.Write(dir.File("database.res")));
    EXPECT_EQ(reportOf(dir.Path() + "/"), "Can't open acks database\n");
}

TEST_F(AcksDatabaseTest, ChoiceFollowsKindVoiceAndChance)
{
    CAcksDatabase database;
    std::string error;
    // By the tag mapping these lists serve kind 3 (tag 13), 39 (tag 43), 36 (tag 38), 5 (tag 15)
    // and 41 (tag 32). The chances are 100 or -1, so the outcome does not hang on the number
    // drawn.
    const std::vector<uint8_t> bytes = AcksBytes({{13, {{100, "use.wav"}}},
                                                  {43, {{100, "quiet.wav"}}},
                                                  {38, {{100, "weapon.wav"}}},
                                                  {15, {{-1, "never.wav"}}},
                                                  {32, {{100, "day.wav", 1}, {100, "night.wav", 3}}}});
    ASSERT_TRUE(database.Read(bytes.data(), bytes.size(), error)) << error;
    SAckVoice voice;
    voice.voiceName = "Voice";
    voice.baseName = "Base";
    CrtSrand(1);

    EXPECT_EQ(Sound(ChooseAckSound(database, voice, 3)), "use.wav");
    // A named unit that sneaks answers from the quiet list.
    voice.named = true;
    voice.movementMode = 1;
    // The caller still asks for kind 3; the returned kind tells that the choice moved to 39, whose
    // list has tag 43.
    const SAckChoice quiet = ChooseAckSound(database, voice, 3);
    EXPECT_EQ(quiet.kind, 39);
    EXPECT_EQ(Sound(quiet), "quiet.wav");
    voice.named = false;
    voice.movementMode = 2;
    // A worn weapon only creaks; a broken one crashes and speaks.
    const SAckChoice worn = ChooseAckSound(database, voice, 38);
    EXPECT_EQ(worn.entry, nullptr);
    EXPECT_STREQ(worn.equipmentSound, "weapons\\timecrash.wav");
    const SAckChoice broke = ChooseAckSound(database, voice, 36);
    EXPECT_STREQ(broke.equipmentSound, "weapons\\crash.wav");
    EXPECT_EQ(Sound(broke), "weapon.wav");
    // Every chance below the random percent: silence.
    EXPECT_EQ(ChooseAckSound(database, voice, 5).entry, nullptr);
    // Chatter only in the idle animation kinds, and only entries that fit every situation bit.
    voice.situationMask = 2;
    EXPECT_EQ(ChooseAckSound(database, voice, 41).entry, nullptr);
    voice.animationKind = 5;
    EXPECT_EQ(Sound(ChooseAckSound(database, voice, 41)), "night.wav");
    // Shouts fall back on the base record's set; small sets serve 44 and 45.
    EXPECT_EQ(Sound(ChooseAckSound(database, voice, 46)), "aggression.wav");
    EXPECT_EQ(Sound(ChooseAckSound(database, voice, 45)), "small45.wav");
    // The base name is still set here, so the silence shows that it does not stand in for a
    // missing voice when an ordinary kind is asked for.
    voice.voiceName.clear();
    EXPECT_EQ(ChooseAckSound(database, voice, 3).entry, nullptr) << "no voice, no sound";
}
