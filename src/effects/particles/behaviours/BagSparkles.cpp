/*
 * Scatters glittering motes with short trails around a carried object. Eighty motes live in the
 * source records and are moved by MoteStep; the particles only display them. The first eighty
 * particles each follow one mote, and later ones are dropped along a random mote's last step and
 * fade by themselves. While a carrier exists, motes restart at the emitter when their steps run
 * out; without one they are marked ended and their heads die.
 */
#include "effects/particles/behaviours/BagSparkles.h"

#include <algorithm>
#include <cmath>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace bag_sparkles {

constexpr int kMoteCount = 80;
// The step counter of a mote whose carrier is gone: its head dies.
constexpr int32_t kMoteEnded = -13;
// Negative, so it cannot be mistaken for a mote number in the record's counter.
constexpr int32_t kTrail = -1;

// A mote in its source record.
enum MoteWord {
    // Read and Write take three consecutive floats from an offset, so the vectors need offsets
    // three apart. The last two words hold integers and go through GetInt and SetInt.
    kPositionX = 0,
    kLastStepX = 3,
    kVelocityX = 6,
    kColourIndex = 12,
    kStepCounter = 13,
};

// Pale yellow through pink to violet as a mote ages.
constexpr uint32_t kMoteColours[12] = {0xFBFE8F, 0xFCE395, 0xFCC99A, 0xFFB09A, 0xFF9BA3, 0xFC98B0,
                                       0xFA96C3, 0xF795D4, 0xF393ED, 0xEF90F9, 0xEF90F9, 0xEF90F9};

// Scale by age, 0.93 to the power of the index: 1 at index 0, about 0.45 at 11. The table is
// filled once, on first use.
const float* MoteSizes()
{
    static const float* const sizes = [] {
        static float table[12];
        for (int i = 0; i < 12; ++i)
            table[i] = std::pow(0.93f, static_cast<float>(i));
        return table;
    }();
    return sizes;
}

int32_t ColourIndex(const CParticleSource& mote)
{
    return std::clamp<int32_t>(mote.GetInt(kColourIndex), 0, 11);
}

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

// Up to ten tries inside the unit ball; the kick draws all three axes alike.
CVector KickPoint(CIsaacRandom& random)
{
    CVector p;
    for (int tries = 0; tries < 10; ++tries) {
        p = {RandomUniform(random, -1.0f, 1.0f), RandomUniform(random, -1.0f, 1.0f), RandomUniform(random, -1.0f, 1.0f)};
        if (p.Dot(p) < 1.0f)
            break;
    }
    // After ten misses the last point is used even though it lies outside the ball, which keeps
    // the loop bounded.
    return p;
}

void MoteStep(CParticle& system, CParticleSource& mote)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const float s = system.m_ParticleSize;
    const int32_t counter = mote.GetInt(kStepCounter) - 1;
    mote.SetInt(kStepCounter, counter);
    // A mote started with 7 moves on the counts 6 down to 0, seven steps in all, and restarts on
    // the next call, when the count reaches -1.
    if (counter >= 0) {
        mote.SetInt(kColourIndex, mote.GetInt(kColourIndex) + 1);
        CVector velocity = Read(mote, kVelocityX);
        if (random.Next() % 6 == 0)
            velocity = SumVector(velocity, ScaledVector(KickPoint(random), 0.05f * s));
        Write(mote, kVelocityX, velocity);
        Write(mote, kPositionX, SumVector(Read(mote, kPositionX), velocity));
        Write(mote, kLastStepX, velocity);
        return;
    }
    if (system.GetCarrier() == nullptr) {
        mote.SetInt(kStepCounter, kMoteEnded);
        return;
    }
    // Starting at 0 to 2 and adding at most nine steps, the index peaks at 11, the last entry of
    // the colour and size tables.
    mote.SetInt(kColourIndex, static_cast<int32_t>(random.Next() % 3));
    const float spread = 0.2f * s;
    const CVector& e = system.m_EmitterPosition;
    const float x = RandomUniform(random, -spread, spread);
    const float y = RandomUniform(random, -spread, spread);
    const float z = RandomUniform(random, -spread, spread);
    Write(mote, kPositionX, {e.x + x, e.y + y, e.z + z});
    Write(mote, kVelocityX, ScaledVector(DrawBallPoint(random), 0.2f * s));
    mote.SetInt(kStepCounter, 7 + static_cast<int32_t>(random.Next() % 3));
    // A zero last step marks the restart. BagSparklesUpdate looks for it to suppress interpolation
    // from the old place.
    Write(mote, kLastStepX, {});
}

