/*
 * Ten source records each move one point along a direction that turns a little every step, so the
 * points spiral over the terrain. SetupClayRing fills the records before installing the callbacks;
 * SpokeStep counts each record down from 14, moves its point and keeps the previous one. RingInit
 * makes one lead particle per spoke, which RingUpdate pins to the spoke's point, and short-lived
 * sparks scattered between a spoke's previous and current point. Frame 0 marks a lead, a higher
 * frame a spark.
 */
#include "effects/particles/behaviours/ClayRing.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace clay_ring {

constexpr int kSpokes = 10;
constexpr int32_t kSteps = 14;
// A spoke's record: its point, its point one step before, its direction and its step counter.
constexpr int kPoint = 0;
constexpr int kLastPoint = 3;
constexpr int kDirection = 6;
constexpr int kCounter = 13;

constexpr float kRadiusFactors[kSteps + 1] = {0.0f,   0.025f, 0.056f, 0.092f, 0.136f, 0.188f, 0.251f, 0.326f,
                                              0.417f, 0.525f, 0.656f, 0.812f, 1.0f,   1.0f,   1.0f};

// The counter runs down, so the table is read from right to left: nothing at 13 and 12, 32 at 11,
// full from 8 to 2, 128 at 1 and nothing at 0.
int32_t RingAlpha(int32_t counter)
{
    static constexpr int32_t kAlpha[kSteps + 1] = {0, 128, 255, 255, 255, 255, 255, 255, 255, 160, 80, 32, 0, 0, 0};
    return counter < 0 || counter > kSteps ? 0 : kAlpha[counter];
}

void SpokeStep(CParticle& system, CParticleSource& spoke)
{
    const int32_t counter = spoke.GetInt(kCounter) - 1;
    spoke.SetInt(kCounter, counter);
    // The fifteenth step brings the counter to -1. Returning here also keeps the index into
    // kRadiusFactors within 0 to 14.
    if (counter < 0) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    // Must run before the new point is written below, since sparks are spread over the stretch
    // between the two.
    WriteSourceVector(spoke, kLastPoint, ReadSourceVector(spoke, kPoint));
    const float s = system.m_ParticleSize;
    // A negative size plays the ring backwards.
    const float f = kRadiusFactors[s >= 0.0f ? kSteps - counter : counter];
    const CVector direction = ReadSourceVector(spoke, kDirection);
    CVector point = SumVector(system.m_EmitterPosition, ScaledVector(direction, s * f));
    point.z = system.GetParticleWorld().SampleHeight(point.x, point.y) + 1.0f;
    WriteSourceVector(spoke, kPoint, point);
    // Turn the spoke by about 18.2 degrees.
    WriteSourceVector(spoke, kDirection,
                      {direction.y * 0.31225f + direction.x * 0.95f, direction.y * 0.95f - direction.x * 0.31225f,
                       direction.z});
    // A previous point at x = y = 0 is replaced by the new one, so no sparks are strung out from
    // the world origin.
    const CVector last = ReadSourceVector(spoke, kLastPoint);
    if (last.x == 0.0f && last.y == 0.0f)
        WriteSourceVector(spoke, kLastPoint, point);
}

int RingInit(CParticle& system, CParticleRecord& p, int index)
{
    CAlignedArray<CParticleSource>& spokes = system.GetSources();
    // All spokes start at 14 and drop by one per step, so the counter of spoke 0 speaks for the
    // whole ring. At least one record must exist.
    const int32_t counter = spokes[0].GetInt(kCounter);
    p.colour = WhiteWithAlpha(RingAlpha(counter));
    p.life = system.m_ParticleLife;
    p.frame = 1;
    p.frameTimer = system.m_TicksPerFrame;
    p.vector3 = {};
    // In the first emitting tick the first particle of each spoke leads it.
    if (counter == kSteps - 1 && index < spokes.GetSize()) {
        p.vector1 = {};
        p.vector2 = {};
        p.position = ReadSourceVector(spokes[index], kPoint);
        p.size = 0.2f;
        p.frame = 0;
        p.counter = index;
        return 1;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& spoke = spokes[static_cast<int>(random.Next() % static_cast<uint32_t>(spokes.GetSize()))];
    p.life = 5;
    p.counter = 0;
    const float u = DrawUnit(random);
    const CVector last = ReadSourceVector(spoke, kLastPoint);
    // u = 1 gives the current point and u = 0 the previous one. The spark is born at the previous
    // point, and its first update moves it to vector 1 plus 0.9 of the jitter.
    p.vector1 = SumVector(ScaledVector(ReadSourceVector(spoke, kPoint), u), ScaledVector(last, 1.0f - u));
    for (float* jitter : {&p.vector2.x, &p.vector2.y, &p.vector2.z})
        *jitter = static_cast<float>(random.Next()) * 0.2f / 4294967296.0f - 0.1f;
    p.position = last;
    p.size = 0.1f;
    return 1;
}

int RingUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    const CAlignedArray<CParticleSource>& spokes = system.GetSources();
    if (p.frame == 0) {
        p.colour = WhiteWithAlpha(RingAlpha(spokes[0].GetInt(kCounter)));
        if (p.counter >= 0 && p.counter < spokes.GetSize())
            p.position = ReadSourceVector(spokes[p.counter], kPoint);
        p.size = 0.2f;
        return 1;
    }
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            return 0;
        p.frameTimer = system.m_TicksPerFrame;
    }
    // The spark settles onto its ring point.
    p.vector2 = ScaledVector(p.vector2, 0.9f);
    p.position = SumVector(p.vector1, p.vector2);
    // A spark born at alpha 255 shows 207, 159, 111 and 63; its life of 5 then ends at the next
    // update.
    const int32_t alpha = static_cast<int32_t>(p.colour >> 24) - 48;
    p.colour = WhiteWithAlpha(std::max(alpha, 0));
    p.size *= 0.9f;
    return 1;
}

} // namespace clay_ring

void SetupClayRing(CParticle& system)
{
    system.m_Additive = 1;
    system.m_ParticlesPerTick = 80;
    system.m_TicksPerFrame = 2;
    system.m_ParticleLife = 15;
    MakeSourceRecords(system, clay_ring::kSpokes);
    for (int k = 0; k < clay_ring::kSpokes; ++k) {
        CParticleSource& spoke = system.GetSources()[k];
        WriteSourceVector(spoke, clay_ring::kPoint, system.m_LocalPosition);
        WriteSourceVector(spoke, clay_ring::kLastPoint, system.m_LocalPosition);
        const float angle = 0.62832f * static_cast<float>(k);
        WriteSourceVector(spoke, clay_ring::kDirection, {std::sin(angle), std::cos(angle), 0.0f});
        spoke.SetInt(clay_ring::kCounter, clay_ring::kSteps);
    }
    system.m_InitCallback = clay_ring::RingInit;
    system.m_UpdateCallback = clay_ring::RingUpdate;
    system.m_SourceCallback = clay_ring::SpokeStep;
}
