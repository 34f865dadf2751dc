/*
 * Compiles small text sources into binary registry images and checks what the reader answers for
 * them. The first tests cover typed lookups, name matching, defaults and hash chains on intact
 * images. The damage tests then patch, cut or randomly change the bytes and ask for everything
 * again, where a lookup must end and fall back to its default rather than follow a bad offset,
 * length or link. Opening checks only the magic and the section table, so most damage has to be
 * caught during lookup.
 */
#include "core/resources/FileRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/TempDir.h"
#include "writers/RegCompiler.h"

namespace {

// Tests below depend on these exact names and values, and the cut test also on there being two
// sections. In the text block the indent of the first line is kept, while the line breaks next to
// the triple quotes are not part of the value.
const char kSource[] = R"(# every kind of value
[Numbers]
int Three = 3
int Negative = -17
float Positive = 2.75
float NegativeFloat = -2.75
float Huge = 1e30
int[] IntList = 1, -2, 3
float[] FloatList = 0.5, 1.5
int[] EmptyList =

[Texts]
string Twenty = "abcdefghijklmnopqrst"
string Quoted = "say \"hi\"\tnow"
string Empty = ""
string[] Names = "one", "two", ""
string Block = """
  first line
second line
"""
)";

std::vector<uint8_t> Compile(const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CompileRegSource(source, "test", bytes, error)) << error;
    return bytes;
}

class FileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bytes = Compile(kSource);
        ASSERT_EQ(m_registry.OpenFromMemory(m_bytes.data(), m_bytes.size()), 1);
    }
    // Declared before the registry, so it is destroyed after it and the image outlives its reader.
    std::vector<uint8_t> m_bytes;
    CFileRegistry m_registry;
};

TEST_F(FileRegistryTest, ScalarsConvertBetweenIntAndFloatAndFallBackOnOtherTypes)
{
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
    } cases[] = {
        {"Three", 3, 3.0f},
        {"Negative", -17, -17.0f},
        {"Positive", 2, 2.75f},
        {"NegativeFloat", -2, -2.75f},
        {"Huge", INT_MIN, 1e30f}, // out of range: the processor's "indefinite" integer, never UB
        {"IntList", 99, 99.0f},   // an array never answers a scalar request
        {"FloatList", 99, 99.0f},
        {"Missing", 99, 99.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_registry.GetInt("Numbers", c.key, 99), c.asInt) << c.key;
        EXPECT_EQ(m_registry.GetFloat("Numbers", c.key, 99.0f), c.asFloat) << c.key;
    }
    EXPECT_EQ(m_registry.GetInt("Texts", "Twenty", 5), 5);
    // Numbers are not turned into text: asking for a string here gives the default.
    EXPECT_EQ(m_registry.GetString("Numbers", "Three", "def"), "def");
    EXPECT_EQ(m_registry.GetInt("NoSuchSection", "Three", 7), 7);
}

TEST_F(FileRegistryTest, NamesAreFoundInAnyLetterCase)
{
    EXPECT_EQ(m_registry.GetInt("nUMBERS", "three", 0), 3);
    EXPECT_EQ(m_registry.GetString("TEXTS", "QUOTED", ""), "say \"hi\"\tnow");
    EXPECT_EQ(m_registry.GetInt("Numbers ", "Three", 0), 0); // same length is part of a match
}

TEST_F(FileRegistryTest, StringsAndTextBlocks)
{
    EXPECT_EQ(m_registry.GetString("Texts", "Twenty", ""), "abcdefghijklmnopqrst");
    EXPECT_EQ(m_registry.GetString("Texts", "Empty", "def"), "");
    EXPECT_EQ(m_registry.GetString("Texts", "Block", ""), "  first line\nsecond line");
    EXPECT_EQ(m_registry.GetString("Texts", "Names", "def"), "def");
}

