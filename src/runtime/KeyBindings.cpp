/*
 * Translates between the text file of key bindings and the map in g_settings, which is indexed by
 * scan code and holds action codes. Loading turns each line's two words into a scan code and an
 * action code through the two tables; saving walks the map and turns the numbers back into the
 * same words. The file's path is built from g_settings.workPath, so the settings have to be loaded
 * before the bindings.
 */
#include "runtime/KeyBindings.h"

#include <cstdio>
#include <strings.h>

#include "core/base/StringHelpers.h"
#include "platform/FileSystem.h"
#include "platform/KeyNames.h"
#include "runtime/Settings.h"

// The table is writable because LoadKeyBindings fills in the display names. Extended keys differ
// from their keypad twins by 0x100: KP_HOME is 0x47 and HOME is 0x147. The count must match the
// entries, as a spare slot would have a null file name that the name search would pass to
// strcasecmp.
SBindableKey g_bindableKeys[kBindableKeyCount] = {
    {0x02, "1", {}}, {0x03, "2", {}}, {0x04, "3", {}}, {0x05, "4", {}}, {0x06, "5", {}}, {0x07, "6", {}},
    {0x08, "7", {}}, {0x09, "8", {}}, {0x0A, "9", {}}, {0x0B, "0", {}}, {0x0C, "-", {}}, {0x0D, "+", {}},
    {0x0F, "TAB", {}}, {0x10, "Q", {}}, {0x11, "W", {}}, {0x12, "E", {}}, {0x13, "R", {}}, {0x14, "T", {}},
    {0x15, "Y", {}}, {0x16, "U", {}}, {0x17, "I", {}}, {0x18, "O", {}}, {0x19, "P", {}}, {0x1A, "[", {}},
    {0x1B, "]", {}}, {0x1E, "A", {}}, {0x1F, "S", {}}, {0x20, "D", {}}, {0x21, "F", {}}, {0x22, "G", {}},
    {0x23, "H", {}}, {0x24, "J", {}}, {0x25, "K", {}}, {0x26, "L", {}}, {0x27, ";", {}}, {0x28, "'", {}},
    {0x2B, "\\", {}}, {0x2C, "Z", {}}, {0x2D, "X", {}}, {0x2E, "C", {}}, {0x2F, "V", {}}, {0x30, "B", {}},
    {0x31, "N", {}}, {0x32, "M", {}}, {0x33, ",", {}}, {0x34, ".", {}}, {0x35, "/", {}},
    {0x37, "KP_STAR", {}}, {0x39, "SPACE", {}}, {0x3A, "CAPSLOCK", {}}, {0x3B, "F1", {}}, {0x3C, "F2", {}},
    {0x3D, "F3", {}}, {0x3E, "F4", {}}, {0x3F, "F5", {}}, {0x40, "F6", {}}, {0x41, "F7", {}},
    {0x42, "F8", {}}, {0x43, "F9", {}}, {0x44, "F10", {}}, {0x45, "PAUSE", {}}, {0x47, "KP_HOME", {}},
    {0x48, "KP_UP", {}}, {0x49, "KP_PGUP", {}}, {0x4A, "KP_MINUS", {}}, {0x4B, "KP_LEFT", {}},
    {0x4C, "KP_CENTER", {}}, {0x4D, "KP_RIGHT", {}}, {0x4E, "KP_PLUS", {}}, {0x4F, "KP_END", {}},
    {0x50, "KP_DOWN", {}}, {0x51, "KP_PGDN", {}}, {0x52, "KP_INS", {}}, {0x53, "KP_DEL", {}},
    {0x57, "F11", {}}, {0x58, "F12", {}}, {0x135, "KP_SLASH", {}}, {0x145, "KP_NUMLOCK", {}},
    {0x147, "HOME", {}}, {0x148, "UP", {}}, {0x149, "PGUP", {}}, {0x14B, "LEFT", {}}, {0x14D, "RIGHT", {}},
    {0x14F, "END", {}}, {0x150, "DOWN", {}}, {0x151, "PGDN", {}}, {0x152, "INS", {}}, {0x153, "DEL", {}},
};

