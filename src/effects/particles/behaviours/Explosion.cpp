/*
 * A short burst built from fifteen source records, each a debris chunk with its own offset and
 * velocity. ChunkStep moves and ages each chunk. Record 0 also stands for the whole burst, giving
 * the fireballs their radius and the flash its timing, which works because all records start with
 * the same radius, growth, decay and age. ExplosionInit makes a particle a flash, a chunk spark or
 * a fireball and notes the choice in p.counter, by which ExplosionUpdate picks the motion.
 * SetupExplosion must fill the records first, since both particle callbacks read record 0.
 */
#include "effects/particles/behaviours/Explosion.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace explosion {

constexpr int kChunkCount = 15;
// Lies outside the -14 to 14 that ExplosionInit draws, so a flash cannot be mistaken for a
// fireball.
constexpr int32_t kFlash = -1222;
// The ticks of the burst in which it emits.
constexpr int32_t kBurstTicks = 6;

// A debris chunk in its source record.
enum ChunkWord {
    kOffsetX = 0,
    kVelocityX = 3,
    kRadius = 6,
    kGrowth = 7,
    kDecay = 8,
    kSparkKind = 9,
    kVisible = 10,
    kAge = 11,
};

CVector Read(const CParticleSource& s, int at)
{
    return {s.values[at], s.values[at + 1], s.values[at + 2]};
}

void Write(CParticleSource& s, int at, const CVector& v)
{
    s.values[at] = v.x;
    s.values[at + 1] = v.y;
    s.values[at + 2] = v.z;
}

// Opacity of a fireball by its frame; frames past the table are spent.
constexpr uint8_t kFireballAlpha[16] = {255, 255, 207, 175, 128, 128, 128, 128,
                                        128, 175, 207, 192, 128, 48,  0,   0};

uint32_t FireballColour(int32_t frame)
{
    const int32_t f = std::clamp<int32_t>(frame, 0, 15);
    return (uint32_t{kFireballAlpha[f]} << 24) | 0x00FFFFFFu;
}

void ChunkStep(CParticle& system, CParticleSource& chunk)
{
    // With a growth of 0.4 and a decay of 0.7 the radius runs 0.4, 0.68, 0.876 and levels off near
    // 1.33.
    chunk.values[kRadius] += chunk.values[kGrowth];
    chunk.values[kGrowth] *= chunk.values[kDecay];
    const int32_t age = chunk.GetInt(kAge) + 1;
    chunk.SetInt(kAge, age);
    if (age > kBurstTicks)
        system.SetState(system.GetState() & ~CParticle::kEmitting);
    CVector velocity = Read(chunk, kVelocityX);
    Write(chunk, kOffsetX, SumVector(Read(chunk, kOffsetX), ScaledVector(velocity, system.m_ParticleSize)));
    velocity.x *= 0.75f;
    velocity.y *= 0.75f;
    // Damping and fall balance at -0.03 / 0.25, so a chunk sinks at no more than about 0.12 per
    // step in the long run.
    velocity.z = velocity.z * 0.75f - 0.03f;
    Write(chunk, kVelocityX, velocity);
}

int ExplosionInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    CAlignedArray<CParticleSource>& chunks = system.GetSources();
    const CParticleSource& first = chunks[0];
    const float size = system.m_ParticleSize;
    // Values 0 to 14, 15 of the 29 draws, are the index of the chunk that sheds a spark; the
    // negative ones make a fireball.
    p.counter = static_cast<int32_t>(random.Next() % 29) - 14;
    p.colour = 0xFFFFFFFF;
    p.vector1 = p.vector2 = p.vector3 = {};
    p.life = 0;
    p.frameTimer = 0;

    // Age 1 means ChunkStep has run exactly once; together with the empty list this gives a single
    // flash.
    if (system.GetParticles().empty() && first.GetInt(kAge) == 1) {
        p.counter = kFlash;
        p.position = system.m_EmitterPosition;
        p.frame = 15;
        p.size = 0.0f;
        return 1;
    }
    if (p.counter >= 0) {
        const CParticleSource& chunk = chunks[p.counter];
        // ExplosionUpdate ends a spark at frame % 8 == 6, so one from frame 8 plays to 14 and one
        // from frame 0 to 2 plays to 6.
        p.frame = chunk.values[kSparkKind] == 0.0f ? 8 : static_cast<int32_t>(random.Next() % 3);
        const float h = DrawUnit(random);
        const CVector velocity = Read(chunk, kVelocityX);
        // Sparks lie up to one step behind the chunk and are smaller the further back they are,
        // which tapers the trail.
        p.position = DifferenceVector(SumVector(system.m_EmitterPosition, Read(chunk, kOffsetX)),
                                      ScaledVector(velocity, size * h));
        p.size = (0.7f + 0.8f * DrawUnit(random)) * (0.3f - 0.15f * h) * (chunk.values[kRadius] / 7.0f + 0.3f) *
                 chunk.values[kVisible] * size;
        p.vector1 = ScaledVector(velocity, size);
        return 1;
    }
    // Fireball: a point of the unit ball, grown with the burst's radius.
    CVector point = DrawBallPoint(random);
    // 1 at the centre of the ball and 0 at its surface. Must be taken before the point is scaled
    // by size.
    const float m = 1.0f - point.Dot(point);
    point = ScaledVector(point, size);
    p.position = SumVector(system.m_EmitterPosition, ScaledVector(point, first.values[kRadius]));
    p.size = 0.0f;
    p.vector1 = ScaledVector(point, first.values[kGrowth]);
    // The integer division keeps h at 0.2 through age 6, so only the outer shell, beyond about
    // 0.89 of the radius, starts at frame 8.
    const float h = static_cast<float>(first.GetInt(kAge) / 7) + 0.2f;
    if (m < h) {
        p.frame = 8;
        const float grown = (0.8f + 0.4f * DrawUnit(random)) * first.values[kRadius] * size * 0.6f;
        p.vector2 = {grown, 8.0f, 0.35f + 0.35f * DrawUnit(random)};
    } else {
        p.frame = static_cast<int32_t>(random.Next() % 3);
        const float grown = (0.8f + 0.4f * DrawUnit(random)) * first.values[kRadius] * size * 0.6f;
        // Vector 2 holds the size, the fractional frame and the frame step. The step is at least
        // 0.525 where m equals h and up to 2.1 at the centre, so the core burns out soonest.
        p.vector2 = {grown, static_cast<float>(p.frame), 0.175f * DrawUnit(random) + 0.35f * m / h + 0.175f};
    }
    return 1;
}

int ExplosionUpdate(CParticle& system, CParticleRecord& p)
{
    const CParticleSource& first = system.GetSources()[0];
    if (p.counter >= 0) {
        if (p.frame % 8 == 6)
            return 0;
        ++p.frame;
        p.colour = 0xFFFFFFFF;
        CVector::Accumulate(p.position, p.vector1);
        p.vector1 = ScaledVector(p.vector1, 0.7f);
        p.size *= 0.8f;
        return 1;
    }
    if (p.counter == kFlash) {
        // The size flips between 0 and full at each update, so the flash blinks until the burst
        // reaches age 3.
        p.size = p.size != 0.0f ? 0.0f : system.m_ParticleSize * 2.3f;
        return first.GetInt(kAge) < 3 ? 1 : 0;
    }
    if (p.frame > 13)
        return 0;
    CVector::Accumulate(p.position, p.vector1);
    p.size = p.vector2.x * (p.frame < 8 ? 1.01f : 1.03f);
    p.vector2.x = p.size;
    p.vector2.y += p.vector2.z;
    p.vector2.z *= 1.02f;
    p.frame = static_cast<int32_t>(std::nearbyint(p.vector2.y));
    // Slows by 0.67 per update against the burst's 0.7, so fireballs fall slightly behind its
    // radius.
    p.vector1 = ScaledVector(p.vector1, first.values[kDecay] - 0.03f);
    // A fast fireball may jump past the last frame; it is spent then.
    p.colour = FireballColour(p.frame);
    return 1;
}

} // namespace explosion

void SetupExplosion(CParticle& system)
{
    using namespace explosion;
    system.m_ParticlesPerTick = 60;
    system.m_MaxParticles = 600;
    system.m_TicksPerFrame = 1;
    system.m_ParticleLife = 15;
    system.m_SpreadMin = {-0.02f, -0.02f, -0.02f};
    system.m_SpreadMax = {0.02f, 0.02f, 0.02f};
    system.m_ParticleSize = 0.6f;
    system.m_Speed = 1.0f;
    system.m_Factor = 0.8f;
    system.m_InitCallback = ExplosionInit;
    system.m_UpdateCallback = ExplosionUpdate;
    system.m_SourceCallback = ChunkStep;

    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    system.SetSourceCount(kChunkCount);
    for (int k = 0; k < kChunkCount; ++k) {
        CParticleSource& chunk = system.GetSources()[k];
        chunk = {};
        CVector n = DrawBallPoint(random, 0.7f);
        n = VectorDivided(n, n.Length());
        const float s = 0.8f + 0.4f * DrawUnit(random);
        Write(chunk, kVelocityX, ScaledVector(n, 0.8f * s));
        chunk.values[kRadius] = 0.0f;
        chunk.values[kGrowth] = 0.4f;
        chunk.values[kDecay] = 0.7f;
        chunk.values[kSparkKind] = static_cast<float>(random.Next() % 6);
        chunk.values[kVisible] = static_cast<float>(random.Next() % 2);
        chunk.SetInt(kAge, 0);
    }
}
