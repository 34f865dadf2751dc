// The relative mouse as SDL reports it. The window backend gathers the movement on the main thread
// while it pumps SDL's events; the cursor thread takes it through the MouseSource.
#pragma once
#include <SDL.h>
#include <memory>
#include <mutex>

#include "platform/Mouse.h"

namespace platform {

class SdlMouse {
public:
    explicit SdlMouse(bool hasDisplay) : hasDisplay_(hasDisplay) {}

    // Main thread, after each pump of SDL's events.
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
