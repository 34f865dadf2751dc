/*
 * Scatters sparkles in a ball around the emitter and lets each drift straight outwards while it
 * slows and shrinks. HealingSparkleInit fixes the place and direction, and HealingSparkleUpdate
 * picks the size on a sparkle's first tick and handles the rest of its life. There are no source
 * records; the system's particle size scales the ball, the drift and the sparkles alike.
 */
#include "effects/particles/behaviours/HealingSparkles.h"

#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace healing_sparkles {

using namespace particle_rolls;

// Opaque until life drops below 4, then 128, 64, 32 and 0.
int32_t SparkleAlpha(int32_t life)
{
    static constexpr int32_t kTable[] = {0, 32, 64, 128};
    return life < 0 ? 0 : life < 4 ? kTable[life] : 255;
}

int HealingSparkleInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float s = system.m_ParticleSize;
    p.colour = 0x00FFFFFF;
    p.frame = static_cast<int32_t>(random.Next() % 16);
    CVector offset;
    CVector::Scaled(offset, DrawSignedBallPoint(random), s);
    p.position = system.m_EmitterPosition;
    CVector::Accumulate(p.position, offset);
    // Zero also tells the update that the size has not been drawn yet.
    p.size = 0.0f;
    p.life = 20;
    p.counter = 0;
    p.vector1 = p.vector2 = {};
    // Outwards at 0.1 s; a sparkle born at the very centre stays there.
    const float length = offset.Length();
    p.vector3 = {};
    if (length > 0.0f)
        CVector::Scaled(p.vector3, offset, 0.1f * s / length);
    return 1;
}

int HealingSparkleUpdate(CParticle& system, CParticleRecord& p)
{
    // A life of 20 gives twenty visible or fading updates; the next one ends the sparkle.
    if (--p.life < 0) {
        p.colour = 0x00FFFFFF;
        p.size = 0.0f;
        return 0;
    }
    const float s = system.m_ParticleSize;
    p.colour = WithAlpha(0x00FFFFFF, static_cast<uint32_t>(SparkleAlpha(p.life)));
    // First tick: a size from 0.032 to 0.048 times s. Later ticks shrink it by 5 %.
    if (p.size == 0.0f)
        p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * s * 0.04f;
    else
        p.size *= 0.95f;
    CVector::Accumulate(p.position, p.vector3);
    // Slowing to 0.9 each tick limits the whole drift to about 0.88 s over twenty updates.
    CVector::Scaled(p.vector3, p.vector3, 0.9f);
    if (system.GetCarrier() == nullptr)
        system.Detach();
    return 1;
}

} // namespace healing_sparkles

void SetupHealingSparkles(CParticle& system)
{
    using namespace healing_sparkles;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_Additive = 1;
    system.m_ParticlesPerTick = 8;
    system.m_MaxParticles = 300;
    system.m_InitCallback = HealingSparkleInit;
    system.m_UpdateCallback = HealingSparkleUpdate;
}
