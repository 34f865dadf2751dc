// The SDL2 backend of the platform layer: the window with its events, message boxes and the
// relative mouse. Only the game binary links it.
#pragma once

#include <string>

namespace platform {

// Starts SDL's video (its dummy driver when neither DISPLAY nor WAYLAND_DISPLAY is set) and installs
// the SDL window backend, the message box backend (only with a real display) and the mouse
// source. False when SDL cannot start (a display that is named but cannot be reached), with the
// reason in error: the game then has no window to play in.
bool InstallSdlBackend(std::string& error);

} // namespace platform
