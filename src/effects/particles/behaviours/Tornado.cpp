/*
 * Runs a column of particles that circle and climb around an axis of six nodes, stored as offsets
 * from the emitter in the system's source records. The setup lays out the nodes and puts the
 * column's own values into node 0. AxisStep then bends the nodes, while the init and update
 * callbacks place particles around the interpolated axis. A lean of zero selects the carried
 * behaviour, both in how the axis bends and in when the whirl stops.
 */
#include "effects/particles/behaviours/Tornado.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace tornado {

constexpr float kPi = 3.14159265f;
constexpr int kNodeCount = 6;
constexpr int32_t kBodyPart = 7;
constexpr uint32_t kColumnAlpha = 0x19000000u;

// An axis node in its source record; the column's own values are kept in node 0.
enum NodeWord {
    kOffsetX = 0,
    kHeight = 3,
    kLean = 4,
    kSpinDecay = 5,
};

CVector NodeOffset(const CParticleSource& node)
{
    return {node.values[kOffsetX], node.values[kOffsetX + 1], node.values[kOffsetX + 2]};
}

void SetNodeOffset(CParticleSource& node, const CVector& v)
{
    node.values[kOffsetX] = v.x;
    node.values[kOffsetX + 1] = v.y;
    node.values[kOffsetX + 2] = v.z;
}

// The column's colour is kept in the ticks-per-frame word, which the whirl does not use.
uint32_t ColumnColour(const CParticle& system)
{
    uint32_t colour;
    // Copies the raw bits without a numeric conversion, so the field does not hold a usable tick
    // count while the column runs.
    std::memcpy(&colour, &system.m_TicksPerFrame, 4);
    return colour;
}

void SetColumnColour(CParticle& system, uint32_t colour)
{
    std::memcpy(&system.m_TicksPerFrame, &colour, 4);
}

// The axis point (x, y) at the height fraction, between the two nodes around it; the init takes
// the nearer node, the update the one below.
void AxisPoint(CParticle& system, float f, bool nearest, float& x, float& y)
{
    const float s = 5.0f * f;
    int32_t k = static_cast<int32_t>(nearest ? std::nearbyint(s) : std::trunc(s));
    // k stops at 4 because node k + 1 is read as well. For f = 0.55, s is 2.75: the update takes k
    // = 2 and t = 0.75, while the init takes k = 3 and t = -0.25, extending the line through nodes
    // 3 and 4 backwards.
    k = std::clamp<int32_t>(k, 0, 4);
    const float t = std::min(s - static_cast<float>(k), 1.0f);
    const CParticleSource& a = system.GetSources()[k];
    const CParticleSource& b = system.GetSources()[k + 1];
    x = (1.0f - t) * a.values[kOffsetX] + t * b.values[kOffsetX];
    y = (1.0f - t) * a.values[kOffsetX + 1] + t * b.values[kOffsetX + 1];
}

