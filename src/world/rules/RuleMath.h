// Rounding and byte helpers of the character rules. Records may hold any float (a hostile save, a
// runaway formula), so conversions to integers never overflow: NaN gives 0 and values beyond the
// 64-bit range are held at its ends before the caller takes the low bits it stores.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

// Round to nearest, ties to even.
inline int64_t RoundToInt(float value)
{
    if (std::isnan(value))
        return 0;
    double v = static_cast<double>(value);
    if (v >= 9.0e18)
        return INT64_MAX;
    if (v <= -9.0e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(v));
}

// Toward zero.
inline int64_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    double v = static_cast<double>(value);
    if (v >= 9.0e18)
        return INT64_MAX;
    if (v <= -9.0e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::trunc(v));
}

// Toward zero, held inside the 32-bit range (NaN gives 0).
inline int32_t TruncateToInt32(float value)
{
    int64_t v = TruncateToInt(value);
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Little-endian stores and loads into byte images.
inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI16(uint8_t* p, int64_t v) { PutU16(p, static_cast<uint16_t>(static_cast<uint64_t>(v))); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline float GetF32(const uint8_t* p)
{
    uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
// The low byte of a rounded value, as the summaries store it.
inline uint8_t RoundToByte(float value) { return static_cast<uint8_t>(static_cast<uint64_t>(RoundToInt(value))); }
// The same, held at 255 where the summary says so.
inline uint8_t RoundToByteClamped(float value)
{
    int64_t v = RoundToInt(value);
    return v > 255 ? 255 : static_cast<uint8_t>(static_cast<uint64_t>(v));
}
