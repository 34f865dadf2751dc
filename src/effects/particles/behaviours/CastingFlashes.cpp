/*
 * Runs three casting effects, each hooked up by a setup function at the end. The glow is one
 * flickering particle tied to the emitting state, and the flash is a core particle with a burst of
 * sparks. The spiral keeps its two heads in source records: the source step moves them, two
 * particles show them, and the other particles are sparks that take their place and push from a
 * head's latest step. Its init relies on the first two particles being the heads, and its step
 * ends the emission when the countdown is used up.
 */
#include "effects/particles/behaviours/CastingFlashes.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace casting_flashes {

using namespace particle_rolls;

constexpr float kPi = 3.14159265f;
constexpr int kSpiralHeads = 2;
constexpr int32_t kReversedSpiralType = 8256;

// Words of a spiral head's source record.
constexpr int kHeadPoint = 0; // 0..2: the head relative to the emitter
constexpr int kHeadLastStep = 3; // 3..5
constexpr int kHeadTurnCos = 6;
constexpr int kHeadTurnSin = 7;
constexpr int kHeadInverseRho = 9;
constexpr int kHeadRho = 10;
constexpr int kHeadRise = 11;
constexpr int kHeadCounter = 13;

// Serves both a head's countdown and a spark's life: 4 or more is opaque, then 3, 2, 1 and 0 give
// 128, 64, 32 and 0.
int32_t SpiralAlpha(int32_t n)
{
    static constexpr int32_t kTable[] = {0, 32, 64, 128};
    return n < 0 ? 0 : n < 4 ? kTable[n] : 255;
}

int32_t FlashAlpha(int32_t life)
{
    static constexpr int32_t kTable[] = {0, 64, 128};
    return life < 0 ? 0 : life < 3 ? kTable[life] : 255;
}

CVector SourceVector(const CParticleSource& record, int first)
{
    return {record.values[first], record.values[first + 1], record.values[first + 2]};
}

void SetSourceVector(CParticleSource& record, int first, const CVector& v)
{
    record.values[first] = v.x;
    record.values[first + 1] = v.y;
    record.values[first + 2] = v.z;
}

bool Emitting(const CParticle& system)
{
    return (system.GetState() & CParticle::kEmitting) != 0;
}

// The glow (8253) -----------------------------------------------------------------------------

int GlowInit(CParticle& system, CParticleRecord& p, int)
{
    // Starts with no alpha and no size; the first GlowUpdate sets both. That update does not count
    // the life down, so 15 is no limit.
    p.colour = 0x00FFFFFF;
    p.life = 15;
    p.frame = 0;
    p.counter = 0;
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    return 1;
}

// Stays where it was born; lives exactly as long as the system emits.
int GlowUpdate(CParticle& system, CParticleRecord& p)
{
    if (!Emitting(system))
        return 0;
    p.colour = 0xFFFFFFFF;
    p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize;
    return 1;
}

// The flash (8259) ----------------------------------------------------------------------------

int FlashInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float s = system.m_ParticleSize;
    p.colour = 0xFFFFFFFF;
    p.vector1 = p.vector2 = p.vector3 = {};
    if (system.GetParticles().empty()) {
        // The core. It shows for one update; its life marks that update, so that a core of size 0
        // (a system scaled to nothing) still ends instead of waiting for a size it never gets.
        p.position = system.m_EmitterPosition;
        p.size = 0.0f;
        p.frame = 0;
        p.counter = 1;
        p.life = 1;
        return 1;
    }
    // Only the first tick emits; its remaining tries still run.
    system.SetState(system.GetState() & ~CParticle::kEmitting);
    const float m = 0.8f + 0.6f * DrawUnit(random);
    CVector direction = DrawBallPoint(random);
    const float length = direction.Length();
    // The length test avoids a division by zero. A draw at the very centre leaves the spark
    // without a step, so it stays at the emitter.
    if (length > 0.0f)
        direction = VectorDivided(direction, length);
    // The square widens the spread of speeds: m = 0.8 gives a first step of 0.128 s, m = 1.4 one
    // of 0.392 s.
    CVector::Scaled(p.vector3, direction, m * m * s * 0.2f);
    // Places the spark part of the way along its first step, so the burst does not start from a
    // single point.
    const float t = DrawUnit(random);
    p.position = system.m_EmitterPosition;
    p.position.x += t * p.vector3.x;
    p.position.y += t * p.vector3.y;
    p.position.z += t * p.vector3.z;
    p.size = (0.8f + 0.4f * DrawUnit(random)) * s * 0.2f;
    p.life = 6;
    p.counter = 0;
    p.frame = 1 + static_cast<int32_t>(random.Next() % 3);
    return 1;
}

