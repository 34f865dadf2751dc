/*
 * Turns the key of an SDL keyboard event into a Windows virtual-key code and scan code. A constant
 * table, searched by the key's physical position, gives both numbers; the layout's own symbol may
 * then replace the virtual key of letters and digits, and the Num Lock state that of the keypad.
 * The scan code stays the one of the position throughout. A key with no row comes back with both
 * numbers zero, which OnKey in the window backend takes as the sign to ignore it.
 */
#include "platform/sdl/SdlKeyMap.h"

#include "platform/WinDefs.h"

namespace platform {

namespace {

// TranslateSdlKey stops at the first row whose position matches, so a second row for the same key
// would have no effect.
struct KeyRow {
    // Compared with the event's scancode, which names a place on the keyboard whatever the layout
    // prints there.
    SDL_Scancode sdl;
    // Must not be 0, since TranslateSdlKey reads 0 as "no row found".
    uint32_t virtualKey;
    // The low byte ends up in bits 16 to 23 of a key message's lParam; OnKey moves the kExtended
    // bit to bit 24 on its own.
    uint32_t scanCode;
};

// Tells apart keys that share a low byte: Enter is 0x1C and keypad Enter 0x11C, keypad 7 is 0x47
// and Home 0x147. OnKey tests the same bit as a literal 0x100, so the two must change together.
constexpr uint32_t kExtended = 0x100;

// Keys by their position; letters and digits take their virtual key from the layout first.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01},
    {SDL_SCANCODE_1, '1', 0x02}, {SDL_SCANCODE_2, '2', 0x03}, {SDL_SCANCODE_3, '3', 0x04},
    {SDL_SCANCODE_4, '4', 0x05}, {SDL_SCANCODE_5, '5', 0x06}, {SDL_SCANCODE_6, '6', 0x07},
    {SDL_SCANCODE_7, '7', 0x08}, {SDL_SCANCODE_8, '8', 0x09}, {SDL_SCANCODE_9, '9', 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F},
    {SDL_SCANCODE_Q, 'Q', 0x10}, {SDL_SCANCODE_W, 'W', 0x11}, {SDL_SCANCODE_E, 'E', 0x12},
    {SDL_SCANCODE_R, 'R', 0x13}, {SDL_SCANCODE_T, 'T', 0x14}, {SDL_SCANCODE_Y, 'Y', 0x15},
    {SDL_SCANCODE_U, 'U', 0x16}, {SDL_SCANCODE_I, 'I', 0x17}, {SDL_SCANCODE_O, 'O', 0x18},
    {SDL_SCANCODE_P, 'P', 0x19},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D},
    {SDL_SCANCODE_A, 'A', 0x1E}, {SDL_SCANCODE_S, 'S', 0x1F}, {SDL_SCANCODE_D, 'D', 0x20},
    {SDL_SCANCODE_F, 'F', 0x21}, {SDL_SCANCODE_G, 'G', 0x22}, {SDL_SCANCODE_H, 'H', 0x23},
    {SDL_SCANCODE_J, 'J', 0x24}, {SDL_SCANCODE_K, 'K', 0x25}, {SDL_SCANCODE_L, 'L', 0x26},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29}, {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B},
    {SDL_SCANCODE_Z, 'Z', 0x2C}, {SDL_SCANCODE_X, 'X', 0x2D}, {SDL_SCANCODE_C, 'C', 0x2E},
    {SDL_SCANCODE_V, 'V', 0x2F}, {SDL_SCANCODE_B, 'B', 0x30}, {SDL_SCANCODE_N, 'N', 0x31},
    {SDL_SCANCODE_M, 'M', 0x32},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, VK_MENU, 0x38},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A},
    {SDL_SCANCODE_F1, VK_F1, 0x3B}, {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C}, {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E}, {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F}, {SDL_SCANCODE_F6, VK_F1 + 5, 0x40},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41}, {SDL_SCANCODE_F8, VK_F1 + 7, 0x42}, {SDL_SCANCODE_F9, VK_F1 + 8, 0x43},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0x44}, {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57}, {SDL_SCANCODE_F12, VK_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, kExtended | 0x1C}, {SDL_SCANCODE_RCTRL, VK_CONTROL, kExtended | 0x1D},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, kExtended | 0x35}, {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, kExtended | 0x37},
    {SDL_SCANCODE_RALT, VK_MENU, kExtended | 0x38}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, kExtended | 0x45},
    {SDL_SCANCODE_HOME, VK_HOME, kExtended | 0x47}, {SDL_SCANCODE_UP, VK_UP, kExtended | 0x48},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, kExtended | 0x49}, {SDL_SCANCODE_LEFT, VK_LEFT, kExtended | 0x4B},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, kExtended | 0x4D}, {SDL_SCANCODE_END, VK_END, kExtended | 0x4F},
    {SDL_SCANCODE_DOWN, VK_DOWN, kExtended | 0x50}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT, kExtended | 0x51},
    {SDL_SCANCODE_INSERT, VK_INSERT, kExtended | 0x52}, {SDL_SCANCODE_DELETE, VK_DELETE, kExtended | 0x53},
    {SDL_SCANCODE_LGUI, VK_LWIN, kExtended | 0x5B}, {SDL_SCANCODE_RGUI, VK_RWIN, kExtended | 0x5C},
    {SDL_SCANCODE_APPLICATION, VK_APPS, kExtended | 0x5D},
};

