// The random draws that the later behaviours share, all from the world's one generator: a unit
// fraction, a signed fraction and points inside the unit ball or disc.
#pragma once
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "core/math/Vector.h"

namespace particle_rolls {

// Next / 2^32: 0 to 1.
inline float RollUnit(CIsaacRandom& random)
{
    return static_cast<float>(random.Next()) / 4294967296.0f;
}

// Next / 2^31 - 1: -1 to 1.
inline float RollSigned(CIsaacRandom& random)
{
    return static_cast<float>(random.Next()) / 2147483648.0f - 1.0f;
}

inline float RollRange(CIsaacRandom& random, float a, float b)
{
    return a + (b - a) * RollUnit(random);
}

// How the three coordinates of a ball point are drawn; the behaviours differ in it, and the order
// of the draws is part of what a seeded run shows.
enum class BallRoll {
    SignedRangeRange, // x = signed, y and z = range (-1, 1)
    SignedSignedRange, // x and y = signed, z = range (-1, 1)
};

// A point inside the unit ball, drawn again while it falls outside, but at most ten times: the last
// draw is kept even when it lies outside.
inline CVector RollBallPoint(CIsaacRandom& random, BallRoll roll)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p.x = RollSigned(random);
        p.y = roll == BallRoll::SignedSignedRange ? RollSigned(random) : RollRange(random, -1.0f, 1.0f);
        p.z = RollRange(random, -1.0f, 1.0f);
        if (p.x * p.x + p.y * p.y + p.z * p.z < 1.0f)
            break;
    }
    return p;
}

// The same in the unit disc (z = 0).
inline CVector RollDiscPoint(CIsaacRandom& random)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p.x = RollSigned(random);
        p.y = RollSigned(random);
        if (p.x * p.x + p.y * p.y < 1.0f)
            break;
    }
    return p;
}

// The colour with its alpha byte replaced.
inline uint32_t WithAlpha(uint32_t colour, int32_t alpha)
{
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
}

} // namespace particle_rolls
