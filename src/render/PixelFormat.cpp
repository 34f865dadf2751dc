/*
 * Reduces DirectDraw channel masks to shifts and widths, which the two conversions use to pack and
 * unpack colours. Until FromDDPixelFormat succeeds the record is zero and both conversions give 0.
 */
#include "render/PixelFormat.h"

int CPixelFormat::FromDDPixelFormat(const DDPIXELFORMAT* f)
{
    *this = CPixelFormat{};
    if (f == nullptr || (f->dwFlags & DDPF_RGB) == 0)
        return 0; // a format without RGB information cannot be described
    const uint32_t masks[4] = {f->dwRGBAlphaBitMask, f->dwRBitMask, f->dwGBitMask, f->dwBBitMask};
    for (int c = 0; c < 4; ++c) {
        const uint32_t m = masks[c];
        if (m == 0)
            continue;
        uint32_t s = 0;
        while (((m >> s) & 1) == 0)
            ++s;
        // Mask 0xF800 gives shift 11 and 5 bits. The bound on s + n stops a mask that reaches bit
        // 31 from being shifted by 32, which is undefined.
        uint32_t n = 0;
        while (s + n < 32 && ((m >> (s + n)) & 1) != 0)
            ++n;
        if (n > 8) {
            *this = CPixelFormat{};
            return 0;
        }
        mask[c] = m;
        shift[c] = s;
        bits[c] = n;
    }
    return 1;
}

uint32_t CPixelFormat::FromARGB(uint32_t argb) const
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t value = (argb >> (24 - 8 * c)) & 0xFF;
        // A missing channel has 0 bits, so value >> 8 adds nothing; with 5 bits at shift 11, 255
        // becomes 31, then 0xF800.
        out |= (value >> (8 - bits[c])) << shift[c];
    }
    return out;
}

uint32_t CPixelFormat::ToARGB(uint32_t pixel) const
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t value = bits[c] == 0 ? 0 : ((pixel & mask[c]) >> shift[c]) << (8 - bits[c]);
        out |= (value & 0xFF) << (24 - 8 * c);
    }
    return out;
}
