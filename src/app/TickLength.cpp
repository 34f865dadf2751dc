/*
 * Holds the shared tick length, which starts at its normal value.
 */
#include "app/TickLength.h"

uint32_t g_tickLength = kNormalTickLength;
