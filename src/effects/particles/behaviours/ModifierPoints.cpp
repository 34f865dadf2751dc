/*
 * Moves points set around a carrier inward or outward, draws a symbol on each point and strews
 * sparks along its track. The first emission has MakePoints lay out the source records, one per
 * point. PointStep then moves each record and counts its steps, while PointsInit and PointsUpdate
 * read the records to place and fade the particles. The sign of the particle size picks the
 * direction: below zero scatters, otherwise the points gather. The step counter ties the parts
 * together, as it picks the alpha values and finally ends the emission.
 */
#include "effects/particles/behaviours/ModifierPoints.h"

#include <algorithm>
#include <cmath>

#include "core/math/Quaternion.h"
#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace modifier_points {

constexpr int32_t kFirstType = 8219;
// A point's record: where it is, where it was one step before, its offset from the emitter and
// its step counter.
constexpr int kPoint = 0;
constexpr int kLastPoint = 3;
constexpr int kOffset = 6;
constexpr int kCounter = 13;
// Frames 0 to 11 of the texture are the symbols, 12 to 15 sparks.
constexpr int32_t kFirstSparkFrame = 12;
constexpr int32_t kMovingSteps = 9;

// A counter outside the table reads as 0, which is invisible: a gathering symbol has alpha 128 at
// counter 11 and 0 from 12 on.
int32_t FromTable(const int32_t (&table)[12], int32_t counter)
{
    return counter < 0 || counter >= 12 ? 0 : table[counter];
}
constexpr int32_t kSparkStartAlpha[12] = {0, 32, 64, 128, 255, 207, 159, 111, 63, 15, 0, 0};
constexpr int32_t kGatheringAlpha[12] = {0, 32, 64, 128, 255, 255, 255, 255, 255, 255, 255, 128};
constexpr int32_t kScatteringAlpha[12] = {0, 128, 255, 255, 255, 255, 255, 255, 192, 128, 64, 32};

float PointHeight(const CParticle& system)
{
    // The height of the points above the emitter is kept where the type has no other use for it.
    return system.m_SpreadMin.x;
}

bool MakePoints(CParticle& system)
{
    IParticleCarrier* carrier = system.GetCarrier();
    // Without a carrier there is nothing to gather on.
    if (carrier == nullptr)
        return false;
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    // At least one point, and no more than the system can give symbols: the size comes with the
    // server's effect.
    const int count = TruncatedCount(std::fabs(system.m_ParticleSize), 1, std::max(1, system.m_MaxParticles));
    MakeSourceRecords(system, count);
    CVector centre;
    float r = 0.0f;
    system.GetCarrierBounds(centre, r);
    const float d = 2.0f * r;
    float h = r;
    CVector normal;
    const int32_t type = system.GetType();
    // The type decides the plane of the points and their height. With r = 1, type 8219 gives h =
    // 1, 8220 and 8221 give 1.8 and 8222 gives 0.2. Types 8223 to 8226 keep h = r but lay the
    // points across the carrier's own Y axis.
    if (type <= 8222) {
        normal = {0.0f, 0.0f, 1.0f};
        if (type == 8220 || type == 8221)
            h += 0.4f * d;
        else if (type == 8222)
            h -= 0.4f * d;
    } else if (type <= 8226) {
        CQuaternion::GetAxisY(carrier->GetCarrierObject().m_LocalOrientation, normal);
    }
    system.m_SpreadMin.x = h;
    // Scattering starts at 1/23 of d. PointStep multiplies the offset by 1.4 after each move, so
    // the tenth move lands at about 0.9 d (1.4 to the 9th is 20.7).
    const float distance = system.m_ParticleSize < 0.0f ? d * 0.04347826f : d;
    for (int i = 0; i < count; ++i) {
        CParticleSource& point = system.GetSources()[i];
        CVector v;
        // Draws again when the projection onto the plane leaves nothing, because the division by
        // the length below needs a nonzero vector.
        do {
            v = {DrawSigned(random), DrawSigned(random), DrawSigned(random)};
            v = DifferenceVector(v, ScaledVector(normal, normal.Dot(v)));
        } while (v.Length() == 0.0f);
        const CVector offset = ScaledVector(v, distance / v.Length());
        CVector p = SumVector(system.m_EmitterPosition, offset);
        p.z += h;
        WriteSourceVector(point, kOffset, offset);
        WriteSourceVector(point, kPoint, p);
        WriteSourceVector(point, kLastPoint, p);
    }
    return true;
}

