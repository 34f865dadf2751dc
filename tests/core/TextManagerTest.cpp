/*
 * Checks how a text manager finds texts by key in its archives and how its cursor reads an opened
 * entry. The fixture writes two archives to a temporary directory before each test, and the tests
 * add them to managers of their own. GetText works from a key alone, while OpenEntry places a
 * cursor that the find and read calls share, so in the cursor test a call starts from where the
 * earlier ones left off. The last test feeds in damaged archives and checks that reading still
 * comes to an end.
 */
#include "core/resources/TextManager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

// The cursor test relies on the details here: both kinds of line end, the double space, the tab,
// the empty line, and "Helm" standing before "helm".
const char kSections[] =
    "## the items of the shop\r\n"
    "#weapons\r\n"
    "sword  Big Blade\tx\r\n"
    "## not a line\r\n"
    "\r\n"
    "axe small\n"
    "#armor\r\n"
    "Helm Iron Cap extra\r\n"
    "helm\r\n";

class TextManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so this one is in place
    // before SetUp runs and outlives the temporary directory.
    CQuietFatalReports m_QuietReports;

    void SetUp() override
    {
        // GetText takes the part after "string " as its key, while OpenEntry takes an entry's
        // whole name.
        CResWriter texts;
        texts.Add("string hello", std::string_view("Hello there\r\n#comment"));
        texts.Add("string lines", std::string_view("Line one\r\nline two\r\n\n\r"));
        texts.Add("string empty", std::string_view(""));
        texts.Add("string dup", std::string_view("from texts"));
        // The hex escape ends at '#', which is no hex digit, so the entry starts with the two
        // bytes 0x82 and '#'.
        texts.Add("string wide", std::string_view("\x82#abc#rest"));
        texts.Add("sections", std::string_view(kSections));
        texts.Add("weapon sword iron", std::string_view("Iron Sword\r\nA plain blade.\r\nSecond line#kind"));
        m_Texts = m_Dir.File("texts.res");
        ASSERT_TRUE(texts.Write(m_Texts));
        CResWriter more;
        // Same name as in the first archive but another text, so a lookup shows which archive
        // answered.
        more.Add("string dup", std::string_view("from textsLmp"));
        more.Add("string lmp", std::string_view("Only here#"));
        m_More = m_Dir.File("textsLmp.res");
        ASSERT_TRUE(more.Write(m_More));
    }

    TempDir m_Dir;
    std::string m_Texts;
    std::string m_More;
};

TEST_F(TextManagerTest, FindsTextsByKeyAcrossItsArchivesInOrder)
{
    CTextManager manager;
    EXPECT_EQ(manager.GetClassId(), ClassId::CTextManager);
    EXPECT_STREQ(manager.GetClassName(), "CTextManager");
    EXPECT_EQ(manager.Init(), 1);
    ASSERT_EQ(manager.AddArchive(m_Texts), 1);
    ASSERT_EQ(manager.AddArchive(m_More), 1);
    EXPECT_EQ(manager.AddArchive(m_Texts), 1);  // already there: not added twice

    struct Case {
        const char* key;
        int found;
        const char* text;
    };
    const Case cases[] = {
        {"hello", 1, "Hello there"},             // up to '#', line ends dropped
        {"lines", 1, "Line one\r\nline two"},    // no '#': everything but the trailing line ends
        {"HELLO", 1, "Hello there"},             // archive names in any letter case
        {"dup", 1, "from texts"},                // the first archive added wins
        {"lmp", 1, "Only here"},
        {"empty", 0, "empty"},                   // an empty entry counts as missing
        {"absent", 0, "absent"},                 // a missing text shows its key
    };
    for (const Case& c : cases) {
        // The old content must be replaced even when nothing is found, where the key takes its
        // place.
        std::string text = "stale";
        EXPECT_EQ(manager.GetText(c.key, text), c.found) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
        EXPECT_FALSE(manager.HasEntry());
    }

    CStringArray names;
    // The pattern is matched against whole entry names, and each archive contributes its own
    // "string dup".
    manager.ListResources(names, "string d*");
    EXPECT_EQ(names, (CStringArray{"string dup", "string dup"}));  // duplicates kept

    // With the first archive gone, "dup" falls through to the second one, and "hello" is no longer
    // found at all.
    manager.RemoveArchive(m_Texts);
    std::string text;
    EXPECT_EQ(manager.GetText("dup", text), 1);
    EXPECT_EQ(text, "from textsLmp");
    EXPECT_EQ(manager.GetText("hello", text), 0);
    // The second archive was still added up to here, so the failing lookup shows that Done lets go
    // of the archives.
    manager.Done();
    EXPECT_EQ(manager.GetText("lmp", text), 0);
}

