// Message boxes: SDL2's box when a display exists, stderr without; tests answer through a hook.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Shows a modal box and returns IDOK, IDCANCEL, IDYES or IDNO (WinDefs.h). Without a display the
// text goes to stderr and the first button's answer is returned (IDOK for MB_OK and MB_OKCANCEL).
int MessageBox(const std::string& text, const std::string& caption, uint32_t type);

using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, uint32_t type)>;
// Tests answer boxes themselves; an empty hook restores the normal behaviour.
void SetMessageBoxHook(MessageBoxHook hook);

// A backend that can show a real box (the SDL2 backend installs one).
using MessageBoxBackend = std::function<int(const std::string& text, const std::string& caption, uint32_t type)>;
void SetMessageBoxBackend(MessageBoxBackend backend);

// The box without a display: the text on stderr, the first button's answer.
int ConsoleMessageBox(const std::string& text, const std::string& caption, uint32_t type);

} // namespace platform
