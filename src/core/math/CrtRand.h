// The process-wide generator behind the game's rolls, key draws and picks, with the contract of the
// classic C runtime that the rules were tuned on: the state starts at 1, CrtSrand sets it, and each
// draw gives 0..32767. The C library's own rand() is never used.
#pragma once
#include <cstdint>

constexpr int kCrtRandMax = 32767;

// One step of the generator; the scrambled zone-script block steps a state of its own the same way.
constexpr uint32_t CrtNextState(uint32_t state)
{
    return state * 214013u + 2531011u;
}

void CrtSrand(uint32_t seed);
int CrtRand();
