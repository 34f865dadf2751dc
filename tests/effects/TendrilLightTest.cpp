// The tendril light: the twenty markers, the heads' flight, the glow around the middle head and
// its limits, the trails, a size of 0.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"

namespace {

TEST_F(ParticleTest, TheTendrilLightThrowsTenHeadsWithAFollowerAndAFlashEach)
{
    world.ground = 1.0f;
    CParticle* light = manager.CreateParticle(8240);
    light->m_ParticleSize = 2.0f;
    light->m_LocalPosition = {5.0f, 5.0f, 0.0f};
    light->Segment();
    ASSERT_EQ(light->GetSources().GetSize(), 10);
    EXPECT_EQ(light->m_ParticlesPerTick, 250); // the heads step from the next tick on
    const CParticleSource& middle = light->GetSources()[0];
    EXPECT_FLOAT_EQ(middle.values[0], 5.0f);
    EXPECT_FLOAT_EQ(middle.values[1], 5.0f);
    EXPECT_FLOAT_EQ(middle.values[2], 1.3f);
    EXPECT_FLOAT_EQ(middle.values[5], 0.5f); // straight up
    EXPECT_EQ(middle.GetInt(12), 20);
    for (int i = 1; i < 10; ++i) {
        const CParticleSource& head = light->GetSources()[i];
        EXPECT_LE(std::hypot(head.values[0] - 5.0f, head.values[1] - 5.0f), 0.6f + 1e-5f);
        EXPECT_NEAR((CVector{head.values[3], head.values[4], head.values[5]}).Length(), 0.5f, 1e-5f);
    }

    const auto& particles = light->GetParticles();
    ASSERT_GT(particles.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const CParticleRecord& marker = *particles[i];
        EXPECT_EQ(marker.counter, i / 2 + 1);
        EXPECT_EQ(marker.frameTimer, i % 2);
        EXPECT_EQ(marker.life, 10);
        if (i % 2 == 0) {
            EXPECT_EQ(marker.size, 0.0f);
        } else {
            EXPECT_GE(marker.frame, 12);
            EXPECT_EQ(marker.size, marker.vector2.x);
        }
    }
    EXPECT_FLOAT_EQ(particles[1]->size, 0.8f); // the middle head's flash
    // Then glows around the middle head while fewer than 200 particles exist, then trails.
    ASSERT_GT(particles.size(), 200u);
    for (size_t i = 20; i < particles.size(); ++i) {
        const bool glow = i < 200;
        EXPECT_EQ(particles[i]->colour, glow ? 0x40FFFFFFu : 0xFFFFFFFFu);
        EXPECT_EQ(particles[i]->frame, glow ? 8 : 1);
        EXPECT_TRUE(glow ? particles[i]->life >= 6 && particles[i]->life <= 9 : particles[i]->life == 6);
    }

    // A flash dies at its first update; a follower rides its head.
    light->Segment();
    EXPECT_EQ(light->m_ParticlesPerTick, 50);
    EXPECT_EQ(particles[1]->dead, 1);
    EXPECT_EQ(particles[0]->dead, 0);
    EXPECT_FLOAT_EQ(particles[0]->position.z, 1.8f);
    EXPECT_FLOAT_EQ(particles[0]->size, 0.1f);
}

TEST_F(ParticleTest, TendrilGlowsStopAfterFiveStepsAndTheEmissionAfterTen)
{
    CParticle* light = manager.CreateParticle(8240);
    light->m_ParticleSize = 1.0f;
    for (int tick = 1; tick <= 11; ++tick) {
        const int32_t stepsBefore = light->GetSources().GetSize() ? light->GetSources()[0].GetInt(13) : 0;
        const size_t before = light->GetParticles().size();
        light->Segment();
        int glows = 0;
        for (size_t i = before; i < light->GetParticles().size(); ++i)
            glows += light->GetParticles()[i]->frame == 8 && light->GetParticles()[i]->counter == 0 ? 1 : 0;
        if (tick > 1 && stepsBefore + 1 >= 5) {
            EXPECT_EQ(glows, 0) << tick;
        }
        // The heads step from the second tick on; the tenth step stops the emission.
        EXPECT_EQ((light->GetState() & CParticle::kEmitting) == 0, tick == 11) << tick;
    }
    // Trails fade with alphas 63, 44, 20 and 0.
    CParticleRecord trail{};
    trail.counter = 0;
    trail.frameTimer = 1;
    trail.frame = 1;
    trail.life = 6;
    trail.vector2.x = 0.08f;
    std::vector<uint32_t> alphas;
    while (light->m_UpdateCallback(*light, trail) != 0)
        alphas.push_back(trail.colour >> 24);
    EXPECT_EQ(alphas, (std::vector<uint32_t>{63, 63, 63, 44, 20, 0}));
}

TEST_F(ParticleTest, WithSizeZeroTheHeadsStartOnTheGroundPointAndFlashesLiveOut)
{
    CParticle* light = manager.CreateParticle(8240);
    light->m_ParticleSize = 0.0f;
    light->Segment();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(light->GetSources()[i].values[0], 0.0f);
        EXPECT_EQ(light->GetSources()[i].values[1], 0.0f);
        EXPECT_FLOAT_EQ(light->GetSources()[i].values[2], 0.3f);
    }
    CParticleRecord flash = *light->GetParticles()[1];
    int updates = 0;
    while (light->m_UpdateCallback(*light, flash) != 0)
        ++updates;
    EXPECT_EQ(updates, 10);
}

} // namespace
