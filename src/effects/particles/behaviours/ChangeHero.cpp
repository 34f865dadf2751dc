/*
 * A growing half-shell of smoke puffs, driven by one source record that holds its radius, height,
 * centre and tick count. The first puff to be born creates that record; GrowDome then widens and
 * raises the dome and ends emission at tick 30. New puffs read the record for their distance, size
 * and starting frame, and living puffs read it for the height below which they are drawn inwards.
 * SetupChangeHero sets the rates and installs the three callbacks.
 */
#include "effects/particles/behaviours/ChangeHero.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// The dome's source record.
constexpr int kDomeRadiusWord = 0;
constexpr int kDomeHeightWord = 2;
constexpr int kDomeCentreWord = 6;
// Held as an integer, so it goes through GetInt and SetInt; the other words are plain floats.
constexpr int kDomeTickWord = 13;
constexpr int32_t kDomeTicks = 30;
constexpr int32_t kDomeShakingType = 8206;
constexpr float kDomeLn2 = 0.6931472f;

uint32_t DomeAlpha(const CParticleRecord& p)
{
    return p.colour >> 24;
}

void SetDomeAlpha(CParticleRecord& p, uint32_t alpha)
{
    p.colour = (alpha << 24) | 0x00FFFFFF;
}

CVector DomeCentre(const CParticleSource& dome)
{
    return {dome.values[kDomeCentreWord], dome.values[kDomeCentreWord + 1], dome.values[kDomeCentreWord + 2]};
}

int InitDomePuff(CParticle& system, CParticleRecord& p, int)
{
    const float size = system.m_ParticleSize;
    const CVector& e = system.m_EmitterPosition;
    // Built on demand, so other readers must allow for an empty source list, as UpdateDomePuff
    // does. The start radius fits GrowDome's series, in which tick n has n + 1 times this value.
    if (system.GetSources().GetSize() == 0) {
        system.SetSourceCount(1);
        CParticleSource& dome = system.GetSources()[0];
        dome = {};
        dome.SetInt(kDomeTickWord, 0);
        dome.values[kDomeRadiusWord] = kDomeLn2 * 0.2f * size;
        dome.values[kDomeHeightWord] = 0.0f;
        dome.values[kDomeCentreWord] = e.x;
        dome.values[kDomeCentreWord + 1] = e.y;
        dome.values[kDomeCentreWord + 2] = e.z;
    }
    const CParticleSource& dome = system.GetSources()[0];
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const int32_t ticks = dome.GetInt(kDomeTickWord);

    const float d = (0.8f + 0.4f * RandomUniform(random, 0.0f, 1.0f)) * dome.values[kDomeRadiusWord];
    const float x = static_cast<float>(random.Next()) / 2147483648.0f - 1.0f;
    const float y = static_cast<float>(random.Next()) / 2147483648.0f - 1.0f;
    const float z = 0.1f + 0.9f * RandomUniform(random, 0.0f, 1.0f);
    // z is at least 0.1, so the direction never has length 0.
    CVector n = VectorDivided({x, y, z}, CVector{x, y, z}.Length());
    n.z += 0.12f;

    p.position = {e.x + d * n.x, e.y + d * n.y, e.z + d * n.z + dome.values[kDomeHeightWord]};
    p.size = (static_cast<float>(ticks) * 0.008f + 0.1f) * size;
    p.vector1 = p.vector2 = {};
    CVector::Scaled(p.vector3, n, size * 0.06f);
    p.life = 16 + static_cast<int32_t>(random.Next() % 4);
    p.frameTimer = 2;
    p.colour = 0x40FFFFFF;
    // Later puffs start further into the animation: at tick 25 the frame is 1 to 3. At tick 0 the
    // draw can give -1, which the max turns into 0.
    p.frame = std::max(ticks / 10 + static_cast<int32_t>(random.Next() % 3) - 1, 0);
    p.counter = 0;
    return 1;
}

void GrowDome(CParticle& system, CParticleSource& dome)
{
    const float size = system.m_ParticleSize;
    const int32_t ticks = dome.GetInt(kDomeTickWord);
    // Tested before the counter goes up, so the shake comes on the first step only.
    if (system.GetType() == kDomeShakingType && ticks == 0)
        system.GetParticleWorld().AddCameraShake(system.m_EmitterPosition, 5.0f, size, 0.25f);
    dome.SetInt(kDomeTickWord, ticks + 1);
    dome.values[kDomeRadiusWord] = static_cast<float>(ticks + 2) * kDomeLn2 * size * 0.2f;
    dome.values[kDomeHeightWord] += size * 0.12f;
    if (ticks + 1 == kDomeTicks)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
}

int UpdateDomePuff(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    if (p.frame < 14) {
        if (--p.frameTimer <= 0) {
            p.frameTimer = 1;
            ++p.frame;
        }
        if (p.frame < 8)
            p.size *= 1.1f;
    }
    const uint32_t alpha = DomeAlpha(p);
    // Without the cap, 255 + 64 would wrap in the eight alpha bits to 63. The last four updates,
    // at life 4 to 1, take 255 down through 191, 127 and 63 to 0, so a puff is invisible before it
    // is removed.
    if (p.life >= 5)
        SetDomeAlpha(p, std::min<uint32_t>(alpha + 64, 255));
    else
        SetDomeAlpha(p, alpha > 64 ? alpha - 64 : 0);
    CVector::Accumulate(p.position, p.vector3);
    CVector::Scaled(p.vector3, p.vector3, 0.7f);

    if (system.GetSources().GetSize() == 0)
        return 1;
    // Below the ring the puffs are pulled back towards the middle.
    const CParticleSource& dome = system.GetSources()[0];
    const CVector centre = DomeCentre(dome);
    const float dx = p.position.x - centre.x;
    const float dy = p.position.y - centre.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    // A puff right over the middle has no direction to be pulled in.
    if (p.position.z - centre.z < dome.values[kDomeHeightWord] && r > 0.0f) {
        const float size = system.m_ParticleSize;
        // The pull is equally strong at any distance, since dx / r and dy / r form a unit vector.
        // Against the 0.7 damping the inward speed settles at 0.02 / 0.3, about 0.067 * size per
        // update.
        p.vector3.x -= dx * size * 0.02f / r;
        p.vector3.y -= dy * size * 0.02f / r;
    }
    return 1;
}

} // namespace

void SetupChangeHero(CParticle& system)
{
    system.m_ParticlesPerTick = 10;
    system.m_MaxParticles = 4000;
    system.m_TicksPerFrame = 1;
    system.m_Speed = 1.0f;
    system.m_InitCallback = InitDomePuff;
    system.m_UpdateCallback = UpdateDomePuff;
    system.m_SourceCallback = GrowDome;
}