// Entry 0 is the empty action that unbound keys hold. The names are written to the file, so
// renaming one makes existing lines for it unreadable, and a name may not contain a blank because
// lines are split there. Codes must stay within 127 to fit the map's int8_t.
const SKeyAction g_keyActions[kKeyActionCount] = {
    {0, "", 0, 0},
    {1, "pause", 3, 4}, {2, "decel", 3, 3}, {3, "accel", 3, 2}, {4, "obj", 3, 6},
    {5, "camera_up", 6, 1}, {6, "camera_down", 6, 2}, {7, "camera_left", 6, 3}, {8, "camera_right", 6, 4},
    {9, "camera_zoom_in", 6, 5}, {10, "camera_zoom_out", 6, 6}, {11, "camera_track", 6, 0},
    {12, "camera_norm", 6, 8}, {13, "camera1", 6, 9}, {14, "camera2", 6, 10}, {15, "camera3", 6, 11},
    {16, "camera4", 6, 12},
    {17, "cs_head", 9, 0}, {18, "cs_body", 9, 1}, {19, "cs_rleg", 9, 2}, {20, "cs_lleg", 9, 3},
    {21, "cs_rhand", 9, 4}, {22, "cs_lhand", 9, 5},
    {23, "crawl", 5, 7}, {24, "sneak", 5, 6}, {25, "walk", 5, 5}, {26, "run", 5, 4}, {27, "swarm", 5, 2},
    {28, "follow", 5, 0}, {29, "use_science", 5, 1},
    {30, "spell1", 8, 0}, {31, "spell2", 8, 1}, {32, "spell3", 8, 2}, {33, "spell4", 8, 3},
    {34, "spell5", 8, 4}, {35, "spell6", 8, 5}, {36, "spell7", 8, 6}, {37, "spell8", 8, 7},
    {38, "weapon1", 7, 0}, {39, "weapon2", 7, 1}, {40, "weapon3", 7, 2}, {41, "weapon4", 7, 3},
    {42, "item1", 7, 5}, {43, "item2", 7, 6}, {44, "item3", 7, 7}, {45, "item4", 7, 8},
    {46, "w_info1", 10, 3}, {47, "w_info2", 10, 4}, {48, "w_info3", 10, 5}, {49, "w_info4", 10, 6},
    {50, "w_text1", 10, 0}, {51, "w_text2", 10, 1}, {52, "w_minimap", 10, 8},
    {53, "quicksave", 3, 8}, {54, "quickload", 3, 9},
    {55, "select1", 4, 0}, {56, "select2", 4, 1}, {57, "select3", 4, 2}, {58, "select_all", 4, 4},
    {59, "tutorial_script", 10, 10},
};

namespace {

// Appended to the work path with no separator between them, so the work path has to end in one.
const char* kKeyFile = "config\\keyboard.ini";
// The longest display name a key keeps.
constexpr int kDisplayNameLength = 31;

// Null means the scan code is not in the table of bindable keys, as with 0x01; callers have to
// test for it.
const SBindableKey* FindKeyByScanCode(int scanCode)
{
    for (const SBindableKey& key : g_bindableKeys)
        if (key.scanCode == scanCode)
            return &key;
    return nullptr;
}

const SBindableKey* FindKeyByFileName(const std::string& name)
{
    for (const SBindableKey& key : g_bindableKeys)
        if (strcasecmp(key.fileName, name.c_str()) == 0)
            return &key;
    return nullptr;
}

const SKeyAction* FindActionByCode(int code)
{
    for (const SKeyAction& action : g_keyActions)
        if (action.code == code)
            return &action;
    return nullptr;
}

std::string KeyFilePath() { return g_settings.workPath + kKeyFile; }

} // namespace

