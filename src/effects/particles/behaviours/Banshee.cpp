/*
 * Spreads a ring of short-lived white sparks around the emitter, fast at first and then ever
 * slower. One source record holds the ring's radius, height and countdown: the first init creates
 * it, the source step widens it, and later inits read it to place each spark. The setup hooks up
 * these three callbacks. When the countdown runs out the step ends the emission, and the sparks
 * already made use up their own lives.
 */
#include "effects/particles/behaviours/Banshee.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// The ring's source record: its offset from the emitter (only z is used), radius and countdown.
constexpr int kRingHeightWord = 2;
constexpr int kRingRadiusWord = 3;
constexpr int kRingCountdownWord = 13;
constexpr int32_t kRingTicks = 8;
// The ring closes in on this many radius steps (5/3 of the carrier's radius).
constexpr float kRingSteps = 30.0f;
constexpr float kRingTwoPi = 6.2831855f;

int InitBansheeSpark(CParticle& system, CParticleRecord& p, int)
{
    if (system.GetSources().GetSize() == 0) {
        // The first try only sets the ring up.
        system.SetSourceCount(1);
        CParticleSource& ring = system.GetSources()[0];
        ring = {};
        CVector offset;
        float r = 0.0f;
        system.GetCarrierBounds(offset, r);
        system.m_Speed = 2.0f * r / 36.0f;
        ring.SetInt(kRingCountdownWord, kRingTicks);
        ring.values[kRingHeightWord] = 1.5f * r;
        ring.values[kRingRadiusWord] = 0.0f;
        system.m_ParticlesPerTick = 72;
        return 0;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& ring = system.GetSources()[0];
    const float r0 = ring.values[kRingRadiusWord];
    const float a = RandomUniform(random, 0.0f, 1.0f) * kRingTwoPi;
    p.colour = 0xFFFFFFFF;
    p.frame = 0;
    p.frameTimer = 1;
    const int32_t m = std::min(ring.GetInt(kRingCountdownWord), 5);
    // Sparks born late get shorter lives: a countdown of 8 gives 6 to 8, a countdown of 1 gives 2
    // to 4.
    p.life = static_cast<int32_t>(random.Next() % 3) + m + 1;
    // The band reaches inwards from r0 by half the gap to the final radius. At r0 = 0 this makes
    // lo negative, which puts the spark on the opposite side of the centre.
    const float lo = (r0 - system.m_Speed * kRingSteps) * 0.5f + r0;
    const float d = lo + 0.001f < r0 ? lo + RandomUniform(random, 0.0f, 1.0f) * (r0 - lo) : lo;
    const CVector& e = system.m_EmitterPosition;
    p.position = {e.x + std::sin(a) * d, e.y + std::cos(a) * d, e.z + ring.values[kRingHeightWord]};
    p.size = system.m_ParticleSize * 0.15f;
    p.counter = 0;
    return 1;
}

void WidenBansheeRing(CParticle& system, CParticleSource& ring)
{
    const int32_t countdown = ring.GetInt(kRingCountdownWord) - 1;
    ring.SetInt(kRingCountdownWord, countdown);
    // Starting from 8, the ring widens seven times and the eighth step only ends the emission.
    if (countdown == 0) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    const float target = kRingSteps * system.m_Speed;
    // Halves the remaining gap at each step, so from 0 the radius goes to 1/2, 3/4 and 7/8 of the
    // target without passing it.
    ring.values[kRingRadiusWord] = (ring.values[kRingRadiusWord] - target) * 0.5f + target;
}

int UpdateBansheeSpark(CParticle&, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        p.frameTimer = 1;
        ++p.frame;
    }
    return 1;
}

} // namespace

void SetupBanshee(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    // The first init sets the real count; until then the first tick tries as often as it can.
    system.m_ParticlesPerTick = std::numeric_limits<int32_t>::max();
    system.m_TicksPerFrame = 1;
    system.m_InitCallback = InitBansheeSpark;
    system.m_UpdateCallback = UpdateBansheeSpark;
    system.m_SourceCallback = WidenBansheeRing;
}
