/*
 * Draws three kinds of glow on a carrier. Converging glows send streaks inwards along directions
 * pulled towards wandering attractors; orbiting glows circle the carrier and leave a trail of
 * rising or falling sparks; the ring lifts sparks from a circle around it. The first init that
 * finds a carrier starts the source records, and later inits and updates read them. Converging and
 * orbiting glows also have a source step that moves or fades the records. For these two
 * m_ParticleLife is a number of records, not a life, so changing it changes the layout.
 */
#include "effects/particles/behaviours/CastingGlows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace casting_glows {

// Converging glows. Record 0 controls: a marker word, the orbit radius, the size multiplier, the
// size growth, the alpha cap and the fade counter. Records 1 to n are wandering attractors.
constexpr int kRecordKind = 0;
constexpr int kGrowth = 3;
// Words 6 and up mean different things in the two kinds of record: here the radius and the
// multiplier, in an attractor its position and drift. The marker in word 0 tells them apart.
constexpr int kOrbitRadius = 6;
constexpr int kSizeMultiplier = 7;
constexpr int kAlphaCap = 12;
constexpr int kFadeCounter = 13;
constexpr int kAttractor = 6;
constexpr int kDrift = 9;
constexpr int32_t kCoreType = 8234;
constexpr int32_t kHoldingType = 8231;

// Orbiting glows: one record per orbiter.
constexpr int kOrbiterPoint = 0;
constexpr int kTurnCos = 3;
constexpr int kTurnSin = 4;
constexpr int kSignedRadius = 5;
constexpr int kOrbitOffset = 6;
constexpr int kOrbiterLastPoint = 9;
constexpr int32_t kFallingType = 8236;

// The rising ring's one record.
constexpr int kRingSpan = 8;
constexpr int kRingHeight = 11;

// 0 -> 0 ... 6 -> 255.
int32_t FadeAlpha(int32_t step)
{
    static constexpr int32_t kFade[7] = {0, 32, 64, 112, 160, 208, 255};
    return kFade[std::clamp(step, 0, 6)];
}

// The size of a unit as units know it, else a share of the model's bounds.
float CarrierSize(CParticle& system, IParticleCarrier& carrier)
{
    // Both ways give a length that scales the whole effect, so a carrier that is not a unit still
    // gets a glow to its measure.
    if (carrier.GetCarrierObject().GetClassId() == ClassId::CUnit)
        return carrier.GetCarrierUnitRadius();
    CVector centre;
    float r = 0.0f;
    system.GetCarrierBounds(centre, r);
    return 0.8f * r;
}

bool MakeConvergingRecords(CParticle& system)
{
    IParticleCarrier* carrier = system.GetCarrier();
    // Returns before any record exists, so the next init tries again.
    if (carrier == nullptr)
        return false;
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const bool core = system.GetType() == kCoreType;
    const float v = CarrierSize(system, *carrier);
    // m_ParticleLife holds the number of attractors here; a negative value counts as none and
    // leaves only the control record.
    const int attractors = std::max(system.m_ParticleLife, 0);
    MakeSourceRecords(system, attractors + 1);
    CParticleSource& control = system.GetSources()[0];
    control.values[kRecordKind] = 1.0f;
    control.values[kOrbitRadius] = (core ? 2.0f : 3.0f) * v;
    control.values[kSizeMultiplier] = core ? 0.07f : 0.08f;
    control.values[kGrowth] = core ? 1.05f : 1.07f;
    control.SetInt(kAlphaCap, 255);
    control.SetInt(kFadeCounter, 6);
    for (int i = 1; i <= attractors; ++i) {
        CParticleSource& attractor = system.GetSources()[i];
        // The factor 10 lets an attractor outweigh the random vector of length 1 at most that
        // ConvergingInit adds to it, so the streaks gather around its direction.
        WriteSourceVector(attractor, kAttractor, ScaledVector(DrawBallPoint(random), 10.0f));
        WriteSourceVector(attractor, kDrift, ScaledVector(DrawBallPoint(random), 0.1f));
    }
    return true;
}

