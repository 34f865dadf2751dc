/*
 * Finds the English label of a key by a linear search of a constant table, using the scan code
 * packed into a key message's data, and copies it into the caller's buffer.
 */
#include "platform/KeyNames.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

struct SKeyName {
    int scanCode;
    const char* name;
};

// Codes from 0x100 up carry the extended-key bit, which separates keys that share a low byte: 0x47
// is Num 7, 0x147 is Home.
constexpr SKeyName kKeyNames[] = {
    {0x01, "Esc"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"}, {0x08, "7"},
    {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "Backspace"}, {0x0F, "Tab"},
    {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"}, {0x15, "Y"}, {0x16, "U"}, {0x17, "I"},
    {0x18, "O"}, {0x19, "P"}, {0x1A, "["}, {0x1B, "]"}, {0x1C, "Enter"}, {0x1D, "Ctrl"}, {0x1E, "A"},
    {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"},
    {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2A, "Shift"}, {0x2B, "\\"}, {0x2C, "Z"}, {0x2D, "X"},
    {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"}, {0x31, "N"}, {0x32, "M"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
    {0x36, "Right Shift"}, {0x37, "Num *"}, {0x38, "Alt"}, {0x39, "Space"}, {0x3A, "Caps Lock"},
    {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"},
    {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x45, "Pause"}, {0x46, "Scroll Lock"}, {0x47, "Num 7"},
    {0x48, "Num 8"}, {0x49, "Num 9"}, {0x4A, "Num -"}, {0x4B, "Num 4"}, {0x4C, "Num 5"}, {0x4D, "Num 6"},
    {0x4E, "Num +"}, {0x4F, "Num 1"}, {0x50, "Num 2"}, {0x51, "Num 3"}, {0x52, "Num 0"}, {0x53, "Num Del"},
    {0x57, "F11"}, {0x58, "F12"}, {0x11C, "Num Enter"}, {0x11D, "Right Ctrl"}, {0x135, "Num /"},
    {0x138, "Right Alt"}, {0x145, "Num Lock"}, {0x147, "Home"}, {0x148, "Up"}, {0x149, "Page Up"},
    {0x14B, "Left"}, {0x14D, "Right"}, {0x14F, "End"}, {0x150, "Down"}, {0x151, "Page Down"},
    {0x152, "Insert"}, {0x153, "Delete"},
};

} // namespace

int GetKeyNameText(int32_t keyData, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Terminated before the search, so an unknown key leaves an empty string.
    buffer[0] = '\0';
    // Bits 16 to 23 are the scan code and bit 24 the extended flag: 0x01480000 gives 0x148, "Up".
    // The mask also drops sign bits brought in by the shift.
    const int scanCode = (keyData >> 16) & 0x1FF;
    for (const SKeyName& key : kKeyNames) {
        if (key.scanCode != scanCode)
            continue;
        // Keeps one byte for the terminator: "Page Up" with size 5 becomes "Page" and returns 4.
        const int length = static_cast<int>(std::min<size_t>(std::strlen(key.name), static_cast<size_t>(size - 1)));
        std::memcpy(buffer, key.name, static_cast<size_t>(length));
        buffer[length] = '\0';
        return length;
    }
    return 0;
}

} // namespace platform
