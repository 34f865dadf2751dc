// Bag sparkles: eighty mote heads around the carrier, their trails, and their end with the carrier.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

class BagSparklesTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        carrier.m_WorldPosition = {2.0f, 3.0f, 1.0f};
        system = manager.CreateParticle(8252);
        system->AttachTo(&carrier);
    }
    void TearDown() override
    {
        if (system->GetCarrier() != nullptr)
            system->AttachTo(nullptr);
        ParticleTest::TearDown();
    }
    ParticleTestCarrier carrier;
    CParticle* system = nullptr;
};

TEST_F(BagSparklesTest, TheFirstTickMakesOneHeadPerMoteAndThenTrails)
{
    EXPECT_EQ(system->GetState(), CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    ASSERT_EQ(system->GetSources().GetSize(), 80);
    system->Segment();
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 100u);
    for (int n = 0; n < 80; ++n) {
        EXPECT_EQ(particles[n]->counter, n);
        EXPECT_EQ(particles[n]->colour, 0x00FFFFFFu);
        EXPECT_EQ(particles[n]->size, 0.0f);
    }
    for (size_t i = 80; i < particles.size(); ++i) {
        EXPECT_EQ(particles[i]->counter, -1);
        EXPECT_EQ(particles[i]->colour >> 24, 0u);
        EXPECT_EQ(particles[i]->frame, 4);
    }
    // Every mote started near the carrier: colour 0 to 2, 7 to 9 steps, no last step yet.
    for (int k = 0; k < 80; ++k) {
        const CParticleSource& mote = system->GetSources()[k];
        EXPECT_LE(mote.GetInt(12), 2);
        EXPECT_GE(mote.GetInt(13), 7);
        EXPECT_LE(mote.GetInt(13), 9);
        EXPECT_LE(std::fabs(mote.values[0] - 2.0f), 0.2f);
        EXPECT_EQ(mote.values[3], 0.0f);
    }
    // A trail particle lives as many ticks as its mote has steps left, plus one, at most five.
    for (size_t i = 80; i < particles.size(); ++i)
        EXPECT_EQ(particles[i]->life, 5);
}

TEST_F(BagSparklesTest, HeadsLastWhileCarriedAndColoursStayInTheTable)
{
    for (int tick = 0; tick < 60; ++tick) {
        system->Segment();
        for (int k = 0; k < 80; ++k) {
            const CParticleSource& mote = system->GetSources()[k];
            EXPECT_GE(mote.GetInt(12), 0);
            EXPECT_LE(mote.GetInt(12), 11);
            EXPECT_GE(mote.GetInt(13), 0);
        }
        for (int n = 0; n < 80; ++n) {
            const CParticleRecord& head = *system->GetParticles()[n];
            ASSERT_EQ(head.counter, n);
            EXPECT_EQ(head.dead, 0);
        }
    }
    // The cap holds.
    EXPECT_LE(system->GetParticles().size(), 800u);
    // A head sits on its mote, opaque in the mote's colour.
    const CParticleRecord& head = *system->GetParticles()[7];
    const CParticleSource& mote = system->GetSources()[7];
    EXPECT_EQ(head.position.x, mote.values[0]);
    EXPECT_EQ(head.colour >> 24, 0xFFu);
}

TEST_F(BagSparklesTest, TrailAlphaFollowsTheLifeLeft)
{
    system->Segment();
    system->Segment();
    CParticleRecord trail{};
    system->m_InitCallback(*system, trail, 1);
    trail.life = 4;
    trail.colour = 0x00FBFE8F;
    const uint32_t alphas[] = {255, 112, 64};
    for (uint32_t alpha : alphas) {
        ASSERT_EQ(system->m_UpdateCallback(*system, trail), 1);
        EXPECT_EQ(trail.colour, (alpha << 24) | 0xFBFE8Fu);
    }
    EXPECT_EQ(system->m_UpdateCallback(*system, trail), 0);
}

TEST_F(BagSparklesTest, WithoutACarrierTheMotesEndAndTheSystemWithThem)
{
    for (int tick = 0; tick < 5; ++tick)
        system->Segment();
    system->AttachTo(nullptr);
    int ticks = 0;
    while (system->Segment() != 0 && ticks < 50)
        ++ticks;
    // No mote outlives its nine steps, no trail its five ticks.
    EXPECT_LE(ticks, 16);
    EXPECT_TRUE(system->GetParticles().empty());
    for (int k = 0; k < 80; ++k)
        EXPECT_EQ(system->GetSources()[k].GetInt(13), -13);
}

} // namespace
