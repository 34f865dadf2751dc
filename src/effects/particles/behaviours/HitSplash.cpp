#include "effects/particles/behaviours/HitSplash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"

namespace {

// Words of a jet's source record: its unit direction, its tick counter and, in the first record,
// the texture frame of every droplet.
constexpr int kJetDirectionWord = 0;
constexpr int kJetCounterWord = 12;
constexpr int kJetFrameWord = 13;
constexpr int32_t kJetCounterStart = -100;
constexpr int32_t kJetLastTick = 5;
constexpr int kJetDirectionTries = 10;
// The types in order of their frame: 12 to 15 of the texture.
constexpr int32_t kSplashFirstFrame = 12;

float SplashRange(CIsaacRandom& random, float a, float b)
{
    return a + (b - a) * RandomUniform(random, 0.0f, 1.0f);
}

// Sets up the jets; the jet count rides in the ticks-per-frame field.
void SetUpJets(CParticle& system, CIsaacRandom& random)
{
    // The strength is clamped by the hit reaction; one that comes with an effect from the server may
    // be anything, so the count stays between one jet and one jet a particle.
    const float wanted = std::nearbyint(system.m_ParamD * 8.0f);
    int32_t n = 1;
    if (wanted > static_cast<float>(system.m_MaxParticles))
        n = std::max(system.m_MaxParticles, 1);
    else if (wanted > 1.0f)
        n = static_cast<int32_t>(wanted);
    system.m_TicksPerFrame = n;
    system.m_ParticlesPerTick = 10 * n;
    system.SetSourceCount(n);
    for (int k = 0; k < n; ++k) {
        CParticleSource& jet = system.GetSources()[k];
        if (k > 0)
            jet = {};
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (int tries = 0; tries < kJetDirectionTries; ++tries) {
            x = SplashRange(random, -1.0f, 1.0f);
            y = SplashRange(random, -1.0f, 1.0f);
            z = SplashRange(random, -1.0f, 1.0f);
            if (x * x + y * y + z * z < 1.0f)
                break;
        }
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f) {
            jet.values[kJetDirectionWord] = x / length;
            jet.values[kJetDirectionWord + 1] = y / length;
            jet.values[kJetDirectionWord + 2] = z / length;
        } else {
            jet.values[kJetDirectionWord] = jet.values[kJetDirectionWord + 1] = 0.0f;
            jet.values[kJetDirectionWord + 2] = 1.0f;
        }
        jet.SetInt(kJetCounterWord, 0);
    }
}

int InitSplashDroplet(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    if (system.GetSources()[0].GetInt(kJetCounterWord) < 0)
        SetUpJets(system, random);
    const int n = system.GetSources().GetSize();
    p.colour = 0xFFFFFFFF;
    p.life = system.m_ParticleLife;
    p.frame = system.GetSources()[0].GetInt(kJetFrameWord);
    p.frameTimer = 1;
    p.counter = 0;
    float j[3];
    for (float& v : j)
        v = static_cast<float>(random.Next()) * 0.06f / 4294967296.0f - 0.03f;
    const CParticleSource& jet = system.GetSources()[static_cast<int>(random.Next() % static_cast<uint32_t>(n))];
    p.position = system.m_EmitterPosition;
    p.size = system.m_ParamE;

    const float size = system.m_ParticleSize;
    const CVector d{size * (jet.values[kJetDirectionWord] + j[0]), size * (jet.values[kJetDirectionWord + 1] + j[1]),
                    size * (jet.values[kJetDirectionWord + 2] + j[2])};
    const float length = d.Length();
    float f = length > 0.0f ? size / (6.0f * length) : 0.0f;
    // One droplet in eight flies farther.
    if ((random.Next() & 7) == 0)
        f *= 1.5f;
    p.vector1 = {0.9f, 0.8f, 0.0f};
    p.vector2 = {};
    CVector::Scaled(p.vector3, d, f);
    const float u = RandomUniform(random, 0.0f, 1.0f);
    p.position.x += u * p.vector3.x;
    p.position.y += u * p.vector3.y;
    p.position.z += u * p.vector3.z;
    return 1;
}

int UpdateSplashDroplet(CParticle& system, CParticleRecord& p)
{
    if (--p.life <= 0)
        return 0;
    const uint32_t alpha = p.life >= 4 ? 255u : static_cast<uint32_t>(p.life) * 64u;
    p.colour = (alpha << 24) | 0x00FFFFFF;
    CVector::Accumulate(p.position, p.vector3);
    p.size *= p.vector1.y;
    CVector::Scaled(p.vector3, p.vector3, p.vector1.x);
    p.vector3.z -= system.m_ParticleSize * 0.05f;
    return 1;
}

void CountJetTick(CParticle& system, CParticleSource& jet)
{
    const int32_t counter = jet.GetInt(kJetCounterWord) + 1;
    jet.SetInt(kJetCounterWord, counter);
    if (counter > kJetLastTick) {
        // The burst is over: the droplets fall out where they are, the unit goes on without them.
        system.SetState(system.GetState() & ~CParticle::kEmitting);
        system.AttachTo(nullptr);
    }
}

} // namespace

void SetupHitSplash(CParticle& system)
{
    system.SetState(system.GetState() | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
    system.m_CarrierPart = 7;
    system.m_ParticlesPerTick = 10;
    system.m_MaxParticles = 300;
    system.m_TicksPerFrame = 15;
    system.m_ParticleLife = 6;
    system.m_SpreadMin = {-0.2f, -0.2f, -0.2f};
    system.m_SpreadMax = {0.2f, 0.2f, 0.2f};
    system.SetSourceCount(1);
    CParticleSource& first = system.GetSources()[0];
    first = {};
    first.SetInt(kJetCounterWord, kJetCounterStart);
    // 8207 shows frame 12, 8241 to 8243 frames 13 to 15.
    const int32_t type = system.GetType();
    first.SetInt(kJetFrameWord, type == 8207 ? kSplashFirstFrame : kSplashFirstFrame + 1 + (type - 8241));
    system.m_InitCallback = InitSplashDroplet;
    system.m_UpdateCallback = UpdateSplashDroplet;
    system.m_SourceCallback = CountJetTick;
}