int FlashUpdate(CParticle& system, CParticleRecord& p)
{
    if (p.counter == 1) {
        if (p.life > 0) {
            p.life = 0;
            p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize * 0.55f;
            return 1;
        }
        p.size = 0.0f;
        return 0;
    }
    // A life of 6 gives six updates with the alphas 255, 255, 255, 128, 64 and 0; the seventh
    // removes the spark.
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(FlashAlpha(p.life)));
    CVector::Accumulate(p.position, p.vector3);
    p.size *= 0.9f;
    // Each step is 0.6 of the one before, so the six steps together cover about 2.4 times the
    // first.
    CVector::Scaled(p.vector3, p.vector3, 0.6f);
    ++p.frame;
    return 1;
}

// The spiral (8255, 8256) ---------------------------------------------------------------------

bool Reversed(const CParticle& system)
{
    return system.GetType() == kReversedSpiralType;
}

// Fills both records from the carrier's bounds. SpiralInit calls it while no particle is held, and
// it replaces the values that SetupSpiral left there.
void SetUpSpiralHeads(CParticle& system)
{
    CVector offset;
    float r = 0.0f;
    system.GetCarrierBounds(offset, r);
    // The first turn is 0.04 pi, or 7.2 degrees per step; its sign sets the direction.
    float w = 0.3f * kPi * 0.13333334f;
    if (Reversed(system))
        w = -w;
    CAlignedArray<CParticleSource>& heads = system.GetSources();
    for (int i = 0; i < kSpiralHeads && i < heads.GetSize(); ++i) {
        CParticleSource& head = heads[i];
        const float rho = 0.7f * r;
        // Puts the two heads on opposite sides of the circle, at 0 and 180 degrees.
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(kSpiralHeads);
        SetSourceVector(head, kHeadPoint, {rho * std::cos(angle), rho * std::sin(angle), 0.2f * r});
        SetSourceVector(head, kHeadLastStep, {});
        head.values[kHeadTurnCos] = std::cos(w);
        head.values[kHeadTurnSin] = std::sin(w);
        // Allows eighteen moves: SpiralStep moves the head on counts 18 to 1 and stops on 0.
        head.SetInt(kHeadCounter, 18);
        // SpiralStep multiplies the rise by 1.25 after each use, so eighteen steps climb about
        // 0.97 r in all, from 0.2 r to about 1.17 r.
        head.values[kHeadRise] = (2.0f / 18.0f) * r * 0.04f;
        head.values[kHeadInverseRho] = 1.0f / rho;
        head.values[kHeadRho] = rho;
    }
}

int SpiralInit(CParticle& system, CParticleRecord& p, int)
{
    CAlignedArray<CParticleSource>& heads = system.GetSources();
    // Counts on the new record not being in the list yet: with 0 or 1 held it becomes that head,
    // with more it becomes a spark.
    const int held = static_cast<int>(system.GetParticles().size());
    const CVector& e = system.m_EmitterPosition;
    p.vector1 = p.vector2 = p.vector3 = {};
    if (held < kSpiralHeads) {
        if (held == 0)
            SetUpSpiralHeads(system);
        p.colour = 0x00FFFFFF;
        p.frame = 0;
        p.counter = held;
        p.life = 0;
        p.position = e;
        CVector::Accumulate(p.position, SourceVector(heads[held], kHeadPoint));
        p.size = 0.0f;
        return 1;
    }
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& head = heads[static_cast<int>(random.Next() % kSpiralHeads)];
    // Sparks made near the end live shorter: a counter of 8 or more gives 14, a counter of 2 gives
    // 8.
    const int32_t life = std::min(head.GetInt(kHeadCounter) + 6, 14);
    const CVector lastStep = SourceVector(head, kHeadLastStep);
    // A head that has not moved sideways yet gives no direction to trail along.
    if (life < 0 || (lastStep.x == 0.0f && lastStep.y == 0.0f))
        return 0;
    p.life = life;
    p.frame = 1;
    p.counter = -1;
    // Lies between -1 and 0, which puts the spark somewhere on the head's latest step and fills
    // the space between two head positions.
    const float t = DrawUnit(random) - 1.0f;
    const CVector point = SourceVector(head, kHeadPoint);
    p.vector1 = {point.x + t * lastStep.x, point.y + t * lastStep.y, point.z + t * lastStep.z};
    p.vector2 = lastStep;
    p.size = 0.1f;
    p.position = e;
    CVector::Accumulate(p.position, p.vector1);
    p.colour = 0x00FFFFFF;
    return 1;
}

