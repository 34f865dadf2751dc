#include "effects/particles/behaviours/SmokeTrails.h"

#include <algorithm>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace smoke_trails {

// Below this the emitter counts as resting and a trail particle stays where it was born.
constexpr float kRestingDistance = 0.00001f;
constexpr int32_t kArrowHead = 2;

// Life and frame count down once per tick; false when the particle dies.
bool StepLifeAndFrame(const CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return false;
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            return false;
        p.frameTimer = system.m_TicksPerFrame;
    }
    return true;
}

// Spreads the particle across the movement of the last tick: a x side + b x up, each drawn within
// the spread widened by the margin.
CVector AcrossMovement(CParticle& system, CIsaacRandom& random, float margin)
{
    const float ax = system.m_SpreadMin.x - margin;
    const float a = ax + DrawUnit(random) * ((system.m_SpreadMax.x + margin) - ax);
    CVector v = ScaledVector(system.m_SideVector, a);
    const float by = system.m_SpreadMin.y - margin;
    const float b = by + DrawUnit(random) * ((system.m_SpreadMax.y + margin) - by);
    return SumVector(v, ScaledVector(system.m_UpVector, b));
}

void StartRecord(CParticle& system, CParticleRecord& p)
{
    p.colour = 0xFFFFFFFF;
    p.life = system.m_ParticleLife;
    p.frameTimer = system.m_TicksPerFrame;
    p.position = system.m_EmitterPosition;
    p.vector1 = p.vector2 = p.vector3 = {};
}

// Fire smoke: the first particle of a tick is a bigger puff on the emitter that halves at once; the
// others land on the stretch travelled and drift back towards it.
int FireSmokeInit(CParticle& system, CParticleRecord& p, int index)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    StartRecord(system, p);
    p.frame = 0;
    const float h = system.m_ParticleSize * 0.5f;
    float d = 0.0f;
    if (index != 0) {
        p.size = h;
        p.counter = 0;
        d = DrawUnit(random) - 1.0f;
    } else {
        p.counter = 1;
        p.size = system.m_ParticleSize * 1.2f;
    }
    if (system.m_MoveDistance <= kRestingDistance)
        return 1;
    CVector::Accumulate(p.position, ScaledVector(system.m_Movement, d));
    p.vector1 = AcrossMovement(system, random, h);
    if (p.counter == 0)
        CVector::Accumulate(p.position, p.vector1);
    return 1;
}

int FireSmokeUpdate(CParticle& system, CParticleRecord& p)
{
    if (!StepLifeAndFrame(system, p))
        return 0;
    p.size *= system.m_Factor;
    if (p.counter == 1) {
        p.counter = 0;
        p.size *= 0.5f;
    } else {
        p.position = DifferenceVector(p.position, p.vector1);
    }
    p.vector1 = ScaledVector(p.vector1, 0.95f);
    CVector::Accumulate(p.position, p.vector1);
    return 1;
}

// Arrow smoke: the system's very first particle is the head, which rides one tick ahead of the
// emitter for as long as the system emits; the rest are puffs, some of which stay put and swell.
int ArrowSmokeInit(CParticle& system, CParticleRecord& p, int index)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    StartRecord(system, p);
    float d = 0.0f;
    if (index == 0 && system.m_ParamH == 0.0f) {
        system.m_ParamH = 1.0f;
        p.counter = kArrowHead;
        p.frame = 0;
        p.size = system.m_ParticleSize * 0.4f;
    } else {
        p.size = system.m_ParticleSize * 0.2f;
        const uint32_t r1 = random.Next();
        p.counter = random.Next() % 100 > 70 ? 1 : 0;
        p.frame = 2 + static_cast<int32_t>(random.Next() & 1);
        d = static_cast<float>(r1) / 4294967296.0f - 1.0f;
    }
    if (system.m_MoveDistance <= kRestingDistance)
        return 1;
    CVector::Accumulate(p.position, ScaledVector(system.m_Movement, d));
    p.vector1 = AcrossMovement(system, random, 0.0f);
    if (p.counter == 0)
        CVector::Accumulate(p.position, p.vector1);
    return 1;
}

