// The relative system mouse, standing in for the DirectInput mouse device.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

// Movement since the last read and the four button bytes (0x80 = pressed).
struct MouseState {
    int32_t x = 0, y = 0, z = 0;
    uint8_t buttons[4] = {0, 0, 0, 0};
};

// What the backend gives; the default (headless) source has no mouse movement.
struct MouseSource {
    std::function<bool(bool on)> setRelative; // acquire/unacquire; false on failure
    std::function<MouseState()> read;
};
void SetMouseSource(MouseSource source);

class MouseDevice {
public:
    // Acquire/Unacquire; Acquire fails (false) when the source refuses it.
    bool Acquire();
    void Unacquire();
    bool IsAcquired() const { return acquired_; }
    // False (and a zero state) while not acquired. The cursor thread reads while the main thread
    // acquires and unacquires.
    bool GetState(MouseState& out);

private:
    std::atomic<bool> acquired_{false};
};

} // namespace platform
