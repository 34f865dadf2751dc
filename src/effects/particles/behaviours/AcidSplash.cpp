/*
 * Throws up a burst of droplets that thins out over a few ticks, then lets each fall and spread as
 * a fading splat. The single source record holds a tick count: CountAcidTick advances it, lowers
 * the emission rate and finally stops emission, while InitAcidDroplet reads it to make later
 * droplets slower and shorter lived. UpdateAcidDroplet then carries each droplet through two
 * phases, told apart by its counter: 0 in the air, 1 on the ground.
 */
#include "effects/particles/behaviours/AcidSplash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// The source record's last word counts the ticks of the splash.
constexpr int kAcidTickWord = 13;
constexpr int32_t kAcidLastTick = 12;
constexpr int32_t kAcidLandedFrameLimit = 14;
constexpr float kAcidTwoPi = 6.2831855f;

uint32_t AcidAlpha(const CParticleRecord& p)
{
    return p.colour >> 24;
}

// The clamp matters: 256 shifted by 24 bits would wrap to 0 and make a full droplet vanish. The
// colour part is forced to white.
void SetAcidAlpha(CParticleRecord& p, uint32_t alpha)
{
    p.colour = (std::min<uint32_t>(alpha, 255) << 24) | 0x00FFFFFF;
}

int32_t AcidTicks(CParticle& system)
{
    return system.GetSources().GetSize() > 0 ? system.GetSources()[0].GetInt(kAcidTickWord) : 0;
}

void CountAcidTick(CParticle& system, CParticleSource& source)
{
    const int32_t c = source.GetInt(kAcidTickWord) + 1;
    source.SetInt(kAcidTickWord, c);
    // The rate runs 128, 64, 32, 16, 8 and then stays at 8 until emission stops.
    if (system.m_ParticlesPerTick > 8)
        system.m_ParticlesPerTick /= 2;
    if (c == kAcidLastTick + 1)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
}

int InitAcidDroplet(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float size = system.m_ParticleSize;
    const int32_t c = AcidTicks(system);
    const CVector& e = system.m_EmitterPosition;
    const float r = RandomUniform(random, 0.0f, 1.0f) * size * 0.2f;
    const float a = RandomUniform(random, 0.0f, 1.0f) * kAcidTwoPi;
    p.position = {e.x + r * std::sin(a), e.y + r * std::cos(a), e.z + RandomUniform(random, 0.0f, 1.0f) * 2.0f * size};
    p.size = size * 0.2f;
    p.vector1 = p.vector2 = {};
    // x and y hold a unit direction away from the emitter that is not used until landing. The
    // upward speed falls with the tick: 1.1 sizes at tick 0, none at 11, and downward at 12.
    p.vector3 = {std::sin(a), std::cos(a), static_cast<float>(11 - c) * size * 0.1f};
    p.life = 41 - c;
    p.frame = c / 3;
    p.frameTimer = 1;
    p.counter = 0;
    // The first droplets are faint: 4 x 4^c, which reaches full opacity at the third tick.
    uint32_t alpha = 4;
    for (int32_t i = 0; i < c && alpha < 255; ++i)
        alpha *= 4;
    SetAcidAlpha(p, alpha);
    return 1;
}

int UpdateAcidDroplet(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    const float size = system.m_ParticleSize;
    if (p.counter == 0) {
        p.vector3.z = p.vector3.z * 0.85f - 0.055f;
        p.position.z += p.vector3.z;
        SetAcidAlpha(p, AcidAlpha(p) * 4);
        // The test for falling keeps a droplet that starts low from landing while it still rises.
        if (p.vector3.z < 0.0f && p.position.z < system.m_EmitterPosition.z + size * 0.5f) {
            // Landed: the harder it fell, the farther it spreads.
            p.counter = 1;
            const float fall = std::fabs(p.vector3.z);
            p.vector3.x *= fall;
            p.vector3.y *= fall;
        }
        return 1;
    }
    // Growth ends by frame, not only by life: a droplet that lands at frame 4 gets ten more steps,
    // one at frame 0 fourteen.
    if (p.frame >= kAcidLandedFrameLimit)
        return 0;
    ++p.frame;
    p.position.x += p.vector3.x;
    p.position.y += p.vector3.y;
    p.vector3.x *= 0.85f;
    p.vector3.y *= 0.85f;
    p.size *= 1.13f;
    const uint32_t alpha = AcidAlpha(p);
    SetAcidAlpha(p, alpha > 16 ? alpha - 16 : 0);
    return 1;
}

} // namespace

void SetupAcidSplash(CParticle& system)
{
    system.m_ParticlesPerTick = 128;
    system.m_MaxParticles = 400;
    system.m_TicksPerFrame = 1;
    system.m_Speed = 1.0f;
    system.SetSourceCount(1);
    system.GetSources()[0] = {};
    system.m_InitCallback = InitAcidDroplet;
    system.m_UpdateCallback = UpdateAcidDroplet;
    system.m_SourceCallback = CountAcidTick;
}