TEST_F(TextManagerTest, DoubleByteCharactersHideTheirTrailBytes)
{
    // 0x82 starts a double-byte character in the Japanese code page, so the '#' behind it is its
    // trail byte; in a single-byte code page it ends the text.
    std::string text;
    CTextManager japanese("japanese");
    japanese.Init();
    japanese.AddArchive(m_Texts);
    // The first '#' belongs to the pair 0x82 '#', so the text runs on through "abc" to the second
    // '#'.
    EXPECT_EQ(japanese.GetText("wide", text), 1);
    EXPECT_EQ(text, "\x82#abc");

    CTextManager english("english");
    english.Init();
    english.AddArchive(m_Texts);
    EXPECT_EQ(english.GetText("wide", text), 1);
    EXPECT_EQ(text, "\x82");
}

TEST_F(TextManagerTest, TheCursorReadsLinesWordsAndSections)
{
    CTextManager manager;
    manager.Init();
    manager.AddArchive(m_Texts);
    ASSERT_EQ(manager.OpenEntry("sections"), 1);

    std::string line;
    ASSERT_EQ(manager.FindLine(nullptr), 1);  // the first section mark, past the comment
    EXPECT_EQ(manager.ReadLine(line, true), 1);
    EXPECT_EQ(line, "#weapons");
    std::string word;
    // ReadWord leaves the cursor where it is: the ReadWords call below still gets "sword" as its
    // first word.
    EXPECT_EQ(manager.ReadWord(word), 1);
    EXPECT_EQ(word, "sword");
    CStringArray words;
    // Reads the whole line and moves past it; the two spaces and the tab act as plain separators,
    // so no empty words appear.
    EXPECT_EQ(manager.ReadWords(words, true), 1);
    EXPECT_EQ(words, (CStringArray{"sword", "Big", "Blade", "x"}));
    // The comment line was skipped; the empty line stays a line.
    EXPECT_EQ(manager.ReadLine(line, true), 1);
    EXPECT_EQ(line, "");
    EXPECT_EQ(manager.ReadLine(line, false), 1);
    EXPECT_EQ(line, "axe small");
    ASSERT_EQ(manager.FindLine(nullptr), 1);
    EXPECT_EQ(manager.ReadLine(line, false), 1);
    EXPECT_EQ(line, "#armor");

    // Several words: compared with the line's first words lower-cased, more words allowed.
    ASSERT_EQ(manager.FindLine("helm iron cap"), 1);
    EXPECT_EQ(manager.ReadLine(line, false), 1);
    EXPECT_EQ(line, "Helm Iron Cap extra");
    EXPECT_EQ(manager.FindLine("Helm Iron"), 0);  // the given words are not lower-cased

    // One word: exact, case-sensitive first word.
    manager.OpenEntry("sections");
    // The search passes "Helm Iron Cap extra", whose first word differs in case, and stops at the
    // last line.
    ASSERT_EQ(manager.FindLine("helm"), 1);
    EXPECT_EQ(manager.ReadLine(line, true), 1);
    EXPECT_EQ(line, "helm");
    EXPECT_EQ(manager.ReadLine(line, true), 0);  // the end
    EXPECT_EQ(manager.ReadWord(word), 0);
    EXPECT_EQ(manager.NextLine(), 0);
    // Opening the entry again puts the cursor back at the start; from the end, the search for
    // "axe" would find nothing.
    manager.OpenEntry("sections");
    EXPECT_EQ(manager.FindLine("axe"), 1);
    EXPECT_EQ(manager.FindLine("#missing"), 0);

    // A description entry: the name line, then the text up to '#'.
    ASSERT_EQ(manager.OpenEntry("weapon sword iron"), 1);
    EXPECT_EQ(manager.ReadLine(line, true), 1);
    EXPECT_EQ(line, "Iron Sword");
    std::string description;
    // The name line has to be read first, or it would become part of the description. Line ends
    // inside the text are kept.
    EXPECT_EQ(manager.ReadText(description, true), 1);
    EXPECT_EQ(description, "A plain blade.\r\nSecond line");
    EXPECT_EQ(manager.ReadWord(word), 1);
    EXPECT_EQ(word, "#kind");  // the cursor stopped at the '#'
    EXPECT_EQ(manager.CloseEntry(), 1);
    EXPECT_EQ(manager.ReadLine(line, true), 0);
    EXPECT_EQ(manager.OpenEntry("absent"), 0);
}

