/*
 * Lays and fades the dots of two ground markers, the path and the target. Each marker keeps one
 * source record that its callbacks share: the path's holds the last point laid and the colour, the
 * target's holds the colour, a tick counter and the plane of the deck under it. The init callbacks
 * create the dots, the update callbacks age and fade them, and the source callbacks clear the
 * emitting flag so that dots come from the first tick only. The path makes its record on the first
 * emission, while the target's is made during setup.
 */
#include "effects/particles/behaviours/OrderMarkers.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/ParticleRolls.h"

namespace order_markers {

using namespace particle_rolls;

constexpr int32_t kRedTargetType = 8251;
constexpr int32_t kDotFrame = 15;
// Lies below every real life value. PathUpdate replaces it with at least 7 and removes a dot as
// soon as its life drops below 0, so a running life is never mistaken for it.
constexpr int32_t kPathLifeUnset = -10;
constexpr int kRingDots = 128;

// Words of the path record.
constexpr int kPathLastPoint = 6; // 6..8
constexpr int kPathColour = 12;
// Words of the target record.
constexpr int kTargetDeckHeight = 3;
constexpr int kTargetDeckNormal = 6; // 6..8, z held as 1 / z
constexpr int kTargetColour = 12;
constexpr int kTargetCounter = 13;

// Fades over the last seven values: life 3 gives 0.45 * 255 = 114.75, rounded to 115, and 7 or
// more is opaque.
int32_t PathAlpha(int32_t life)
{
    static constexpr float kShare[] = {0.0f, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f};
    const float f = life < 0 ? 0.0f : life < 7 ? kShare[life] : 1.0f;
    return static_cast<int32_t>(std::lrint(f * 255.0f));
}

int32_t TargetAlpha(int32_t life)
{
    static constexpr int32_t kTable[] = {0, 64, 144};
    return life < 0 ? 0 : life < 3 ? kTable[life] : 255;
}

// The path (8249) -----------------------------------------------------------------------------
// Parameter D chooses the colour by the order's mode, parameter E is the number of ticks shown.

void MakePathRecord(CParticle& system)
{
    system.SetSourceCount(1);
    CParticleSource& record = system.GetSources()[0];
    std::fill(std::begin(record.values), std::end(record.values), 0.0f);
    // Stands for no point laid yet, so that the first dot passes the comparison in PathInit.
    record.values[kPathLastPoint] = record.values[kPathLastPoint + 1] = record.values[kPathLastPoint + 2] = -1.0f;
    // Any other value of parameter D leaves the dots black.
    int32_t colour = 0;
    if (system.m_ParamD == 0.0f)
        colour = 0xB0B0B0;
    else if (system.m_ParamD == 1.0f)
        colour = 0x40FF40;
    else if (system.m_ParamD == 2.0f)
        colour = 0xFF8028;
    record.SetInt(kPathColour, colour);
}

int PathInit(CParticle& system, CParticleRecord& p, int index)
{
    // Made before the carrier check, so that PathStop has a record to work on even when no dot is
    // laid.
    if (system.GetSources().GetSize() == 0)
        MakePathRecord(system);
    IParticleCarrier* carrier = system.GetCarrier();
    // The index counts ticks ahead and the limit is inclusive: a parameter E of 30 samples ticks 0
    // to 30.
    if (carrier == nullptr || static_cast<float>(index) > system.m_ParamE)
        return 0;
    IParticleWorld& world = system.GetParticleWorld();
    const CVector point = carrier->GetCarrierPositionAt(world.GetClientTick() + index);
    CParticleSource& record = system.GetSources()[0];
    float* last = &record.values[kPathLastPoint];
    // One dot for each distinct point: a unit standing still shows one.
    if (point.x == last[0] && point.y == last[1] && point.z == last[2])
        return 0;
    // Only the previous point is remembered, so a path that comes back to an earlier place lays a
    // dot there again.
    last[0] = point.x;
    last[1] = point.y;
    last[2] = point.z;
    // On the ground, or on a bridge deck above it.
    p.position = {point.x, point.y, world.GetBridgeHeight(point, world.SampleHeight(point.x, point.y)) + 0.15f};
    p.size = 0.07f;
    p.frame = kDotFrame;
    p.life = kPathLifeUnset;
    // Holds the tick index for PathUpdate, which turns it into a life once the number of dots is
    // known.
    p.frameTimer = index;
    p.counter = 0;
    p.colour = static_cast<uint32_t>(record.GetInt(kPathColour)) & 0x00FFFFFFu;
    p.vector1 = p.vector2 = p.vector3 = {};
    return 1;
}

int PathUpdate(CParticle& system, CParticleRecord& p)
{
    // Dots further along the path live longer.
    if (p.life == kPathLifeUnset)
        p.life = p.frameTimer * 8 / static_cast<int32_t>(system.GetParticles().size()) + 7;
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(PathAlpha(p.life)));
    return 1;
}

// The record exists from the first emission on, so the path emits in its first tick only.
void PathStop(CParticle& system, CParticleSource&)
{
    system.SetState(system.GetState() & ~CParticle::kEmitting);
}

// The targets (8250, 8251) --------------------------------------------------------------------

