// The relative mouse as SDL reports it. The window backend gathers the movement while it pumps
// SDL's events; the cursor thread takes it through the MouseSource.
#pragma once
#include <SDL.h>
#include <memory>
#include <mutex>

#include "platform/Mouse.h"

namespace platform {

// SDL's window, event and mouse calls are made under this lock: the main thread pumps events and
// shows frames, and the cursor's thread does the same while the main thread is busy with a frame.
std::recursive_mutex& SdlVideoLock();

class SdlMouse {
public:
    explicit SdlMouse(bool hasDisplay) : hasDisplay_(hasDisplay) {}

    // After each pump of SDL's events, under SdlVideoLock.
    void Gather();
    void AddWheel(int32_t delta);

    bool SetRelative(bool on);
    MouseState Take();

    MouseSource MakeSource(const std::shared_ptr<SdlMouse>& self);

private:
    bool hasDisplay_;
    std::mutex mutex_;
    bool relative_ = false;
    MouseState pending_;
};

} // namespace platform