// With Num Lock off the keypad keys are the cursor keys (on their own, non-extended, scan codes).
uint32_t KeypadWithoutNumLock(SDL_Scancode key, uint32_t virtualKey)
{
    // Keypad 7 becomes VK_HOME here but keeps scan code 0x47, while the separate Home key has
    // 0x147, so the extended bit still tells the two apart.
    switch (key) {
    case SDL_SCANCODE_KP_7: return VK_HOME;
    case SDL_SCANCODE_KP_8: return VK_UP;
    case SDL_SCANCODE_KP_9: return VK_PRIOR;
    case SDL_SCANCODE_KP_4: return VK_LEFT;
    case SDL_SCANCODE_KP_6: return VK_RIGHT;
    case SDL_SCANCODE_KP_1: return VK_END;
    case SDL_SCANCODE_KP_2: return VK_DOWN;
    case SDL_SCANCODE_KP_3: return VK_NEXT;
    case SDL_SCANCODE_KP_0: return VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
    // Other keys pass through unchanged, so the caller need not test for the keypad first.
    default: return virtualKey;
    }
}

} // namespace

// On a French layout the key at the Q position types a: the table gives 'Q' with 0x10, the symbol
// turns it into 'A', and the result is 'A' with 0x10. A digit symbol counts only where the table
// gave a letter or digit; the French key that types & keeps the '1' of its position.
WindowsKey TranslateSdlKey(const SDL_Keysym& key)
{
    WindowsKey result;
    for (const KeyRow& row : kKeys) {
        if (row.sdl == key.scancode) {
            result = {row.virtualKey, row.scanCode};
            break;
        }
    }
    // Leaving here keeps an unlisted key unknown; otherwise a letter symbol could give it a
    // virtual key with scan code 0.
    if (result.virtualKey == 0)
        return result;
    // Letters and digits follow the keyboard layout, as Windows' virtual keys do.
    if (key.sym >= 'a' && key.sym <= 'z')
        result.virtualKey = static_cast<uint32_t>(key.sym - 'a' + 'A');
    else if (key.sym >= '0' && key.sym <= '9' && result.virtualKey >= '0' && result.virtualKey <= 'Z')
        result.virtualKey = static_cast<uint32_t>(key.sym);
    if (!(key.mod & KMOD_NUM))
        result.virtualKey = KeypadWithoutNumLock(key.scancode, result.virtualKey);
    return result;
}

} // namespace platform
