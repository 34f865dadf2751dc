/*
 * Makes puffs that start at one of two feet, follow it and gradually let go. FootStep refreshes
 * each foot's position and radius in its source record, MistInit assigns a puff to a random foot,
 * and MistUpdate blends the puff towards that foot plus its own drift. The colour is chosen in the
 * setup and travels in the system's particle life, so the puffs' real lifetime is set in MistInit.
 */
#include "effects/particles/behaviours/FootMist.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace foot_mist {

using namespace particle_rolls;

constexpr int32_t kRedMistType = 8267;
constexpr int kFeet = 2;

// Words of a foot's source record.
constexpr int kFootPosition = 0; // 0..2
constexpr int kFootRadius = 6;
constexpr int kFootPlaced = 12; // -1 until the first step, then 0
constexpr int kFootIndex = 13;

// Full alpha until the last ticks, then a fade: life 3 gives 128, 2 gives 64, 1 gives 32 and 0
// gives 0.
int32_t MistAlpha(int32_t life)
{
    static constexpr int32_t kTable[] = {0, 32, 64, 128};
    return life < 0 ? 0 : life < 4 ? kTable[life] : 255;
}

CVector FootPosition(const CParticleSource& foot)
{
    return {foot.values[kFootPosition], foot.values[kFootPosition + 1], foot.values[kFootPosition + 2]};
}

void FootStep(CParticle& system, CParticleSource& foot)
{
    // Kept when there is no carrier or when it is not a unit.
    CVector position = system.m_EmitterPosition;
    IParticleCarrier* carrier = system.GetCarrier();
    if (carrier != nullptr && carrier->GetCarrierObject().GetClassId() == ClassId::CUnit) {
        // The foot's part, else the body, else the top of the unit.
        position = system.GetNamedPartPoint(*carrier, foot.GetInt(kFootIndex) == 0 ? "rl3" : "ll3");
    }
    foot.values[kFootPosition] = position.x;
    foot.values[kFootPosition + 1] = position.y;
    foot.values[kFootPosition + 2] = position.z;
    CVector offset;
    float radius = 0.0f;
    system.GetCarrierBounds(offset, radius);
    foot.values[kFootRadius] = radius;
    // From now on MistInit takes the foot's position from the record.
    foot.SetInt(kFootPlaced, 0);
}

int MistInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float s = system.m_ParticleSize;
    // The rate follows the size and replaces the setup's 8: a size of 1 gives 8 and 0.5 gives 4,
    // never above the particle limit.
    system.m_ParticlesPerTick = RoundedCount(s * 8.0f, 0, system.m_MaxParticles);
    p.colour = 0x00FFFFFF;
    p.frame = static_cast<int32_t>(random.Next() % 16);
    // The counter holds the foot's index, and MistUpdate uses it to find the record, so it must
    // stay below kFeet.
    p.counter = static_cast<int32_t>(random.Next() % kFeet);
    const CParticleSource& foot = system.GetSources()[p.counter];
    // Until its first step a foot's record holds zeros, which would put the puff at the world's
    // origin.
    p.position = foot.GetInt(kFootPlaced) >= 0 ? FootPosition(foot) : system.m_EmitterPosition;
    p.size = 0.0f;
    const float radius = foot.values[kFootRadius];
    const CVector disc = DrawDiscPoint(random);
    CVector::Scaled(p.vector3, disc, 0.1f * radius * s);
    p.vector2 = {};
    // x is the size that the update copies and shrinks; y is the hold on the foot. It starts at 1,
    // so the first update places the puff by the foot and its drift alone.
    p.vector1 = {s * radius * 0.4f, 1.0f, 0.0f};
    p.life = 10;
    p.frameTimer = 0;
    p.position.z += 1.2f * p.vector1.x;
    return 1;
}

int MistUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life < 0)
        return 0;
    // Shortens young puffs once emission or the carrier ends. It runs every tick, so it has to be
    // a minimum: plainly setting 8 would keep the puff alive for good.
    if ((system.GetState() & CParticle::kEmitting) == 0 || system.GetCarrier() == nullptr)
        p.life = std::min(p.life, 8);
    // The particle life holds the RGB of the puffs.
    p.colour = (static_cast<uint32_t>(system.m_ParticleLife) & 0x00FFFFFFu) |
               (static_cast<uint32_t>(MistAlpha(p.life)) << 24);
    // vector2 is the drift gathered so far, relative to the foot. With the step shrinking to 0.9
    // each tick, ten updates add up to about 6.5 first steps.
    CVector::Accumulate(p.vector2, p.vector3);
    // The hold on the foot loosens by 2 % a tick.
    const float f = p.vector1.y;
    const CVector foot = FootPosition(system.GetSources()[p.counter]);
    // With a hold of 0.98 the puff keeps 2 % of its old position and takes 98 % from the moving
    // foot.
    p.position = {(1.0f - f) * p.position.x + f * (foot.x + p.vector2.x),
                  (1.0f - f) * p.position.y + f * (foot.y + p.vector2.y),
                  (1.0f - f) * p.position.z + f * (foot.z + p.vector2.z)};
    p.size = p.vector1.x;
    p.vector1.x *= 0.8f;
    p.vector1.y *= 0.98f;
    CVector::Scaled(p.vector3, p.vector3, 0.9f);
    return 1;
}

} // namespace foot_mist

void SetupFootMist(CParticle& system)
{
    using namespace foot_mist;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_Additive = 1;
    system.m_ParticlesPerTick = 8;
    system.m_MaxParticles = 300;
    // An RGB value and not a duration: red for kRedMistType, blue for any other type.
    system.m_ParticleLife = system.GetType() == kRedMistType ? 0xFF0000 : 0x0000FF;
    system.SetSourceCount(kFeet);
    for (int i = 0; i < kFeet; ++i) {
        CParticleSource& foot = system.GetSources()[i];
        std::fill(std::begin(foot.values), std::end(foot.values), 0.0f);
        // The zero fill would read as already placed, so the mark has to be set after it.
        foot.SetInt(kFootPlaced, -1);
        foot.SetInt(kFootIndex, i);
    }
    system.m_InitCallback = MistInit;
    system.m_UpdateCallback = MistUpdate;
    system.m_SourceCallback = FootStep;
}
