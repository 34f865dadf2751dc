/*
 * Four lasting effects tied to a carrier, each an init and update pair installed by its setup
 * function on top of the shared SetupAura. The init callbacks of the symbols, side glows and
 * orbiting heads count the particles already held to decide what, if anything, the next one
 * becomes. Their update callbacks check StateLasts and, once it fails, cut the system's shared
 * m_ParticleSize, so the whole aura fades together. The sparkles have no such fade: they detach
 * the system when the carrier is gone or dead, and living ones run out their life.
 */
#include "effects/particles/behaviours/EffectAuras.h"

#include <cmath>

#include "core/math/Quaternion.h"
#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace effect_auras {

using namespace particle_rolls;

constexpr float kAuraTwoPi = 6.2831855f;
constexpr int32_t kCirclingSymbols = 1; // the particle-life field of 8261
constexpr int32_t kHighSymbolType = 8268;
constexpr int32_t kRunning = 3;

// The state lasts while the system emits and has its carrier.
bool StateLasts(const CParticle& system)
{
    return (system.GetState() & CParticle::kEmitting) != 0 && system.GetCarrier() != nullptr;
}

void ResetRecord(CParticleRecord& p)
{
    p.vector1 = p.vector2 = p.vector3 = {};
    p.life = 0;
    p.counter = 0;
    p.frameTimer = 0;
}

// Head symbols (8260, 8261, 8262, 8268) -------------------------------------------------------

int SymbolInit(CParticle& system, CParticleRecord& p, int)
{
    const int held = static_cast<int>(system.GetParticles().size());
    const bool circling = system.m_ParticleLife == kCirclingSymbols;
    // Circling symbols are accepted while 0 to 4 are held, which makes five; the other types get a
    // single one. This test, not the maximum given to SetupAura, sets the number.
    if (held > 4 || (held > 0 && !circling))
        return 0;
    ResetRecord(p);
    p.colour = 0x00FFFFFF;
    // m_ParticleLife serves as a frame number here. Symbols have no lifetime: p.life stays 0 and
    // SymbolUpdate does not count it.
    p.frame = system.m_ParticleLife;
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    if (circling) {
        // The slots lie 72 degrees apart: with two symbols held, the third starts at 144 degrees.
        const float angle = static_cast<float>(held) * 0.2f * kAuraTwoPi;
        p.vector1 = {0.5f * std::cos(angle), 0.5f * std::sin(angle), 0.0f};
        CVector::Accumulate(p.position, p.vector1);
    }
    return 1;
}

