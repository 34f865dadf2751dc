/*
 * Emits a mix of two particles from one system: large puffs that start high and spread sideways,
 * and small ones that rise from the ground point. The init callback picks the kind and stores its
 * motion and timing in the record, so the single update callback treats both alike.
 */
#include "effects/particles/behaviours/Volcano.h"

#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace volcano {

constexpr float kTwoPi = 6.2831855f;

// Each particle keeps its own frame time in the counter: puffs animate slowly, blobs faster.
int VolcanoInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CVector& e = system.m_EmitterPosition;
    p.colour = 0xFFFFFFFF;
    p.frame = 0;
    p.vector2 = {};
    // Three in five become puffs, starting 3.75 to 4.25 above the emitter with the values set
    // below.
    if (random.Next() % 100 + 1 < 61) {
        p.counter = 8;
        p.life = system.m_ParticleLife * 8;
        p.frameTimer = 8;
        p.position = {e.x, e.y,
                      e.z + system.m_SpreadMax.y - 0.5f * system.m_SpreadMin.y +
                          DrawUnit(random) * system.m_SpreadMin.y};
        p.size = system.m_ParticleSize;
        // For both kinds vector1.x is the size factor per tick and vector1.y the speed factor. At
        // 0.965 a puff's sideways drift levels off after roughly 5.7 units.
        p.vector1 = {system.m_Factor, 0.965f, 0.0f};
        const float a = DrawUnit(random) * kTwoPi;
        p.vector3 = {std::sin(a) * system.m_SpreadMin.x, std::cos(a) * system.m_SpreadMin.x, 0.0f};
    } else {
        p.counter = 4;
        p.life = system.m_ParticleLife * 4;
        p.frameTimer = 4;
        const float r = DrawUnit(random) * system.m_SpreadMax.x;
        const float a = DrawUnit(random) * kTwoPi;
        p.position = {e.x + std::sin(a) * r, e.y + std::cos(a) * r, e.z};
        p.vector1 = {1.02f, 1.0f, 0.0f};
        // The speed factor is 1, so the climb is steady: 0.0625 a tick over 64 ticks brings a blob
        // about 4 units up, to the height of the puffs.
        p.vector3 = {0.0f, 0.0f, system.m_Speed};
        p.size = system.m_ParticleSize * 0.3f;
    }
    return 1;
}

int VolcanoUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            return 0;
        // Reloads the particle's own frame time from the counter, not the system's
        // m_TicksPerFrame.
        p.frameTimer = p.counter;
    }
    CVector::Accumulate(p.position, p.vector3);
    p.size *= p.vector1.x;
    p.vector3 = ScaledVector(p.vector3, p.vector1.y);
    return 1;
}

} // namespace volcano

void SetupVolcano(CParticle& system)
{
    using namespace volcano;
    system.m_EmissionChance = 88;
    system.m_ParticlesPerTick = 2;
    system.m_MaxParticles = 400;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 16;
    system.m_SpreadMin = {0.2f, 0.5f, 0.0f};
    system.m_SpreadMax = {0.3f, 4.0f, 0.0f};
    system.m_ParticleSize = 2.5f;
    system.m_Speed = 0.0625f;
    system.m_Factor = 0.99f;
    system.m_InitCallback = VolcanoInit;
    system.m_UpdateCallback = VolcanoUpdate;
}
