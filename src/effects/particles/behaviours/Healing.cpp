/*
 * Raises a ring of glowing points around the carrier in a widening and then narrowing helix, with
 * sparks near them. The first birth that finds a carrier lays out the points in the source
 * records. The next births each follow one point, and later ones are sparks beside a random point.
 * HelixStep moves the points and stops emission at the end of the climb, while HealingUpdate
 * copies each point's position to its follower and fades it out afterwards.
 */
#include "effects/particles/behaviours/Healing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace healing {

constexpr float kPi = 3.14159265f;
constexpr int32_t kClimbTicks = 36;
// This and kFading share the particle's counter with the point indices, so neither may be a valid
// index.
constexpr int32_t kSpark = -1;
constexpr int32_t kFading = 65535;

// A helix point in its source record.
enum PointWord {
    kPositionX = 0,
    kRadius = 3,
    kAngle = 4,
    kRise = 5,
    kBaseX = 6,
    kUnused = 9,
    kCountdown = 10,
};

// Relative to the emitter; callers add the emitter's position, so the helix moves with it.
CVector PointPosition(const CParticleSource& point)
{
    return {point.values[kPositionX], point.values[kPositionX + 1], point.values[kPositionX + 2]};
}

// The helix is sized to the carrier, so it is laid out at the first particle, once there is one.
void LayOutHelix(CParticle& system, CIsaacRandom& random)
{
    const float size = system.m_ParticleSize;
    // A creator's odd size must still leave one point to follow, and no more points than the
    // system can give particles: the size comes with the server's effect.
    const int32_t n = RoundedCount(size * 6.0f + 2.0f, 1, std::max(1, system.m_MaxParticles));
    // A size of 0.5 gives 0.5 * 6 + 2 = 5 points.
    system.m_ParticlesPerTick = n;
    system.SetSourceCount(n);
    CVector offset;
    float r = 0.0f;
    system.GetCarrierBounds(offset, r);
    // The change of radius per tick: 18 widening steps reach 1.1 times the carrier's radius r.
    system.m_Speed = 2.0f * (1.1f * r / 36.0f);
    // The change of a follower's size per tick. At size 0.5 it starts at 0.15 and grows by about
    // 0.0104 a tick to about 0.34 halfway.
    system.m_Factor = (size + 1.0f) / 144.0f;
    for (int32_t k = 0; k < n; ++k) {
        CParticleSource& point = system.GetSources()[k];
        point = {};
        point.SetInt(kCountdown, kClimbTicks);
        // Each point starts up to 0.2 r above or below the carrier's lower edge.
        const float h = -0.2f * r + DrawUnit(random) * 0.4f * r;
        const CVector base{offset.x, offset.y, offset.z - r + h};
        point.values[kBaseX] = base.x;
        point.values[kBaseX + 1] = base.y;
        point.values[kBaseX + 2] = base.z;
        point.values[kPositionX] = base.x;
        point.values[kPositionX + 1] = base.y;
        point.values[kPositionX + 2] = base.z;
        point.values[kRadius] = 0.0f;
        // Spaces the points evenly: five of them stand 72 degrees apart.
        point.values[kAngle] = static_cast<float>(k) * (kPi / 180.0f) * (360.0f / static_cast<float>(n));
        // Taking h off the rise aims every point at the same top. With r = 1 and h = 0.2, a start
        // at -0.8 and 36 rises of 0.05 lead to 1.0.
        point.values[kRise] = (2.0f * r - h) / 36.0f;
        point.SetInt(kUnused, 0);
    }
    // Counts the points that already have a follower; HealingInit advances it.
    system.m_ParamH = 0.0f;
    system.m_ParticlesPerTick = 3 * n;
}

