// Healing sparkles: a ball around the body, slowing outward drift, a fading alpha.
#include <cmath>

#include "CarriedBehaviourFixture.h"

namespace {

using HealingSparklesTest = CarriedBehaviourTest;

TEST_F(HealingSparklesTest, ASparkleDriftsOutwardsTwentyTimesAndFades)
{
    CParticle* system = MakeCarried(8271, unit);
    EXPECT_EQ(system->m_Additive, 1);
    system->m_ParticleSize = 2.0f;
    system->Segment();
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 8u);
    const CVector body{10.0f, 20.0f, 1.0f};
    CParticleRecord& p = *particles[0];
    const CVector born = p.position;
    const CVector offset{born.x - body.x, born.y - body.y, born.z - body.z};
    ASSERT_LT(offset.Length(), 2.0f);
    ASSERT_GT(offset.Length(), 0.0f);
    EXPECT_NEAR(p.vector3.Length(), 0.2f, 1e-6f);
    const int alphas[] = {255, 128, 64, 32, 0};
    for (int update = 1; update <= 20; ++update) {
        system->Segment();
        EXPECT_EQ(p.life, 20 - update);
        EXPECT_EQ(Alpha(p), p.life >= 4 ? 255 : alphas[4 - p.life]);
        if (update == 1) {
            EXPECT_GE(p.size, 0.8f * 2.0f * 0.04f);
            EXPECT_LE(p.size, 1.2f * 2.0f * 0.04f);
        }
    }
    // s x (1 - 0.9^20) along the direction it was born in.
    const CVector moved{p.position.x - born.x, p.position.y - born.y, p.position.z - born.z};
    EXPECT_NEAR(moved.Length(), 2.0f * (1.0f - std::pow(0.9f, 20.0f)), 1e-4f);
    EXPECT_NEAR(moved.Dot(offset) / (moved.Length() * offset.Length()), 1.0f, 1e-5f);
    system->Segment();
    EXPECT_NE(p.dead, 0);
}

TEST_F(HealingSparklesTest, ASparkleAtTheCentreStaysAndTheSystemStopsWithoutItsCarrier)
{
    CParticle* system = MakeCarried(8271, unit);
    system->m_ParticleSize = 0.0f; // every offset is 0
    system->Segment();
    CParticleRecord& p = *system->GetParticles()[0];
    EXPECT_EQ(p.vector3.Length(), 0.0f);
    system->Segment();
    EXPECT_FLOAT_EQ(p.position.z, 1.0f);
    // The carrier goes: the system detaches at the next update and ends when its sparkles have faded.
    unit.SetState(unit.GetState() | 0x1);
    system->Segment();
    EXPECT_EQ(system->GetCarrier(), nullptr);
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    EXPECT_GT(TicksToEnd(*system, 25), 0);
    unit.SetState(unit.GetState() & ~0x1u);
}

} // namespace