int SymbolUpdate(CParticle& system, CParticleRecord& p)
{
    p.colour = 0xFFFFFFFF;
    p.position = system.m_EmitterPosition;
    // The mean size per unit of m_ParticleSize. The random factor below averages 1 and its gain of
    // 0.05 matches the 0.05 lost per update, so the size settles around 0.3 * m_ParticleSize, or
    // 0.17 when circling.
    float k = 0.3f;
    if (system.m_ParticleLife == kCirclingSymbols) {
        k = 0.17f;
        const float c = std::cos(0.07f);
        const float s = std::sin(0.07f);
        // A copy, because y is overwritten before x is computed from the old y. At 0.07 radians
        // per update a full circle takes about 90 updates.
        const CVector o = p.vector1;
        p.vector1.y = o.y * c - o.x * s;
        p.vector1.x = o.y * s + o.x * c;
        CVector::Accumulate(p.position, p.vector1);
    }
    if (system.GetType() == kHighSymbolType)
        p.position.z += 0.7f;
    // A flicker around twenty times the added term.
    p.size = p.size * 0.95f +
             (0.1f + 1.8f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize * k * 0.05f;
    if (!StateLasts(system)) {
        p.size *= 0.95f;
        // Stops the growth term for all symbols of the system, and nothing here sets it back. From
        // then on the size is multiplied by 0.95 twice per update, so 0.3 takes about 23 updates
        // to fall below 0.03.
        system.m_ParticleSize = 0.0f;
        if (p.size < 0.03f) {
            p.size = 0.0f;
            p.colour = 0x00FFFFFF;
            return 0;
        }
    }
    return 1;
}

// Side glows (8263) ---------------------------------------------------------------------------

int SideGlowInit(CParticle& system, CParticleRecord& p, int)
{
    const int held = static_cast<int>(system.GetParticles().size());
    if (held >= 2)
        return 0;
    ResetRecord(p);
    p.colour = 0x00FFFFFF;
    p.frame = 3;
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    p.vector1.x = held == 0 ? -1.0f : 1.0f;
    return 1;
}

int SideGlowUpdate(CParticle& system, CParticleRecord& p)
{
    if (!StateLasts(system)) {
        // Both glows run this on the shared size, so it shrinks twice per round: from 1.0 it
        // passes 0.02 after 14 calls, seven per glow.
        system.m_ParticleSize *= 0.75f;
        if (system.m_ParticleSize < 0.02f) {
            p.size = 0.0f;
            p.colour = 0x00FFFFFF;
            return 0;
        }
    }
    const float s = system.m_ParticleSize;
    p.colour = 0xFFFFFFFF;
    CVector target = system.m_EmitterPosition;
    if (IParticleCarrier* carrier = system.GetCarrier()) {
        CVector side;
        CQuaternion::GetAxisX(carrier->GetCarrierObject().m_LocalOrientation, side);
        const float reach = carrier->GetCarrierRadius() * p.vector1.x * 0.65f;
        target = {target.x + side.x * reach, target.y + side.y * reach, target.z + side.z * reach};
    }
    p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * s * 0.25f;
    // Covers 30 percent of the way to the target per update, so the glow trails a moving unit. The
    // constant lift is balanced where 0.3 of the gap equals 0.4 * s, so the glow hovers about 1.33
    // * s above the target.
    p.position = {0.3f * target.x + 0.7f * p.position.x, 0.3f * target.y + 0.7f * p.position.y,
                  0.3f * target.z + 0.7f * p.position.z + 0.4f * s};
    return 1;
}

// Orbiting heads (8264) -----------------------------------------------------------------------
// A head keeps phase a and its step in vector 1 (x, y), phase b, its step and the orbit radius in
// vector 2, and its last movement in vector 3.

int OrbitInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const auto& particles = system.GetParticles();
    ResetRecord(p);
    p.frame = 6;
    p.size = 0.0f;
    // The first two particles become the heads, half a turn apart; later ones are sparks. Sparks
    // pick their head by place 0 or 1 in the list, so the heads must stay there.
    if (particles.size() < 2) {
        const float phase = particles.empty() ? 3.1416f : 0.0f;
        p.colour = 0x00FFFFFF;
        p.position = system.m_EmitterPosition;
        p.vector1 = {phase, 0.1f, 0.0f};
        p.vector2 = {phase, 0.12f, 1.0f};
        p.counter = 1;
        return 1;
    }
    // A trail spark behind one of the heads, somewhere along its last movement.
    const CParticleRecord& head = *particles[random.Next() & 1];
    const float t = DrawUnit(random);
    const CVector base{head.position.x - t * head.vector3.x, head.position.y - t * head.vector3.y,
                       head.position.z - t * head.vector3.z};
    const CVector point = DrawBallPoint(random);
    const float spread = 0.8f * head.size;
    p.position = {base.x + spread * point.x, base.y + spread * point.y, base.z + spread * point.z};
    p.colour = 0xFFFFFFFF;
    p.counter = 0;
    p.life = 7;
    p.vector1.x = (0.8f + 0.4f * DrawUnit(random)) * system.m_ParticleSize * 0.08f;
    return 1;
}

