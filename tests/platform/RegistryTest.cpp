/*
 * Checks a registry key that is kept as a text file: values written through one RegistryKey are
 * read back through another, and hand-made files are given to the reader. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary folder before each test and puts the old setting back
 * afterwards, so the key's file lands in that folder. WriteFile and ReadFile go round the class to
 * the raw bytes, which lets the tests check the stored form as well as the values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "platform/Registry.h"
#include "platform/WinDefs.h"

using namespace platform;

namespace {

const char kKey[] = "Software\\Quelm Interactive\\Brantovelle";

// The bytes are kept without a terminating zero, so "english" is seven bytes and an empty text has
// none.
RegistryValue Text(const std::string& text)
{
    return RegistryValue{REG_SZ, std::vector<uint8_t>(text.begin(), text.end())};
}

// Splits the number lowest byte first whatever the host's byte order: 0xDEADBEEF becomes EF BE AD
// DE.
RegistryValue Dword(uint32_t value)
{
    return RegistryValue{REG_DWORD, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
}

RegistryValue Float(float value)
{
    RegistryValue result{REG_BINARY, std::vector<uint8_t>(4)};
    std::memcpy(result.data.data(), &value, 4);
    return result;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        // hadOld_ keeps an unset variable apart from one set to an empty text, so TearDown can
        // restore either state.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    std::string FilePath() const { return RegistryKey::FilePathFor(kKey); }
    // The parent folders come first because ofstream does not create them. The temporary stream is
    // closed at the end of the statement, so a key opened next sees all the bytes.
    void WriteFile(const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(FilePath()).parent_path());
        std::ofstream(FilePath(), std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, so a test that needs the file has to check for that
    // itself.
    std::string ReadFile() const
    {
        std::ifstream in(FilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder folder_;
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(RegistryTest, FileLivesInTheConfigFolderUnderOneSafeName)
{
    EXPECT_EQ(FilePath(), folder_ / "config/brantovelle/Software.Quelm Interactive.Brantovelle.txt");
    // Both kinds of slash turn into dots and the newline into an underscore, so a key name full of
    // ".." stays a single file name and cannot climb out of the folder.
    EXPECT_EQ(RegistryKey::FilePathFor("..\\..\\x/y\n"), folder_ / "config/brantovelle/......x.y_.txt");
    setenv("XDG_CONFIG_HOME", "relative/folder", 1);
    EXPECT_EQ(FilePath().find("relative"), std::string::npos) << "a relative XDG_CONFIG_HOME is ignored";
}

TEST_F(RegistryTest, ValuesOfAllThreeTypesSurviveARoundTrip)
{
    // One value takes one line of the file, so the quote, the backslash and the newline have to be
    // escaped to come back unchanged.
    const std::string awkward = "quote \" back \\ tab \t newline \n high \xE9 end";
    {
        // The inner scope ends this key before the second one opens, so what is read below has to
        // come from the file.
        RegistryKey key;
        ASSERT_TRUE(key.Open(kKey));
        EXPECT_TRUE(key.SetValue("General Settings", "FullScreen", Dword(0xDEADBEEF)));
        EXPECT_TRUE(key.SetValue("General Settings", "Brightness", Float(-0.25f)));
        EXPECT_TRUE(key.SetValue("Game Specific Settings", "Font CharSet", Text("english")));
        // Brackets, quotes and the equals sign are the marks of the file format itself, used here
        // inside a subkey name and a value name.
        EXPECT_TRUE(key.SetValue("Odd \"[section]\"", "name = \"x\"", Text(awkward)));
        EXPECT_TRUE(key.SetValue("Network Settings", "Master Server Name", Text("")));
        EXPECT_TRUE(key.SetValue("Binary", "Empty", RegistryValue{REG_BINARY, {}}));
        EXPECT_TRUE(key.Close());
    }
    RegistryKey key;
    ASSERT_TRUE(key.Open(kKey));
    RegistryValue value;
    ASSERT_TRUE(key.QueryValue("General Settings", "FullScreen", value));
    EXPECT_EQ(value, Dword(0xDEADBEEF));
    ASSERT_TRUE(key.QueryValue("General Settings", "Brightness", value));
    EXPECT_EQ(value, Float(-0.25f));
    ASSERT_TRUE(key.QueryValue("Game Specific Settings", "Font CharSet", value));
    EXPECT_EQ(value, Text("english"));
    ASSERT_TRUE(key.QueryValue("Odd \"[section]\"", "name = \"x\"", value));
    EXPECT_EQ(value, Text(awkward));
    ASSERT_TRUE(key.QueryValue("Network Settings", "Master Server Name", value));
    EXPECT_EQ(value, Text(""));
    ASSERT_TRUE(key.QueryValue("Binary", "Empty", value));
    EXPECT_EQ(value, (RegistryValue{REG_BINARY, {}}));

    const std::string file = ReadFile();
    // The number is written as eight lower-case hex digits, highest first, although the value's
    // bytes are held lowest first.
    EXPECT_NE(file.find("[General Settings]\n\"FullScreen\"=dword:deadbeef\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Font CharSet\"=\"english\"\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, MissingValuesAndKeysAreReportedAndNamesIgnoreCase)
{
    RegistryKey key;
    ASSERT_TRUE(key.Open(kKey));
    ASSERT_TRUE(key.SetValue("General Settings", "Audio", Dword(1)));
    RegistryValue value;
    EXPECT_FALSE(key.QueryValue("General Settings", "Video", value));
    EXPECT_FALSE(key.QueryValue("Camera Settings", "Audio", value));
    EXPECT_FALSE(key.HasSubkey("Camera Settings"));
    EXPECT_TRUE(key.HasSubkey("GENERAL settings"));
    ASSERT_TRUE(key.QueryValue("general SETTINGS", "AUDIO", value));
    EXPECT_EQ(value, Dword(1));

    // A value of another type is stored as it is: the reader compares the type.
    ASSERT_TRUE(key.SetValue("General Settings", "audio", Text("1")));
    // Writing "audio" replaced the number stored as "Audio": names match without case on writing
    // too, so there is one value and it now has the text type.
    ASSERT_TRUE(key.QueryValue("General Settings", "Audio", value));
    EXPECT_EQ(value.type, REG_SZ);

    // A REG_DWORD must hold exactly four bytes, so two are refused, and REG_NONE is not one of the
    // three types that can be stored.
    EXPECT_FALSE(key.SetValue("General Settings", "Short", RegistryValue{REG_DWORD, {1, 2}}));
    EXPECT_FALSE(key.SetValue("General Settings", "Other", RegistryValue{REG_NONE, {}}));
    key.Close();
    EXPECT_FALSE(key.QueryValue("General Settings", "Audio", value)) << "closed";
    EXPECT_FALSE(key.SetValue("General Settings", "Audio", Dword(2))) << "closed";
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestIsRead)
{
    // The lines end in both "\r\n" and "\n". "Short" has three digits and "Long" nine where eight
    // are needed, and the last line stops without its closing quote.
    WriteFile(
        "\"Orphan\"=dword:00000001\n" // before any subkey
        "[General Settings]\r\n"
        "\"Audio\"=dword:00000007\r\n"
        "\"Short\"=dword:123\n"
        "\"Long\"=dword:123456789\n"
        "\"BadHex\"=hex:0g,01\n"
        "\"Unterminated=\"text\n"
        "\"BadEscape\"=\"a\\qb\"\n"
        "\"NoEquals\" dword:00000001\n"
        "garbage line\n"
        "\"Binary\"=hex:01,02,ff\n"
        "[Broken\\xZZ]\n"
        "\"Lost\"=dword:00000001\n"
        "[Camera Settings]\n"
        "\"Text\"=\"ok\"\n"
        "\"Cut\"=\"abc");
    RegistryKey key;
    ASSERT_TRUE(key.Open(kKey));
    RegistryValue value;
    ASSERT_TRUE(key.QueryValue("General Settings", "Audio", value));
    EXPECT_EQ(value, Dword(7));
    ASSERT_TRUE(key.QueryValue("General Settings", "Binary", value));
    EXPECT_EQ(value, (RegistryValue{REG_BINARY, {1, 2, 0xFF}}));
    ASSERT_TRUE(key.QueryValue("Camera Settings", "Text", value));
    EXPECT_EQ(value, Text("ok"));
    // Each name is looked up under both subkeys. "Lost" shows that a damaged subkey line still
    // ends the subkey before it: its value is dropped and does not fall into "General Settings".
    for (const char* name : {"Short", "Long", "BadHex", "Unterminated", "BadEscape", "NoEquals", "Lost", "Cut", "Orphan"})
        EXPECT_FALSE(key.QueryValue("General Settings", name, value) || key.QueryValue("Camera Settings", name, value))
            << name;
}

TEST_F(RegistryTest, BinaryNoiseAndHugeFilesAreReadWithoutHarm)
{
    std::string noise;
    uint32_t state = 1;
    for (int i = 0; i < 200000; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. The byte
        // comes from bit 16 upwards because the low bits of such a generator repeat quickly.
        state = state * 214013 + 2531011;
        noise += static_cast<char>(state >> 16);
    }
    WriteFile(noise);
    {
        RegistryKey key;
        EXPECT_TRUE(key.Open(kKey));
    }

    // Far beyond what is read: a valid start, then one endless line.
    std::string huge = "[General Settings]\n\"Audio\"=dword:00000005\n\"Big\"=hex:";
    // The loop adds 1 << 21 groups of three characters, which is 3 << 21 or 6291456 bytes, so the
    // text grows without being moved.
    huge.reserve(huge.size() + (3u << 21));
    for (int i = 0; i < (1 << 21); ++i)
        huge += "ab,";
    huge += "ab\n";
    WriteFile(huge);
    RegistryKey key;
    ASSERT_TRUE(key.Open(kKey));
    RegistryValue value;
    ASSERT_TRUE(key.QueryValue("General Settings", "Audio", value));
    EXPECT_EQ(value, Dword(5));
    EXPECT_FALSE(key.QueryValue("General Settings", "Big", value)) << "a line cut off by the cap is dropped";
}

TEST_F(RegistryTest, TheFileIsRewrittenOnlyWhenChangedAndReplacedWhole)
{
    {
        RegistryKey key;
        ASSERT_TRUE(key.Open(kKey));
        key.SetValue("General Settings", "Audio", Dword(1));
    } // the destructor writes
    const std::string first = ReadFile();
    ASSERT_FALSE(first.empty());
    const auto firstTime = std::filesystem::last_write_time(FilePath());

    // The old file, held open, keeps its bytes: the new one takes its place by rename.
    std::ifstream held(FilePath(), std::ios::binary);
    {
        RegistryKey key;
        ASSERT_TRUE(key.Open(kKey));
        key.SetValue("General Settings", "Audio", Dword(1)); // the same value: no change
        EXPECT_TRUE(key.Close());
        // An unchanged time stamp shows that Close wrote nothing, because the value set was equal
        // to the one already loaded.
        EXPECT_EQ(std::filesystem::last_write_time(FilePath()), firstTime);
        ASSERT_TRUE(key.Open(kKey));
        key.SetValue("General Settings", "Audio", Dword(2));
        EXPECT_TRUE(key.Close());
    }
    // The stream still refers to the old file after the rename, so it gives the first contents.
    // Had the file been overwritten in place, the new bytes would show up here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), first);
    EXPECT_NE(ReadFile(), first);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FilePath()).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

} // namespace