// The first eighty particles are the motes' heads; every later one a trail particle on the last
// step of a random mote.
int BagSparklesInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const int32_t held = static_cast<int32_t>(system.GetParticles().size());
    p.vector1 = p.vector2 = p.vector3 = {};
    p.frameTimer = 0;
    // The number of particles already held becomes the mote number, so heads must stay in the list
    // for as long as their motes run. Size and alpha start at 0 until the first update copies the
    // mote's values.
    if (held < kMoteCount) {
        p.counter = held;
        p.colour = 0x00FFFFFF;
        p.life = 15;
        p.frame = static_cast<int32_t>(random.Next() % 4);
        p.position = system.m_EmitterPosition;
        p.size = 0.0f;
        return 1;
    }
    const CParticleSource& mote = system.GetSources()[static_cast<int>(random.Next() % kMoteCount)];
    const int32_t index = ColourIndex(mote);
    p.colour = kMoteColours[index];
    // A trail particle lives no longer than its mote has steps left, plus one: with 2 left it gets
    // 3, with 9 left it is capped at 5.
    p.life = std::min(mote.GetInt(kStepCounter) + 1, 5);
    p.frame = 4;
    p.counter = kTrail;
    const float t = DrawUnit(random) - 1.0f;
    p.position = SumVector(Read(mote, kPositionX), ScaledVector(Read(mote, kLastStepX), t));
    p.size = MoteSizes()[index] * system.m_ParticleSize * 0.1f;
    return 1;
}

uint32_t TrailAlpha(int32_t life)
{
    if (life <= 0)
        return 0;
    if (life == 1)
        return 64;
    if (life == 2)
        return 112;
    return 255;
}

int BagSparklesUpdate(CParticle& system, CParticleRecord& p)
{
    // Heads return from this branch without touching life, so only kMoteEnded removes them; the 15
    // set at creation does not run down here.
    if (p.counter >= 0 && p.counter < system.GetSources().GetSize()) {
        const CParticleSource& mote = system.GetSources()[p.counter];
        if (mote.GetInt(kStepCounter) == kMoteEnded)
            return 0;
        const int32_t index = ColourIndex(mote);
        const float s = system.m_ParticleSize;
        p.frame = (p.frame + 1) % 4;
        p.position = Read(mote, kPositionX);
        p.size = MoteSizes()[index] * s * 0.15f;
        p.colour = 0xFF000000u | kMoteColours[index];
        const CVector last = Read(mote, kLastStepX);
        if (last.x == 0.0f && last.y == 0.0f && last.z == 0.0f) {
            // The mote started again elsewhere: no smear across the jump.
            p.previousPosition = p.position;
            p.previousSize = p.size;
            p.previousColour = p.colour;
            p.size = s * 0.15f;
        }
        return 1;
    }
    // A life of 5 gives four visible updates, at lives 4, 3, 2 and 1 with alpha 255, 255, 112 and
    // 64, and frames 5 to 8, clear of the 0 to 3 that heads cycle through.
    if (--p.life < 1)
        return 0;
    ++p.frame;
    p.colour = WithAlpha(p.colour, TrailAlpha(p.life));
    return 1;
}

} // namespace bag_sparkles

void SetupBagSparkles(CParticle& system)
{
    using namespace bag_sparkles;
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried);
    system.m_ParticlesPerTick = 100;
    system.m_MaxParticles = 800;
    system.m_InitCallback = BagSparklesInit;
    system.m_UpdateCallback = BagSparklesUpdate;
    system.m_SourceCallback = MoteStep;
    // The source count must equal kMoteCount, because BagSparklesInit picks a mote up to 79
    // without checking. A step count of 0 drops to -1 on the first MoteStep, which sends the mote
    // straight into its start branch.
    system.SetSourceCount(kMoteCount);
    for (int k = 0; k < kMoteCount; ++k)
        system.GetSources()[k] = {};
}
