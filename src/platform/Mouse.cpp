/*
 * Joins the mouse device to a replaceable source of movement. The source sits in one mutex-guarded
 * slot and is copied out before use, so its functions run without the lock held, while each device
 * keeps just an atomic acquired flag.
 */
#include "platform/Mouse.h"

#include <mutex>

namespace platform {

namespace {

struct MouseSourceSlot {
    std::mutex mutex;
    MouseSource source;
};

MouseSourceSlot& MouseSlot()
{
    static MouseSourceSlot slot;
    return slot;
}

MouseSource CurrentSource()
{
    MouseSourceSlot& slot = MouseSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.source;
}

} // namespace

void SetMouseSource(MouseSource source)
{
    MouseSourceSlot& slot = MouseSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.source = std::move(source);
}

bool MouseDevice::Acquire()
{
    const MouseSource source = CurrentSource();
    if (source.setRelative && !source.setRelative(true))
        return false;
    acquired_ = true;
    return true;
}

void MouseDevice::Unacquire()
{
    // The exchange lets one caller through, so relative mode is switched off once per acquisition
    // even when two threads release together.
    if (!acquired_.exchange(false))
        return;
    const MouseSource source = CurrentSource();
    if (source.setRelative)
        source.setRelative(false);
}

bool MouseDevice::GetState(MouseState& out)
{
    out = MouseState{};
    if (!acquired_)
        return false;
    const MouseSource source = CurrentSource();
    // An acquired device whose source has no read function still succeeds, with the zero state.
    if (source.read)
        out = source.read();
    return true;
}

} // namespace platform
