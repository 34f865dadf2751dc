/*
 * Holds two separate effects: sparks that travel along a raised arc from the emitter to a far end,
 * and a swirl that winds upwards and outwards. For the arc, the first particle turns the system's
 * extent into four source records, which ArcUpdate reads to place each spark and ArcFade uses to
 * dim them once emission stops. The swirl needs no records, as each of its particles carries its
 * own offset and size.
 */
#include "effects/particles/behaviours/LinkArc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace link_arc {

// Record 0: the arc length, its inverse and the alpha cap; records 1 to 3: the direction along the
// arc, the up vector and the side vector, as the first particle found them.
constexpr int kLength = 6;
constexpr int kInverseLength = 7;
constexpr int kAlphaCap = 13;
// The same word as kLength, without a clash: the lengths sit in record 0 and the vectors in
// records 1 to 3.
constexpr int kAxis = 6;
constexpr int kFadeStep = 16;

bool MakeArcRecords(CParticle& system)
{
    const CVector& e = system.m_Extent;
    const float length = e.Length();
    // A zero extent has no direction: wait until the owner gives the far end.
    if (!(length > 0.0f))
        return false;
    // Level and at a right angle to the extent.
    CVector side{e.y, -e.x, 0.0f};
    // A vertical extent leaves that vector at zero, which cannot be normalised. An extent of (0,
    // 0, 5) takes (-5, 0, 0) instead.
    if (side.Length() < 1e-10f)
        side = {e.y - e.z, -e.x, e.x};
    side = VectorDivided(side, side.Length());
    // Only side has unit length here, so up keeps the length of the extent, and an offset along it
    // scales with the arc.
    const CVector up = e.Cross(side);
    MakeSourceRecords(system, 4);
    CAlignedArray<CParticleSource>& records = system.GetSources();
    records[0].values[kLength] = length;
    records[0].values[kInverseLength] = 1.0f / length;
    records[0].SetInt(kAlphaCap, 255);
    WriteSourceVector(records[1], kAxis, VectorDivided(e, length));
    WriteSourceVector(records[2], kAxis, up);
    WriteSourceVector(records[3], kAxis, side);
    return true;
}

int ArcInit(CParticle& system, CParticleRecord& p, int)
{
    // Records are made once, at the first birth with a usable extent; until then births are
    // refused.
    if (system.GetSources().GetSize() == 0 && !MakeArcRecords(system))
        return 0;
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    p.colour = 0x00FFFFFF;
    const float a = DrawSigned(random);
    const float b = DrawSigned(random);
    // x and y are the offset across the arc, which the update turns; z is a fixed shift along it.
    p.vector1 = {a * system.m_SpreadMin.x, b * system.m_SpreadMin.y,
                 RandomUniform(random, system.m_SpreadMin.z, system.m_SpreadMax.z)};
    // Sparks farther from the centre line turn faster: a = 0.6 and b = 0.8 give 0.2 radians a
    // tick. The cosine and sine are stored once, as the turn never changes.
    const float turn = std::sqrt(a * a + b * b) * 0.2f;
    p.vector2 = {std::cos(turn), std::sin(turn), 0.0f};
    p.position = SumVector(system.m_EmitterPosition, p.vector1);
    // One spark in four is slower and bigger.
    const bool small = (random.Next() & 3u) != 0 || p.vector1.x >= 0.5f;
    const float speed = small ? RandomUniform(random, 0.17f, 0.25f) : RandomUniform(random, 0.1f, 0.12f);
    const float size = small ? RandomUniform(random, 0.03f, 0.05f) : RandomUniform(random, 0.13f, 0.16f);
    // x is the distance travelled, y the distance per tick and z the size.
    p.vector3 = {0.0f, speed, size * system.m_ParticleSize};
    p.size = p.vector3.z;
    p.frame = static_cast<int32_t>(random.Next() % static_cast<uint32_t>(system.m_FrameCount));
    p.frameTimer = system.m_TicksPerFrame;
    p.life = system.m_ParticleLife;
    p.counter = 0;
    return 1;
}

int ArcUpdate(CParticle& system, CParticleRecord& p)
{
    const CAlignedArray<CParticleSource>& records = system.GetSources();
    p.frame = (p.frame + 1) % system.m_FrameCount;
    const float length = records[0].values[kLength];
    const float t = p.vector3.x + p.vector3.y;
    p.vector3.x = t;
    // The share of the arc covered, from 0 at the emitter to 1 at the far end.
    const float f = t * records[0].values[kInverseLength];
    // The distance ends a spark here, not its life: an arc of 10 at speed 0.2 takes about 50
    // ticks.
    if (t > length)
        return 0;
    const float c = p.vector2.x;
    const float s = p.vector2.y;
    // Both results are worked out before either is stored, since each needs the old x and y.
    const float x = c * p.vector1.x - s * p.vector1.y;
    const float y = p.vector1.y * c + p.vector1.x * s;
    p.vector1.x = x;
    p.vector1.y = y;
    const CVector along = ReadSourceVector(records[1], kAxis);
    const CVector up = ReadSourceVector(records[2], kAxis);
    const CVector side = ReadSourceVector(records[3], kAxis);
    // Built anew from the emitter every tick, so sparks in flight move along with it.
    CVector position = system.m_EmitterPosition;
    position = SumVector(position, ScaledVector(up, x));
    position = SumVector(position, ScaledVector(side, y));
    position = SumVector(position, ScaledVector(along, p.vector1.z));
    // Uses the current extent, while the length and the three directions stay as the first
    // particle found them.
    position = SumVector(position, ScaledVector(system.m_Extent, f));
    p.size = p.vector3.z;
    // A parabola over the arc: 0 at both ends, 0.225 of the length in the middle.
    position.z += (0.25f - (f - 0.5f) * (f - 0.5f)) * length * 0.9f;
    p.position = position;
    // Fades in and out at the ends: f = 0.1 gives 100, and the cap of 255 holds from about 0.26 to
    // 0.74.
    const int32_t alpha =
        std::min(static_cast<int32_t>((0.5f - std::fabs(f - 0.5f)) * 1000.0f), records[0].GetInt(kAlphaCap));
    p.colour = WhiteWithAlpha(std::max(alpha, 0));
    return 1;
}

