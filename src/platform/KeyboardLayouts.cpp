/*
 * Keeps the installed layouts and the active one in a single process-wide object, which each
 * function reaches through Layouts(). Activation and replacement both check the list, so the
 * active layout is one of its entries and the list is never empty.
 */
#include "platform/KeyboardLayouts.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

constexpr KeyboardLayout kUnitedStates = 0x04090409;

struct SLayouts {
    std::vector<KeyboardLayout> installed{kUnitedStates};
    KeyboardLayout active = kUnitedStates;
};

SLayouts& Layouts()
{
    static SLayouts layouts;
    return layouts;
}

} // namespace

std::vector<KeyboardLayout> GetKeyboardLayoutList(int max)
{
    const std::vector<KeyboardLayout>& installed = Layouts().installed;
    // A negative max counts as 0 and gives an empty list; a max above the installed number gives
    // all of them.
    const size_t count = std::min(installed.size(), static_cast<size_t>(std::max(max, 0)));
    return {installed.begin(), installed.begin() + static_cast<std::ptrdiff_t>(count)};
}

KeyboardLayout GetKeyboardLayout() { return Layouts().active; }

bool ActivateKeyboardLayout(KeyboardLayout layout)
{
    SLayouts& layouts = Layouts();
    if (std::find(layouts.installed.begin(), layouts.installed.end(), layout) == layouts.installed.end())
        return false;
    layouts.active = layout;
    return true;
}

std::string GetKeyboardLayoutName()
{
    char name[16];
    // Only the low 16 bits are printed: 0x04090409 is masked to 0x0409 and gives "00000409".
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(Layouts().active & 0xFFFF));
    return name;
}

void SetInstalledKeyboardLayouts(const std::vector<KeyboardLayout>& layouts, KeyboardLayout active)
{
    SLayouts& state = Layouts();
    state.installed = layouts.empty() ? std::vector<KeyboardLayout>{kUnitedStates} : layouts;
    // An active layout that is not in the new list gives way to the list's first entry.
    state.active = std::find(state.installed.begin(), state.installed.end(), active) != state.installed.end()
                       ? active
                       : state.installed.front();
}

} // namespace platform
