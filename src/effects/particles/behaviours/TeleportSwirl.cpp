#include "effects/particles/behaviours/TeleportSwirl.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace teleport_swirl {

using namespace particle_rolls;

constexpr float kTwoPi = 6.2831855f;
constexpr float kGlowHeight = 6.4f;
constexpr float kTopHeight = 8.0f;

int SwirlInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CVector& e = system.m_EmitterPosition;
    p.vector1 = p.vector2 = p.vector3 = {};
    if (system.GetParticles().empty()) {
        p.position = {e.x, e.y, e.z + kGlowHeight};
        p.size = 0.0f;
        p.colour = 0x60FFFFFF;
        p.counter = 1;
        p.frame = 15;
        p.frameTimer = 0;
        p.life = 0;
        return 1;
    }
    p.counter = 0;
    p.colour = 0x40FFFFFF;
    p.life = system.m_ParticleLife;
    p.frameTimer = system.m_TicksPerFrame;
    const float u = DrawUnit(random);
    const float r = (u + 1.0f) * u * 0.5f;
    const float angle = DrawUnit(random) * kTwoPi;
    const float ox = r * 2.5f * std::sin(angle);
    const float oy = r * 2.5f * std::cos(angle);
    p.position = {e.x + ox, e.y + oy, e.z};
    p.size = 0.0f;
    p.vector2 = {ox, oy, (2.0f - r) * 0.3f};
    // Sparks near the axis mostly take the later frames and turn one way, the outer ones the others.
    float b = 0.1f;
    if (DrawUnit(random) <= r) {
        p.frame = static_cast<int32_t>(random.Next() % 4);
        b = -0.1f;
    } else {
        p.frame = 4 + static_cast<int32_t>(random.Next() % 11);
    }
    p.vector1 = {std::cos(b), std::sin(b), (4.0f - r) * 2.5f * 0.015f};
    p.position.z += (DrawUnit(random) - 0.5f) * p.vector1.z;
    return 1;
}

int SwirlUpdate(CParticle& system, CParticleRecord& p)
{
    const CVector& e = system.m_EmitterPosition;
    const float s = system.m_ParticleSize;
    if (p.counter == 1) {
        if ((system.GetState() & CParticle::kEmitting) == 0)
            return 0;
        p.size = s >= 1.0f ? 1.2f + 0.6f * DrawUnit(system.GetParticleWorld().GetRandom()) : 0.0f;
        return 1;
    }
    // A climbing spark counts no life: it lives until it has passed the top. A size of 0 or below
    // (or one that is not a number, from a server's scale) keeps the sparks from climbing; they
    // then live out their life instead.
    if (p.life == 0)
        return 0;
    if (!(s > 0.0f) && --p.life <= 0)
        return 0;
    const float x = p.vector2.x;
    const float y = p.vector2.y;
    p.vector2.x = p.vector1.x * x + p.vector1.y * y;
    p.vector2.y = p.vector1.x * y - p.vector1.y * x;
    p.position.x = e.x + p.vector2.x;
    p.position.y = e.y + p.vector2.y;
    --p.frameTimer;
    p.position.z += s * p.vector1.z;
    p.vector1.z *= 1.03f;
    if (p.frameTimer == 0) {
        ++p.frame;
        if (p.frame == 4)
            p.frame = 0;
        else if (p.frame == 15)
            p.frame = 4;
        p.frameTimer = system.m_TicksPerFrame;
    }
    const float h = p.position.z - e.z;
    if (!(h <= kTopHeight)) {
        p.size = 0.0f;
        p.life = 0;
        p.colour = 0x00FFFFFF;
        return 1;
    }
    p.size = p.vector2.z;
    // Below the emitter the alpha is at its cap already; the height is kept near it so that a far
    // fall cannot overflow the rounding.
    const float depth = kTopHeight - std::max(h, -1.0f);
    const int32_t alpha = (static_cast<int32_t>(std::nearbyint(depth * 25.0f)) + 55) / 4;
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(std::min(64, alpha)));
    return 1;
}

// The rate follows the particle size; it is set before each tick's emission, so a size below 0.1
// emits nothing at all.
void SwirlRate(CParticle& system, CParticleSource&)
{
    system.m_ParticlesPerTick = TruncatedCount(system.m_ParticleSize * 10.0f, 0, system.m_MaxParticles);
}

} // namespace teleport_swirl

void SetupTeleportSwirl(CParticle& system)
{
    using namespace teleport_swirl;
    system.m_Additive = 1;
    system.m_ParticlesPerTick = 50;
    system.m_MaxParticles = 800;
    system.m_TicksPerFrame = 3;
    system.m_ParticleLife = 10;
    system.SetSourceCount(1);
    std::fill(std::begin(system.GetSources()[0].values), std::end(system.GetSources()[0].values), 0.0f);
    system.m_InitCallback = SwirlInit;
    system.m_UpdateCallback = SwirlUpdate;
    system.m_SourceCallback = SwirlRate;
}
