/*
 * Holds posted messages in order and, apart from them, a pending quit and a close flag. Posting
 * changes the state under the mutex and then wakes the waiters; Peek turns a raised flag into
 * WM_CLOSE first, then hands out messages, and offers the quit only when no message is left. The
 * flag lies outside the object so that raising it needs neither the lock nor the construction of
 * the queue.
 */
#include "platform/MessageQueue.h"

#include <atomic>
#include <chrono>

#include "platform/WinDefs.h"

namespace platform {

namespace {
static_assert(std::atomic<bool>::is_always_lock_free, "the close flag is set from a signal handler");
constinit std::atomic<bool> closeRequested{false};
} // namespace

void MessageQueue::RaiseCloseFlag()
{
    closeRequested.store(true, std::memory_order_relaxed);
}

MessageQueue& MessageQueue::Instance()
{
    static MessageQueue queue;
    return queue;
}

void MessageQueue::Post(const Message& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
    }
    posted_.notify_all();
}

void MessageQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitPending_ = true;
        exitCode_ = exitCode;
    }
    posted_.notify_all();
}

void MessageQueue::RequestClose()
{
    {
        // Taking the lock orders the store against a waiter's check of the predicate, so the
        // notification cannot fall between its check and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        RaiseCloseFlag();
    }
    posted_.notify_all();
}

void MessageQueue::TakeCloseRequest()
{
    // The exchange clears the flag in the same step, so several raises before one look give a
    // single WM_CLOSE.
    if (closeRequested.exchange(false, std::memory_order_relaxed))
        Post(Message{WM_CLOSE, 0, 0});
}

bool MessageQueue::Peek(Message& out, bool remove)
{
    // Has to come before the lock: it may call Post, which takes the same non-recursive mutex.
    TakeCloseRequest();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!messages_.empty()) {
        out = messages_.front();
        if (remove)
            messages_.pop_front();
        return true;
    }
    if (quitPending_) {
        // The exit code travels as the int's bits, so -1 reaches the loop's end as -1.
        out = Message{WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(exitCode_)), 0};
        if (remove)
            quitPending_ = false;
        return true;
    }
    return false;
}

bool MessageQueue::HasSomethingLocked() const
{
    return !messages_.empty() || quitPending_ || closeRequested.load(std::memory_order_relaxed);
}

bool MessageQueue::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A flag raised by RaiseCloseFlag alone notifies nobody; a sleeping waiter finds it at its
    // next wake-up or when the time runs out.
    return posted_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return HasSomethingLocked(); });
}

void MessageQueue::Reset()
{
    closeRequested.store(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    quitPending_ = false;
    exitCode_ = 0;
}

} // namespace platform
