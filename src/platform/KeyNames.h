// The system's names of the keys, by keyboard scan code, as a US keyboard shows them. The game
// puts them in its hints and the key-mapping page.
#pragma once
#include <cstdint>

namespace platform {

// The name of the key whose scan code (0x100 added for extended keys) sits in bits 16 to 24 of the
// key data; copies at most size - 1 characters and answers their number, 0 when the key has no name.
int GetKeyNameText(int32_t keyData, char* buffer, int size);

} // namespace platform
