// The state of the process-wide generator of CrtRand.h, for work that must leave the game's draws
// as it found them: read it before, and put it back with CrtSrand after.
#pragma once
#include <cstdint>

uint32_t CrtState();
