// The falling spray: one burst along its jets, the carrier left in the second tick, terminal speed,
// the end below height 0.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ParticleTestSupport.h"

namespace {

TEST_F(ParticleTest, TheFallingSprayBurstsOnceAlongItsJetsAndLeavesItsCarrier)
{
    ParticleTestCarrier carrier;
    carrier.parts["bd01"] = {1.0f, 1.0f, 2.0f};
    CParticle* spray = manager.CreateParticle(8245);
    const int jets = spray->GetSources().GetSize();
    EXPECT_TRUE(jets >= 4 && jets <= 8);
    spray->AttachTo(&carrier);
    spray->Segment();
    ASSERT_EQ(spray->GetParticles().size(), 45u);
    // Every droplet of a jet leaves in the jet's direction, at 0.5 to 1.5 times its width.
    std::map<int, CVector> directions;
    for (const CParticleRecord* p : spray->GetParticles()) {
        EXPECT_EQ(p->frame, 12);
        EXPECT_FLOAT_EQ(p->position.z, 2.0f);
        const float speed = std::hypot(p->vector3.x, p->vector3.y);
        int jet = -1;
        for (int k = 0; k < jets; ++k) {
            const float a = spray->GetSources()[k].values[4];
            const float w = spray->GetSources()[k].values[3];
            if (std::fabs(p->vector3.x - std::sin(a) * speed) < 1e-5f &&
                std::fabs(p->vector3.y - std::cos(a) * speed) < 1e-5f && speed >= 0.5f * w - 1e-6f &&
                speed <= 1.5f * w + 1e-6f)
                jet = k;
        }
        EXPECT_GE(jet, 0);
        EXPECT_TRUE(p->vector1.z >= -0.18f && p->vector1.z < -0.06f);
        EXPECT_TRUE(p->vector1.y >= -0.6f && p->vector1.y < -0.2f);
    }

    spray->Segment();
    EXPECT_EQ(spray->GetCarrier(), nullptr);
    EXPECT_TRUE(carrier.attached.empty());
    EXPECT_FLOAT_EQ(spray->m_LocalPosition.z, 2.0f);
    EXPECT_EQ(spray->GetState() & CParticle::kEmitting, 0u);
    EXPECT_EQ(spray->GetParticles().size(), 45u);

    // Droplets fall at most at their terminal speed and the system ends below height 0.
    int ticks = 0;
    while (spray->Segment() != 0 && ticks < 100) {
        ++ticks;
        for (const CParticleRecord* p : spray->GetParticles())
            EXPECT_GE(p->vector3.z, p->vector1.y);
    }
    EXPECT_LT(ticks, 100);
}

TEST_F(ParticleTest, ADropletBelowTheGroundDiesAtOnceAndOthersReachTerminalSpeed)
{
    CParticle* spray = manager.CreateParticle(8244);
    CParticleRecord p{};
    spray->m_EmitterPosition = {0.0f, 0.0f, -0.5f};
    // The jets are set up by the first tick's source step.
    for (int k = 0; k < spray->GetSources().GetSize(); ++k)
        spray->m_SourceCallback(*spray, spray->GetSources()[k]);
    ASSERT_EQ(spray->m_InitCallback(*spray, p, 0), 1);
    EXPECT_EQ(spray->m_UpdateCallback(*spray, p), 0);

    spray->m_EmitterPosition = {0.0f, 0.0f, 100.0f};
    spray->m_InitCallback(*spray, p, 0);
    p.vector1.z = -0.06f;
    p.vector1.y = -0.6f;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(spray->m_UpdateCallback(*spray, p), 1);
    EXPECT_FLOAT_EQ(p.vector3.z, -0.6f);
}

} // namespace