int ArrowSmokeUpdate(CParticle& system, CParticleRecord& p)
{
    if (p.counter == kArrowHead) {
        p.position = SumVector(system.m_EmitterPosition, system.m_Movement);
        p.frame = static_cast<int32_t>(system.GetParticleWorld().GetRandom().Next() % 3);
        return (system.GetState() & CParticle::kEmitting) != 0 ? 1 : 0;
    }
    if (!StepLifeAndFrame(system, p))
        return 0;
    if (p.counter == 1) {
        if (p.frame < 6)
            p.size *= 1.4f;
        p.vector1 = ScaledVector(p.vector1, 0.95f);
        return 1;
    }
    p.size *= p.frame > 5 ? system.m_Factor : 1.4f;
    p.position = DifferenceVector(p.position, p.vector1);
    p.vector1 = ScaledVector(p.vector1, 1.1f);
    CVector::Accumulate(p.position, p.vector1);
    return 1;
}

// The acid trail's width and size over a particle's fifteen ticks.
constexpr float kAcidSpread[15] = {0.0f,  0.85f, 0.93f, 1.0f,  0.97f, 0.93f, 0.87f, 0.8f,
                                   0.73f, 0.65f, 0.55f, 0.43f, 0.3f,  0.2f,  0.0f};
constexpr float kAcidSize[15] = {1.1f,  0.85f, 0.93f, 1.0f,  0.97f, 0.93f, 0.87f, 0.8f,
                                 0.73f, 0.65f, 0.55f, 0.43f, 0.3f,  0.2f,  0.0f};

void ShapeAcid(const CParticle& system, CParticleRecord& p, int32_t age)
{
    // A creator that lengthens the life after creation must not read past the curves.
    const int32_t a = std::clamp<int32_t>(age, 0, 14);
    p.position = SumVector(p.vector3, ScaledVector(p.vector1, kAcidSpread[a] * system.m_ParticleSize));
    p.size = kAcidSize[a] * system.m_ParticleSize;
}

// Acid: each drop swells out from its base point across the movement and shrinks back.
int AcidInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    StartRecord(system, p);
    const uint32_t r1 = random.Next();
    p.counter = 0;
    p.frame = static_cast<int32_t>(random.Next() & 1);
    if (system.m_MoveDistance > kRestingDistance) {
        CVector::Accumulate(p.position,
                            ScaledVector(system.m_Movement, static_cast<float>(r1) / 4294967296.0f - 1.0f));
        p.vector3 = p.position;
        const float a = DrawSigned(random);
        const float b = DrawSigned(random);
        p.vector1 = SumVector(ScaledVector(system.m_SideVector, a), ScaledVector(system.m_UpVector, b));
    } else {
        p.vector1 = {};
        p.vector3 = system.m_EmitterPosition;
    }
    ShapeAcid(system, p, 0);
    return 1;
}

int AcidUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    ShapeAcid(system, p, system.m_ParticleLife - p.life);
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            return 0;
        p.frameTimer = system.m_TicksPerFrame;
    }
    return 1;
}

void SetTrailCommon(CParticle& system, int32_t chance, float spacing)
{
    system.m_EmissionChance = chance;
    system.m_ParticlesPerTick = 1;
    system.m_EmissionSpacing = spacing;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 15;
}

} // namespace smoke_trails

void SetupFireSmokeTrail(CParticle& system)
{
    using namespace smoke_trails;
    SetTrailCommon(system, 88, 0.09f);
    system.m_SpreadMin = {-0.2f, -0.2f, -1.0f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.0f};
    system.m_ParticleSize = 0.8f;
    system.m_Factor = 0.94f;
    system.m_InitCallback = FireSmokeInit;
    system.m_UpdateCallback = FireSmokeUpdate;
}

void SetupArrowSmokeTrail(CParticle& system)
{
    using namespace smoke_trails;
    SetTrailCommon(system, 100, 0.06f);
    system.m_SpreadMin = {-0.2f, -0.2f, -0.2f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.2f};
    system.m_ParticleSize = 0.3f;
    system.m_Factor = 1.03f;
    system.m_InitCallback = ArrowSmokeInit;
    system.m_UpdateCallback = ArrowSmokeUpdate;
}

void SetupAcidTrail(CParticle& system)
{
    using namespace smoke_trails;
    SetTrailCommon(system, 100, 0.06f);
    system.m_SpreadMin = {-1.0f, -1.0f, -1.0f};
    system.m_SpreadMax = {1.0f, 1.0f, 1.0f};
    system.m_ParticleSize = 0.3f;
    system.m_Factor = 1.0f;
    system.m_InitCallback = AcidInit;
    system.m_UpdateCallback = AcidUpdate;
}
