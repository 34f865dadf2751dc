// Casting fire: the set-up on the first try, the three followers on their spiral points, the try
// counts per tick, the burst and the end.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

// Counts the init calls of the casting fire and notes the countdown and life of each burst spark.
struct CastingFireProbe {
    static inline CParticle::InitCallback inner = nullptr;
    static inline int calls = 0;
    static inline std::vector<std::pair<int32_t, int32_t>> burstLives; // (countdown, life)

    static int Init(CParticle& system, CParticleRecord& p, int index)
    {
        ++calls;
        const int result = inner(system, p, index);
        if (result != 0 && p.counter == -1 && system.GetSources()[0].GetInt(10) < 9)
            burstLives.push_back({system.GetSources()[0].GetInt(10), p.life});
        return result;
    }
};

class CastingFireTest : public ParticleTest {
protected:
    CParticle* MakeFire()
    {
        carrier.m_WorldPosition = {10.0f, 20.0f, 5.0f};
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = 1.8f;
        carrier.volume.centre = {0.0f, 0.0f, 0.9f};
        CParticle* system = manager.CreateParticle(8203);
        CastingFireProbe::inner = system->m_InitCallback;
        CastingFireProbe::calls = 0;
        CastingFireProbe::burstLives.clear();
        system->m_InitCallback = CastingFireProbe::Init;
        return system;
    }
    static int Living(const CParticle& system)
    {
        int n = 0;
        for (const CParticleRecord* p : system.GetParticles())
            n += p->dead == 0 ? 1 : 0;
        return n;
    }

    ParticleTestCarrier carrier;
};

