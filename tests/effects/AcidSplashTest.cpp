// Acid splash: droplets per tick, their start by tick, the flight, the landing and the spreading.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

struct AcidSplashProbe {
    static inline CParticle::InitCallback inner = nullptr;
    static inline std::vector<CParticleRecord> born;

    static int Init(CParticle& system, CParticleRecord& p, int index)
    {
        const int result = inner(system, p, index);
        born.push_back(p);
        return result;
    }
};

class AcidSplashTest : public ParticleTest {
protected:
    CParticle* MakeSplash(float scale = 1.0f)
    {
        CParticle* system = manager.CreateParticle(8204);
        system->Scale(scale);
        system->m_LocalPosition = {4.0f, 5.0f, 6.0f};
        system->AttachTo(nullptr);
        AcidSplashProbe::inner = system->m_InitCallback;
        AcidSplashProbe::born.clear();
        system->m_InitCallback = AcidSplashProbe::Init;
        return system;
    }
};

TEST_F(AcidSplashTest, TwelveTicksOfDropletsFaintFirstThenOpaque)
{
    CParticle* system = MakeSplash(2.0f);
    EXPECT_EQ(system->m_MaxParticles, 400);
    EXPECT_EQ(world.textures.requests.back().second, "AcidRay");
    struct Tick {
        int count;
        uint32_t alpha;
        int32_t life, frame;
    };
    // Tick c emits its droplets with alpha 4 x 4^c (at most 255), life 41 - c and frame c div 3.
    const Tick ticks[] = {{64, 16, 40, 0},  {32, 64, 39, 0},  {16, 255, 38, 1}, {8, 255, 37, 1},
                          {8, 255, 36, 1},  {8, 255, 35, 2},  {8, 255, 34, 2},  {8, 255, 33, 2},
                          {8, 255, 32, 3},  {8, 255, 31, 3},  {8, 255, 30, 3},  {8, 255, 29, 4}};
    for (int c = 1; c <= 14; ++c) {
        AcidSplashProbe::born.clear();
        system->Segment();
        if (c > 12) {
            EXPECT_TRUE(AcidSplashProbe::born.empty()) << c;
            EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
            continue;
        }
        const Tick& t = ticks[c - 1];
        ASSERT_EQ(static_cast<int>(AcidSplashProbe::born.size()), t.count) << c;
        for (const CParticleRecord& p : AcidSplashProbe::born) {
            EXPECT_EQ(p.colour, (t.alpha << 24) | 0xFFFFFFu) << c;
            EXPECT_EQ(p.life, t.life) << c;
            EXPECT_EQ(p.frame, t.frame) << c;
            EXPECT_EQ(p.counter, 0);
            EXPECT_FLOAT_EQ(p.size, 0.4f);
            // Vertical speed (11 - c) x size x 0.1: none at tick 11, downwards at tick 12.
            EXPECT_FLOAT_EQ(p.vector3.z, static_cast<float>(11 - c) * 0.2f);
            // Thrown from a disc of a fifth of the size, at most two sizes up.
            const float dx = p.position.x - 4.0f, dy = p.position.y - 5.0f;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.4f + 1e-5f);
            EXPECT_GE(p.position.z, 6.0f);
            EXPECT_LT(p.position.z, 10.0f);
            EXPECT_NEAR(p.vector3.x * p.vector3.x + p.vector3.y * p.vector3.y, 1.0f, 1e-5f);
        }
    }
    // The system ends with its last droplet.
    int tick = 14;
    while (system->Segment() != 0 && tick < 100)
        ++tick;
    EXPECT_LT(tick, 14 + 41);
}

TEST_F(AcidSplashTest, ADropletFliesLandsSpreadsAndFades)
{
    CParticle* system = MakeSplash();
    system->Segment();
    const CVector e = system->m_EmitterPosition;
    CParticleRecord p{};
    p.position = {e.x, e.y, e.z + 0.6f};
    p.size = 0.2f;
    p.vector3 = {0.6f, 0.8f, 0.1f};
    p.life = 40;
    p.frame = 11;
    p.counter = 0;
    p.colour = 0x10FFFFFF;
    // Flying: the vertical speed decays and turns down; the alpha is multiplied by four, to 255.
    float vz = 0.1f, z = e.z + 0.6f;
    const uint32_t alphas[] = {64, 255, 255};
    int tick = 0;
    while (p.counter == 0) {
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        vz = vz * 0.85f - 0.055f;
        z += vz;
        EXPECT_FLOAT_EQ(p.position.z, z);
        EXPECT_EQ(p.colour >> 24, alphas[std::min(tick, 2)]);
        ++tick;
    }
    // It landed below half a size above the emitter, its sideways speed scaled by its fall.
    EXPECT_LT(p.position.z, e.z + 0.5f);
    EXPECT_LT(vz, 0.0f);
    EXPECT_FLOAT_EQ(p.vector3.x, 0.6f * std::fabs(vz));
    // Landed at frame 11: it spreads for 14 - 11 ticks, then dies.
    const float size = p.size;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_EQ(p.frame, 11 + i);
        EXPECT_FLOAT_EQ(p.size, size * std::pow(1.13f, static_cast<float>(i)));
        EXPECT_EQ(p.colour >> 24, 255u - 16u * static_cast<uint32_t>(i));
    }
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

TEST_F(AcidSplashTest, ADropletThatNeverComesDownDiesWithItsLife)
{
    CParticle* system = MakeSplash();
    system->Segment();
    CParticleRecord p{};
    p.position = system->m_EmitterPosition;
    p.position.z += 50.0f;
    p.life = 3;
    p.counter = 0;
    p.colour = 0xFFFFFFFF;
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 1);
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 1);
    EXPECT_EQ(p.counter, 0);
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

} // namespace
