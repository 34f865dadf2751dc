#include "effects/particles/behaviours/PoisonCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/particles/ParticleManager.h"
#include "effects/particles/behaviours/ParticleDraws.h"

namespace poison_cloud {

constexpr int32_t kTintedType = 8200;
constexpr uint32_t kTint = 0x00FFAF7Fu;
constexpr uint32_t kWhite = 0x00FFFFFFu;
// The widest cloud laid: a scale the server sends is bounded here before the grid is counted, so
// that the grid stays a few thousand puffs (and its half width an integer).
constexpr float kWidestCloud = 32.0f;

uint32_t CloudTint(const CParticle& system)
{
    return system.GetType() == kTintedType ? kTint : kWhite;
}

// The whole cloud is laid in the first call: a jittered grid over the disc of radius particle size,
// each puff resting on the ground. The record handed in is never used.
int PoisonCloudInit(CParticle& system, CParticleRecord&, int)
{
    if (!system.GetParticles().empty())
        return 0;
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    IParticleWorld& world = system.GetParticleWorld();
    const float radius = std::min(kWidestCloud, std::max(0.0f, system.m_ParticleSize));
    const int32_t e = static_cast<int32_t>(radius + 1.0f);
    uint32_t colour = 0xFFFFAF7Fu;
    if (system.GetType() != kTintedType) {
        // Parameter D comes with the server's effect: a value that is not a number gives no opacity.
        colour = WithAlpha(kWhite, static_cast<uint32_t>(RoundedCount(system.m_ParamD * 160.0f, 0, 255)));
    }
    for (int32_t y = -e; y <= e; ++y) {
        for (int32_t x = -e; x <= e; ++x) {
            const float jx = static_cast<float>(x) + 0.5f * DrawUnit(random) - 0.25f;
            const float jy = static_cast<float>(y) + 0.5f * DrawUnit(random) - 0.25f;
            if (jx * jx + jy * jy >= radius * radius)
                continue;
            CParticleRecord* puff = system.GetParticleManager().AllocParticle();
            puff->position.x = system.m_LocalPosition.x + jx;
            puff->position.y = system.m_LocalPosition.y + jy;
            puff->size = 0.75f + 0.5f * DrawUnit(random);
            puff->position.z = world.SampleHeight(puff->position.x, puff->position.y) + puff->size;
            puff->colour = colour;
            puff->life = system.m_ParticleLife;
            puff->frame = static_cast<int32_t>(random.Next() % static_cast<uint32_t>(std::max(1, system.m_FrameCount)));
            puff->frameTimer = system.m_TicksPerFrame;
            puff->counter = 0;
            puff->vector1 = puff->vector2 = puff->vector3 = {};
            system.AddParticle(puff);
        }
    }
    return 0;
}

// The puffs loop their animation while the cloud lasts and fade out once it stops emitting.
int PoisonCloudUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.frameTimer <= 0) {
        if (++p.frame >= system.m_FrameCount)
            p.frame = 0;
        p.frameTimer = system.m_TicksPerFrame;
    }
    if (system.GetState() & CParticle::kEmitting)
        return 1;
    const int32_t alpha = static_cast<int32_t>(p.colour >> 24);
    if (alpha <= 9)
        return 0;
    const int32_t d = RoundedCount(system.m_ParamD * 4.5f, 1, 255);
    p.colour = WithAlpha(CloudTint(system), static_cast<uint32_t>(std::max(0, alpha - d)));
    return 1;
}

} // namespace poison_cloud

void SetupPoisonCloud(CParticle& system)
{
    using namespace poison_cloud;
    system.m_EmissionChance = 50;
    system.m_ParticlesPerTick = 1;
    system.m_MaxParticles = std::numeric_limits<int32_t>::max();
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 3236;
    system.m_InitCallback = PoisonCloudInit;
    system.m_UpdateCallback = PoisonCloudUpdate;
}
