// The operating system's debug output: one-line complaints meant for a developer's debugger and
// shown nowhere else. Nothing listens unless a listener is set (a debugging tool or a test), just as
// the text goes nowhere while no debugger is attached.
#pragma once
#include <functional>
#include <string>

namespace platform {

void OutputDebugText(const std::string& text);

using DebugOutputListener = std::function<void(const std::string& text)>;
// An empty listener stops listening.
void SetDebugOutputListener(DebugOutputListener listener);

} // namespace platform
