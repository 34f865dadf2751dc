/*
 * Surrounds a carrier with short-lived particles that circle it slowly and trail behind when it
 * moves. On the particle of index 0, ShellInit calls StepShell, which updates two shared records
 * with the centre, radius and motion and sets the emission rate. Each particle keeps its own
 * offset from the centre in vector1; ShellUpdate turns that offset, and Place combines it with the
 * records to give position and size. Place reads the records unchecked, so StepShell must have
 * succeeded once before any particle is made.
 */
#include "effects/particles/behaviours/ProtectionShell.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace protection_shell {

constexpr int32_t kAntiMagic = 8218;
// Record 0: the centre offset, the smoothed radius and the length of the smoothed movement;
// record 1: the smoothed movement and the turn per tick.
constexpr int kCentre = 0;
constexpr int kRadius = 6;
constexpr int kMotionLength = 8;
// Word numbers repeat between the two records, so each constant is valid only with its own record.
constexpr int kMotion = 0;
constexpr int kTurnCos = 6;
constexpr int kTurnSin = 7;
constexpr float kTurn = 0.01f;

// Particles swell after birth and shrink before the end. For the longer-lived types, life 15 gives
// 0.01, 12 down to 3 give 0.035 and 1 gives 0.02.
float SizeByLife(int32_t type, int32_t life)
{
    if (type == kAntiMagic) {
        static constexpr float kShort[5] = {0.015f, 0.015f, 0.02f, 0.03f, 0.015f};
        return kShort[std::clamp(life, 0, 4)];
    }
    switch (std::clamp(life, 1, 15)) {
    case 15: return 0.01f;
    case 14: return 0.02f;
    case 13: return 0.03f;
    case 2: return 0.03f;
    case 1: return 0.02f;
    default: return 0.035f;
    }
}

float TypeSizeFactor(int32_t type)
{
    switch (type) {
    case 8215: return 2.0f;
    case 8213: return 1.6f;
    default: return 1.0f;
    }
}

// Follows the carrier's middle and size with a lag and smooths its motion; done once per tick.
bool StepShell(CParticle& system)
{
    if (system.GetCarrier() == nullptr)
        return false;
    CVector offset;
    float r = 0.0f;
    system.GetCarrierBounds(offset, r);
    const float wanted = 1.2f * r;
    CAlignedArray<CParticleSource>& records = system.GetSources();
    // The first step starts at the wanted values, so the shell does not have to grow from zero.
    if (records.GetSize() == 0) {
        MakeSourceRecords(system, 2);
        WriteSourceVector(records[0], kCentre, offset);
        records[0].values[kRadius] = wanted;
        records[1].values[kTurnCos] = std::cos(kTurn);
        records[1].values[kTurnSin] = std::sin(kTurn);
    }
    // Each step closes a tenth of the gap: a radius of 1 with 2 wanted becomes 1.1, then 1.19.
    // Only the height of the centre follows; x and y keep their first values.
    records[0].values[kCentre + 2] = 0.9f * records[0].values[kCentre + 2] + 0.1f * offset.z;
    records[0].values[kRadius] = 0.9f * records[0].values[kRadius] + 0.1f * wanted;
    const float perSize = system.GetType() == kAntiMagic ? 24.0f : 6.0f;
    system.m_ParticlesPerTick = RoundedCount(system.m_ParticleSize * perSize, 0, system.m_MaxParticles);
    // Under a constant movement m the sum settles at m / 0.3, and it dies away by 0.7 per step
    // once the carrier stops.
    const CVector motion = SumVector(ScaledVector(ReadSourceVector(records[1], kMotion), 0.7f), system.m_Movement);
    WriteSourceVector(records[1], kMotion, motion);
    const float length = motion.Length();
    records[0].values[kMotionLength] = length < 0.01f ? 0.0f : length;
    return true;
}

