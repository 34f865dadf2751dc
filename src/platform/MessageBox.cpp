/*
 * Sends each box to the first answerer that is set: the hook, then the backend, then the console.
 * Hook and backend share one slot object whose mutex lets them be replaced while another thread
 * opens a box.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/WinDefs.h"

namespace platform {

namespace {

struct MessageBoxSlots {
    std::mutex mutex;
    MessageBoxHook hook;
    MessageBoxBackend backend;
};

MessageBoxSlots& Slots()
{
    static MessageBoxSlots slots;
    return slots;
}

} // namespace

// Only the low four bits of type choose the answer, so flags above them change nothing.
int ConsoleMessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // The answer of the box's first button, which is what pressing Enter gives.
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    MessageBoxHook hook;
    MessageBoxBackend backend;
    {
        // Both functions are copied under the lock and called after its release, so an open box
        // does not block the setters and a hook may replace itself without deadlock.
        MessageBoxSlots& slots = Slots();
        std::lock_guard<std::mutex> lock(slots.mutex);
        hook = slots.hook;
        backend = slots.backend;
    }
    if (hook)
        return hook(text, caption, type);
    if (backend)
        return backend(text, caption, type);
    return ConsoleMessageBox(text, caption, type);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.hook = std::move(hook);
}

void SetMessageBoxBackend(MessageBoxBackend backend)
{
    MessageBoxSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.backend = std::move(backend);
}

} // namespace platform
