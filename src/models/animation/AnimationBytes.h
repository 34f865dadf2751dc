// Little-endian reads of the animation formats at any alignment: track blocks and bone records lie
// inside archive entries, which need not start on a four-byte boundary.
#pragma once
#include <bit>
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace animation_bytes {

inline uint32_t U32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline float F32(const uint8_t* at)
{
    return std::bit_cast<float>(U32(at));
}

inline CVector Vector(const uint8_t* at)
{
    return {F32(at), F32(at + 4), F32(at + 8)};
}

inline CQuaternion Quaternion(const uint8_t* at)
{
    return {F32(at), F32(at + 4), F32(at + 8), F32(at + 12)};
}

} // namespace animation_bytes