// Bends the axis after the movement and sets its foot on the ground; a whirl that has lost its
// carrier stops.
void AxisStep(CParticle& system, CParticleSource& source)
{
    CAlignedArray<CParticleSource>& nodes = system.GetSources();
    // One call rewrites all six nodes, so calls for the other nodes must do nothing or the bend
    // would be applied repeatedly.
    if (&source != &nodes[0])
        return;
    CParticleSource& foot = nodes[0];
    const CVector& e = system.m_EmitterPosition;
    // Relative to the emitter, like the node offsets, and one unit above the ground.
    const float ground = system.GetParticleWorld().SampleHeight(e.x, e.y) - e.z + 1.0f;
    const float lean = foot.values[kLean];
    if (lean == 0.0f) {
        const CVector d = DifferenceVector(NodeOffset(foot), system.m_Movement);
        for (int k = 0; k < kNodeCount; ++k) {
            // The weight falls from 1 at the foot to 0 at the top, with about 0.59 at k = 3, so
            // the top stays over the emitter. The factor 0.95 lets the bend die out once there is
            // no movement.
            const float c = std::cos(static_cast<float>(k) / 5.0f * kPi / 2.0f);
            SetNodeOffset(nodes[k], {d.x * 0.95f * c, d.y * 0.95f * c, 0.0f});
        }
        // Must follow the loop, which sets the foot's z to zero.
        foot.values[kOffsetX + 2] = ground;
    } else {
        foot.values[kOffsetX + 2] = ground;
        // Points from the foot's offset to minus twenty times the movement. The foot goes half of
        // that way per call, but at most 0.01, and the length check avoids a division by zero.
        const CVector v = ScaledVector(SumVector(ScaledVector(system.m_Movement, 20.0f), NodeOffset(foot)), -1.0f);
        const float length = v.Length();
        CVector w;
        if (length != 0.0f)
            w = ScaledVector(v, std::min(0.5f * length, 0.01f) / length);
        // Taken before the loop, because its first pass overwrites the foot.
        const CVector b = SumVector(NodeOffset(foot), w);
        for (int k = 0; k < kNodeCount; ++k) {
            const float q = static_cast<float>(k) / 5.0f;
            // With lean 0.5 the foot's factor is 0.4 * 2.5 = 1, so it keeps b exactly; another
            // lean would rescale the foot at each step. The top's factor is 0.
            SetNodeOffset(nodes[k], ScaledVector(b, 0.4f * (std::cos(q * kPi) + (1.0f - q) * lean + 1.0f)));
        }
    }
    // The free-standing column has a non-zero lean and is therefore not stopped for having no
    // carrier. The particle check keeps a whirl from stopping before it has produced anything.
    if (system.GetCarrier() == nullptr && lean == 0.0f && !system.GetParticles().empty()) {
        system.SetState(system.GetState() & ~(CParticle::kEmitting | CParticle::kStaysWithoutParticles));
        system.AttachTo(nullptr);
    }
}

int TornadoInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const CParticleSource& foot = system.GetSources()[0];
    const float f = DrawUnit(random);
    p.counter = static_cast<int32_t>(random.Next() % 3);
    p.life = static_cast<int32_t>(random.Next() % 9) + 100;
    const float a = DrawUnit(random) * 2.0f * kPi - kPi;
    p.colour = ColumnColour(system);
    p.position = SumVector(system.m_EmitterPosition, {0.0f, 0.0f, foot.values[kOffsetX + 2]});
    p.frameTimer = 0;
    const float g = 1.0f - f;
    // Wide at the foot and narrow at the top: about 1.9 to 4.8 at f = 0, and 0.32 to 0.8 at f = 1.
    const float r = 2.0f * (g * g * g * g + 0.2f) * (0.8f + 1.2f * DrawUnit(random));
    // Turning is slowest at the foot, about 0.03 radians a tick, and roughly eleven times faster
    // at the top.
    const float spin = (1.1f - g * g) * (0.06f * kPi + 0.01f * kPi * DrawUnit(random)) * 1.5f;
    // The update relies on this packing: vector1 holds angle and radius, vector2 height fraction
    // and fade, vector3 turn per tick, radius factor and climb per tick.
    p.vector1 = {a, r, 0.0f};
    p.vector2 = {f, 0.1f, 0.0f};
    p.vector3 = {spin, foot.values[kSpinDecay], 0.0f};
    float ax = 0.0f;
    float ay = 0.0f;
    AxisPoint(system, f, true, ax, ay);
    p.position.x += std::sin(a) * r + ax;
    p.position.y += std::cos(a) * r + ay;
    p.position.z += f * foot.values[kHeight];
    // Two in three particles use frames 0 to 11 and are sized by their radius; the rest use frames
    // 12 to 15 at a fixed small size.
    if (p.counter != 0) {
        p.size = (r + 0.3f) * system.m_ParticleSize;
        p.frame = static_cast<int32_t>(random.Next() % 12);
    } else {
        p.frame = 12 + static_cast<int32_t>(random.Next() % 4);
        p.size = system.m_ParticleSize * 0.15f;
    }
    return 1;
}

