/*
 * Drives two effects that share a fade table and a four-frame animation. The marker scatters
 * short-lived sparkles over a rotated rectangle and lets them rise. The gathering makes its first
 * particle a lasting core and sends later ones inwards to it, while its source record holds the
 * growing core size, the emission level and a countdown. When the countdown runs out the system
 * leaves its carrier, and the update callback reads the missing carrier as the signal to fade.
 */
#include "effects/particles/behaviours/ZoneExit.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace zone_exit {

using namespace particle_rolls;

// Words of the gathering's source record.
constexpr int kCoreSize = 6;
constexpr int kEmissionLevel = 7;
constexpr int kCountdown = 13;

int32_t ExitAlpha(int32_t life)
{
    static constexpr int32_t kTable[] = {0, 80, 176, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 128, 64};
    // Indexed by remaining life, so it reads backwards in time: 64 and 128 at 15 and 14, full from
    // 13 to 3, then 176, 80 and 0. Other values give 0 and do not touch the table.
    return life < 0 || life > 15 ? 0 : kTable[life];
}

// The frame runs round its group of four.
int32_t NextInGroup(int32_t frame)
{
    // Frame 5 goes to 6, and 7 goes back to 4.
    return (frame & ~3) | ((frame + 1) & 3);
}

// The exit (8248) -----------------------------------------------------------------------------
// Parameters D and E are the half sizes of the rectangle, F and G the cosine and sine of its angle;
// the extent's x tints it red once it is non-zero.

int ExitInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float d = system.m_ParamD;
    const float e = system.m_ParamE;
    // The half sizes come with the zone's exits: their product is bounded before it is an integer.
    system.m_ParticlesPerTick = RoundedCount(d * e, 0, 40);
    p.colour = system.m_Extent.x == 0.0f ? 0x00FFFFFFu : 0x00FF6060u;
    p.frame = static_cast<int32_t>(random.Next() % 16);
    p.life = 15;
    p.frameTimer = 1;
    p.counter = 0;
    const float u = DrawSigned(random);
    const float v = DrawSigned(random);
    const float c = system.m_ParamF;
    const float s = system.m_ParamG;
    const CVector& at = system.m_EmitterPosition;
    // Turns the point (u * d, v * e) by the angle. With cosine 0 and sine 1 it becomes (-v * e, u
    // * d).
    p.position.x = at.x + u * d * c - v * e * s;
    p.position.y = at.y + v * e * c + u * d * s;
    p.position.z = system.GetParticleWorld().SampleHeight(p.position.x, p.position.y) + 0.1f;
    p.size = 0.0f;
    // Sparkles near the middle are bigger (at the corners slightly negative, as drawn).
    p.vector1 = {(0.7f + 0.6f * DrawUnit(random)) * (1.9f - u * u - v * v) * 0.05f, 0.0f, 0.0f};
    p.vector2 = p.vector3 = {};
    return 1;
}

int ExitUpdate(CParticle&, CParticleRecord& p)
{
    // Alpha is read before life drops, so the first update uses entry 15. The sixteenth removes
    // the sparkle, after a rise of 15 * 0.05 = 0.75.
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(ExitAlpha(p.life)));
    if (--p.life < 0)
        return 0;
    p.position.z += 0.05f;
    p.frame = NextInGroup(p.frame);
    p.size = p.vector1.x;
    return 1;
}

// The gathering (8273) ------------------------------------------------------------------------

int GatheringInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CVector& e = system.m_EmitterPosition;
    p.vector1 = p.vector2 = p.vector3 = {};
    p.frameTimer = 0;
    // An empty particle list makes this particle the core, marked by counter 1.
    if (system.GetParticles().empty()) {
        p.life = 4;
        p.counter = 1;
        p.frame = 12;
        p.position = e;
    } else {
        p.life = 15;
        p.counter = 0;
        p.frame = static_cast<int32_t>(random.Next() % 12);
        CVector direction = DrawSignedBallPoint(random);
        const float length = direction.Length();
        // A zero-length draw cannot be normalised; such a spark simply starts at the centre.
        if (length > 0.0f)
            direction = VectorDivided(direction, length);
        CVector::Scaled(p.vector1, direction, system.m_ParticleSize);
        p.position = {e.x + p.vector1.x, e.y + p.vector1.y, e.z + p.vector1.z};
        // Inwards, reaching the core as the spark fades.
        CVector::Scaled(p.vector3, p.vector1, -1.0f / 18.0f);
        // Kept for the update, since the size itself starts at zero. A spark moves in 15 updates,
        // covering 15/18 of the way to the core.
        p.vector2.x = system.m_ParticleSize * 0.05f;
    }
    p.colour = 0x00FFFFFF;
    p.size = 0.0f;
    return 1;
}

