// Two more shapes of random points for the later behaviours, beside the shared draws: the ball with
// both x and y drawn signed, and the disc.
#pragma once

#include "effects/particles/behaviours/ParticleDraws.h"

namespace particle_rolls {

// A point inside the unit ball: up to ten tries of (Next / 2^31 - 1, Next / 2^31 - 1,
// Uniform (-1, 1)), the first inside kept, else the last try.
inline CVector DrawSignedBallPoint(CIsaacRandom& random)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p.x = DrawSigned(random);
        p.y = DrawSigned(random);
        p.z = RandomUniform(random, -1.0f, 1.0f);
        if (p.Dot(p) < 1.0f)
            break;
    }
    return p;
}

// The same in the unit disc (z = 0).
inline CVector DrawDiscPoint(CIsaacRandom& random)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p.x = DrawSigned(random);
        p.y = DrawSigned(random);
        if (p.x * p.x + p.y * p.y < 1.0f)
            break;
    }
    return p;
}

} // namespace particle_rolls
