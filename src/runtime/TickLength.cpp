/*
 * Defines the shared tick length, which starts at normal speed.
 */
#include "runtime/TickLength.h"

uint32_t g_tickLength = kNormalTickLength;