TEST_F(FileRegistryTest, StringBufCopiesWhatFitsAndTerminates)
{
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // length carries the buffer size in and the text length out, without the terminator. With 8,
    // the 20 letters are cut to 7 plus the zero byte.
    int length = 8;
    m_registry.GetStringBuf("Texts", "Twenty", buffer, length, "default");
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(buffer, "abcdefg");

    length = sizeof buffer;
    m_registry.GetStringBuf("Texts", "Missing", buffer, length, "default");
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(buffer, "default");

    length = 4; // a longer default is cut like a stored text
    m_registry.GetStringBuf("Texts", "Missing", buffer, length, "default");
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(buffer, "def");

    // With size 0 there is no room even for the terminator, so the answer is length 0.
    length = 0;
    m_registry.GetStringBuf("Texts", "Twenty", buffer, length, "default");
    EXPECT_EQ(length, 0);
}

TEST_F(FileRegistryTest, ArraysAcceptSingleValuesAndEmptyWhenMissing)
{
    // Starts with a value in it to show that the call replaces the contents instead of appending.
    std::vector<int> ints{42};
    EXPECT_EQ(m_registry.GetIntArray("Numbers", "IntList", ints), 1);
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 3}));
    EXPECT_EQ(m_registry.GetIntArray("Numbers", "Three", ints), 1);
    EXPECT_EQ(ints, std::vector<int>{3});
    // An empty list that exists answers 1, while a list of the wrong type answers 0. Both leave
    // the vector empty, so only the return value tells them apart.
    EXPECT_EQ(m_registry.GetIntArray("Numbers", "EmptyList", ints), 1);
    EXPECT_TRUE(ints.empty());
    ints = {42};
    EXPECT_EQ(m_registry.GetIntArray("Numbers", "FloatList", ints), 0);
    EXPECT_TRUE(ints.empty());

    std::vector<float> floats;
    EXPECT_EQ(m_registry.GetFloatArray("Numbers", "FloatList", floats), 1);
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(m_registry.GetFloatArray("Numbers", "Positive", floats), 1);
    EXPECT_EQ(floats, std::vector<float>{2.75f});
    // Unlike scalars, array elements are not converted between int and float, in either direction.
    EXPECT_EQ(m_registry.GetFloatArray("Numbers", "IntList", floats), 0);

    CStringArray names;
    EXPECT_EQ(m_registry.GetStringList("Texts", "Names", names), 1);
    EXPECT_EQ(names, (CStringArray{"one", "two", ""}));
    EXPECT_EQ(m_registry.GetStringList("Texts", "Twenty", names), 1);
    EXPECT_EQ(names, CStringArray{"abcdefghijklmnopqrst"});
    EXPECT_EQ(m_registry.GetStringList("Texts", "Missing", names), 0);
    EXPECT_TRUE(names.empty());
}

TEST_F(FileRegistryTest, FindDataTellsScalarsFromArraysAndGivesSectionRecords)
{
    // Begins at -1, a value the call does not give, so the checks prove that the flag was written.
    int scalar = -1;
    EXPECT_NE(m_registry.FindData("Numbers", "IntList", ERegType::IntArray, &scalar), nullptr);
    EXPECT_EQ(scalar, 0);
    // Asking for an array also accepts a single value and reports it through the flag; asking for
    // a scalar does not accept an array.
    EXPECT_NE(m_registry.FindData("Numbers", "Three", ERegType::IntArray, &scalar), nullptr);
    EXPECT_EQ(scalar, 1);
    EXPECT_NE(m_registry.FindData("Numbers", "Three", ERegType::Int, &scalar), nullptr);
    EXPECT_EQ(scalar, 1);
    EXPECT_EQ(m_registry.FindData("Numbers", "IntList", ERegType::Int, &scalar), nullptr);

    // A null key asks for the section's own record. Its name length is at byte 2 and its name at
    // byte 4, in the letter case of the source although the request was lower case.
    const uint8_t* record = m_registry.FindData("texts", nullptr, ERegType::Int);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[2], 5); // name length of "Texts"
    EXPECT_EQ(std::memcmp(record + 4, "Texts", 5), 0);

    CStringArray sections;
    EXPECT_EQ(m_registry.GetSectionNames(sections), 1);
    // Sorted first, so the test does not depend on the order in which the names are listed.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (CStringArray{"Numbers", "Texts"}));
}

