// The clay ring: ten leading particles in the first emitting tick, the ring alpha by step, the
// spokes' radius forwards and backwards, on the ground plus 1.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"

namespace {

TEST_F(ParticleTest, TheClayRingLeadsTenSpokesOutToItsSizeWithItsAlphaTable)
{
    world.ground = 2.0f;
    world.groundSlope = 0.5f;
    CParticle* ring = manager.CreateParticle(8216);
    ASSERT_EQ(ring->GetSources().GetSize(), 10);
    EXPECT_EQ(ring->GetSources()[3].GetInt(13), 14);
    ring->m_ParticleSize = 3.0f;
    ring->m_LocalPosition = {10.0f, 0.0f, 0.0f};

    // Record 0's counter in each tick and the alpha a leading particle then shows.
    const int32_t expectedAlpha[14] = {0, 0, 32, 80, 160, 255, 255, 255, 255, 255, 255, 255, 128, 0};
    std::vector<CParticleRecord*> leaders;
    for (int ticks = 1; ticks <= 15; ++ticks) {
        ASSERT_EQ(ring->Segment(), 1);
        const int32_t counter = ring->GetSources()[0].GetInt(13);
        if (ticks == 1) {
            EXPECT_EQ(counter, 13);
            for (CParticleRecord* p : ring->GetParticles())
                if (p->frame == 0)
                    leaders.push_back(p);
            ASSERT_EQ(leaders.size(), 10u);
            EXPECT_EQ(ring->GetParticles().size(), 80u);
        } else if (ticks <= 14) {
            EXPECT_EQ(counter, 14 - ticks);
            EXPECT_EQ(leaders[0]->colour >> 24, static_cast<uint32_t>(expectedAlpha[ticks - 1])) << ticks;
            int leading = 0;
            for (const CParticleRecord* p : ring->GetParticles())
                leading += p->frame == 0 ? 1 : 0;
            EXPECT_EQ(leading, 10); // only the first emitting tick leads
        }
        // Every spoke point lies on the ground plus 1, at the radius of its step.
        if (counter >= 0) {
            const float factors[15] = {0.0f,   0.025f, 0.056f, 0.092f, 0.136f, 0.188f, 0.251f, 0.326f,
                                       0.417f, 0.525f, 0.656f, 0.812f, 1.0f,   1.0f,   1.0f};
            for (int k = 0; k < 10; ++k) {
                const CParticleSource& spoke = ring->GetSources()[k];
                const float dx = spoke.values[0] - 10.0f;
                const float dy = spoke.values[1];
                EXPECT_NEAR(std::hypot(dx, dy), 3.0f * factors[14 - counter], 1e-4f);
                EXPECT_FLOAT_EQ(spoke.values[2], 2.0f + 0.5f * spoke.values[0] + 1.0f);
            }
        }
    }
    // The fifteenth step stops the emission; the last sparks and the leaders then run out.
    EXPECT_EQ(ring->GetState() & CParticle::kEmitting, 0u);
    int more = 0;
    while (ring->Segment() != 0 && more < 40)
        ++more;
    EXPECT_LE(more, 6);
}

TEST_F(ParticleTest, ANegativeClayRingRunsFromItsSizeOnTheMirroredSideToTheCentre)
{
    CParticle* ring = manager.CreateParticle(8216);
    ring->m_ParticleSize = -2.0f;
    ring->Segment();
    // Spoke 0 points along +y, so a negative size puts its first point at -2 on y.
    const CParticleSource& spoke = ring->GetSources()[0];
    EXPECT_NEAR(spoke.values[0], 0.0f, 1e-6f);
    EXPECT_NEAR(spoke.values[1], -2.0f, 1e-6f);
    for (int i = 0; i < 13; ++i)
        ring->Segment();
    EXPECT_EQ(ring->GetSources()[0].GetInt(13), 0);
    EXPECT_NEAR(std::hypot(spoke.values[0], spoke.values[1]), 0.0f, 1e-6f);
}

TEST_F(ParticleTest, ClayRingSparksSettleOntoTheirRingPointAndFade)
{
    CParticle* ring = manager.CreateParticle(8216);
    ring->m_ParticleSize = 4.0f;
    for (int i = 0; i < 5; ++i)
        ring->Segment();
    CParticleRecord* spark = nullptr;
    for (CParticleRecord* p : ring->GetParticles())
        if (p->frame != 0 && p->life == 5)
            spark = p;
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->colour >> 24, 160u); // counter 9
    EXPECT_FLOAT_EQ(spark->size, 0.1f);
    CParticleRecord p = *spark;
    const CVector jitter = p.vector2;
    ASSERT_EQ(ring->m_UpdateCallback(*ring, p), 1);
    EXPECT_FLOAT_EQ(p.position.x, p.vector1.x + 0.9f * jitter.x);
    EXPECT_EQ(p.colour >> 24, 112u);
    EXPECT_FLOAT_EQ(p.size, 0.09f);
    int more = 0;
    while (ring->m_UpdateCallback(*ring, p) != 0)
        ++more;
    EXPECT_EQ(more, 3); // five ticks of life
}

} // namespace
