/*
 * Throws ten invisible heads up from around the emitter and draws light along their arcs. The
 * heads live in the source records: LightInit creates them with the first particle, HeadStep moves
 * them, and both particle callbacks read their points. LightInit first makes two markers per head,
 * then a glow around head 0 while the effect is young and small, then sparks along the paths. A
 * particle's counter is 0 for glow and sparks, or the head's index plus one for markers; its
 * frameTimer tells the two kinds apart within each group and never counts down.
 */
#include "effects/particles/behaviours/TendrilLight.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"
#include "effects/particles/behaviours/SourceWords.h"

namespace tendril_light {

constexpr int kHeads = 10;
constexpr int32_t kMarkers = 2 * kHeads;
constexpr int32_t kGlowParticleLimit = 200;
constexpr int32_t kGlowSteps = 5;
constexpr int32_t kFlyingSteps = 9;
constexpr int32_t kSteadyRate = 50;
// A head's record: its position, its velocity, its position one step before, the count of the
// markers made (record 0 only) and its step counter.
constexpr int kPoint = 0;
constexpr int kVelocity = 3;
constexpr int kLastPoint = 6;
constexpr int kMarkersMade = 12;
// Record 0 also serves as the clock for the glow phase, which lasts while its step count is below
// kGlowSteps.
constexpr int kSteps = 13;

void MakeHeads(CParticle& system)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    MakeSourceRecords(system, kHeads);
    const CVector& e = system.m_EmitterPosition;
    for (int i = 0; i < kHeads; ++i) {
        const float r = RandomUniform(random, 0.0f, 1.0f);
        const float a = RandomUniform(random, 0.0f, 6.2831855f);
        // The first head rises straight up.
        const CVector d = i == 0 ? CVector{} : CVector{std::sin(a) * r, std::cos(a) * r, 0.0f};
        CVector point{e.x + 0.3f * system.m_ParticleSize * d.x, e.y + 0.3f * system.m_ParticleSize * d.y, 0.0f};
        // The emitter's own height is not used: each head starts 0.3 above the height sampled at
        // its place.
        point.z = system.GetParticleWorld().SampleHeight(point.x, point.y) + 0.3f;
        const CVector launch{d.x, d.y, 0.5f};
        CParticleSource& head = system.GetSources()[i];
        WriteSourceVector(head, kPoint, point);
        WriteSourceVector(head, kLastPoint, point);
        // Every head starts at speed 0.5, so a wider direction means a flatter arc. The upward
        // part of 0.5 keeps the length above zero even for head 0, whose direction is empty.
        WriteSourceVector(head, kVelocity, ScaledVector(launch, 0.5f / launch.Length()));
    }
}

void HeadStep(CParticle& system, CParticleSource& head)
{
    system.m_ParticlesPerTick = kSteadyRate;
    const int32_t steps = head.GetInt(kSteps) + 1;
    head.SetInt(kSteps, steps);
    // The old point is saved before the move, because new sparks are spread between the two.
    // Velocity drops only after the move: head 0 climbs 0.5, then 0.425, and peaks 1.925 above its
    // start after seven steps.
    const CVector point = ReadSourceVector(head, kPoint);
    WriteSourceVector(head, kLastPoint, point);
    CVector velocity = ReadSourceVector(head, kVelocity);
    WriteSourceVector(head, kPoint, SumVector(point, velocity));
    velocity.z -= 0.075f;
    WriteSourceVector(head, kVelocity, velocity);
    if (steps > kFlyingSteps)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
}

