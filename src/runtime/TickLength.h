// The length of one world tick in milliseconds: 55, or 27 while the battle screen's clock button
// doubles the game speed. The main loop and the worlds read it.
#pragma once
#include <cstdint>

constexpr uint32_t kNormalTickLength = 55;
constexpr uint32_t kFastTickLength = 27;
extern uint32_t g_tickLength;