// The first particles follow the points, one each; after one rejected try every particle is a spark.
int HealingInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    // No records means no layout yet. Without a carrier there are no bounds to size it by, so the
    // birth is refused and a later one tries again.
    if (system.GetSources().GetSize() == 0) {
        if (system.GetCarrier() == nullptr)
            return 0;
        LayOutHelix(system, random);
    }
    const int32_t n = system.GetSources().GetSize();
    const int32_t followed = static_cast<int32_t>(system.m_ParamH);
    p.colour = 0xFFFFFFFF;
    p.frameTimer = 1;
    p.vector1 = p.vector2 = p.vector3 = {};
    if (followed < n) {
        p.frame = 0;
        p.life = kClimbTicks;
        // The index of the point that the update follows.
        p.counter = followed;
        p.position = SumVector(system.m_EmitterPosition, PointPosition(system.GetSources()[followed]));
        p.size = (system.m_ParticleSize + 1.0f) * 0.1f;
        system.m_ParamH = static_cast<float>(followed + 1);
        return 1;
    }
    // Moving the count past n makes this refusal happen once: with five points, 5 is refused and 6
    // leads on to the sparks.
    if (followed == n) {
        system.m_ParamH = static_cast<float>(n + 1);
        return 0;
    }
    const CParticleSource& point = system.GetSources()[static_cast<int32_t>(random.Next() % static_cast<uint32_t>(n))];
    // The scatter grows with the point's circle, so sparks lie close in while the radius is small.
    const float s = point.values[kRadius] * 0.15f;
    const CVector at = PointPosition(point);
    const CVector& e = system.m_EmitterPosition;
    p.frame = 8;
    // The update advances the frame each tick, so a spark shows frames 8 to 15 and is gone before
    // 16.
    p.life = 8;
    p.counter = kSpark;
    p.position.x = e.x + at.x - s + 2.0f * s * DrawUnit(random);
    p.position.y = e.y + at.y - s + 2.0f * s * DrawUnit(random);
    // Unlike x and y this has no factor 2, so sparks appear from s below the point up to its
    // height.
    p.position.z = e.z + at.z - s + s * DrawUnit(random);
    p.size = (system.m_ParticleSize + 1.0f) * 0.07f;
    return 1;
}

// The points widen their circles for half the climb and narrow them for the other half.
void HelixStep(CParticle& system, CParticleSource& point)
{
    const int32_t countdown = point.GetInt(kCountdown) - 1;
    point.SetInt(kCountdown, countdown);
    // The points start with the same countdown, so the first to run out ends emission for the
    // whole system.
    if (countdown <= 0) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    if (countdown < kClimbTicks / 2)
        point.values[kRadius] -= system.m_Speed;
    else
        point.values[kRadius] += system.m_Speed;
    // Ten degrees a tick, so the 35 moving steps make nearly one full turn.
    point.values[kAngle] += kPi / 180.0f * 10.0f;
    point.values[kPositionX] = std::sin(point.values[kAngle]) * point.values[kRadius] + point.values[kBaseX];
    point.values[kPositionX + 1] = std::cos(point.values[kAngle]) * point.values[kRadius] + point.values[kBaseX + 1];
    point.values[kPositionX + 2] += point.values[kRise];
}

int HealingUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0) {
        // A follower whose climb is over gets eight more ticks to fade; a spark, or a follower
        // that has already faded, ends here.
        if (p.counter >= 0 && p.counter != kFading) {
            p.counter = kFading;
            p.life = 8;
            return 1;
        }
        return 0;
    }
    if (p.counter == kFading) {
        const uint32_t alpha = p.colour >> 24;
        // The test keeps the unsigned alpha from wrapping below zero.
        p.colour = WithAlpha(0xFFFFFFFF, alpha >= 31 ? alpha - 31 : 0);
        return 1;
    }
    if (p.counter >= 0 && p.counter < system.GetSources().GetSize()) {
        // Followers cycle through frames 0 to 7; the sparks use those from 8 on.
        p.frame = p.frame + 1 > 7 ? 0 : p.frame + 1;
        p.frameTimer = 1;
        p.size += p.life < kClimbTicks / 2 ? -system.m_Factor : system.m_Factor;
        p.position = SumVector(system.m_EmitterPosition, PointPosition(system.GetSources()[p.counter]));
        return 1;
    }
    ++p.frame;
    return 1;
}

} // namespace healing

void SetupHealing(CParticle& system)
{
    using namespace healing;
    system.SetState(system.GetState() | CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    system.m_Additive = 1;
    // Stands only until LayOutHelix sets the rate from the number of points.
    system.m_ParticlesPerTick = std::numeric_limits<int32_t>::max();
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 8;
    system.m_ParticleSize = 0.5f;
    system.m_InitCallback = HealingInit;
    system.m_UpdateCallback = HealingUpdate;
    system.m_SourceCallback = HelixStep;
}
