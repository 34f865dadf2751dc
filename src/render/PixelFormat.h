// The description of a 16- or 32-bit pixel layout: for alpha, red, green and blue in this order the
// channel's mask, its number of bits and its shift.
#pragma once
#include <cstdint>

#include "platform/DDrawTypes.h"

class CPixelFormat {
public:
    enum Channel { ALPHA = 0, RED = 1, GREEN = 2, BLUE = 3 };

    // 1 when the format could be described, else 0; the record is zeroed first in every case.
    int FromDDPixelFormat(const DDPIXELFORMAT* format);
    // An 8-bit-per-channel colour packed into this format.
    uint32_t FromARGB(uint32_t argb) const;
    // A pixel widened to 8 bits per channel; the low bits are not filled (a 5-bit 31 gives 248).
    uint32_t ToARGB(uint32_t pixel) const;

    uint32_t mask[4] = {};
    uint32_t bits[4] = {};
    uint32_t shift[4] = {};
};