// Once the owner stops the emission, the cap falls and the sparks fade out within 16 ticks.
void ArcFade(CParticle& system, CParticleSource& record)
{
    if (system.GetState() & CParticle::kEmitting)
        return;
    // ArcUpdate reads the cap from record 0 only; in the other records this word is not used.
    record.SetInt(kAlphaCap, std::max(record.GetInt(kAlphaCap) - kFadeStep, 0));
}

int SwirlInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    // Replaces the setup's 5 from the first birth on: a size of 1 gives 2 a tick.
    system.m_ParticlesPerTick = RoundedCount(system.m_ParticleSize * 2.0f, 0, system.m_MaxParticles);
    p.colour = 0x00FFFFFF;
    p.frame = static_cast<int32_t>(random.Next() & 15u);
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    p.life = 20;
    const float angle = DrawUnit(random) * 2.0f * std::numbers::pi_v<float>;
    // The offset from the swirl's axis, 0.05 long in a random direction; the update turns and
    // widens it.
    p.vector1 = {std::cos(angle) * 0.05f, std::sin(angle) * 0.05f, 0.0f};
    p.position = SumVector(p.position, p.vector1);
    // The starting size, within a tenth of 0.035 times the system's size.
    p.vector2 = {0.0f, 0.0f, (0.9f + 0.2f * DrawUnit(random)) * system.m_ParticleSize * 0.035f};
    p.vector3 = {};
    p.frameTimer = 0;
    p.counter = 0;
    return 1;
}

// Opaque until the last four values of life, which step through 128, 64, 32 and 0; max keeps a
// negative life inside the table.
int SwirlAlpha(int32_t life)
{
    static constexpr int kFirst[4] = {0, 32, 64, 128};
    return life < 4 ? kFirst[std::max(life, 0)] : 255;
}

int SwirlUpdate(CParticle&, CParticleRecord& p)
{
    if (--p.life < 0)
        return 0;
    p.colour = WhiteWithAlpha(SwirlAlpha(p.life));
    // Takes the old offset off to get back to the axis. This must come before vector1 changes, or
    // the particle would stray from it.
    p.position = DifferenceVector(p.position, p.vector1);
    // Turn by 0.07 radians and widen by a tenth.
    const float c = std::cos(0.07f);
    const float s = std::sin(0.07f);
    // Twenty widenings take the radius from 0.05 to about 0.34.
    const float x = (p.vector1.y * s + p.vector1.x * c) * 1.1f;
    const float y = (p.vector1.y * c - p.vector1.x * s) * 1.1f;
    p.vector1.x = x;
    p.vector1.y = y;
    p.position.x += x;
    p.position.y += y;
    // vector1.z stays 0, so the climb is 0.05 a tick, or 1 over twenty updates.
    p.position.z += p.vector1.z + 0.05f;
    p.size = p.vector2.z;
    p.vector2.z *= 1.04f;
    p.frame = (p.frame + 1) % 16;
    return 1;
}

} // namespace link_arc

void SetupLinkArc(CParticle& system)
{
    system.m_CarrierPart = 0;
    system.m_Additive = 0;
    system.m_EmissionChance = 80;
    system.m_ParticlesPerTick = 10;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 3;
    system.m_ParticleLife = 45;
    system.m_SpreadMin = {-0.2f, -0.2f, -0.2f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.2f};
    // A default far end. An owner's own extent should be in place before the first particle,
    // because the arc's records are made from it only once.
    system.m_Extent = {-10.0f, 0.0f, 0.0f};
    system.m_ParticleSize = 1.0f;
    system.m_InitCallback = link_arc::ArcInit;
    system.m_UpdateCallback = link_arc::ArcUpdate;
    system.m_SourceCallback = link_arc::ArcFade;
}

void SetupHeadSwirl(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 1;
    system.m_Additive = 1;
    system.m_ParticlesPerTick = 5;
    system.m_MaxParticles = 300;
    system.m_ParticleSize = 1.0f;
    system.m_InitCallback = link_arc::SwirlInit;
    system.m_UpdateCallback = link_arc::SwirlUpdate;
    // No source records are made for the swirl, so there is nothing to step.
    system.m_SourceCallback = nullptr;
}
