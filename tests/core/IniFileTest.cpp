/*
 * Checks the ini file reader on written text files and the typed registry wrapper on stored keys.
 * Both answer a missing value with the caller's default, but they differ in how lists are left on
 * failure and in how strictly types are matched. Each ini test writes its own file in a temporary
 * folder before reading.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/resources/IniFile.h"
#include "core/resources/WinRegistry.h"
#include "platform/WinDefs.h"
#include "support/TempDir.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void Use(const std::string& contents) { ini.SetFileName(dir.Write("config/test.ini", contents)); }
    TempDir dir;
    CIniFile ini;
};

TEST_F(IniFileTest, ReadsValuesAndLists)
{
    Use("; a comment\r\n[Start]\r\nmovies = intro.bik, logo.bik\r\nlist=a, b,,c\r\nnums=12,x,7\r\n[Other]\r\nmovies=no\r\n");
    EXPECT_EQ("intro.bik, logo.bik", ini.GetString("start", "MOVIES", "def"));
    EXPECT_EQ("def", ini.GetString("Start", "missing", "def"));
    EXPECT_EQ("def", ini.GetString("Nowhere", "movies", "def"));

    CStringArray list{"kept"};
    EXPECT_EQ(1, ini.GetList("Start", "list", ',', list));
    EXPECT_EQ((CStringArray{"kept", "a", "b", "", "c"}), list); // appended, empty piece kept

    std::vector<int> numbers{99};
    EXPECT_EQ(1, ini.GetIntList("Start", "nums", numbers));
    // A piece that is not a number becomes 0 and keeps its place, and the old 99 is replaced,
    // unlike GetList, which appends.
    EXPECT_EQ((std::vector<int>{12, 0, 7}), numbers);
    EXPECT_EQ(0, ini.GetIntList("Start", "missing", numbers));
    EXPECT_EQ((std::vector<int>{12, 0, 7}), numbers); // left as it was
}

TEST_F(IniFileTest, SectionKeysTrimKeysAndKeepOtherLinesWhole)
{
    Use("[Keys]\nkey   = value\n  no equals here\n");
    CStringArray keys;
    EXPECT_EQ(1, ini.ReadSectionKeys("Keys", keys));
    EXPECT_EQ((CStringArray{"key", "  no equals here"}), keys);
    // A missing section empties the list, whereas GetIntList leaves its output alone.
    EXPECT_EQ(0, ini.ReadSectionKeys("Empty", keys));
    EXPECT_TRUE(keys.empty());
}

TEST_F(IniFileTest, OversizedSectionsAndValuesAreCut)
{
    std::string big = "[Big]\n";
    for (int i = 0; i < 3000; ++i)
        big += "key" + std::to_string(i) + "=1\n";
    big += "long=" + std::string(5000, 'v') + "\n";
    Use(big);
    CStringArray keys;
    // The answer is 0 although the list is filled: a cut section reports failure but still hands
    // over the keys that fitted.
    EXPECT_EQ(0, ini.ReadSectionKeys("Big", keys));
    EXPECT_FALSE(keys.empty());
    // The value has 5000 letters and stands behind 3000 other keys; it is still found, but cut to
    // 1022.
    EXPECT_EQ(1022u, ini.GetString("Big", "long", "").size());
}

TEST_F(IniFileTest, MissingOrBinaryFilesGiveDefaults)
{
    ini.SetFileName(dir.File("none.ini"));
    EXPECT_EQ("d", ini.GetString("a", "b", "d"));
    // The length 9 is given because the text begins with a zero byte, where a plain C string would
    // end.
    Use(std::string("\0\xff[\x01=\n=\n[", 9));
    EXPECT_EQ("d", ini.GetString("a", "b", "d"));
}

TEST(WinRegistry, TypedValuesRoundTripAndWrongTypesGiveDefaults)
{
    // Declared first, so it is destroyed only after the registry objects below.
    ScopedConfigHome home;
    {
        CWinRegistry registry;
        ASSERT_EQ(1, registry.Open("Software\\Test\\Key"));
        EXPECT_EQ(1, registry.SetStringInt("Section", "Text", "hello"));
        EXPECT_EQ(1, registry.SetDWordInt("Section", "Number", 0xDEADBEEF));
        EXPECT_EQ(1, registry.SetBinInt("Section", "Float", 0.25f));
        EXPECT_EQ(1, registry.Close());
    }
    // A new object has to read the values from storage, not from the memory of the one that wrote
    // them.
    CWinRegistry registry;
    ASSERT_EQ(1, registry.Open("Software\\Test\\Key"));
    EXPECT_EQ("hello", registry.GetStringInt("Section", "Text", "d"));
    EXPECT_EQ(0xDEADBEEFu, registry.GetDWordInt("Section", "Number", 1));
    EXPECT_EQ(0.25f, registry.GetBinInt("Section", "Float", 1.0f));
    // Another type, another name or another section: the default.
    EXPECT_EQ(7u, registry.GetDWordInt("Section", "Text", 7));
    // A number also takes four bytes, so it is the stored type, not the size, that refuses it as a
    // float.
    EXPECT_EQ(2.0f, registry.GetBinInt("Section", "Number", 2.0f));
    EXPECT_EQ("d", registry.GetStringInt("Section", "Float", "d"));
    EXPECT_EQ("d", registry.GetStringInt("Other", "Text", "d"));

    platform::RegistryValue eightBytes;
    eightBytes.type = REG_BINARY;
    // Here the type is right but eight bytes are not the size of a float, so the default comes
    // back.
    eightBytes.data.assign(8, 0);
    platform::RegistryKey raw;
    ASSERT_TRUE(raw.Open("Software\\Test\\Raw"));
    raw.SetValue("S", "Wide", eightBytes);
    raw.Close();
    CWinRegistry wide;
    wide.Open("Software\\Test\\Raw");
    EXPECT_EQ(3.0f, wide.GetBinInt("S", "Wide", 3.0f));
}

} // namespace
