/*
 * Steps one process-wide 32-bit state and returns its bits 16 to 30 as each draw.
 */
#include "core/math/CrtRand.h"
#include "core/math/CrtRandState.h"

namespace {
uint32_t g_CrtRandState = 1;
}

void CrtSrand(uint32_t seed)
{
    g_CrtRandState = seed;
}

int CrtRand()
{
    g_CrtRandState = CrtNextState(g_CrtRandState);
    return static_cast<int>((g_CrtRandState >> 16) & 0x7FFF);
}

uint32_t CrtState()
{
    return g_CrtRandState;
}