TEST_F(CastingFireTest, TheCreationCaseNeedsACarrier)
{
    CParticle* system = MakeFire();
    EXPECT_EQ(system->GetState() & (CParticle::kEmitting | CParticle::kEmitsOnlyCarried),
              CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    EXPECT_EQ(system->m_TicksPerFrame, 1);
    EXPECT_EQ(system->m_ParticleLife, -1);
    EXPECT_EQ(system->m_FrameCount, 16);
    EXPECT_EQ(world.textures.requests.back().second, "FireSmoke");
    // Free, it emits nothing and ends.
    system->AttachTo(nullptr);
    EXPECT_EQ(system->Segment(), 0);
    EXPECT_EQ(CastingFireProbe::calls, 0);
    EXPECT_EQ(system->GetSources().GetSize(), 0);
    // An init without a carrier refuses the particle and sets nothing up.
    CParticleRecord record{};
    EXPECT_EQ(CastingFireProbe::inner(*system, record, 0), 0);
    EXPECT_EQ(system->GetSources().GetSize(), 0);
}

TEST_F(CastingFireTest, FollowersRideTheirSpiralPointsAndFadeAtTheEnd)
{
    CParticle* system = MakeFire();
    system->AttachTo(&carrier);
    ASSERT_EQ(system->Segment(), 1);
    // The first tick's try count was taken before the set-up: it fills the system.
    EXPECT_EQ(system->GetParticles().size(), 500u);
    EXPECT_EQ(CastingFireProbe::calls, 501); // three followers, the spent try, 497 sparks
    EXPECT_EQ(system->m_ParticlesPerTick, 27);
    EXPECT_EQ(system->m_ParamH, 4.0f);
    const float r = 1.8f;
    const float speed = 2.0f * (1.1f * r / 36.0f);
    EXPECT_FLOAT_EQ(system->m_Speed, speed);
    ASSERT_EQ(system->GetSources().GetSize(), 3);
    CParticleRecord* followers[3];
    for (int k = 0; k < 3; ++k) {
        const CParticleSource& point = system->GetSources()[k];
        EXPECT_EQ(point.GetInt(10), 45);
        // The base lies within a fifth of the radius around the bottom of the carrier's sphere.
        EXPECT_GE(point.values[8], 0.9f - r - 0.2f * r - 1e-5f);
        EXPECT_LT(point.values[8], 0.9f - r + 0.2f * r + 1e-5f);
        EXPECT_FLOAT_EQ(point.values[5], (2.0f * r - (point.values[8] - (0.9f - r))) / 36.0f);
        EXPECT_FLOAT_EQ(point.values[4], static_cast<float>(k) * 6.2831855f / 3.0f);
        followers[k] = system->GetParticles()[k];
        EXPECT_EQ(followers[k]->counter, k);
        EXPECT_EQ(followers[k]->life, 36);
        EXPECT_FLOAT_EQ(followers[k]->size, 0.0015f);
    }
    for (size_t i = 3; i < system->GetParticles().size(); ++i) {
        ASSERT_EQ(system->GetParticles()[i]->counter, -1);
        EXPECT_EQ(system->GetParticles()[i]->life, 7);
        EXPECT_EQ(system->GetParticles()[i]->frame, 1);
    }

    // The radius climbs one step a tick to 18 steps, falls back to 0, then settles towards 20 steps
    // while the points stand still.
    CVector standing;
    for (int tick = 2; tick <= 44; ++tick) {
        system->Segment();
        const CParticleSource& point = system->GetSources()[1];
        const int32_t countdown = 46 - tick;
        ASSERT_EQ(point.GetInt(10), countdown);
        if (tick == 19) {
            EXPECT_NEAR(point.values[3], 18.0f * speed, 1e-5f);
        }
        if (tick == 37) {
            EXPECT_NEAR(point.values[3], 0.0f, 1e-5f);
        }
        if (tick == 38) {
            EXPECT_NEAR(point.values[3], 10.0f * speed, 1e-5f);
            standing = {point.values[0], point.values[1], point.values[2]};
        }
        if (tick > 38) {
            EXPECT_EQ(point.values[0], standing.x);
            EXPECT_EQ(point.values[2], standing.z);
        }
        // The followers stay on their points for 36 ticks, then fade for eight.
        if (tick <= 36) {
            for (int k = 0; k < 3; ++k) {
                const CParticleSource& p = system->GetSources()[k];
                EXPECT_FLOAT_EQ(followers[k]->position.x, 10.0f + p.values[0]);
                EXPECT_FLOAT_EQ(followers[k]->position.z, 5.0f + p.values[2]);
            }
        } else if (tick == 37) {
            EXPECT_EQ(followers[0]->counter, 65535);
            EXPECT_EQ(followers[0]->life, 8);
        } else {
            EXPECT_EQ(followers[0]->colour >> 24, 255u - 31u * static_cast<uint32_t>(tick - 37));
            EXPECT_EQ(followers[0]->colour & 0xFFFFFF, 0xFFFFFFu);
        }
    }
    EXPECT_NEAR(system->GetSources()[0].values[3], 20.0f * speed, 0.2f * speed);
}

TEST_F(CastingFireTest, SparksSwirlThenBurstAndTheSystemEndsWithTheLast)
{
    CParticle* system = MakeFire();
    system->AttachTo(&carrier);
    system->Segment();
    bool ended = false;
    for (int tick = 2; tick <= 70 && !ended; ++tick) {
        const int living = Living(*system);
        const int32_t tries = system->m_ParticlesPerTick;
        CastingFireProbe::calls = 0;
        const int result = system->Segment();
        // 27 tries a tick, 72 once the burst has begun, never beyond the cap; none after tick 45.
        const int expected = tick >= 46 ? 0 : std::min(tries, 500 - living);
        EXPECT_EQ(CastingFireProbe::calls, expected) << tick;
        EXPECT_EQ(tries, tick <= 38 ? 27 : 72) << tick;
        if (result == 0) {
            EXPECT_GT(tick, 46);
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
    // A burst spark lives (0 to 3) + min(countdown, 5) + 1 ticks: 6 to 9 early, 2 to 5 with one left.
    ASSERT_FALSE(CastingFireProbe::burstLives.empty());
    bool sawLast = false;
    for (const auto& [countdown, life] : CastingFireProbe::burstLives) {
        const int32_t m = std::min(countdown, 5);
        EXPECT_GE(life, m + 1);
        EXPECT_LE(life, m + 4);
        sawLast |= countdown == 1;
    }
    EXPECT_TRUE(sawLast);
}

TEST_F(CastingFireTest, ABurstSparkLiesOnTheRingAroundTheFirstPoint)
{
    CParticle* system = MakeFire();
    system->AttachTo(&carrier);
    for (int tick = 1; tick <= 40; ++tick)
        system->Segment();
    const CParticleSource& first = system->GetSources()[0];
    ASSERT_LT(first.GetInt(10), 9);
    const float r0 = first.values[3];
    const float lo = (r0 - system->m_Speed * 20.0f) * 0.5f + r0;
    CParticleRecord spark{};
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(CastingFireProbe::inner(*system, spark, 0), 1);
        const float dx = spark.position.x - (10.0f + first.values[0]);
        const float dy = spark.position.y - (20.0f + first.values[1]);
        const float d = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(d, std::min(std::fabs(lo), std::fabs(r0)) - 1e-4f);
        EXPECT_LE(d, std::max(std::fabs(lo), std::fabs(r0)) + 1e-4f);
        EXPECT_FLOAT_EQ(spark.position.z, 5.0f + first.values[2]);
        EXPECT_FLOAT_EQ(spark.size, 0.1f);
    }
}

} // namespace