int GetKeyAction(int scanCode)
{
    if (scanCode < 0 || scanCode >= kKeyMapSize)
        return 0;
    return g_settings.keyMap[scanCode];
}

void SetKeyAction(int scanCode, int action)
{
    // A scan code outside the map is ignored. Action 0 unbinds the key, and other keys already
    // bound to the same action stay bound.
    if (scanCode >= 0 && scanCode < kKeyMapSize)
        g_settings.keyMap[scanCode] = static_cast<int8_t>(action);
}

int FindKeyActionByName(const std::string& name)
{
    for (const SKeyAction& action : g_keyActions)
        if (action.code != 0 && strcasecmp(action.name, name.c_str()) == 0)
            return action.code;
    return 0;
}

void LoadKeyBindings()
{
    for (SBindableKey& key : g_bindableKeys) {
        // The call takes the scan code in bits 16 to 23 and the extended flag in bit 24, so the
        // shift puts both in place: 0x147 becomes 0x01470000. The size passed counts the
        // terminating zero.
        if (platform::GetKeyNameText(key.scanCode << 16, key.displayName, kDisplayNameLength + 1) == 0)
            key.displayName[0] = '\0';
    }
    // Cleared before the file is opened, so bindings from an earlier load do not survive a missing
    // file or a line that has been removed.
    for (int8_t& action : g_settings.keyMap)
        action = 0;

    FILE* file = platform::OpenFile(KeyFilePath(), "rt");
    if (file == nullptr)
        return;
    std::string line;
    // Works on the shared line buffer, by reference, so one lambda serves both the loop and the
    // last line after it.
    auto bindLine = [&]() {
        CStringArray words;
        SplitStringNoEmpty(line, words, ' ');
        // Blank lines and lone words are skipped; words after the second are ignored.
        if (words.size() < 2)
            return;
        const SBindableKey* key = FindKeyByFileName(words[0]);
        const int action = FindKeyActionByName(words[1]);
        // Unknown keys or actions drop only their own line. When a key appears twice, the later
        // line wins.
        if (key != nullptr && action != 0)
            SetKeyAction(key->scanCode, action);
    };
    // The character is kept as an int so that a 0xFF byte is not taken for EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') {
            bindLine();
            line.clear();
        } else {
            // Only blanks separate the words: a tab stays part of its word.
            line += static_cast<char>(c);
        }
    }
    // Handles a last line without a newline. If the file did end in one, the buffer is empty and
    // nothing is bound.
    bindLine();
    std::fclose(file);
}

bool SaveKeyBindings()
{
    std::string text;
    for (int scanCode = 0; scanCode < kKeyMapSize; ++scanCode) {
        const int code = g_settings.keyMap[scanCode];
        if (code == 0)
            continue;
        const SBindableKey* key = FindKeyByScanCode(scanCode);
        const SKeyAction* action = FindActionByCode(code);
        // Only pairs found in both tables are written. With action 1 on scan code 0x39 the line is
        // "SPACE pause", which loading reads back to the same two numbers.
        if (key != nullptr && action != nullptr)
            text += std::string(key->fileName) + " " + action->name + "\n";
    }
    // The whole text is built first and handed over in one call. With no key bound it is empty,
    // and the file then loads as no bindings.
    return platform::WriteFileAtomic(KeyFilePath(), text.data(), text.size());
}

const char* FindActionKeyName(int action)
{
    // Unbound keys hold the empty action; it has no key to name.
    if (action <= 0)
        return nullptr;
    for (int scanCode = 0; scanCode < kKeyMapSize; ++scanCode) {
        if (g_settings.keyMap[scanCode] != action)
            continue;
        // A scan code outside the key table has no name, so the search goes on to the next key
        // with this action. The result points into g_bindableKeys: the caller must not free it,
        // and a later LoadKeyBindings rewrites it.
        if (const SBindableKey* key = FindKeyByScanCode(scanCode); key != nullptr)
            return key->displayName;
    }
    return nullptr;
}