TEST(FileRegistry, CollidingNamesAreAllFoundThroughTheirChains)
{
    // Anagrams share a hash, and many keys share few slots: chains must merge and still reach all.
    std::string source = "[S]\n";
    // Each of these sums to 97 + 98 + 99 = 294, so the hash cannot separate them and only the name
    // comparison picks the right value.
    const char* anagrams[] = {"abc", "acb", "bac", "bca", "cab", "cba"};
    for (int i = 0; i < 6; ++i)
        source += "int " + std::string(anagrams[i]) + " = " + std::to_string(i) + "\n";
    for (int i = 0; i < 200; ++i)
        source += "int k" + std::to_string(i) + " = " + std::to_string(1000 + i) + "\n";
    for (int i = 0; i < 40; ++i)
        source += "[Section" + std::to_string(i) + "]\nint v = " + std::to_string(i) + "\n";
    std::vector<uint8_t> bytes = Compile(source);
    CFileRegistry registry;
    ASSERT_EQ(registry.OpenFromMemory(bytes.data(), bytes.size()), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(registry.GetInt("s", anagrams[i], -1), i) << anagrams[i];
    // Stored as "k0" and so on but asked for as "K0", so the hash and the comparison must both
    // ignore letter case.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(registry.GetInt("S", (std::string("K") + std::to_string(i)).c_str(), -1), 1000 + i);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(registry.GetInt("section" + std::to_string(i), "v", -1), i);
}

TEST(FileRegistry, HashSumsSignedLowerCasedBytes)
{
    // 'A' counts as 'a', giving 97 + 98 = 195.
    EXPECT_EQ(RegistryNameHash("Ab"), uint32_t('a' + 'b'));
    // The sum wraps to unsigned: -128 becomes 0xFFFFFF80. Adding the byte as 128 instead would put
    // such names on another chain than the one they were stored in.
    EXPECT_EQ(RegistryNameHash("\x80"), uint32_t(-128)); // bytes above 0x7F count negative
    EXPECT_EQ(RegistryNameHash(""), 0u);
}

TEST(FileRegistry, OpensFilesAndRefusesMissingOrForeignOnes)
{
    TempDir dir;
    std::vector<uint8_t> bytes = Compile(kSource);
    std::string path = dir.Write("config/ai.reg", std::string(bytes.begin(), bytes.end()));
    CFileRegistry registry;
    EXPECT_EQ(registry.GetInt("Numbers", "Three", 5), 5); // closed: defaults
    ASSERT_EQ(registry.Open(path), 1);
    EXPECT_EQ(registry.GetInt("Numbers", "Three", 0), 3);
    registry.Close();
    EXPECT_FALSE(registry.IsOpen());
    EXPECT_EQ(registry.GetInt("Numbers", "Three", 5), 5);

    EXPECT_EQ(registry.Open(dir.File("missing.reg")), 0);
    // Uncompiled source text is refused like a missing or empty file, and afterwards the registry
    // answers as a closed one.
    EXPECT_EQ(registry.Open(dir.Write("text.reg", "[Numbers]\nint Three = 3\n")), 0);
    EXPECT_EQ(registry.Open(dir.Write("empty.reg", "")), 0);
    EXPECT_EQ(registry.GetInt("Numbers", "Three", 5), 5);
}

// ---- damaged files ----

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    // Low byte first, the order the image uses: 0x1234 is stored as 34 12. The caller must leave
    // two bytes of room at the position.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Asks for everything a reader can ask for; ASan and UBSan watch the reads.
void ReadEverything(const CFileRegistry& registry)
{
    CStringArray sections, strings;
    std::vector<int> ints;
    std::vector<float> floats;
    registry.GetSectionNames(sections);
    // Damage can hide or garble the listed names, so the two real ones are added to make sure key
    // lookups are tried in every run. Answers are ignored here; only the memory reads matter.
    sections.push_back("Numbers");
    sections.push_back("Texts");
    const char* keys[] = {"Three", "Negative", "Positive", "NegativeFloat", "Huge", "IntList", "FloatList",
                          "EmptyList", "Twenty", "Quoted", "Empty", "Names", "Block", "Missing"};
    for (const std::string& section : sections)
        for (const char* key : keys) {
            registry.GetInt(section, key, 0);
            registry.GetFloat(section, key, 0.0f);
            registry.GetString(section, key, "");
            char buffer[16];
            int length = sizeof buffer;
            registry.GetStringBuf(section, key, buffer, length, "");
            registry.GetIntArray(section, key, ints);
            registry.GetFloatArray(section, key, floats);
            registry.GetStringList(section, key, strings);
        }
}

// One section "S" at offset 12 holding one key "k" (int 7).
std::vector<uint8_t> OneKeyFile()
{
    std::vector<uint8_t> b = Compile("[S]\nint k = 7\n");
    // The sum spells out the layout: magic and count (6), one section table entry (6), the section
    // record with its name and one key entry (4 + 1 + 6), then the key record with type and name
    // length (3), name (1) and value (4). That makes 31 bytes. If the format changes, this fails
    // before the patched offsets mislead.
    EXPECT_EQ(b.size(), 6u + 6 + (4 + 1 + 6) + (3 + 1 + 4));
    return b;
}
// Gives kKeyEntry = 17 and kKey = 23. A table entry holds a 2-byte chain link followed by a 4-byte
// offset, which is why the offset patches go to entry + 2. These hold only for a single section
// with a one-letter name and a single key.
constexpr size_t kSectionEntry = 6, kSection = 12, kKeyEntry = kSection + 5, kKey = kKeyEntry + 6;

TEST(FileRegistryDamage, EveryCutOfAFileIsRefusedOrReadWithinIt)
{
    std::vector<uint8_t> whole = Compile(kSource);
    // Size 0 is included, where data() may be null, so the size has to be checked before any byte
    // is read.
    for (size_t size = 0; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + size); // exact size: ASan sees overreads
        CFileRegistry registry;
        int opened = registry.OpenFromMemory(cut.data(), cut.size());
        EXPECT_EQ(opened, size >= 18 ? 1 : 0) << size; // magic, count and two table entries
        ReadEverything(registry);
    }
}

