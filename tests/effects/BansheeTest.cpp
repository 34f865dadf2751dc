// Banshee: the ring set up at the first try, its widening, the sparks' lives and places, the end.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

class BansheeTest : public ParticleTest {
protected:
    CParticle* MakeBanshee()
    {
        carrier.m_WorldPosition = {-3.0f, 2.0f, 1.0f};
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = 0.9f;
        return manager.CreateParticle(8205);
    }
    ParticleTestCarrier carrier;
};

TEST_F(BansheeTest, TheFirstTickSetsTheRingUpAndFillsTheSystem)
{
    CParticle* system = MakeBanshee();
    EXPECT_EQ(system->GetState() & CParticle::kEmitsOnlyCarried, CParticle::kEmitsOnlyCarried);
    // Not carried: nothing is emitted, nothing set up.
    system->AttachTo(nullptr);
    system->SetState(system->GetState() | CParticle::kStaysWithoutParticles);
    system->Segment();
    EXPECT_EQ(system->GetSources().GetSize(), 0);
    EXPECT_TRUE(system->GetParticles().empty());

    system->AttachTo(&carrier);
    system->Segment();
    ASSERT_EQ(system->GetSources().GetSize(), 1);
    const CParticleSource& ring = system->GetSources()[0];
    EXPECT_EQ(ring.GetInt(13), 8);
    EXPECT_FLOAT_EQ(ring.values[2], 1.35f);
    EXPECT_EQ(ring.values[3], 0.0f);
    EXPECT_FLOAT_EQ(system->m_Speed, 1.8f / 36.0f);
    EXPECT_EQ(system->m_ParticlesPerTick, 72);
    // The set-up try was spent; the rest of the tick's tries are sparks, up to the cap.
    EXPECT_EQ(system->GetParticles().size(), 500u);
    for (const CParticleRecord* p : system->GetParticles()) {
        EXPECT_GE(p->life, 6);
        EXPECT_LE(p->life, 8);
        EXPECT_FLOAT_EQ(p->position.z, 1.0f + 1.35f);
        EXPECT_FLOAT_EQ(p->size, 0.15f);
    }
}

TEST_F(BansheeTest, TheRingWidensTowardsFiveThirdsOfTheRadiusForEightTicks)
{
    CParticle* system = MakeBanshee();
    system->AttachTo(&carrier);
    system->Segment();
    const float step = 1.8f / 36.0f;
    float radius = 0.0f;
    int born = 0;
    for (int tick = 2; tick <= 8; ++tick) {
        system->Segment();
        const CParticleSource& ring = system->GetSources()[0];
        const int32_t countdown = 9 - tick;
        ASSERT_EQ(ring.GetInt(13), countdown);
        radius = (radius - 30.0f * step) * 0.5f + 30.0f * step;
        EXPECT_FLOAT_EQ(ring.values[3], radius) << tick;
        // Sparks born this tick (still at frame 0): on the band between lo and the radius, living
        // (0 to 2) + min(countdown, 5) + 1 ticks.
        const float lo = (radius - step * 30.0f) * 0.5f + radius;
        const int32_t m = std::min(countdown, 5);
        for (const CParticleRecord* p : system->GetParticles()) {
            if (p->frame != 0 || p->dead != 0)
                continue;
            ++born;
            const float d = std::hypot(p->position.x + 3.0f, p->position.y - 2.0f);
            EXPECT_GE(d, std::min(lo, radius) - 1e-4f) << tick;
            EXPECT_LE(d, std::max(lo, radius) + 1e-4f) << tick;
            EXPECT_GE(p->life, m + 1) << tick;
            EXPECT_LE(p->life, m + 3) << tick;
        }
    }
    // The first tick's sparks fill the cap until they die; the later ones come in as room is made.
    EXPECT_GT(born, 0);
    EXPECT_NEAR(radius, 30.0f * step, 30.0f * step / 64.0f);
    // The ninth tick stops the emission; the system ends with its last spark.
    system->Segment();
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    int tick = 9;
    while (system->Segment() != 0)
        ASSERT_LT(++tick, 20);
    EXPECT_LE(tick, 9 + 4);
}

TEST_F(BansheeTest, ASparkAdvancesOneFrameATickUntilItsLifeIsOut)
{
    CParticle* system = MakeBanshee();
    CParticleRecord p{};
    p.life = 3;
    p.frame = 0;
    p.frameTimer = 1;
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 1);
    EXPECT_EQ(p.frame, 1);
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 1);
    EXPECT_EQ(p.frame, 2);
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

} // namespace
