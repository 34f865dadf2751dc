/*
 * Answers the millisecond clock from the steady clock, or from a replacement function kept in one
 * mutex-guarded slot, while sleeping takes real time whichever clock is set.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct TimeSourceSlot {
    std::mutex mutex;
    std::function<uint32_t()> source;
    std::atomic<bool> replaced{false}; // lets the common case skip the lock
};

TimeSourceSlot& TimeSlot()
{
    static TimeSourceSlot slot;
    return slot;
}

uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms)); // wraps at 2^32 like timeGetTime
}

} // namespace

uint32_t TimeGetTime()
{
    TimeSourceSlot& slot = TimeSlot();
    if (slot.replaced.load(std::memory_order_acquire)) {
        std::function<uint32_t()> source;
        {
            // The function is copied under the lock but called after its release, so a source may
            // itself call SetTimeSource without deadlock.
            std::lock_guard<std::mutex> lock(slot.mutex);
            source = slot.source;
        }
        // Empty when the real clock was restored between the flag check and the lock; the steady
        // clock then answers.
        if (source)
            return source();
    }
    return SteadyMilliseconds();
}

void Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetTimeSource(std::function<uint32_t()> source)
{
    TimeSourceSlot& slot = TimeSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.replaced.store(static_cast<bool>(source), std::memory_order_release);
    slot.source = std::move(source);
}

} // namespace platform