int PointsInit(CParticle& system, CParticleRecord& p, int index)
{
    p.colour = 0xFFFFFFFF;
    p.life = system.m_ParticleLife;
    p.frameTimer = system.m_TicksPerFrame;
    // The records must exist before points[0] is read. A failed MakePoints leaves them empty, so
    // the next particle tries again.
    if (system.GetSources().GetSize() == 0 && !MakePoints(system))
        return 0;
    const CAlignedArray<CParticleSource>& points = system.GetSources();
    const int count = points.GetSize();
    const int32_t counter = points[0].GetInt(kCounter);
    p.colour = WhiteWithAlpha(FromTable(kSparkStartAlpha, counter));
    p.vector3 = {};
    // The first tick's first particles carry the symbols, one per point.
    if (counter == 0 && index < count) {
        // Types 8219 to 8230 give frames 0 to 11, and a frame below 12 is how PointsUpdate tells a
        // symbol from a spark. For a symbol the counter holds the index of its point.
        p.frame = system.GetType() - kFirstType;
        p.counter = index;
        p.position = ReadSourceVector(points[index], kPoint);
        p.size = system.m_ParticleSize < 0.0f ? 0.2f : 0.125f;
        p.life = 25;
        p.vector1 = p.vector2 = {};
        return 1;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& point = points[static_cast<int>(random.Next() % static_cast<uint32_t>(count))];
    const float u = DrawUnit(random);
    p.life = 5;
    p.counter = 0;
    p.frame = kFirstSparkFrame + static_cast<int32_t>(random.Next() % 4u);
    const CVector last = ReadSourceVector(point, kLastPoint);
    // A random spot on the stretch covered by the last step: u = 0.25 lies a quarter of the way
    // from the last point to the current one.
    p.vector1 = SumVector(ScaledVector(ReadSourceVector(point, kPoint), u), ScaledVector(last, 1.0f - u));
    for (float* jitter : {&p.vector2.x, &p.vector2.y, &p.vector2.z})
        *jitter = static_cast<float>(random.Next()) * 0.08f / 4294967296.0f - 0.04f;
    p.position = last;
    p.size = 0.06f;
    return 1;
}

void PointStep(CParticle& system, CParticleSource& point)
{
    const int32_t counter = point.GetInt(kCounter);
    point.SetInt(kCounter, counter + 1);
    // Counters 0 to 9 move the point, later ones do not. One point past the limit ends the
    // emission of the whole system.
    if (counter > kMovingSteps) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    // Saved before kPoint is overwritten, as the sparks need both ends of the step. The offset is
    // scaled only after the point is placed, so the first move still uses the full starting
    // distance.
    WriteSourceVector(point, kLastPoint, ReadSourceVector(point, kPoint));
    const CVector offset = ReadSourceVector(point, kOffset);
    CVector p = SumVector(system.m_EmitterPosition, offset);
    p.z += PointHeight(system);
    WriteSourceVector(point, kPoint, p);
    WriteSourceVector(point, kOffset, ScaledVector(offset, system.m_ParticleSize < 0.0f ? 1.4f : 0.71428573f));
}

int PointsUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    const CAlignedArray<CParticleSource>& points = system.GetSources();
    if (p.frame < kFirstSparkFrame) {
        if (p.counter < 0 || p.counter >= points.GetSize())
            return 0;
        const CParticleSource& point = points[p.counter];
        p.position = ReadSourceVector(point, kPoint);
        const int32_t counter = point.GetInt(kCounter);
        if (system.m_ParticleSize < 0.0f) {
            p.size *= 0.9345794f;
            p.colour = WhiteWithAlpha(FromTable(kScatteringAlpha, counter));
        } else {
            p.size *= 1.07f;
            p.colour = WhiteWithAlpha(FromTable(kGatheringAlpha, counter));
        }
        return 1;
    }
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            p.frame = kFirstSparkFrame;
        p.frameTimer = system.m_TicksPerFrame;
    }
    // The jitter shrinks by a tenth each update, so the spark settles onto its spot on the track.
    p.vector2 = ScaledVector(p.vector2, 0.9f);
    p.position = SumVector(p.vector1, p.vector2);
    // A spark born with alpha 255 shows 207, 159, 111 and 63 before its fifth update removes it.
    // The floor at 0 keeps a negative value from wrapping into a bright alpha byte.
    const int32_t alpha = static_cast<int32_t>(p.colour >> 24) - 48;
    p.colour = WhiteWithAlpha(std::max(alpha, 0));
    p.size *= 0.9f;
    return 1;
}

} // namespace modifier_points

void SetupModifierPoints(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_ParticlesPerTick = 80;
    system.m_TicksPerFrame = 2;
    system.m_ParticleLife = 14;
    system.m_InitCallback = modifier_points::PointsInit;
    system.m_UpdateCallback = modifier_points::PointsUpdate;
    system.m_SourceCallback = modifier_points::PointStep;
}