TEST(FileRegistryDamage, OffsetsChainsAndCountsOutsideTheFileFindNothing)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*damage)(std::vector<uint8_t>&);
        int opens;
    } cases[] = {
        {"section offset past the end", [](auto& b) { PutU32(b, kSectionEntry + 2, 0xFFFFFFF0u); }, 1},
        {"section name longer than the file", [](auto& b) { PutU16(b, kSection + 2, 0xFFFF); }, 1},
        {"key count past the end", [](auto& b) { PutU16(b, kSection, 0xFFFF); }, 1},
        {"key offset past the end", [](auto& b) { PutU32(b, kKeyEntry + 2, 0x7FFFFFFFu); }, 1},
        {"key name longer than the file", [](auto& b) { PutU16(b, kKey + 1, 0xFFFF); }, 1},
        {"unknown value type", [](auto& b) { b[kKey] = 0x7F; }, 1},
        {"section count larger than the table", [](auto& b) { PutU16(b, 4, 0xFFFF); }, 0},
        {"wrong magic", [](auto& b) { b[0] ^= 1; }, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = OneKeyFile();
        c.damage(b);
        CFileRegistry registry;
        EXPECT_EQ(registry.OpenFromMemory(b.data(), b.size()), c.opens) << c.what;
        // The intact file holds 7, so getting -1 proves that the damaged path was given up.
        EXPECT_EQ(registry.GetInt("S", "k", -1), -1) << c.what;
        ReadEverything(registry);
    }
}