int SpiralUpdate(CParticle& system, CParticleRecord& p)
{
    CAlignedArray<CParticleSource>& heads = system.GetSources();
    const CVector& e = system.m_EmitterPosition;
    if (p.counter >= 0) {
        // The heads vanish as soon as the emission stops. The sparks below do not test for it and
        // use up their own lives.
        if (!Emitting(system)) {
            p.size = 0.0f;
            p.colour = 0x00FFFFFF;
            return 0;
        }
        const CParticleSource& head = heads[p.counter];
        p.colour = WithAlpha(p.colour, static_cast<uint32_t>(SpiralAlpha(head.GetInt(kHeadCounter))));
        p.position = e;
        CVector::Accumulate(p.position, SourceVector(head, kHeadPoint));
        p.size = 0.3f;
        return 1;
    }
    ++p.frame;
    if (--p.life < 1)
        return 0;
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(SpiralAlpha(p.life)));
    // vector1 is relative to the emitter, so the trail moves along with the carrier instead of
    // staying behind in the world.
    CVector::Accumulate(p.vector1, p.vector2);
    // Back onto the circle of the heads, then pushed sideways by a share of the step that fades.
    const float rho = heads[0].values[kHeadRho];
    const float horizontal = std::sqrt(p.vector1.x * p.vector1.x + p.vector1.y * p.vector1.y);
    // Scales x and y only, so the height is kept. A spark exactly on the axis has no direction to
    // scale and is left there.
    if (horizontal > 0.0f) {
        p.vector1.x *= rho / horizontal;
        p.vector1.y *= rho / horizontal;
    }
    // The sideways vector (y, -x) is as long as rho, so multiplying it by g gives it the length of
    // the old step, which 0.6 then shortens.
    const float g = p.vector2.Length() * heads[0].values[kHeadInverseRho];
    p.vector2 = {p.vector1.y * g * 0.6f, -p.vector1.x * g * 0.6f, p.vector2.z * 0.6f};
    p.position = e;
    CVector::Accumulate(p.position, p.vector1);
    p.size *= 0.9f;
    return 1;
}

void SpiralStep(CParticle& system, CParticleSource& head)
{
    const int32_t counter = head.GetInt(kHeadCounter);
    // The step runs for both heads but the rate is shared, so only the first head lowers it: by 1
    // on even counts and by 2 on odd ones. Counts 18 to 1 take off 27, from 30 down to 3.
    if (&head == &system.GetSources()[0]) {
        --system.m_ParticlesPerTick;
        if (counter % 2 != 0)
            --system.m_ParticlesPerTick;
    }
    head.SetInt(kHeadCounter, counter - 1);
    // Tests the count from before the decrement, so the head still moves on a count of 1 and the
    // emission ends on 0.
    if (counter < 1) {
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        return;
    }
    const CVector old = SourceVector(head, kHeadPoint);
    const float c = head.values[kHeadTurnCos];
    const float s = head.values[kHeadTurnSin];
    // Turns the point about the vertical axis by the stored cosine and sine and lifts it by the
    // current rise.
    const CVector now{c * old.x + s * old.y, c * old.y - s * old.x, old.z + head.values[kHeadRise]};
    SetSourceVector(head, kHeadPoint, now);
    // SpiralInit spreads new sparks along this step and gives it to them as their first push.
    SetSourceVector(head, kHeadLastStep, {now.x - old.x, now.y - old.y, now.z - old.z});
    head.values[kHeadRise] *= 1.25f;
    // The turn itself turns: the spiral speeds up at every step.
    const float a = (Reversed(system) ? 1.0f : -1.0f) * kPi * 0.013333334f;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    // These are the cosine and sine of the old turn minus a. With a at -2.4 degrees the turn goes
    // 7.2, 9.6, 12 and so on; type 8256 runs through the same values below zero.
    head.values[kHeadTurnCos] = ca * c + sa * s;
    head.values[kHeadTurnSin] = ca * s - sa * c;
}

void SetupSpiral(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_CarrierPart = 0;
    system.m_ParticlesPerTick = 30;
    system.m_MaxParticles = 600;
    system.m_TicksPerFrame = 1;
    system.SetSourceCount(kSpiralHeads);
    for (int i = 0; i < kSpiralHeads; ++i) {
        CParticleSource& head = system.GetSources()[i];
        std::fill(std::begin(head.values), std::end(head.values), 0.0f);
        // Keeps a step that runs before the first init from ending the emission at once;
        // SetUpSpiralHeads then sets the real count of 18.
        head.SetInt(kHeadCounter, 100);
    }
    system.m_InitCallback = SpiralInit;
    system.m_UpdateCallback = SpiralUpdate;
    system.m_SourceCallback = SpiralStep;
}

} // namespace casting_flashes

void SetupCastingGlow(CParticle& system)
{
    using namespace casting_flashes;
    system.m_CarrierPart = 0;
    system.m_ParticlesPerTick = 1;
    // GlowInit and GlowUpdate keep no index or shared state, as there is just this one particle.
    system.m_MaxParticles = 1;
    system.m_InitCallback = GlowInit;
    system.m_UpdateCallback = GlowUpdate;
}

void SetupCastingFlash(CParticle& system)
{
    using namespace casting_flashes;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_Additive = 1;
    // The tick that emits makes the core with its first try and sparks with the other nine.
    system.m_ParticlesPerTick = 10;
    system.m_MaxParticles = 300;
    system.m_InitCallback = FlashInit;
    system.m_UpdateCallback = FlashUpdate;
}

void SetupCastingSpiral(CParticle& system)
{
    casting_flashes::SetupSpiral(system);
}
