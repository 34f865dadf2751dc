/*
 * Draws white sparks in a column at the emitter, rising and fading out, or sinking and fading in
 * when the particle size is not positive. ColumnInit settles the direction once and leaves it in
 * the particle as a height factor and an alpha step, so ColumnUpdate runs the same code both ways.
 * ColumnClock counts its calls in the single source record and ends the emission.
 */
#include "effects/particles/behaviours/TeleportColumn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace teleport_column {

constexpr int kCounter = 13;
constexpr int32_t kEmittingTicks = 35;

int ColumnInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float s = std::fabs(system.m_ParticleSize);
    p.colour = 0xFFFFFFFF;
    p.frame = 0;
    p.life = system.m_ParticleLife;
    p.frameTimer = system.m_TicksPerFrame;
    const float u = DrawUnit(random);
    // Most sparks start near the middle.
    const float r = (u + 1.0f) * u * 0.5f;
    const float angle = static_cast<float>(random.Next()) * 2.0f * std::numbers::pi_v<float> / 4294967296.0f;
    const CVector& e = system.m_EmitterPosition;
    p.position = {e.x + s * r * std::sin(angle), e.y + s * r * std::cos(angle), e.z};
    p.size = 0.0f;
    p.position.z += (DrawUnit(random) * 0.2f - 0.4f) * s;
    p.vector2 = {(2.0f - r) * 0.2f, 0.0f, 0.0f};
    if (DrawUnit(random) <= r)
        p.frame = static_cast<int32_t>(random.Next() % 4u);
    else
        p.frame = static_cast<int32_t>(random.Next() % 12u) + 4;
    // vector1.x is the factor applied to the height in vector1.z on each update. Rising, twelve
    // updates multiply the height by about 8.9 and take the alpha from 255 to 255 - 12 * 19 = 27;
    // the thirteenth hides the spark.
    if (system.m_ParticleSize > 0.0f) {
        p.vector1 = {1.2f, 0.0f, (4.0f - r) * s * 0.15f};
        p.counter = -19;
    } else {
        // Backwards: high up, transparent, sinking and fading in.
        p.colour = 0x00FFFFFF;
        p.vector1 = {0.8333333f, 0.0f, (4.0f - r) * s * 2.25f};
        p.counter = 19;
    }
    p.position.z += p.vector1.z;
    p.vector3 = {};
    return 1;
}

int ColumnUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        ++p.frame;
        // Sparks cycle within frames 0 to 3 or 4 to 15.
        if (p.frame == 4)
            p.frame = 0;
        else if (p.frame >= 16)
            p.frame = 4;
        p.frameTimer = system.m_TicksPerFrame;
    }
    // The position already contains the height, so the old height must come off before it is
    // scaled and put back.
    p.position.z -= p.vector1.z;
    p.vector1.z *= p.vector1.x;
    p.position.z += p.vector1.z;
    p.size = p.life == 1 ? 0.0f : p.vector2.x;
    const int32_t alpha = std::clamp(static_cast<int32_t>(p.colour >> 24) + p.counter, 0, 255);
    p.colour = WhiteWithAlpha(alpha);
    return 1;
}

void ColumnClock(CParticle& system, CParticleSource& record)
{
    const int32_t counter = record.GetInt(kCounter) + 1;
    record.SetInt(kCounter, counter);
    // The 36th call ends the emission; ColumnUpdate ignores this state, so living sparks finish
    // their course.
    if (counter > kEmittingTicks)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
}

} // namespace teleport_column

void SetupTeleportColumn(CParticle& system)
{
    system.m_ParticlesPerTick = 20;
    system.m_MaxParticles = 320;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 14;
    MakeSourceRecords(system, 1);
    system.m_InitCallback = teleport_column::ColumnInit;
    system.m_UpdateCallback = teleport_column::ColumnUpdate;
    system.m_SourceCallback = teleport_column::ColumnClock;
}