int OrbitUpdate(CParticle& system, CParticleRecord& p)
{
    const bool isHead = p.counter == 1;
    if (!StateLasts(system)) {
        // Only heads shrink the shared size, so the speed of the fade does not depend on how many
        // sparks are alive.
        if (isHead)
            system.m_ParticleSize *= 0.85f;
        if (system.m_ParticleSize < 0.02f) {
            p.size = 0.0f;
            p.colour = 0x00FFFFFF;
            return 0;
        }
    }
    if (!isHead) {
        if (--p.life < 1) {
            p.size = 0.0f;
            return 0;
        }
        // vector1.x holds the size for the next update. A life of 7 gives six visible updates, the
        // last at about a third of the first size.
        p.size = p.vector1.x;
        p.vector1.x *= 0.8f;
        return 1;
    }
    if (IParticleCarrier* carrier = system.GetCarrier())
        p.vector2.z = 0.5f * carrier->GetCarrierRadius();
    const float radius = p.vector2.z;
    const float a = p.vector1.x;
    const float b = p.vector2.x;
    const float sb = std::sin(b);
    // Scales (cos a, sin a, 0.5 * sin b) to the length of the radius, which keeps the head on a
    // sphere centred half a radius above the emitter. The divisor is at least 1; with sin b = 1, n
    // is about 0.894 * radius.
    const float n = radius / std::sqrt(std::cos(a) * std::cos(a) + std::sin(a) * std::sin(a) + 0.25f * sb * sb);
    const CVector& e = system.m_EmitterPosition;
    const CVector next{e.x + n * std::cos(a), e.y + n * std::sin(a), e.z + 0.5f * radius + n * 0.5f * sb};
    // Taken before the position is overwritten; OrbitInit places sparks back along this movement.
    p.vector3 = {next.x - p.position.x, next.y - p.position.y, next.z - p.position.z};
    p.position = next;
    p.vector1.x += p.vector1.y;
    p.vector2.x += p.vector2.y;
    p.colour = 0xFFFFFFFF;
    p.size = (0.9f + 0.2f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize * 0.22f;
    return 1;
}

// Body sparkles (8269) ------------------------------------------------------------------------

int SparkleInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    CVector offset;
    float r = 0.0f;
    system.GetCarrierBounds(offset, r);
    ResetRecord(p);
    p.colour = 0x00FFFFFF;
    p.frame = 3;
    const CVector point = DrawSignedBallPoint(random);
    const CVector& e = system.m_EmitterPosition;
    p.position = {e.x + 0.8f * r * point.x, e.y + 0.8f * r * point.y, e.z + 0.8f * r * point.z};
    p.size = 0.0f;
    p.life = 20;
    p.vector1.x = 0.7f + 0.6f * DrawUnit(random);
    IParticleCarrier* carrier = system.GetCarrier();
    if (carrier == nullptr) {
        system.Detach();
        return 0;
    }
    // Denser and quicker while the unit runs.
    if (carrier->GetCarrierMovementMode() == kRunning) {
        // Rate times life is 20 in both cases, 4 * 5 or 1 * 20, so about as many sparkles are
        // alive while they are replaced four times as fast.
        system.m_ParticlesPerTick = 4;
        p.life = 5;
    } else {
        system.m_ParticlesPerTick = 1;
    }
    if (carrier->IsCarrierDead())
        system.Detach();
    return 1;
}

int SparkleUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life < 0) {
        p.colour = 0x00FFFFFF;
        p.size = 0.0f;
        return 0;
    }
    p.colour = 0xFFFFFFFF;
    p.size = (0.8f + 0.4f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize * p.vector1.x;
    if (system.GetCarrier() == nullptr)
        system.Detach();
    return 1;
}

void SetupAura(CParticle& system, int32_t carrierPart, int32_t perTick, int32_t maximum)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_Additive = 1;
    system.m_CarrierPart = carrierPart;
    system.m_ParticlesPerTick = perTick;
    system.m_MaxParticles = maximum;
}

} // namespace effect_auras

void SetupHeadSymbols(CParticle& system)
{
    using namespace effect_auras;
    SetupAura(system, 2, 3, 500);
    // The particle life is the frame of the symbol.
    switch (system.GetType()) {
    // The value 1 also switches SymbolInit and SymbolUpdate to circling, so no other type can use
    // it as a plain frame number.
    case 8260: system.m_ParticleLife = 0; break;
    case 8261: system.m_ParticleLife = kCirclingSymbols; break;
    case 8262: system.m_ParticleLife = 2; break;
    default: system.m_ParticleLife = 3; break;
    }
    system.m_InitCallback = SymbolInit;
    system.m_UpdateCallback = SymbolUpdate;
}

void SetupSideGlows(CParticle& system)
{
    using namespace effect_auras;
    SetupAura(system, 7, 2, 500);
    system.m_InitCallback = SideGlowInit;
    system.m_UpdateCallback = SideGlowUpdate;
}

void SetupOrbitingHeads(CParticle& system)
{
    using namespace effect_auras;
    SetupAura(system, 7, 4, 300);
    system.m_InitCallback = OrbitInit;
    system.m_UpdateCallback = OrbitUpdate;
}

void SetupBodySparkles(CParticle& system)
{
    using namespace effect_auras;
    SetupAura(system, 0, 1, 300);
    system.m_InitCallback = SparkleInit;
    system.m_UpdateCallback = SparkleUpdate;
}