TEST(FileRegistryDamage, HugeArrayAndTextLengthsAreNotFollowed)
{
    for (const char* source : {"[S]\nint[] k = 1, 2\n", "[S]\nfloat[] k = 1, 2\n", "[S]\nstring k = \"ab\"\n",
                               "[S]\nstring[] k = \"a\", \"b\"\n"}) {
        std::vector<uint8_t> b = Compile(source);
        // The value starts after type (1), name length (2) and the one-letter name (1), hence + 4.
        // Taken at its word, the count would mean 65535 * 4 = 262140 bytes of ints in a file of a
        // few dozen.
        PutU16(b, kKey + 4, 0xFFFF); // the value's count or length
        CFileRegistry registry;
        ASSERT_EQ(registry.OpenFromMemory(b.data(), b.size()), 1);
        std::vector<int> ints;
        std::vector<float> floats;
        CStringArray strings;
        // The three calls answer 0 or 1, so a sum of 0 means that each refused: one or more for
        // the length, the others for the type.
        EXPECT_EQ(registry.GetIntArray("S", "k", ints) + registry.GetFloatArray("S", "k", floats) +
                      registry.GetStringList("S", "k", strings),
                  0)
            << source;
        EXPECT_EQ(registry.GetString("S", "k", "def"), "def") << source;
    }
}

TEST(FileRegistryDamage, CyclicChainsEnd)
{
    // Two sections whose chains point at each other; a name hashing into the cycle is not there.
    std::vector<uint8_t> b = Compile("[A]\nint k = 1\n[B]\nint k = 2\n");
    // The table entries are at 6 and 12, and each begins with its link: entry 0 now leads to 1 and
    // entry 1 back to 0. A walk that stops only at an end mark would circle forever when the name
    // is absent.
    PutU16(b, 6, 1);
    PutU16(b, 12, 0);
    CFileRegistry registry;
    ASSERT_EQ(registry.OpenFromMemory(b.data(), b.size()), 1);
    EXPECT_EQ(registry.GetInt("C", "k", -1), -1);
    // A name that is present must still be found inside the cycle.
    EXPECT_EQ(registry.GetInt("A", "k", -1), 1);

    // A key chain that points at itself.
    std::vector<uint8_t> k = Compile("[S]\nint a = 1\nint b = 2\n");
    const size_t keyTable = kSection + 5;
    // Both key entries now link to themselves. The absent names "c" and "z" hash to 99 and 122,
    // one odd and one even, to try different starting points in the two-entry table.
    PutU16(k, keyTable, 0);
    PutU16(k, keyTable + 6, 1);
    ASSERT_EQ(registry.OpenFromMemory(k.data(), k.size()), 1);
    EXPECT_EQ(registry.GetInt("S", "c", -1), -1);
    EXPECT_EQ(registry.GetInt("S", "z", -1), -1);
}

TEST(FileRegistryDamage, MutatedFilesNeverReadOutside)
{
    const std::vector<uint8_t> valid = Compile(kSource);
    // A constant seed gives the same 3000 files on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<uint8_t> b = valid;
        int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            size_t at = random() % b.size();
            switch (random() % 3) {
            case 0: b[at] = uint8_t(random()); break;
            case 1: b[at] = 0xFF; break;
            // Cuts the file just after the chosen byte. At least one byte remains, so the next
            // random() % b.size() does not divide by zero.
            default: b.resize(at + 1); break;
            }
        }
        CFileRegistry registry;
        // The result is not checked, since a changed file may open or not; both outcomes must
        // survive the reads that follow.
        registry.OpenFromMemory(b.data(), b.size());
        ReadEverything(registry);
    }
}

} // namespace
