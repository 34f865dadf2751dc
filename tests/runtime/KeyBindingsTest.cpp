/*
 * Exercises the key binding tables and the round trip between config/keyboard.ini and the key map
 * in g_settings. The fixture points the global work path at a temporary directory, Load writes a
 * text there and reads it into the map, and Saved writes the map out and returns the file's text.
 * Since the map is global, the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "support/TempDir.h"

namespace {

class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bindings file is looked up under the work path, so this must be redirected before a
        // test loads or saves anything. The old value is kept for TearDown.
        m_previousWorkPath = g_settings.workPath;
        g_settings.workPath = m_dir.Path() + "/";
    }
    void TearDown() override
    {
        g_settings.workPath = m_previousWorkPath;
        // Action 0 means unbound. Without this loop the bindings of one test would still be set in
        // the next.
        for (int8_t& action : g_settings.keyMap)
            action = 0;
    }
    void Load(const std::string& text)
    {
        m_dir.Write("config/keyboard.ini", text);
        LoadKeyBindings();
    }
    std::string Saved()
    {
        EXPECT_TRUE(SaveKeyBindings());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(m_dir.File("config/keyboard.ini"), bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir m_dir;
    std::string m_previousWorkPath;
};

TEST_F(KeyBindingsTest, TablesHoldTheirKeysAndActions)
{
    EXPECT_EQ(88, kBindableKeyCount);
    EXPECT_EQ(60, kKeyActionCount);
    EXPECT_STREQ(",", g_bindableKeys[44].fileName);
    EXPECT_EQ(0x33, g_bindableKeys[44].scanCode);
    EXPECT_EQ(0x153, g_bindableKeys[87].scanCode);
    for (int i = 0; i < kKeyActionCount; ++i)
        EXPECT_EQ(i, g_keyActions[i].code);
    EXPECT_EQ(59, FindKeyActionByName("TUTORIAL_SCRIPT"));
    // An empty name finds action 0, the same code that stands for no binding.
    EXPECT_EQ(0, FindKeyActionByName(""));
    EXPECT_EQ(8, g_keyActions[37].page);
    EXPECT_EQ(7, g_keyActions[37].row);
}

TEST_F(KeyBindingsTest, LinesBindKeysWithoutRegardToCase)
{
    Load("space PAUSE\n"
         "F1 spell1\n"
         "f1 spell2 extra words\n"
         "\tKP_SLASH\t camera_up \r\n"
         "F3\tspell3\n"
         "nokey pause\n"
         "Q noaction\n"
         "lonely\n"
         "\n"
         "DEL select_all");
    EXPECT_EQ(1, GetKeyAction(0x39));
    EXPECT_EQ(31, GetKeyAction(0x3B)); // the later line for F1 wins
    EXPECT_EQ(5, GetKeyAction(0x135)); // blanks separate, the tabs around the key are trimmed
    EXPECT_EQ(0, GetKeyAction(0x3D));  // a tab alone does not separate: one word, no binding
    // Q is a known key but noaction is no known action, so the line binds nothing.
    EXPECT_EQ(0, GetKeyAction(0x10));
    EXPECT_EQ(58, GetKeyAction(0x153)); // the last line needs no line end
    // Codes outside the map answer 0 instead of reading past its ends.
    EXPECT_EQ(0, GetKeyAction(-1));
    EXPECT_EQ(0, GetKeyAction(512));
}

TEST_F(KeyBindingsTest, SaveWritesScanCodeOrderAndReadsBackTheSame)
{
    Load("DEL quicksave\nF2 spell1\nF1 spell1\n1 weapon1\n");
    // The input order is DEL, F2, F1, 1; the output goes by scan code, with F1 (0x3B) before F2
    // and DEL (0x153) last.
    const std::string expected = "1 weapon1\nF1 spell1\nF2 spell1\nDEL quicksave\n";
    EXPECT_EQ(expected, Saved());
    LoadKeyBindings();
    EXPECT_EQ(expected, Saved());
}

TEST_F(KeyBindingsTest, ActionKeyNamesComeFromTheLowestBoundScanCode)
{
    Load("F2 spell1\nF1 spell1\nKP_HOME camera1\n");
    ASSERT_NE(nullptr, FindActionKeyName(30));
    EXPECT_STREQ("F1", FindActionKeyName(30));
    // The file name KP_HOME and the display name differ; this lookup gives the display name.
    EXPECT_STREQ("Num 7", FindActionKeyName(13));
    EXPECT_EQ(nullptr, FindActionKeyName(31));
    EXPECT_EQ(nullptr, FindActionKeyName(0));
    // A key without a display name answers an empty text, not null.
    g_bindableKeys[0].displayName[0] = '\0';
    SetKeyAction(0x02, 38);
    ASSERT_NE(nullptr, FindActionKeyName(38));
    EXPECT_STREQ("", FindActionKeyName(38));
}

TEST_F(KeyBindingsTest, MissingOrDamagedFilesLeaveKeysUnbound)
{
    // Bound first, so that the load without a file has something to clear.
    SetKeyAction(0x39, 1);
    LoadKeyBindings(); // no file
    EXPECT_EQ(0, GetKeyAction(0x39));
    const char damaged[] = "\xff\xfe\0\x01 garbage\n\x80\x81 \x82\n";
    // The explicit length keeps the zero byte inside the text, where a plain C string would end;
    // minus 1 drops the terminator. The 5000 letters add one very long line without a line end.
    Load(std::string(damaged, sizeof damaged - 1) + std::string(5000, 'x'));
    for (int code = 0; code < kKeyMapSize; ++code)
        EXPECT_EQ(0, GetKeyAction(code));
    // With no key bound, saving still succeeds and the file is empty.
    EXPECT_EQ("", Saved());
}

} // namespace
