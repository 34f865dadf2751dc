/*
 * Moves three source points up a spiral about the carrier and hangs particles on them. The first
 * init that finds a carrier builds the points; the first three particles, counted in m_ParamH,
 * follow one point each, and later ones are sparks. The source step moves the points by their
 * equal countdowns, and init and update read the emitter-relative positions it leaves in the
 * records. Sparks appear beside a random point until the countdown falls below 9, then in a ring
 * that spreads from where the points have met.
 */
#include "effects/particles/behaviours/CastingFire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// The words of a spiral point's source record.
constexpr int kFirePointX = 0;
constexpr int kFirePointRadius = 3;
constexpr int kFirePointAngle = 4;
constexpr int kFirePointRise = 5;
constexpr int kFirePointBaseX = 6;
constexpr int kFirePointZero = 9;
constexpr int kFirePointCountdown = 10;

constexpr int kFirePoints = 3;
constexpr int32_t kFirePointTicks = 45;
// The countdown below which the points stand still and the sparks burst out.
constexpr int32_t kFireBurstBelow = 9;
// Particle counters: the point that a particle follows, else a spark or a fading follower.
constexpr int32_t kFireSpark = -1;
constexpr int32_t kFireFading = 65535;
constexpr uint32_t kFireWhite = 0xFFFFFFFF;
constexpr float kFireTwoPi = 6.2831855f;
constexpr float kFireTurn = 3.1415927f / 180.0f * 10.0f;

CVector FirePointVector(const CParticleSource& point, int first)
{
    return {point.values[first], point.values[first + 1], point.values[first + 2]};
}

void SetFirePointVector(CParticleSource& point, int first, const CVector& v)
{
    point.values[first] = v.x;
    point.values[first + 1] = v.y;
    point.values[first + 2] = v.z;
}

float FireFraction(CIsaacRandom& random)
{
    return RandomUniform(random, 0.0f, 1.0f);
}

// Makes the three points around the carrier; false without a carrier.
bool SetUpFirePoints(CParticle& system, CIsaacRandom& random)
{
    // Leaves before the sources are sized, so the next try starts the setup again.
    if (system.GetCarrier() == nullptr)
        return false;
    system.m_ParticlesPerTick = 3;
    system.SetSourceCount(kFirePoints);
    CVector offset;
    float r = 0.0f;
    system.GetCarrierBounds(offset, r);
    system.m_Factor = 0.0f;
    // Eighteen steps of this size reach 1.1 r, since 18 * 2.2 r / 36 = 1.1 r, and eighteen steps
    // back bring the radius to 0.
    system.m_Speed = 2.0f * (1.1f * r / 36.0f);
    for (int k = 0; k < kFirePoints; ++k) {
        CParticleSource& point = system.GetSources()[k];
        point = {};
        point.SetInt(kFirePointCountdown, kFirePointTicks);
        const float h = -0.2f * r + FireFraction(random) * 0.4f * r;
        const CVector base{offset.x, offset.y, offset.z - r + h};
        SetFirePointVector(point, kFirePointBaseX, base);
        SetFirePointVector(point, kFirePointX, base);
        point.values[kFirePointRadius] = 0.0f;
        // Starts the points 120 degrees apart on the same circle.
        point.values[kFirePointAngle] = static_cast<float>(k) * kFireTwoPi / 3.0f;
        // Makes up for the random start height: 36 rises of (2r - h) / 36 take each point from
        // offset.z - r + h to offset.z + r, so all three arrive at the same height.
        point.values[kFirePointRise] = (2.0f * r - h) / 36.0f;
        point.SetInt(kFirePointZero, 0);
    }
    system.m_ParamH = 0.0f;
    system.m_ParticlesPerTick = 27;
    return true;
}