int GatheringUpdate(CParticle& system, CParticleRecord& p)
{
    const bool carried = system.GetCarrier() != nullptr;
    if (p.counter == 0) {
        if (--p.life < 0)
            return 0;
        // Without a carrier the remaining life is cut to 4, so sparks disappear within a few
        // ticks.
        if (!carried)
            p.life = std::min(p.life, 4);
        p.frame = NextInGroup(p.frame);
        CVector::Accumulate(p.position, p.vector3);
        p.size = p.vector2.x;
        p.colour = WithAlpha(p.colour, static_cast<uint32_t>(ExitAlpha(p.life)));
        return 1;
    }
    // The core does not age while carried. Afterwards its four lives give alpha 255, 176, 80 and 0
    // as it shrinks.
    if (!carried) {
        if (--p.life < 0)
            return 0;
        p.colour = WithAlpha(p.colour, static_cast<uint32_t>(ExitAlpha(p.life)));
        p.size *= 0.6f;
        return 1;
    }
    p.colour = 0xFFFFFFFF;
    // A new draw each tick makes the core flicker between 0.8 and 1.2 times the recorded size.
    p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.GetSources()[0].values[kCoreSize];
    return 1;
}

void GatheringStep(CParticle& system, CParticleSource& record)
{
    const int32_t countdown = record.GetInt(kCountdown);
    record.SetInt(kCountdown, countdown - 1);
    // The test uses the value from before the decrement, so a start of 30 stops the system on the
    // 32nd call. Later calls repeat the stop without further effect on the flags.
    if (countdown < 0) {
        system.SetState(system.GetState() & ~(CParticle::kEmitting | CParticle::kStaysWithoutParticles));
        system.AttachTo(nullptr);
    }
    record.values[kCoreSize] += system.m_ParticleSize * 0.02f;
    record.values[kEmissionLevel] += 0.4f;
    // The level starts at 1 and gains 0.4 a call: 1.4 rounds to 1, 1.8 to 2, and the limit of 8 is
    // reached on the 17th call.
    system.m_ParticlesPerTick = std::min<int32_t>(8, static_cast<int32_t>(std::lrint(record.values[kEmissionLevel])));
}

} // namespace zone_exit

void SetupZoneExitMarker(CParticle& system)
{
    using namespace zone_exit;
    system.SetState(system.GetState() | CParticle::kSleepsUnseen);
    system.m_CarrierPart = 0;
    system.m_ParticlesPerTick = 10;
    system.m_MaxParticles = 600;
    system.m_ParamD = 5.0f;
    // These half sizes are starting values; the angle's cosine and sine and the tint are left as
    // the system holds them.
    system.m_ParamE = 5.0f;
    system.m_InitCallback = ExitInit;
    system.m_UpdateCallback = ExitUpdate;
}

void SetupZoneExitGathering(CParticle& system)
{
    using namespace zone_exit;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_ParticlesPerTick = 1;
    system.m_MaxParticles = 300;
    system.SetSourceCount(1);
    CParticleSource& record = system.GetSources()[0];
    std::fill(std::begin(record.values), std::end(record.values), 0.0f);
    record.values[kCoreSize] = 0.0f;
    record.values[kEmissionLevel] = 1.0f;
    record.SetInt(kCountdown, 30);
    system.m_InitCallback = GatheringInit;
    system.m_UpdateCallback = GatheringUpdate;
    system.m_SourceCallback = GatheringStep;
}