// Particles on the side away from the motion are pulled back along it, those ahead stay.
void Place(CParticle& system, CParticleRecord& p)
{
    const CAlignedArray<CParticleSource>& records = system.GetSources();
    const float radius = records[0].values[kRadius];
    const float motionLength = records[0].values[kMotionLength];
    CVector offset = p.vector1;
    if (motionLength > 0.01f) {
        const CVector motion = ReadSourceVector(records[1], kMotion);
        // k is how far the offset reaches against the motion. With motion (0.5, 0, 0) and offset
        // (-0.6, 0, 0), k is 0.6 and the offset becomes -0.9. For offsets ahead the clamp gives 0.
        // vector1 itself stays unstretched.
        const float k = std::clamp(-motion.Dot(p.vector1) / motionLength, 0.0f, 1.0f);
        offset = DifferenceVector(offset, ScaledVector(motion, k));
    }
    p.position = SumVector(SumVector(system.m_EmitterPosition, ReadSourceVector(records[0], kCentre)), offset);
    const int32_t type = system.GetType();
    p.size = SizeByLife(type, p.life) * p.vector3.x * radius * TypeSizeFactor(type);
}

int ShellInit(CParticle& system, CParticleRecord& p, int index)
{
    if (index == 0 && !StepShell(system))
        return 0;
    // Stops the later indexes of a tick when StepShell found no carrier and no records were made.
    if (system.GetSources().GetSize() == 0)
        return 0;
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float radius = system.GetSources()[0].values[kRadius];
    const int32_t type = system.GetType();
    // One particle in eleven is a bright one.
    if (random.Next() % 11u == 0) {
        // vector3.x is a lasting size factor: 0.7 to 1.3 for ordinary particles, and base to base
        // + 1 for bright ones.
        const float base = type == kAntiMagic ? 2.5f : (type == 8214 ? 3.5f : 1.5f);
        p.vector3 = {DrawUnit(random) + base, 0.0f, 0.0f};
    } else {
        p.vector3 = {0.7f + 0.6f * DrawUnit(random), 0.0f, 0.0f};
    }
    const CVector direction = DrawBallPoint(random);
    const float length = direction.Length();
    // Sets the distance to 0.65 of the radius at birth; later changes of the radius affect only
    // the size. A zero direction stays at the centre, which avoids dividing by zero.
    p.vector1 = length > 0.0f ? ScaledVector(direction, 0.65f * radius / length) : direction;
    p.vector2 = {};
    p.colour = 0xFFFFFFFF;
    p.frame = static_cast<int32_t>(random.Next() % 11u);
    p.life = system.m_ParticleLife;
    p.frameTimer = 1;
    p.counter = 0;
    Place(system, p);
    return 1;
}

int ShellUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    p.frame = (p.frame + 1) % system.m_FrameCount;
    const CParticleSource& turn = system.GetSources()[1];
    const float c = turn.values[kTurnCos];
    const float s = turn.values[kTurnSin];
    // Turns the offset about the vertical axis by 0.01 radians. Both results are worked out before
    // either is stored, since y needs the old x.
    const float x = c * p.vector1.x - s * p.vector1.y;
    const float y = p.vector1.x * s + c * p.vector1.y;
    p.vector1.x = x;
    p.vector1.y = y;
    Place(system, p);
    return 1;
}

} // namespace protection_shell

void SetupProtectionShell(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_Additive = 1;
    system.m_EmissionChance = 90;
    // Only a starting value, enough to request index 0; StepShell then sets the rate from the
    // particle size.
    system.m_ParticlesPerTick = 1;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 1;
    // The lives match the ranges in SizeByLife, 4 for the short table and 15 for the switch.
    system.m_ParticleLife = system.GetType() == protection_shell::kAntiMagic ? 4 : 15;
    system.m_SpreadMin = {-0.2f, -0.2f, -1.0f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.0f};
    system.m_InitCallback = protection_shell::ShellInit;
    system.m_UpdateCallback = protection_shell::ShellUpdate;
    // The two records are storage; the init updates them.
    system.m_SourceCallback = KeepSourceRecords;
}