int LightInit(CParticle& system, CParticleRecord& p, int)
{
    if (system.GetSources().GetSize() == 0)
        MakeHeads(system);
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    CAlignedArray<CParticleSource>& heads = system.GetSources();
    const float size = system.m_ParticleSize;
    p.colour = 0xFFFFFFFF;
    p.vector1 = p.vector2 = p.vector3 = {};
    const int32_t made = heads[0].GetInt(kMarkersMade);
    if (made < kMarkers) {
        // A follower and a flash for each head.
        const int head = made / 2;
        // Even counts make followers and odd ones flashes: a count of 7 gives head 3, a flash and
        // counter 4. The flash has its size from birth, while a follower gets its size in
        // LightUpdate.
        p.frame = 0;
        p.life = 10;
        p.frameTimer = made % 2;
        p.counter = head + 1;
        p.position = ReadSourceVector(heads[head], kPoint);
        p.size = 0.0f;
        p.vector2.x = 0.1f;
        heads[0].SetInt(kMarkersMade, made + 1);
        if (p.frameTimer == 1) {
            p.vector2.x = head == 0 ? size * 0.4f : (0.5f + 0.9f * DrawUnit(random)) * size * 0.2f;
            p.frame = 12 + static_cast<int32_t>(random.Next() % 4u);
            p.size = p.vector2.x;
        }
        return 1;
    }
    p.counter = 0;
    const CVector middle = ReadSourceVector(heads[0], kPoint);
    if (static_cast<int32_t>(system.GetParticles().size()) < kGlowParticleLimit &&
        heads[0].GetInt(kSteps) < kGlowSteps) {
        p.colour = 0x40FFFFFF;
        p.frame = 8;
        const float w = DrawUnit(random);
        // Squaring the draw favours the rim: w = 0.5 gives g = 0.75, and a life of 9 - 2.25 =
        // 6.75, rounded to 7. Glow nearer the middle is larger, sits higher and lives longer.
        const float g = 1.0f - w * w;
        const float angle = DrawUnit(random) * 6.28f;
        p.vector3 = ScaledVector({std::cos(angle) * g, std::sin(angle) * g, 0.0f}, size * 0.3f);
        p.position = SumVector(middle, p.vector3);
        p.position.z = middle.z + (1.0f - g) * size * 0.1f;
        p.size = 0.0f;
        p.frameTimer = 0;
        p.life = static_cast<int32_t>(std::nearbyint(9.0f - 3.0f * g));
        p.vector2.x = (2.0f - g) * (0.1f + 0.04f * DrawUnit(random)) * size;
        return 1;
    }
    const CParticleSource& head = heads[static_cast<int>(random.Next() % static_cast<uint32_t>(kHeads))];
    p.frame = 1;
    p.life = 6;
    p.frameTimer = 1;
    p.vector2.x = 0.06f + 0.03f * DrawUnit(random);
    p.position = ReadSourceVector(head, kPoint);
    p.size = 0.0f;
    const float u = DrawUnit(random);
    // The first update moves the spark to this point between the head's last two positions, which
    // closes the gaps a fast head would leave.
    p.vector1 = SumVector(ScaledVector(ReadSourceVector(head, kPoint), u),
                          ScaledVector(ReadSourceVector(head, kLastPoint), 1.0f - u));
    return 1;
}

int LightUpdate(CParticle& system, CParticleRecord& p)
{
    // A life of 0 still gets its update, so a spark born with 6 is updated six times before it
    // dies.
    if (--p.life < 0)
        return 0;
    if (p.counter == 0) {
        static constexpr uint32_t kFade[3] = {0, 80, 176};
        // Shifting by 22 instead of 24 leaves a quarter of the level in the alpha byte: 176
        // becomes 44. The white mask covers the bits that fall below it.
        const uint32_t level = p.life < 3 ? kFade[p.life] : 255u;
        // Alphas 0, 20, 44 and 63: the trails stay faint.
        p.colour = (level << 22) | 0x00FFFFFFu;
        if (p.frameTimer == 1) {
            ++p.frame;
            p.position = p.vector1;
        } else {
            // Cycles within a block of four frames, so the glow runs 8 to 11 and returns to 8. Its
            // drift shrinks to 0.6 each time and adds at most 2.5 times the starting offset.
            p.frame = (p.frame & ~3) | ((p.frame + 1) & 3);
            p.position = SumVector(p.position, p.vector3);
            p.vector3 = ScaledVector(p.vector3, 0.6f);
        }
        p.size = p.vector2.x;
        p.vector2.x *= 0.9f;
        return 1;
    }
    const int head = p.counter - 1;
    if (p.frameTimer == 0) {
        if (head < system.GetSources().GetSize())
            p.position = ReadSourceVector(system.GetSources()[head], kPoint);
        p.size = p.vector2.x;
        return 1;
    }
    // A flash shows for one tick.
    if (p.size == 0.0f) {
        system.m_ParticlesPerTick = kSteadyRate;
        p.size = p.vector2.x;
        return 1;
    }
    p.size = 0.0f;
    return 0;
}

} // namespace tendril_light

void SetupTendrilLight(CParticle& system)
{
    system.m_Additive = 1;
    system.m_EmissionChance = 88;
    // This high rate serves the opening burst; HeadStep lowers it to kSteadyRate once there are
    // heads to move.
    system.m_ParticlesPerTick = 250;
    system.m_MaxParticles = 600;
    system.m_FrameCount = 15;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 15;
    system.m_SpreadMin = {-0.2f, -0.2f, -0.2f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.2f};
    system.m_InitCallback = tendril_light::LightInit;
    system.m_UpdateCallback = tendril_light::LightUpdate;
    system.m_SourceCallback = tendril_light::HeadStep;
}