int TornadoUpdate(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    // The climb starts at zero and gains 0.0001 a tick, which adds up to about 0.49 of the height
    // in 100 ticks. Particles that start high can therefore leave at the top before their life
    // ends.
    p.vector2.x += p.vector3.z;
    p.vector3.z += 0.0001f;
    if (p.vector2.x > 1.0f)
        return 0;
    p.vector1.x += p.vector3.x;
    p.vector3.x *= 1.01f;
    // The kSpinDecay word acts on the radius: 0.99 leaves about 37 percent of it after 100 ticks.
    p.vector1.y *= p.vector3.y;
    const CParticleSource& foot = system.GetSources()[0];
    const CVector& e = system.m_EmitterPosition;
    float ax = 0.0f;
    float ay = 0.0f;
    AxisPoint(system, p.vector2.x, false, ax, ay);
    // Rebuilt from angle, radius and height each tick, so particles already in the air follow the
    // emitter and the bending axis.
    p.position = {std::sin(p.vector1.x) * p.vector1.y + e.x + ax, std::cos(p.vector1.x) * p.vector1.y + e.y + ay,
                  foot.values[kOffsetX + 2] + e.z + foot.values[kHeight] * p.vector2.x};
    // Particles fade in over their first ticks and thin out towards the top.
    if (p.life > 8)
        p.vector2.y = std::min(p.vector2.y + 0.1f, 1.0f);
    // At fraction 0.36 and full fade this gives 0.8 * 255 = 204.
    const float alpha = std::nearbyint(std::sqrt(std::max(0.0f, 1.0f - p.vector2.x)) * p.vector2.y * 255.0f);
    p.colour = WithAlpha(p.colour, static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f)));
    if (p.counter != 0) {
        p.frame = (p.frame + 1) % 12;
        p.size = (p.vector1.y + 0.3f) * system.m_ParticleSize;
    } else {
        p.frame = 12 + (p.frame + 1) % 4;
    }
    return 1;
}

void SetupColumn(CParticle& system, uint32_t colour, float height, float lean, float spinDecay)
{
    system.m_EmissionChance = 100;
    system.m_ParticlesPerTick = 4;
    system.m_MaxParticles = 800;
    system.m_Speed = 0.2f;
    // From here on m_TicksPerFrame belongs to the colour. m_ParticleSize is not set, so particle
    // sizes scale with the value the system already holds.
    SetColumnColour(system, colour);
    system.m_InitCallback = TornadoInit;
    system.m_UpdateCallback = TornadoUpdate;
    system.m_SourceCallback = AxisStep;
    system.SetSourceCount(kNodeCount);
    for (int k = 0; k < kNodeCount; ++k) {
        CParticleSource& node = system.GetSources()[k];
        node = {};
        SetNodeOffset(node, {0.0f, 0.0f, 2.4f * static_cast<float>(k)});
    }
    CParticleSource& foot = system.GetSources()[0];
    foot.values[kHeight] = height;
    foot.values[kLean] = lean;
    foot.values[kSpinDecay] = spinDecay;
}

uint32_t ColourByte(float c)
{
    // The clamp keeps a channel above 1 from spilling into its neighbour when the bytes are
    // shifted together.
    return static_cast<uint32_t>(std::clamp(c * 255.0f, 0.0f, 255.0f));
}

} // namespace tornado

void SetupTornado(CParticle& system)
{
    using namespace tornado;
    const CVector sun = system.GetParticleWorld().GetSunColour();
    const uint32_t colour = kColumnAlpha | (ColourByte(sun.x) << 16) | (ColourByte(sun.y) << 8) | ColourByte(sun.z);
    SetupColumn(system, colour, 12.0f, 0.5f, 0.99f);
}

void SetupCarriedWhirl(CParticle& system)
{
    using namespace tornado;
    system.SetState(system.GetState() | CParticle::kEmitting | CParticle::kEmitsOnlyCarried |
                    CParticle::kCarrierPartPoint);
    system.m_CarrierPart = kBodyPart;
    SetupColumn(system, kColumnAlpha, 4.8f, 0.0f, 0.997f);
}
