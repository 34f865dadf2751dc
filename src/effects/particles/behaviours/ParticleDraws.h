// The random draws that the particle behaviours share; all of them come from the world's one
// generator, in the order the behaviour takes them.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "core/math/Vector.h"
#include "effects/particles/Particle.h"

// Next / 2^32, in [0, 1].
inline float DrawUnit(CIsaacRandom& random)
{
    return static_cast<float>(random.Next()) / 4294967296.0f;
}

// Next / 2^31 - 1, in [-1, 1].
inline float DrawSigned(CIsaacRandom& random)
{
    return static_cast<float>(random.Next()) / 2147483648.0f - 1.0f;
}

// A point inside the unit ball: up to ten tries of (Next / 2^31 - 1, Uniform (-1, 1), Uniform (-1, 1)
// + lift), the first inside kept, else the last try.
inline CVector DrawBallPoint(CIsaacRandom& random, float lift = 0.0f)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p.x = DrawSigned(random);
        p.y = RandomUniform(random, -1.0f, 1.0f);
        p.z = RandomUniform(random, -1.0f, 1.0f) + lift;
        if (p.Dot(p) < 1.0f)
            break;
    }
    return p;
}

inline CVector ScaledVector(const CVector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

inline CVector SumVector(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline CVector DifferenceVector(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The colour with its alpha byte replaced.
inline uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    return (alpha << 24) | (colour & 0x00FFFFFFu);
}

// A count that a behaviour takes from its size or parameters, which a server's effect may set to
// anything: rounded to the nearest integer, halves to even, or truncated, and kept within
// [low, high] before it becomes an integer; a value that is not a number counts as low.
inline int32_t RoundedCount(float value, int32_t low, int32_t high)
{
    if (!(value > static_cast<float>(low)))
        return low;
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<int32_t>(std::nearbyint(value));
}

inline int32_t TruncatedCount(float value, int32_t low, int32_t high)
{
    if (!(value > static_cast<float>(low)))
        return low;
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<int32_t>(value);
}
