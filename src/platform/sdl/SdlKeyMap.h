// Windows virtual-key codes and set-1 scan codes for SDL keys.
#pragma once
#include <SDL.h>
#include <cstdint>

namespace platform {

struct WindowsKey {
    uint32_t virtualKey = 0; // 0: a key the game cannot see
    uint32_t scanCode = 0; // set-1 code; 0x100 added for extended keys
};

WindowsKey TranslateSdlKey(const SDL_Keysym& key);

} // namespace platform