int TargetInit(CParticle& system, CParticleRecord& p, int index)
{
    // The first 128 dots share the speed 0.1 in evenly spaced directions and so form a ring. The
    // next 128 form four spokes of 32 dots, with speeds from 0 up to the ring's 0.1, which fill
    // the lines from the centre outwards. Index 170 gives u = 42: spoke 1 at speed 10 * 0.0032258,
    // about 0.032.
    if (index < kRingDots) {
        const float a = 0.049140625f * static_cast<float>(index);
        p.vector1 = {std::sin(a) * 0.1f, std::cos(a) * 0.1f, 0.0f};
    } else {
        static constexpr float kSpokes[4][2] = {{0.707f, 0.707f}, {-0.707f, -0.707f}, {-0.707f, 0.707f}, {0.707f, -0.707f}};
        const int u = index - kRingDots;
        const int spoke = std::min(u / 32, 3);
        const float speed = static_cast<float>(u % 32) * 0.0032258064f;
        p.vector1 = {speed * kSpokes[spoke][0], speed * kSpokes[spoke][1], 0.0f};
    }
    p.position = system.m_EmitterPosition;
    p.size = 0.0f;
    p.life = 6;
    p.frame = kDotFrame;
    p.frameTimer = 0;
    p.counter = 0;
    // x is the size that TargetUpdate applies and y its factor per tick; a factor of 1 keeps the
    // size at 0.07.
    p.vector2 = {0.07f, 1.0f, 0.0f};
    p.vector3 = {};
    p.colour = static_cast<uint32_t>(system.GetSources()[0].GetInt(kTargetColour)) & 0x00FFFFFFu;
    return 1;
}

int TargetUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(TargetAlpha(p.life)));
    CVector::Accumulate(p.position, p.vector1);
    // Over the ground, or over the deck under the target.
    const CParticleSource& record = system.GetSources()[0];
    const CVector& e = system.m_EmitterPosition;
    const float d = record.values[kTargetDeckHeight];
    const float nx = record.values[kTargetDeckNormal];
    const float ny = record.values[kTargetDeckNormal + 1];
    const float inverseNz = record.values[kTargetDeckNormal + 2];
    const float ground = system.GetParticleWorld().SampleHeight(p.position.x, p.position.y) + 0.1f;
    // Height of the deck's plane at the dot. With d = 4, nx * inverseNz = 0.5 and a dot 0.4 along
    // x from the centre, it is 4 - 0.2 + 0.1 = 3.9.
    const float deck = d - ((p.position.y - e.y) * ny + (p.position.x - e.x) * nx) * inverseNz + 0.1f;
    p.position.z = std::max(ground, deck);
    p.size = p.vector2.x;
    CVector::Scaled(p.vector1, p.vector1, 1.05f);
    p.vector2.x *= p.vector2.y;
    return 1;
}

void TargetDeckProbe(CParticle& system, CParticleSource& record)
{
    int32_t counter = record.GetInt(kTargetCounter);
    // The deck is read once, at the emitter's place on the first call; TargetUpdate works out the
    // height of each dot from this plane.
    if (counter == 0) {
        CVector normal{0.0f, 0.0f, 1.0f};
        float height = 0.0f;
        const CVector& e = system.m_EmitterPosition;
        system.GetParticleWorld().GetDeckAt(e.x, e.y, normal, height);
        // A zero z is kept, which cancels the slope term in TargetUpdate and makes the deck level.
        if (normal.z != 0.0f)
            normal.z = 1.0f / normal.z;
        record.values[kTargetDeckHeight] = height;
        record.values[kTargetDeckNormal] = normal.x;
        record.values[kTargetDeckNormal + 1] = normal.y;
        record.values[kTargetDeckNormal + 2] = normal.z;
    }
    record.SetInt(kTargetCounter, ++counter);
    // The target emits in its first tick only.
    if (counter > 1)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
}

} // namespace order_markers

void SetupOrderPathMarker(CParticle& system)
{
    using namespace order_markers;
    system.SetState(system.GetState() | CParticle::kTicksWhilePaused);
    // The whole path comes out in one tick, so the rate has to match the maximum. Indexes end at
    // 2499, and a larger parameter E adds no dots.
    system.m_ParticlesPerTick = 2500;
    system.m_MaxParticles = 2500;
    system.m_InitCallback = PathInit;
    system.m_UpdateCallback = PathUpdate;
    system.m_SourceCallback = PathStop;
}

void SetupOrderTargetMarker(CParticle& system)
{
    using namespace order_markers;
    const bool red = system.GetType() == kRedTargetType;
    system.SetState(system.GetState() | CParticle::kTicksWhilePaused);
    // 128 dots make the ring alone; 256 add the four spokes of 32.
    system.m_ParticlesPerTick = red ? 256 : 128;
    system.m_MaxParticles = red ? 256 : 128;
    // TargetInit reads the colour from record 0 without a check, so the record must exist before
    // the first emission.
    system.SetSourceCount(1);
    CParticleSource& record = system.GetSources()[0];
    std::fill(std::begin(record.values), std::end(record.values), 0.0f);
    record.SetInt(kTargetColour, red ? 0xFF4040 : 0x40FF40);
    record.SetInt(kTargetCounter, 0);
    system.m_InitCallback = TargetInit;
    system.m_UpdateCallback = TargetUpdate;
    system.m_SourceCallback = TargetDeckProbe;
}