int ConvergingInit(CParticle& system, CParticleRecord& p, int)
{
    p.vector3 = {};
    p.life = system.m_ParticleLife;
    if (system.GetSources().GetSize() == 0) {
        if (!MakeConvergingRecords(system))
            return 0;
        // Only the core type uses up its first init on a steady particle, marked by counter 1. The
        // other types go on and make a streak at once.
        if (system.GetType() == kCoreType) {
            // The steady core at the caster's head.
            p.colour = 0x00FFFFFF;
            p.frame = 0;
            p.frameTimer = 1;
            p.counter = 1;
            p.position = system.m_EmitterPosition;
            p.size = 0.0f;
            p.vector1 = p.vector2 = {};
            return 1;
        }
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CAlignedArray<CParticleSource>& records = system.GetSources();
    const CParticleSource& control = records[0];
    const int attractors = records.GetSize() - 1;
    p.colour = 0x00FFFFFF;
    p.frame = 14;
    p.life = 13;
    p.counter = 0;
    p.frameTimer = 1;
    CVector d;
    float square = 0.0f;
    do {
        // Redraws until the point lies inside the unit ball and off its centre. Points from the
        // corners of the cube would favour the diagonals, and a zero vector has no direction.
        d = {DrawSigned(random), DrawSigned(random), DrawSigned(random)};
        square = d.Dot(d);
    } while (!(square > 0.0f && square <= 1.0f));
    // m_TicksPerFrame acts as a weight for the attractors. With 5 attractors and a weight of 5
    // there are 26 choices, and only choice 0 leaves the direction free; with a weight of 1 it is
    // one in 6.
    const uint32_t choices = static_cast<uint32_t>(std::max(system.m_TicksPerFrame * attractors + 1, 1));
    const int k = static_cast<int>(random.Next() % choices);
    if (k > 0 && attractors > 0)
        d = SumVector(d, ReadSourceVector(records[(k - 1) % attractors + 1], kAttractor));
    const float length = d.Length();
    p.vector1 = length > 0.0f ? VectorDivided(d, length) : d;
    const float distance = 0.6f * control.values[kOrbitRadius];
    // Holds the current distance, the distance lost per update and the size factor. The twelve
    // updates of a streak take it to 1/13 of its start distance, or to 7/13 for the core type.
    p.vector2 = {distance, distance / (system.GetType() == kCoreType ? 26.0f : 13.0f), control.values[kGrowth]};
    p.position = SumVector(system.m_EmitterPosition, ScaledVector(p.vector1, distance));
    p.size = (0.6f + 0.8f * DrawUnit(random)) * control.values[kSizeMultiplier] * distance;
    return 1;
}

// Life counts down, so the tables are read from the right: both fade in from 32 at life 12 to 255
// at life 7. The core type then fades out again, while the others stay opaque to the end.
int32_t ConvergingAlpha(int32_t type, int32_t life)
{
    static constexpr int32_t kCore[13] = {0, 32, 64, 112, 160, 208, 255, 255, 224, 192, 128, 64, 32};
    static constexpr int32_t kOthers[13] = {0, 255, 255, 255, 255, 255, 255, 255, 224, 192, 128, 64, 32};
    const int32_t i = std::clamp(life, 0, 12);
    return type == kCoreType ? kCore[i] : kOthers[i];
}

int ConvergingUpdate(CParticle& system, CParticleRecord& p)
{
    const CParticleSource& control = system.GetSources()[0];
    const int32_t cap = control.GetInt(kAlphaCap);
    // A cap of 0 marks the end of the fade and removes the core and the streaks together.
    if (cap == 0)
        return 0;
    if (p.counter != 0) {
        CIsaacRandom& random = system.GetParticleWorld().GetRandom();
        p.position = system.m_EmitterPosition;
        p.size = (0.85f + 0.3f * DrawUnit(random)) * control.values[kOrbitRadius] * 0.3f;
        p.colour = WhiteWithAlpha(cap);
        return 1;
    }
    if (--p.life <= 0)
        return 0;
    const int32_t type = system.GetType();
    // The cap limits the streak's own alpha, so young faint streaks do not brighten while the
    // whole effect fades out.
    p.colour = WhiteWithAlpha(std::min(ConvergingAlpha(type, p.life), cap));
    // The holding type's frame stands still every fourth update.
    if (type == kHoldingType && p.life % 4 == 0)
        ++p.frame;
    // The frames run backwards from 14 and stop at 0. Twelve updates reach frame 2, or frame 5 for
    // the holding type, which stands still at lives 12, 8 and 4.
    p.frame = std::max(p.frame - 1, 0);
    p.vector2.x -= p.vector2.y;
    p.position = SumVector(system.m_EmitterPosition, ScaledVector(p.vector1, p.vector2.x));
    // The streak grows as it closes in: twelve factors of 1.07 make it about 2.25 times as large,
    // twelve of 1.05 about 1.8 times.
    p.size *= p.vector2.z;
    return 1;
}

void ConvergingStep(CParticle& system, CParticleSource& record)
{
    // An attractor is known by a 0 in its marker word, so the records must start out cleared.
    if (record.values[kRecordKind] == 0.0f) {
        CIsaacRandom& random = system.GetParticleWorld().GetRandom();
        const CVector attractor = SumVector(ReadSourceVector(record, kAttractor), ReadSourceVector(record, kDrift));
        WriteSourceVector(record, kAttractor, attractor);
        const float a[3] = {attractor.x, attractor.y, attractor.z};
        for (int i = 0; i < 3; ++i) {
            float& drift = record.values[kDrift + i];
            // Damping and a weak pull back towards the origin hold the random pushes in check, so
            // the attractor wanders without running away.
            drift = drift * 0.95f + (0.2f * DrawUnit(random) - 0.1f) - a[i] * 0.0005f;
        }
        return;
    }
    // The control record rests while the system emits on a carrier. Once the fade has begun
    // nothing here raises the counter again, so a resumed emission keeps the lowered cap.
    if ((system.GetState() & CParticle::kEmitting) && system.GetCarrier() != nullptr)
        return;
    // Fades over six ticks; at 0 every particle dies.
    int32_t counter = record.GetInt(kFadeCounter);
    if (counter > 0)
        record.SetInt(kFadeCounter, --counter);
    // The counter is lowered before the lookup, so the caps are 208, 160, 112, 64, 32 and 0.
    record.SetInt(kAlphaCap, FadeAlpha(counter));
}

int OrbitingInit(CParticle& system, CParticleRecord& p, int)
{
    // m_ParticleLife is the number of orbiters wanted, at least one. Each of the first inits makes
    // one record with its particle, and only then do sparks follow.
    const int wanted = std::max(system.m_ParticleLife, 1);
    CAlignedArray<CParticleSource>& records = system.GetSources();
    const int32_t type = system.GetType();
    p.vector3 = {};
    if (records.GetSize() < wanted) {
        if (system.GetCarrier() == nullptr)
            return 0;
        float r = 0.0f;
        float rho = 0.0f;
        if (records.GetSize() == 0) {
            CVector centre;
            system.GetCarrierBounds(centre, r);
            rho = 0.5f * r;
        } else {
            r = records[0].values[kSignedRadius];
            // Reads the orbit radius back from the x of the first offset. That is rho only while
            // the first orbiter is still at angle 0, so the second must be made before
            // OrbitingStep turns it.
            rho = records[0].values[kOrbitOffset];
        }
        const int j = records.GetSize();
        records.SetSize(j + 1);
        CParticleSource& orbiter = records[j];
        orbiter = CParticleSource{};
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(wanted);
        // The turn is in radians per step: 0.3 is about 17 degrees and 0.5 about 29.
        const float turn = (type == 8235 || type == 8237) ? 0.3f : 0.5f;
        const bool falling = type == kFallingType;
        const CVector offset{std::cos(angle) * rho, std::sin(angle) * rho, (falling ? 1.6f : 0.4f) * r};
        const CVector point = SumVector(system.m_EmitterPosition, offset);
        WriteSourceVector(orbiter, kOrbitOffset, offset);
        WriteSourceVector(orbiter, kOrbiterPoint, point);
        WriteSourceVector(orbiter, kOrbiterLastPoint, point);
        orbiter.values[kTurnCos] = std::cos(turn);
        orbiter.values[kTurnSin] = std::sin(turn);
        // The sign carries the direction of the trail: a negative radius gives the sparks of the
        // falling type a downward speed.
        orbiter.values[kSignedRadius] = (falling ? -1.0f : 1.0f) * r;
        p.colour = 0xFFFFFFFF;
        p.frame = 0;
        p.life = 6;
        p.frameTimer = 1;
        // Negative counters mark orbiters, -1 for record 0 and -2 for record 1, which leaves 0 and
        // up for sparks.
        p.counter = -1 - j;
        p.position = point;
        p.size = 0.0f;
        p.vector1 = p.vector2 = {};
        return 1;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const int k = static_cast<int>(random.Next() % static_cast<uint32_t>(records.GetSize()));
    const CParticleSource& orbiter = records[k];
    const float u = DrawUnit(random);
    p.colour = 0xFFFFFFFF;
    p.frame = 1;
    p.life = 28;
    p.frameTimer = 1;
    p.counter = k;
    // y is the factor by which the vertical speed z grows at each update. A speed of 0.03 r adds
    // up to a climb of about 1.16 r over the spark's life.
    p.vector2 = {0.0f, 1.03f, (0.85f + 0.35f * DrawUnit(random)) * orbiter.values[kSignedRadius] * 0.03f};
    const CVector& lo = system.m_SpreadMin;
    const CVector& hi = system.m_SpreadMax;
    p.vector1.x = RandomUniform(random, lo.x, hi.x);
    p.vector1.y = RandomUniform(random, lo.y, hi.y);
    p.vector1.z = RandomUniform(random, lo.z, hi.z);
    const CVector point = ReadSourceVector(orbiter, kOrbiterPoint);
    const CVector last = ReadSourceVector(orbiter, kOrbiterLastPoint);
    p.position = SumVector(last, p.vector1);
    // Picks a random spot on the orbiter's latest step. Both ends are world positions, so the
    // sparks stay where they were left when the carrier moves on.
    p.vector1 = SumVector(p.vector1, SumVector(ScaledVector(last, u), ScaledVector(point, 1.0f - u)));
    p.size = (0.6f + 0.8f * DrawUnit(random)) * system.m_ParticleSize * 0.2f;
    return 1;
}

int OrbitingUpdate(CParticle& system, CParticleRecord& p)
{
    const CAlignedArray<CParticleSource>& records = system.GetSources();
    if (p.counter < 0) {
        // Undoes the counter set in OrbitingInit: -1 gives record 0, -2 gives record 1.
        const int j = -(p.counter + 1);
        if (j >= records.GetSize())
            return 0;
        p.position = ReadSourceVector(records[j], kOrbiterPoint);
        p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize * 0.4f;
        // While this holds the life stays at 6, which leaves the whole fade for after the cast.
        if ((system.GetState() & CParticle::kEmitting) && system.GetCarrier() != nullptr)
            return 1;
        // The caster stopped: the orbiter fades over seven updates.
        if (p.life < 0)
            return 0;
        p.colour = WhiteWithAlpha(FadeAlpha(p.life));
        --p.life;
        return 1;
    }
    if (--p.life <= 0)
        return 0;
    // Lives 6 to 1 give the alphas 208, 160, 112, 64, 32 and 0, so the spark is already invisible
    // when it is removed.
    if (p.life < 7)
        p.colour = WhiteWithAlpha(FadeAlpha(p.life - 1));
    // Plays frames 2 to 15 once, then repeats 12 to 15 until the spark ends.
    if (++p.frame >= 16)
        p.frame = 12;
    p.position = p.vector1;
    p.size *= 0.97f;
    p.vector1.z += p.vector2.z;
    p.vector2.z *= p.vector2.y;
    return 1;
}

void OrbitingStep(CParticle& system, CParticleSource& orbiter)
{
    // Must come before the point is overwritten below, as new sparks are spread between the two.
    WriteSourceVector(orbiter, kOrbiterLastPoint, ReadSourceVector(orbiter, kOrbiterPoint));
    const CVector offset = ReadSourceVector(orbiter, kOrbitOffset);
    const float c = orbiter.values[kTurnCos];
    const float s = orbiter.values[kTurnSin];
    // Turns the offset about the vertical axis and keeps its height. The emitter's position is
    // added afterwards, so the orbit follows the carrier.
    const CVector turned{offset.y * s + offset.x * c, offset.y * c - offset.x * s, offset.z};
    WriteSourceVector(orbiter, kOrbitOffset, turned);
    WriteSourceVector(orbiter, kOrbiterPoint, SumVector(system.m_EmitterPosition, turned));
}

int RingInit(CParticle& system, CParticleRecord& p, int)
{
    if (system.GetSources().GetSize() == 0) {
        if (system.GetCarrier() == nullptr)
            return 0;
        CVector centre;
        float r = 0.0f;
        system.GetCarrierBounds(centre, r);
        MakeSourceRecords(system, 1);
        system.GetSources()[0].values[kRingSpan] = 2.0f * r;
        // Starts the ring below the emitter: the offset of the bounds is taken off and then
        // another 0.6 r.
        system.GetSources()[0].values[kRingHeight] = -centre.z - 0.6f * r;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& ring = system.GetSources()[0];
    p.colour = 0xFFFFFFFF;
    p.frame = 1;
    p.life = 13;
    p.frameTimer = 1;
    p.counter = 0;
    // The first rise is 0.07 to 0.13 of the span, that is 0.14 r to 0.26 r per update.
    p.vector2 = {0.0f, 0.0f, (0.7f + 0.6f * DrawUnit(random)) * ring.values[kRingSpan] * 0.1f};
    const float f = 0.9f + 0.2f * DrawUnit(random);
    const float angle = DrawUnit(random) * 6.28318f;
    const float sine = std::sin(angle);
    const float cosine = std::cos(angle);
    // The distance from the axis is f alone, 0.9 to 1.1, and does not grow with the carrier; only
    // the height and the rise do.
    p.vector1 = {sine * f, cosine * f,
                 RandomUniform(random, system.m_SpreadMin.z, system.m_SpreadMax.z) + ring.values[kRingHeight]};
    p.vector3 = {};
    p.position = SumVector(system.m_EmitterPosition, p.vector1);
    p.size = (0.6f + 0.8f * DrawUnit(random)) * system.m_ParticleSize * 0.25f;
    return 1;
}

int RingUpdate(CParticle& system, CParticleRecord& p)
{
    // Read for lives 5 to 1, which fade from 207 to 15. Entry 0 is not reached, because a spark at
    // life 0 is removed first.
    static constexpr int32_t kAlpha[6] = {0, 15, 63, 111, 159, 207};
    if (--p.life <= 0)
        return 0;
    p.colour = WhiteWithAlpha(p.life >= 6 ? 255 : kAlpha[p.life]);
    ++p.frame;
    // vector1 is relative to the emitter, so the ring moves with the carrier. It is raised only
    // after use, so the first update still shows the starting height.
    p.position = SumVector(system.m_EmitterPosition, p.vector1);
    p.size *= 0.97f;
    p.vector1.z += p.vector2.z;
    p.vector2.z *= 1.05f;
    return 1;
}

// The shared part of every casting glow: it shows only on a carrier.
void SetupCastingGlow(CParticle& system, int32_t perTick, int32_t maxParticles, int32_t count, int32_t ticksPerFrame)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_CarrierPart = 0;
    system.m_Additive = 0;
    system.m_ParticlesPerTick = perTick;
    system.m_MaxParticles = maxParticles;
    // The count goes into m_ParticleLife, where the converging and orbiting inits read it as their
    // number of attractors or orbiters.
    system.m_ParticleLife = count;
    system.m_TicksPerFrame = ticksPerFrame;
}

} // namespace casting_glows

void SetupConvergingGlow(CParticle& system)
{
    using namespace casting_glows;
    const int32_t type = system.GetType();
    const bool core = type == kCoreType;
    SetupCastingGlow(system, core ? 6 : 20, 500, 5, (type == 8231 || type == 8233) ? 5 : 1);
    system.SetState(system.GetState() | CParticle::kCarrierPartPoint);
    // Has to follow the shared setup, which puts both of these fields back to 0.
    if (core) {
        system.m_CarrierPart = 2;
        system.m_Additive = 1;
    }
    system.m_InitCallback = ConvergingInit;
    system.m_UpdateCallback = ConvergingUpdate;
    system.m_SourceCallback = ConvergingStep;
}

void SetupOrbitingGlow(CParticle& system)
{
    using namespace casting_glows;
    const int32_t type = system.GetType();
    // Types 8235 and 8237 get two orbiters, which start on opposite sides; the others get one.
    SetupCastingGlow(system, 10, 600, (type == 8235 || type == 8237) ? 2 : 1, 1);
    // Scatters new sparks by up to 0.04 along each axis around the orbiter's path.
    system.m_SpreadMin = {-0.04f, -0.04f, -0.04f};
    system.m_SpreadMax = {0.04f, 0.04f, 0.04f};
    system.m_InitCallback = OrbitingInit;
    system.m_UpdateCallback = OrbitingUpdate;
    system.m_SourceCallback = OrbitingStep;
}

void SetupRisingRing(CParticle& system)
{
    using namespace casting_glows;
    SetupCastingGlow(system, 25, 500, 14, 1);
    system.m_InitCallback = RingInit;
    system.m_UpdateCallback = RingUpdate;
    // Its one record is storage.
    system.m_SourceCallback = KeepSourceRecords;
}
