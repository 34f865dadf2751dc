/*
 * Gathers relative movement, wheel steps and buttons while SDL's events are pumped, and hands them
 * over when the reader asks. Gather and AddWheel add to a pending state while relative mode is on,
 * SetRelative clears it, and Take empties its movement, all under one mutex.
 */
#include "platform/sdl/SdlMouse.h"

namespace platform {

std::recursive_mutex& SdlVideoLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void SdlMouse::Gather()
{
    int dx = 0, dy = 0;
    // Read even with relative mode off: SDL restarts its count at each read, so movement from
    // before the capture does not arrive later as a jump.
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!relative_)
        return;
    pending_.x += dx;
    pending_.y += dy;
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (int i = 0; i < 4; ++i)
        pending_.buttons[i] = (buttons & masks[i]) ? 0x80 : 0;
}

void SdlMouse::AddWheel(int32_t delta)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (relative_)
        pending_.z += delta;
}

bool SdlMouse::SetRelative(bool on)
{
    // Without a display there is nothing to capture; the device still counts as acquired.
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    // Only a failed capture returns false; a failed release still clears the state below.
    if (hasDisplay_ && SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    relative_ = on;
    pending_ = MouseState{};
    return true;
}

MouseState SdlMouse::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    MouseState state = pending_;
    // Movement is reported once; the buttons stay as they are until they change.
    pending_.x = pending_.y = pending_.z = 0;
    return state;
}

MouseSource SdlMouse::MakeSource(const std::shared_ptr<SdlMouse>& self)
{
    MouseSource source;
    // Both functions hold the shared pointer, so the mouse lives as long as the source does.
    source.setRelative = [self](bool on) { return self->SetRelative(on); };
    source.read = [self] { return self->Take(); };
    return source;
}

} // namespace platform
