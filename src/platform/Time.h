// Milliseconds clock and sleeping, standing in for timeGetTime and Sleep.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like timeGetTime.
uint32_t TimeGetTime();
void Sleep(uint32_t milliseconds);

// Tests replace the clock; an empty function restores the real one.
void SetTimeSource(std::function<uint32_t()> source);

} // namespace platform
