/*
 * Throws one burst of droplets along four to eight shared jets. The setup makes the jet records
 * and installs the callbacks; JetStep gives a jet its width and angle and on a later step ends the
 * emission. DropletInit picks a jet at random and turns its two values into a level velocity, and
 * DropletUpdate then moves the droplet using only that droplet's own record.
 */
#include "effects/particles/behaviours/FallingSpray.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace falling_spray {

// A jet's record: its width, its angle and its counter.
constexpr int kWidth = 3;
constexpr int kAngle = 4;
constexpr int kCounter = 12;
constexpr int32_t kDropletFrame = 12;

void JetStep(CParticle& system, CParticleSource& jet)
{
    const int32_t counter = jet.GetInt(kCounter);
    // Counter 0 draws the jet, with a width from 0.1 to 0.3; the step after it finds 1 and ends
    // the burst. A negative counter would only count up.
    if (counter == 0) {
        CIsaacRandom& random = system.GetParticleWorld().GetRandom();
        jet.values[kWidth] = 0.1f + 0.2f * DrawUnit(random);
        // 6 radians, not a full turn: the jets cover 0 to 6.
        jet.values[kAngle] = DrawUnit(random) * 6.0f;
    } else if (counter > 0) {
        // One burst: the spray stays where it was thrown.
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        system.AttachTo(nullptr);
    }
    jet.SetInt(kCounter, counter + 1);
}

int DropletInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CAlignedArray<CParticleSource>& jets = system.GetSources();
    p.colour = 0xFFFFFFFF;
    p.frame = kDropletFrame;
    p.frameTimer = system.m_TicksPerFrame;
    p.life = system.m_ParticleLife;
    p.counter = 0;
    p.position = system.m_EmitterPosition;
    p.size = 0.1f + 0.1f * DrawUnit(random);
    // The modulo needs at least one record; the setup makes four or more.
    const CParticleSource& jet = jets[static_cast<int>(random.Next() % static_cast<uint32_t>(jets.GetSize()))];
    const float w = jet.values[kWidth];
    // Half to one and a half times the width: 0.2 gives speeds from 0.1 to 0.3.
    const float speed = w + RandomUniform(random, -w / 2.0f, w / 2.0f);
    const float a = jet.values[kAngle];
    // In vector1, x is the size factor per tick (1 keeps the size), y the lowest vertical speed
    // and z the change of vertical speed per tick.
    p.vector1.x = 1.0f;
    p.vector3 = {std::sin(a) * speed, std::cos(a) * speed, 0.0f};
    p.vector1.z = 0.12f * DrawUnit(random) - 0.18f;
    p.vector1.y = 0.4f * DrawUnit(random) - 0.6f;
    p.vector2 = {};
    return 1;
}

int DropletUpdate(CParticle&, CParticleRecord& p)
{
    // Tested before the move, so a droplet that sinks below 0 in this update lasts until the next
    // one.
    if (p.position.z < 0.0f)
        return 0;
    p.position = SumVector(p.position, p.vector3);
    p.size *= p.vector1.x;
    // Both terms are negative, so max stops the fall at the limit: -0.55 with a pull of -0.1 and a
    // limit of -0.6 gives -0.6.
    p.vector3.z = std::max(p.vector3.z + p.vector1.z, p.vector1.y);
    return 1;
}

} // namespace falling_spray

void SetupFallingSpray(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_ParticlesPerTick = 45;
    system.m_MaxParticles = 300;
    system.m_SpreadMin = {-0.2f, -0.2f, -0.2f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.2f};
    system.m_ParticleLife = 6;
    system.m_TicksPerFrame = 15;
    const uint32_t jets = 4 + system.GetParticleWorld().GetRandom().Next() % 5u;
    MakeSourceRecords(system, static_cast<int>(jets));
    system.m_InitCallback = falling_spray::DropletInit;
    system.m_UpdateCallback = falling_spray::DropletUpdate;
    system.m_SourceCallback = falling_spray::JetStep;
}
