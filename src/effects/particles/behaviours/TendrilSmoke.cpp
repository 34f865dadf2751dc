/*
 * Turns one particle system into a smoke source by filling in its numbers and choosing callbacks
 * from its type. The init callback scatters a puff around the emitter and the update callback
 * steps its frame, size and position until it dies. For the segment type a second init moves the
 * finished puff to a point on a line along the ground, and a source callback sets the rate from
 * that line's length.
 */
#include "effects/particles/behaviours/TendrilSmoke.h"

#include <algorithm>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

constexpr int32_t kTendrilShortType = 8195;
constexpr int32_t kTendrilLateType = 8196;
constexpr int32_t kTendrilSegmentType = 8208;
// From this frame on the puff grows and drifts with the wind.
constexpr int32_t kTendrilLateFrame = 8;

int InitTendrilPuff(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    p.colour = 0xFFFFFFFF;
    p.life = system.m_ParticleLife;
    // The late type starts at frame 8. Its first update goes to frame 9, so it skips the shrinking
    // and the halving of the rise at frame 8.
    p.frame = system.GetType() == kTendrilLateType ? kTendrilLateFrame : 0;
    p.frameTimer = system.m_TicksPerFrame;
    p.size = system.m_ParticleSize;
    p.counter = 0;
    float w = 0.0f;
    // Two puffs in five are small and spread wider.
    if (random.Next() % 100 + 1 < 41) {
        p.size = system.m_ParticleSize * 0.5f;
        // The spread grows by w on both sides: 0.8 * 0.3 = 0.24 turns the range -0.2..0.2 into
        // -0.44..0.44.
        w = system.m_ParticleSize * 0.3f;
    }
    const CVector& lo = system.m_SpreadMin;
    const CVector& hi = system.m_SpreadMax;
    const float vx = (lo.x - w) + RandomUniform(random, 0.0f, 1.0f) * ((hi.x + w) - (lo.x - w));
    const float vy = (lo.y - w) + RandomUniform(random, 0.0f, 1.0f) * ((hi.y + w) - (lo.y - w));
    p.vector1 = {vx * 0.5f, vy * 0.5f, 0.0f};
    p.vector2 = {};
    const CVector& e = system.m_EmitterPosition;
    // vector1 is both the starting offset and the sideways step that the update adds while the
    // frame is below 2.
    p.position.x = e.x + p.vector1.x;
    p.position.y = e.y + p.vector1.y;
    p.position.z = e.z + RandomUniform(random, 0.0f, 1.0f) * system.m_Speed;
    p.vector3 = {0.0f, 0.0f, system.m_Speed};
    return 1;
}

// The segment from emitter - extent to emitter + extent, on the ground.
int InitTendrilSegmentPuff(CParticle& system, CParticleRecord& p, int index)
{
    InitTendrilPuff(system, p, index);
    IParticleWorld& world = system.GetParticleWorld();
    // Maps the draw to -1..1. The same v serves x and y, which keeps the point on the line.
    const float v = static_cast<float>(world.GetRandom().Next()) / 2147483648.0f - 1.0f;
    p.position.x += v * system.m_Extent.x;
    p.position.y += v * system.m_Extent.y;
    // Keeps the random lift above the emitter but measures it from the ground at the new point, so
    // x and y must be moved first.
    p.position.z = (p.position.z - system.m_EmitterPosition.z) + world.SampleHeight(p.position.x, p.position.y);
    return 1;
}

// A longer segment smokes more.
void RateTendrilSegment(CParticle& system, CParticleSource&)
{
    // The extent comes with the wall effect from the server: a length too large for an integer
    // (or not a number) is taken at the cap, which bounds the count anyway.
    const int32_t cap = system.m_MaxParticles / 16;
    const float exact = system.m_Extent.Length() * 14.285714f;
    const int32_t n = exact < static_cast<float>(cap) ? static_cast<int32_t>(exact) : cap;
    // With 1500 particles the cap is 93. A length of 2 gives 28 per tick, and one below about 0.42
    // is raised to 6.
    system.m_ParticlesPerTick = std::min(std::max(n, 6), cap);
}

int UpdateTendrilPuff(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer == 0) {
        if (++p.frame >= system.m_FrameCount)
            return 0;
        p.frameTimer = system.m_TicksPerFrame;
        // Short and segment puffs end here on reaching frame 8. The others hold each later frame
        // four times as long and have a one in four chance of ending at each step.
        if (p.frame > 7) {
            const int32_t type = system.GetType();
            if (type == kTendrilShortType || type == kTendrilSegmentType)
                return 0;
            p.frameTimer = system.m_TicksPerFrame * 4;
            if ((system.GetParticleWorld().GetRandom().Next() & 3) == 0)
                return 0;
        }
        if (p.frame == kTendrilLateFrame)
            p.vector3.z *= 0.5f;
    }
    p.position.z += p.vector3.z;
    if (p.frame < 2)
        CVector::Accumulate(p.position, p.vector1);
    if (p.frame < 7) {
        p.size *= system.m_Factor;
    } else {
        p.size *= 1.06f;
        // The drift scales with the puff's current size, so it speeds up as the puff grows by 6
        // percent a tick.
        const float d = p.size * system.m_Wind[3] * 0.15f;
        p.position.x += d * system.m_Wind[0];
        p.position.y += d * system.m_Wind[1];
        p.position.z += d * system.m_Wind[2];
    }
    return 1;
}

} // namespace

void SetupTendrilSmoke(CParticle& system)
{
    const bool segment = system.GetType() == kTendrilSegmentType;
    system.m_EmissionChance = 88;
    system.m_ParticlesPerTick = segment ? 20 : 6;
    // Other types keep the particle limit the system already has.
    if (segment)
        system.m_MaxParticles = 1500;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 32;
    system.m_SpreadMin = {-0.2f, -0.2f, 0.0f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.0f};
    system.m_ParticleSize = 0.8f;
    system.m_Speed = 0.3f;
    system.m_Factor = 0.85f;
    system.m_InitCallback = segment ? InitTendrilSegmentPuff : InitTendrilPuff;
    system.m_UpdateCallback = UpdateTendrilPuff;
    if (segment) {
        system.SetSourceCount(1);
        system.GetSources()[0] = {};
        system.m_SourceCallback = RateTendrilSegment;
    }
}
