// The animation database writer and its text: exact bytes of a database, read back through the
// game's reader (the rules' fields, the client's fields and the records the animation classes play),
// and the text's entries and errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "world/objects/AnimationDatabase.h"
#include "writers/AdbWriter.h"
#include "writers/RegCompiler.h"

namespace {

// Renders up to count bytes as lower-case hex, the high half of each byte first, so a
// little-endian 16 shows as 10000000. The loop also stops at the end of the buffer: a database
// that came out too short gives a shorter string and a failed comparison, not a read past the end.
std::string AdbHex(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The model both writer tests start from: a looping walk with steps and no sound, and a fall with
// sounds and a hit frame. Fields not set here keep the defaults of SAdbEntry, and the exact bytes
// expected below depend on those too.
SAdbModel WalkModel()
{
    SAdbModel model;
    model.name = "Human";
    model.sizes[0] = 1.0f;
    model.sizes[1] = 2.0f;
    model.sizes[2] = 3.0f;
    SAdbEntry walk;
    walk.name = "walk";
    walk.selector = 0x80140000u;
    walk.requirement = 0x30;
    walk.chance = 100;
    walk.length = 16;
    walk.hitFrame = 0;
    walk.stride = 1.0f;
    // A negative time stands for no sound. Zero would not do, since the fall below uses 0.0f as a
    // real time for its sounds.
    walk.soundTime = -1.0f;
    walk.steps = {2, 10};
    model.entries.push_back(walk);
    SAdbEntry fall;
    fall.name = "fall";
    fall.selector = 0x061C0000u;
    // The fall direction sits in three bits from bit 22 up, above the 0x30 that both entries
    // share, so the two parts can be combined without touching each other.
    fall.requirement = 0x30 | (1u << 22);
    fall.length = 14;
    fall.hitFrame = 5;
    fall.soundTime = 0.0f;
    fall.sounds = {1, 2};
    model.entries.push_back(fall);
    return model;
}

TEST(AnimationDatabaseWriter, LaysTheDatabaseOutAndTheReaderReadsItBack)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WriteAdb(WalkModel(), bytes, error)) << error;
    ASSERT_EQ(bytes.size(), 44u + 2u * 88u);
    // Header: the count at 4 and the sizes a, c, b at 32.
    EXPECT_EQ(AdbHex(bytes, 0, 44), "0000000002000000000000000000000000000000000000000000000000000000"
                                    "0000803f0000004000004040");
    // The walk: name, position, selector, requirement, chance, length, stride, no sound, no sounds,
    // draw time, hit frame, release time, and the steps stored plus one.
    EXPECT_EQ(AdbHex(bytes, 44, 88), "77616c6b000000000000000000000000"
                                     "00000000000014803000000064000000"
                                     "100000000000803f000080bf00000000"
                                     "00000000000000000000000000000000"
                                     "0000000000000000030000000b000000"
                                     "0000000000000000");
    // From here on the same bytes are read through the game's own classes, so a layout mistake
    // made alike in the writer and the hex above would still show.
    const CAnimationDatabase database(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(database.GetEntryCount(), 2);
    const CAnimationEntry walk(database.GetEntry(0));
    EXPECT_EQ(walk.GetName(), "walk");
    EXPECT_EQ(walk.GetIndex(), 0);
    EXPECT_EQ(walk.GetSelector(), 0x80140000u);
    EXPECT_EQ(walk.GetRequirement(), 0x30u);
    EXPECT_EQ(walk.GetChance(), 100u);
    EXPECT_EQ(walk.GetFrameCount(), 16);
    EXPECT_EQ(walk.GetStride(), 1.0f);
    EXPECT_LT(walk.GetSoundTime(), 0.0f);
    // Steps come back as stored, one higher than in the model: 2 reads as 3 and 10 as 11. That
    // keeps 0 free to end the list, even for a step on frame 0.
    EXPECT_EQ(walk.GetStoredStep(0), 3);
    EXPECT_EQ(walk.GetStoredStep(1), 11);
    EXPECT_EQ(walk.GetStoredStep(2), 0) << "the list ends";
    const CAnimationEntry fall(database.GetEntry(1));
    EXPECT_EQ(fall.GetIndex(), 1);
    EXPECT_EQ(fall.GetHitFrame(), 5);
    EXPECT_EQ((fall.GetRequirement() >> 22) & 7u, 1u) << "the fall direction";
    EXPECT_EQ(fall.GetSoundTime(), 0.0f);
    EXPECT_EQ(fall.GetSound(0), 1);
    EXPECT_EQ(fall.GetSound(1), 2);
    EXPECT_EQ(fall.GetSound(2), 0);
    // The records the animation classes play: the walk loops (top bits binary 10), the fall holds.
    const CAnimationRecord* walking = database.GetRecord(0);
    const CAnimationRecord* falling = database.GetRecord(1);
    ASSERT_NE(walking, nullptr);
    ASSERT_NE(falling, nullptr);
    EXPECT_STREQ(walking->GetName(), "walk");
    EXPECT_TRUE(walking->IsLooping());
    EXPECT_EQ(walking->GetLength(), 16u);
    EXPECT_FALSE(falling->IsLooping());
    EXPECT_EQ(falling->GetLength(), 14u);
    // With the sizes 1, 2 and 3 the scale runs between the first and the third and is divided by
    // the second: halfway gives 2, and 2 / 2 is 1.
    EXPECT_FLOAT_EQ(walking->GetScale(0.5f), (1.0f + (3.0f - 1.0f) * 0.5f) / 2.0f);
    EXPECT_EQ(database.GetRecord(2), nullptr);
    EXPECT_EQ(database.GetEntryOf(falling), database.GetEntry(1));
    EXPECT_EQ(database.GetRecordOf(database.GetEntry(0)), walking);
    // This record carries the walk's name and length but does not belong to the database, so a
    // match by content is not enough to find an entry.
    const CAnimationRecord stranger("walk", 0, 16);
    EXPECT_EQ(database.GetEntryOf(&stranger), nullptr);
    // The start of the buffer is the header. A pointer into the data finds a record only where an
    // entry begins.
    EXPECT_EQ(database.GetRecordOf(bytes.data()), nullptr);
}

TEST(AnimationDatabaseWriter, RefusesNamesAndListsThatDoNotFit)
{
    std::vector<uint8_t> bytes;
    std::string error;
    SAdbModel model = WalkModel();
    // Seventeen characters, while the name field of an entry has 16 bytes.
    model.entries[0].name = "a-name-of-sixteen";
    EXPECT_FALSE(WriteAdb(model, bytes, error));
    // A fresh model, so that the long name cannot be what makes the second write fail.
    model = WalkModel();
    // One sound more than an entry can hold; the message has to name the limit.
    model.entries[1].sounds = {1, 2, 3, 4, 5};
    EXPECT_FALSE(WriteAdb(model, bytes, error));
    EXPECT_NE(error.find("at most 4"), std::string::npos);
}

// The text: one entry per selector in the order of the text, lengths and loops from the model's
// animations, and clear errors.
TEST(AnimationDatabaseText, MakesAnEntryPerSelectorAndChecksTheLoops)
{
    // Stands in for the model's own animations: name, length in frames and whether it loops. The
    // text gives no lengths, so the 32 checked below can only come from here.
    const std::vector<std::pair<std::string, std::vector<SAnimTextInfo>>> animations = {
        {"Human", {{"idle", 32, true}, {"fall", 14, false}}}};
    // Runs both stages, the general section parser and then the database text. The first must
    // succeed even for the broken texts, so a slip in their syntax is reported as such and not
    // taken for the refusal under test.
    auto parse = [&](const std::string& text, std::vector<SAdbModel>& out, std::string& error) {
        CRegDocument document;
        EXPECT_TRUE(ParseRegSource(text, "db.txt", document, error)) << error;
        return ParseAdbText(document, "db.txt", animations, out, error);
    };
    std::vector<SAdbModel> models;
    std::string error;
    ASSERT_TRUE(parse("[Human]\nfloat[] sizes = 1, 1, 1\n"
                      "[Human idle]\nstring[] selectors = \"80580000\", \"80590000\"\nstring requirement = \"30\"\n"
                      "[Human fall]\nstring[] selectors = \"061C0000\"\nint fall = 2\nint hitFrame = 4\n",
                      models, error))
        << error;
    ASSERT_EQ(models.size(), 1u);
    // Two selectors for idle and one for fall make three entries; both idle entries share the
    // length and the requirement of their section.
    ASSERT_EQ(models[0].entries.size(), 3u);
    EXPECT_EQ(models[0].entries[0].selector, 0x80580000u);
    EXPECT_EQ(models[0].entries[1].selector, 0x80590000u);
    EXPECT_EQ(models[0].entries[1].length, 32u);
    EXPECT_EQ(models[0].entries[1].requirement, 0x30u);
    EXPECT_EQ(models[0].entries[2].name, "fall");
    // The fall section has no requirement of its own, so only its direction 2 remains, shifted to
    // bit 22. The requirement of idle, read as hexadecimal 30, must not leak into it.
    EXPECT_EQ(models[0].entries[2].requirement, 2u << 22);
    EXPECT_EQ(models[0].entries[2].hitFrame, 4);

    // Each text has one fault, paired with a piece of the message it must cause. In the first two
    // the top bits of the selector contradict the animation: 00580000 does not loop but idle does,
    // and 80580000 loops but fall does not.
    const struct {
        const char* text;
        const char* says;
    } broken[] = {
        {"[Human]\n[Human idle]\nstring[] selectors = \"00580000\"\n", "disagree on looping"},
        {"[Human]\n[Human fall]\nstring[] selectors = \"80580000\"\n", "disagree on looping"},
        {"[Human]\n[Human swim]\nstring[] selectors = \"80580000\"\n", "no animation \"swim\""},
        {"[Human]\n[Human idle]\nstring[] selectors = \"8058zz00\"\n", "hexadecimal"},
        {"[Human idle]\nstring[] selectors = \"80580000\"\n", "follow its own section"},
        {"[Human]\n[Human idle]\nstring requirement = \"30\"\n", "needs its selectors"},
    };
    for (const auto& c : broken) {
        // Cleared for each case, so that a message left by the case before cannot satisfy the
        // search.
        models.clear();
        error.clear();
        EXPECT_FALSE(parse(c.text, models, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message opens with the file name.
        EXPECT_EQ(error.rfind("db.txt:", 0), 0u) << error;
    }
}

} // namespace
