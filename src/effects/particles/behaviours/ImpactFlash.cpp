#include "effects/particles/behaviours/ImpactFlash.h"

#include "effects/particles/Particle.h"

namespace impact_flash {

int ImpactFlashInit(CParticle& system, CParticleRecord& p, int)
{
    // It emits this one particle only.
    system.SetState(system.GetState() & ~CParticle::kEmitting);
    p.colour = 0x00FFFFFF;
    p.life = 3;
    p.frame = system.m_ParticleLife;
    p.counter = 0;
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    p.vector1 = {system.m_ParticleSize, 0.0f, 0.0f};
    p.vector2 = p.vector3 = {};
    return 1;
}

// Stays where the emitter was: full size for one tick, 0.9 of it for the next, gone at the third.
int ImpactFlashUpdate(CParticle&, CParticleRecord& p)
{
    if (--p.life < 1) {
        p.colour = 0x00FFFFFF;
        p.size = 0.0f;
        return 0;
    }
    p.colour = 0xFFFFFFFF;
    p.size = p.vector1.x;
    p.vector1.x *= 0.9f;
    return 1;
}

} // namespace impact_flash

void SetupImpactFlash(CParticle& system)
{
    using namespace impact_flash;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_ParticlesPerTick = 1;
    // The particle life is the frame that the flash shows: the texture's last.
    system.m_ParticleLife = 15;
    system.m_FrameCount = 16;
    system.m_InitCallback = ImpactFlashInit;
    system.m_UpdateCallback = ImpactFlashUpdate;
}
