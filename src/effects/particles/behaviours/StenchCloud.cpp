#include "effects/particles/behaviours/StenchCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// The cloud's source record: the carrier's centre offset, the orbit limit a and the rise base b.
constexpr int kStenchCentreWord = 0;
constexpr int kStenchOrbitWord = 6;
constexpr int kStenchRiseWord = 8;
// The puffs fade over their last seven ticks.
constexpr int32_t kStenchFadeBelow = 8;
constexpr float kStenchTwoPi = 6.2831855f;

int InitStenchPuff(CParticle& system, CParticleRecord& p, int)
{
    if (system.GetSources().GetSize() == 0) {
        // The cloud takes its size from the carrier at the first puff.
        if (system.GetCarrier() == nullptr)
            return 0;
        CVector offset;
        float r = 0.0f;
        system.GetCarrierBounds(offset, r);
        system.SetSourceCount(1);
        CParticleSource& cloud = system.GetSources()[0];
        cloud = {};
        cloud.values[kStenchCentreWord] = 0.0f;
        cloud.values[kStenchCentreWord + 1] = 0.0f;
        cloud.values[kStenchCentreWord + 2] = offset.z;
        cloud.values[kStenchOrbitWord] = 0.3f * r;
        cloud.values[kStenchRiseWord] = 2.0f * r;
        // A count above the cap tries no more often than the cap allows; bounding it first keeps a
        // huge scale from overflowing the integer.
        const float perTick = std::min(system.m_ParticleSize * 5.0f + 0.5f, static_cast<float>(system.m_MaxParticles));
        system.m_ParticlesPerTick = std::max(1, static_cast<int32_t>(perTick));
    }
    const CParticleSource& cloud = system.GetSources()[0];
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float a = cloud.values[kStenchOrbitWord];
    const float b = cloud.values[kStenchRiseWord];
    const float rr = RandomUniform(random, 0.0f, 1.0f) * a;
    const float t = RandomUniform(random, 0.0f, 1.0f) * kStenchTwoPi;
    // A carrier without size gives a cloud without orbit: it does not turn.
    const float w = a != 0.0f ? 0.3f * rr / a : 0.0f;
    p.colour = 0xFFFFFFFF;
    p.frame = 0;
    p.life = system.m_ParticleLife;
    p.frameTimer = system.m_TicksPerFrame;
    p.counter = 0;
    p.vector1 = {std::sin(t) * rr, std::cos(t) * rr, -0.3f * a + RandomUniform(random, 0.0f, 1.0f) * 0.6f * a};
    p.vector2 = {};
    p.vector3 = {std::sin(w), std::cos(w), 0.02f * b + RandomUniform(random, 0.0f, 1.0f) * 0.01f * b};
    const CVector& e = system.m_EmitterPosition;
    p.position = {cloud.values[kStenchCentreWord] + e.x + p.vector1.x, cloud.values[kStenchCentreWord + 1] + e.y + p.vector1.y,
                  cloud.values[kStenchCentreWord + 2] + e.z + p.vector1.z};
    p.size = 0.7f * a;
    return 1;
}

int UpdateStenchPuff(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            return 0;
        p.frameTimer = system.m_TicksPerFrame;
    }
    // Turn the offset from the centre about the vertical, then let it rise faster.
    p.position.x -= p.vector1.x;
    p.position.y -= p.vector1.y;
    p.position.z -= p.vector1.z;
    const float sine = p.vector3.x;
    const float cosine = p.vector3.y;
    const float x = p.vector1.x;
    p.vector1.x = cosine * x - sine * p.vector1.y;
    p.vector1.y = p.vector1.y * cosine + x * sine;
    p.vector1.z += p.vector3.z;
    p.vector3.z *= 1.02f;
    CVector::Accumulate(p.position, p.vector1);
    p.size *= 1.01f;
    if (p.life < kStenchFadeBelow) {
        const uint32_t alpha = p.colour >> 24;
        p.colour = ((alpha > 32 ? alpha - 32 : 0) << 24) | 0x00FFFFFF;
    }
    return 1;
}

// The cloud's record only keeps what the first puff measured; nothing moves it per tick.
void KeepStenchCloud(CParticle&, CParticleSource&) {}

} // namespace

void SetupStenchCloud(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_EmissionChance = 80;
    system.m_ParticlesPerTick = 5;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 3;
    system.m_ParticleLife = 45;
    system.m_SpreadMin = {-1.0f, -1.0f, -1.0f};
    system.m_SpreadMax = {1.0f, 1.0f, 1.0f};
    system.m_ParticleSize = 1.0f;
    system.m_InitCallback = InitStenchPuff;
    system.m_UpdateCallback = UpdateStenchPuff;
    // The tick walks the source records without a check, and this type keeps one.
    system.m_SourceCallback = KeepStenchCloud;
}