TEST_F(TextManagerTest, AnArchiveThatCannotBeReadIsFatal)
{
    CTextManager manager;
    EXPECT_THROW(manager.AddArchive(m_Dir.File("missing.res")), CFatalReport);
    std::string garbage = m_Dir.Write("garbage.res", "not an archive at all");
    EXPECT_THROW(manager.AddArchive(garbage), CFatalReport);
    std::string text;
    // Neither failed archive leaves anything behind that a lookup could find, and the manager
    // still answers with the key.
    EXPECT_EQ(manager.GetText("hello", text), 0);
    EXPECT_EQ(text, "hello");
}

TEST_F(TextManagerTest, MutatedArchivesAreReadSafely)
{
    std::vector<uint8_t> image;
    {
        FILE* file = fopen(m_Texts.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // An int rather than a byte, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = fgetc(file)) != EOF)
            image.push_back(uint8_t(c));
        fclose(file);
    }
    // The fixed seed makes each run produce the same mutations, so a failing round can be
    // repeated.
    std::mt19937 random(77);
    const char* keys[] = {"hello", "lines", "dup", "wide", "empty"};
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = image;
        int changes = 1 + int(random() % 6);
        for (int i = 0; i < changes; ++i) {
            // Two changes in three pick one of the six bytes that steer the parsing: '#', the line
            // ends, the separators and the lead byte 0x82.
            size_t at = random() % bytes.size();
            // Most changes go into the entries' text, some anywhere.
            bytes[at] = random() % 3 == 0 ? uint8_t(random()) : uint8_t("#\r\n \t\x82"[random() % 6]);
        }
        // About one round in six also cuts the file, to any length from 0 to one byte less than
        // the full size.
        if (random() % 6 == 0)
            bytes.resize(random() % bytes.size());
        std::string path = m_Dir.Write("mutated.res", std::string(bytes.begin(), bytes.end()));
        CTextManager manager(random() % 2 == 0 ? "japanese" : "english");
        manager.Init();
        try {
            manager.AddArchive(path);
        } catch (const CFatalReport&) {
            continue;  // a damaged directory is refused as any broken archive
        }
        std::string text;
        // The results are not checked, because a mutation may change or remove any text; the calls
        // only have to return.
        for (const char* key : keys)
            manager.GetText(key, text);
        if (manager.OpenEntry("sections") != 0) {
            CStringArray words;
            std::string line;
            int lines = 0;
            // The limit turns a cursor that no longer advances into a failed expectation instead
            // of an endless loop.
            while (manager.ReadWords(words, true) != 0 && lines < 1000)
                ++lines;
            EXPECT_LT(lines, 1000);
            manager.OpenEntry("sections");
            // NextLine is needed because FindLine leaves the cursor on the mark it found, and
            // would find the same one again. The count carries on from the loop above, which
            // leaves at least 1000 steps here.
            while (manager.FindLine(nullptr) != 0 && manager.NextLine() != 0 && lines < 2000)
                ++lines;
            EXPECT_LT(lines, 2000);
            manager.OpenEntry("sections");
            manager.FindLine("helm iron cap");
            manager.ReadText(line, true);
        }
    }
}

} // namespace
