// The keyboard layouts of the system as the game asks for them: the installed layouts, the active
// one, switching to one and its name. Linux gives the game no such list, so the layouts are ours:
// one US layout unless a test (or a later backend) installs others.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using KeyboardLayout = uint32_t; // the language in the low 16 bits, as the system's handles hold it

// Up to max installed layouts, in the system's order.
std::vector<KeyboardLayout> GetKeyboardLayoutList(int max);
KeyboardLayout GetKeyboardLayout();
// False for a layout that is not installed; the active one stays.
bool ActivateKeyboardLayout(KeyboardLayout layout);
// The active layout's name: eight hexadecimal digits whose low 16 bits are its language.
std::string GetKeyboardLayoutName();

// The installed layouts and the active one, replaced (tests; an empty list gives the US layout).
void SetInstalledKeyboardLayouts(const std::vector<KeyboardLayout>& layouts, KeyboardLayout active);

} // namespace platform
