// The volcanic plume: slow smoke puffs high above the emitter and quick blobs rising from it.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

TEST_F(ParticleTest, VolcanoPuffsAndBlobsLiveByTheirOwnFrameTimes)
{
    CParticle* system = manager.CreateParticle(8197);
    EXPECT_EQ(system->m_EmissionChance, 88);
    EXPECT_EQ(system->m_ParticlesPerTick, 2);
    EXPECT_EQ(system->m_MaxParticles, 400);
    system->m_LocalPosition = {0.0f, 0.0f, 2.0f};
    system->AttachTo(nullptr);
    system->Segment();
    struct Case {
        // The counter tells the two kinds apart and is also the number of ticks each frame is
        // shown: 16 x 8 = 128 and 16 x 4 = 64.
        int32_t counter;
        int lifetime;
    };
    // A puff shows each of the 16 frames for 8 ticks, a blob for 4.
    for (const Case c : {Case{8, 128}, Case{4, 64}}) {
        CParticleRecord p{};
        int tries = 0;
        // The init picks the kind at random, so it is repeated until the wanted one comes up; the
        // assertion after the loop stops the test if 100 tries did not bring it.
        do {
            system->m_InitCallback(*system, p, 0);
        } while (p.counter != c.counter && ++tries < 100);
        ASSERT_EQ(p.counter, c.counter);
        const CVector start = p.position;
        const float drift = std::hypot(p.vector3.x, p.vector3.y);
        if (c.counter == 8) {
            EXPECT_GE(start.z, 2.0f + 4.0f - 0.25f);
            EXPECT_LE(start.z, 2.0f + 4.0f + 0.25f);
            EXPECT_FLOAT_EQ(drift, 0.2f);
            EXPECT_FLOAT_EQ(p.size, 2.5f);
        } else {
            EXPECT_EQ(start.z, 2.0f);
            EXPECT_LE(std::hypot(start.x, start.y), 0.3f + 0.0001f);
            EXPECT_FLOAT_EQ(p.size, 2.5f * 0.3f);
        }
        int updates = 0;
        while (system->m_UpdateCallback(*system, p) != 0) {
            ++updates;
            // Whole-number division: a puff shows frame 0 for updates 1 to 7 and frame 1 from
            // update 8 on.
            EXPECT_EQ(p.frame, updates / c.counter) << updates;
            if (c.counter == 4) {
                EXPECT_FLOAT_EQ(p.position.z - start.z, 0.0625f * static_cast<float>(updates));
            }
        }
        // The call that returns 0 is not counted in the loop, so a puff gives 127 + 1.
        EXPECT_EQ(updates + 1, c.lifetime);
        if (c.counter == 8) {
            // The sideways drift has decayed to about 1 % (0.965 per tick).
            const float left = std::hypot(p.vector3.x, p.vector3.y) / drift;
            EXPECT_NEAR(left, 0.0105f, 0.0005f);
            // Only the 127 surviving updates shrink the puff, from 2.5 to about 0.70; the one that
            // ends it leaves the size alone.
            EXPECT_FLOAT_EQ(p.size, 2.5f * std::pow(0.99f, 127.0f));
        }
    }
}

TEST_F(ParticleTest, AVolcanoMakesMostlyPuffs)
{
    CParticle* system = manager.CreateParticle(8197);
    system->AttachTo(nullptr);
    system->Segment();
    int puffs = 0;
    for (int i = 0; i < 1000; ++i) {
        CParticleRecord p{};
        system->m_InitCallback(*system, p, i);
        puffs += p.counter == 8 ? 1 : 0;
    }
    // Six in ten are puffs. The spread of such a count is about 15, so a margin of 60 leaves room
    // for any ordinary run of the random numbers.
    EXPECT_NEAR(puffs, 600, 60);
}

} // namespace