int InitCastingFire(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    if (system.GetSources().GetSize() == 0 && !SetUpFirePoints(system, random))
        return 0;
    const CVector& e = system.m_EmitterPosition;

    // The first three particles follow the points; the try after them is spent.
    if (system.m_ParamH < 3.0f) {
        const int k = static_cast<int>(system.m_ParamH);
        p.colour = kFireWhite;
        p.frame = 0;
        p.frameTimer = 1;
        p.life = 36;
        p.counter = k;
        p.position = e;
        CVector::Accumulate(p.position, FirePointVector(system.GetSources()[k], kFirePointX));
        p.size = system.m_ParticleSize * 0.0015f;
        system.m_ParamH += 1.0f;
        return 1;
    }
    if (system.m_ParamH == 3.0f) {
        system.m_ParamH = 4.0f;
        return 0;
    }

    p.colour = kFireWhite;
    p.frame = 1;
    p.frameTimer = 1;
    p.counter = kFireSpark;
    // The countdowns of the three points start equal and fall together, so the first one can speak
    // for all.
    const CParticleSource& first = system.GetSources()[0];
    const int32_t countdown = first.GetInt(kFirePointCountdown);
    // By now the radius is back at about 0 and the heights have met, so the first point serves as
    // the centre of the burst.
    if (countdown < kFireBurstBelow) {
        system.m_ParticlesPerTick = 72;
        const float a = FireFraction(random) * kFireTwoPi;
        const int32_t m = std::min(countdown, 5);
        // A countdown of 8 gives a life of 6 to 9, a countdown of 1 gives 2 to 5.
        p.life = static_cast<int32_t>(random.Next() % 4) + m + 1;
        const float r0 = first.values[kFirePointRadius];
        // With r0 at 10 speed steps, lo is (10 - 20) * 0.5 + 10 = 5 steps, so the sparks fill the
        // band from 5 to 10.
        const float lo = (r0 - system.m_Speed * 20.0f) * 0.5f + r0;
        const float d = lo + FireFraction(random) * (r0 - lo);
        p.position = {e.x + first.values[kFirePointX] + std::sin(a) * d,
                      e.y + first.values[kFirePointX + 1] + std::cos(a) * d, e.z + first.values[kFirePointX + 2]};
    } else {
        const CParticleSource& point = system.GetSources()[static_cast<int>(random.Next() % 3)];
        p.life = 7;
        // The scatter grows with the spiral, and the 0.001 keeps some of it when the radius is 0.
        // Sparks spread to both sides in x and y, but only downwards from the point in z.
        const float s = point.values[kFirePointRadius] * 0.1f + 0.001f;
        p.position.x = e.x + point.values[kFirePointX] - s + 2.0f * s * FireFraction(random);
        p.position.y = e.y + point.values[kFirePointX + 1] - s + 2.0f * s * FireFraction(random);
        p.position.z = e.z + point.values[kFirePointX + 2] - s + s * FireFraction(random);
    }
    p.size = system.m_ParticleSize * 0.1f;
    return 1;
}

void TurnFirePoint(CParticle& system, CParticleSource& point)
{
    const int32_t countdown = point.GetInt(kFirePointCountdown) - 1;
    point.SetInt(kFirePointCountdown, countdown);
    if (countdown == 0) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    float& radius = point.values[kFirePointRadius];
    const float step = system.m_Speed;
    // Countdowns 44 to 27 widen the spiral and 26 to 9 narrow it again, eighteen steps each. From
    // 8 on the radius belongs to the burst and covers half the gap to 20 steps each time.
    if (countdown >= 27)
        radius += step;
    else if (countdown >= kFireBurstBelow)
        radius -= step;
    else
        radius = (radius - 20.0f * step) * 0.5f + 20.0f * step;
    // Countdowns 44 to 9 give 36 turns of 10 degrees, one full circle. After that the position
    // stays put while the radius alone goes on changing.
    if (countdown > 8) {
        float& angle = point.values[kFirePointAngle];
        angle += kFireTurn;
        point.values[kFirePointX] = std::sin(angle) * radius + point.values[kFirePointBaseX];
        point.values[kFirePointX + 1] = std::cos(angle) * radius + point.values[kFirePointBaseX + 1];
        point.values[kFirePointX + 2] += point.values[kFirePointRise];
    }
}

int UpdateCastingFire(CParticle& system, CParticleRecord& p)
{
    // A follower whose life runs out is not removed yet but starts to fade with a new life of 8; a
    // spark or a fading follower ends here.
    if (--p.life == 0) {
        if (p.counter < 0 || p.counter == kFireFading)
            return 0;
        p.counter = kFireFading;
        p.life = 8;
        return 1;
    }
    // Must be tested before the follower case: 65535 is not negative and would be taken for the
    // index of a point.
    if (p.counter == kFireFading) {
        p.size *= 0.7692308f;
        const uint32_t alpha = p.colour >> 24;
        // Seven fading updates take alpha from 255 down to 38. The test against 31 keeps the
        // unsigned subtraction from wrapping round to a bright value.
        p.colour = ((alpha > 31 ? alpha - 31 : 0) << 24) | (p.colour & 0x00FFFFFF);
    } else if (p.counter >= 0) {
        // Drops a follower whose point is no longer among the sources, before the index is used
        // below.
        if (p.counter >= system.GetSources().GetSize())
            return 0;
        p.frameTimer = 1;
        if (p.life >= 18 && p.life <= 35)
            p.size -= system.m_Factor;
        else
            p.size += system.m_Factor;
        p.position = system.m_EmitterPosition;
        CVector::Accumulate(p.position, FirePointVector(system.GetSources()[p.counter], kFirePointX));
    } else {
        ++p.frame;
    }
    return 1;
}

} // namespace

void SetupCastingFire(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    // The first init sets the real count; until then the first tick tries as often as it can.
    system.m_ParticlesPerTick = std::numeric_limits<int32_t>::max();
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = -1;
    system.m_InitCallback = InitCastingFire;
    system.m_UpdateCallback = UpdateCastingFire;
    system.m_SourceCallback = TurnFirePoint;
}
