// The effect auras: head symbols, side glows, orbiting heads and body sparkles.
#include <cmath>

#include "CarriedBehaviourFixture.h"

namespace {

using EffectAurasTest = CarriedBehaviourTest;

constexpr float kAuraPi = 3.14159265f;

TEST_F(EffectAurasTest, EachAuraMakesItsCountOfSymbolsAndGlows)
{
    struct Case {
        int32_t type;
        size_t count;
        int32_t frame;
        float height; // above the head, after an update
    };
    unit.parts["hd"] = {10.0f, 20.0f, 1.7f};
    const Case cases[] = {{8260, 1, 0, 2.7f}, {8261, 5, 1, 2.7f}, {8262, 1, 2, 2.7f},
                          {8268, 1, 3, 3.4f}, {8263, 2, 3, -1.0f}};
    for (const Case& c : cases) {
        CParticle* system = MakeCarried(c.type, unit);
        EXPECT_EQ(system->m_Additive, 1);
        for (int tick = 0; tick < 4; ++tick)
            system->Segment();
        const auto& particles = system->GetParticles();
        ASSERT_EQ(particles.size(), c.count) << c.type;
        for (size_t i = 0; i < particles.size(); ++i) {
            EXPECT_EQ(particles[i]->frame, c.frame);
            EXPECT_EQ(particles[i]->colour, 0xFFFFFFFFu);
            EXPECT_GT(particles[i]->size, 0.0f);
            if (c.height > 0.0f) {
                EXPECT_FLOAT_EQ(particles[i]->position.z, c.height) << c.type;
            }
        }
        if (c.type == 8263) {
            EXPECT_EQ(particles[0]->vector1.x, -1.0f);
            EXPECT_EQ(particles[1]->vector1.x, 1.0f);
        }
        if (c.type == 8261) {
            // Five symbols born a fifth of a turn apart on a circle of 0.5, turning by 0.07 a tick; the
            // first tick made three, so the last two lag by one turn step.
            for (size_t i = 0; i < 5; ++i) {
                EXPECT_NEAR(Horizontal(particles[i]->position, {10.0f, 20.0f, 0.0f}), 0.5f, 1e-5f);
                const float a0 = std::atan2(particles[0]->vector1.y, particles[0]->vector1.x);
                const float ai = std::atan2(particles[i]->vector1.y, particles[i]->vector1.x);
                const float lag = i >= 3 ? 0.07f : 0.0f;
                EXPECT_NEAR(std::remainder(ai - a0 - 0.4f * kAuraPi * static_cast<float>(i) - lag, 2.0f * kAuraPi),
                            0.0f, 1e-4f);
            }
        }
        // The state ends: the aura shrinks away and the system ends.
        system->Detach();
        EXPECT_GT(TicksToEnd(*system, 200), 0) << c.type;
        EXPECT_LT(system->m_ParticleSize, 0.02f);
    }
}

TEST_F(EffectAurasTest, SideGlowsSettleAtTheCarriersSidesAndTurnWithIt)
{
    CParticle* system = MakeCarried(8263, unit);
    for (int tick = 0; tick < 80; ++tick)
        system->Segment();
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 2u);
    // Reach = radius 2 x 0.65; the height settles at 4/3 s above the body.
    EXPECT_NEAR(particles[0]->position.x, 10.0f - 1.3f, 1e-4f);
    EXPECT_NEAR(particles[1]->position.x, 10.0f + 1.3f, 1e-4f);
    EXPECT_NEAR(particles[0]->position.z, 1.0f + 4.0f / 3.0f, 1e-4f);
    // A quarter turn about z: the X axis points along y.
    unit.m_LocalOrientation = {std::cos(kAuraPi / 4.0f), 0.0f, 0.0f, std::sin(kAuraPi / 4.0f)};
    for (int tick = 0; tick < 80; ++tick)
        system->Segment();
    EXPECT_NEAR(particles[0]->position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(particles[0]->position.y, 20.0f - 1.3f, 1e-4f);
    EXPECT_NEAR(particles[1]->position.y, 20.0f + 1.3f, 1e-4f);
}

TEST_F(EffectAurasTest, OrbitingHeadsCircleTheMiddleAndTrailSparks)
{
    CParticle* system = MakeCarried(8264, unit);
    system->Segment();
    system->Segment();
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 8u); // two heads, then four tries a tick
    // First update: R = radius 2 / 2, phases pi and 0.
    const CVector body{10.0f, 20.0f, 1.0f};
    EXPECT_NEAR(particles[0]->position.x, body.x - 1.0f, 1e-4f);
    EXPECT_NEAR(particles[0]->position.z, body.z + 0.5f, 1e-4f);
    EXPECT_NEAR(particles[1]->position.x, body.x + 1.0f, 1e-4f);
    EXPECT_NEAR(particles[1]->position.z, body.z + 0.5f, 1e-4f);
    for (int tick = 0; tick < 30; ++tick) {
        system->Segment();
        for (int h = 0; h < 2; ++h) {
            const CParticleRecord& head = *particles[h];
            EXPECT_EQ(head.counter, 1);
            const float n = 1.0f / std::sqrt(1.0f + 0.25f * std::pow(std::sin(head.vector2.x - 0.12f), 2.0f));
            EXPECT_NEAR(Horizontal(head.position, body), n, 1e-4f);
        }
    }
    for (size_t i = 2; i < particles.size(); ++i) {
        EXPECT_EQ(particles[i]->counter, 0);
        EXPECT_LE(particles[i]->life, 7);
    }
    system->Detach();
    EXPECT_GT(TicksToEnd(*system, 100), 0);
}

TEST_F(EffectAurasTest, BodySparklesThickenWhileTheUnitRunsAndStopWhenItDies)
{
    CParticle* system = MakeCarried(8269, unit);
    system->Segment();
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0]->life, 20);
    // Inside a ball of 0.8 x the carrier's radius around the hand.
    const CVector hand = unit.hand;
    const CVector d{particles[0]->position.x - hand.x, particles[0]->position.y - hand.y,
                    particles[0]->position.z - hand.z};
    EXPECT_LE(d.Length(), 0.8f * 2.0f + 1e-5f);
    unit.movementMode = 3;
    system->Segment();
    EXPECT_EQ(system->m_ParticlesPerTick, 4);
    EXPECT_EQ(particles.back()->life, 5);
    system->Segment();
    EXPECT_EQ(particles.size(), 6u);
    unit.movementMode = 0;
    unit.dead = true;
    system->Segment();
    // The dead carrier stops the system at its next particle.
    EXPECT_EQ(system->GetCarrier(), nullptr);
    EXPECT_EQ(system->GetState() & (CParticle::kEmitting | CParticle::kStaysWithoutParticles), 0u);
    EXPECT_GT(TicksToEnd(*system, 30), 0);
}

} // namespace
