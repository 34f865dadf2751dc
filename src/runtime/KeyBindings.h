// The keyboard commands of the game: a map from scan code (0x100 added for extended keys) to the
// action the screens carry out, read from "config\keyboard.ini" when the interface is created and
// written back when it is destroyed. Two fixed tables give the vocabulary: the keys that may be
// bound, with their names in the file, and the actions, with their names and their place on the
// options pages.
#pragma once
#include <cstdint>
#include <string>

struct SBindableKey {
    int32_t scanCode;
    const char* fileName;
    // The system's name of the key, filled by LoadKeyBindings; empty when it has none.
    char displayName[64];
};

struct SKeyAction {
    uint8_t code;
    const char* name;
    int32_t page; // the options page and the row on it where the action is shown
    int32_t row;
};

constexpr int kBindableKeyCount = 88;
constexpr int kKeyActionCount = 60;
constexpr int kKeyMapSize = 512;

extern SBindableKey g_bindableKeys[kBindableKeyCount];
extern const SKeyAction g_keyActions[kKeyActionCount];

// The action bound to a scan code (0 for none or a code outside the map).
int GetKeyAction(int scanCode);
void SetKeyAction(int scanCode, int action);

// Fills the keys' display names and reads the work folder's "config\keyboard.ini" into the map;
// without the file no key is bound.
void LoadKeyBindings();
// Writes the map to the file, a line per bound key in scan-code order.
bool SaveKeyBindings();
// The display name of the first key (lowest scan code) bound to the action; null when none is.
const char* FindActionKeyName(int action);
// The action of the name (without regard to case), or 0: the empty action never matches.
int FindKeyActionByName(const std::string& name);
