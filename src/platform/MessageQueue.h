// The message queue behind the functions of Window.h. Any thread may post or ask the window to
// close; a signal handler may only raise the close flag (an atomic store), which the queue turns
// into WM_CLOSE at its next look.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Window.h"

namespace platform {

class MessageQueue {
public:
    static MessageQueue& Instance();

    void Post(const Message& message);
    void PostQuit(int exitCode);
    // Takes (or only looks at) the first message; WM_QUIT comes once everything posted before it
    // has been taken, as on Windows.
    bool Peek(Message& out, bool remove);
    // Blocks up to the given time until something is waiting (a message, a quit or a close request).
    bool Wait(uint32_t milliseconds);
    void Reset();

    // Safe from a signal handler: only an atomic store into a constant-initialised flag.
    static void RaiseCloseFlag();
    // From a thread: raises the flag and wakes a waiting GetMessage at once.
    void RequestClose();

private:
    MessageQueue() = default;
    // Turns a raised close flag into WM_CLOSE at the end of the queue.
    void TakeCloseRequest();
    bool HasSomethingLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Message> messages_;
    bool quitPending_ = false;
    int exitCode_ = 0;
};

} // namespace platform
