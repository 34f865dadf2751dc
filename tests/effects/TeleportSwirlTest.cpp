// The teleport swirl: its rate, its glow, and the sparks' climb, turn, frames and alpha.
#include <cmath>
#include <limits>

#include "CarriedBehaviourFixture.h"

namespace {

using TeleportSwirlTest = CarriedBehaviourTest;

TEST_F(TeleportSwirlTest, TheRateAndTheGlowFollowTheParticleSize)
{
    struct Case {
        float size;
        size_t firstTick; // glow included
        bool glowShows;
    };
    // Below 0.1 the rate truncates to 0 before the first emission: not even the glow appears.
    const Case cases[] = {{0.05f, 0, false}, {0.5f, 5, false}, {1.0f, 10, true}, {1.25f, 12, true}};
    for (const Case& c : cases) {
        CParticle* system = MakeFree(8254, {1.0f, 2.0f, 3.0f});
        EXPECT_EQ(system->m_Additive, 1);
        system->m_ParticleSize = c.size;
        system->Segment();
        const auto& particles = system->GetParticles();
        ASSERT_EQ(particles.size(), c.firstTick) << c.size;
        if (c.firstTick == 0) {
            EXPECT_EQ(system->Segment(), 0);
            continue;
        }
        const CParticleRecord& glow = *particles[0];
        EXPECT_EQ(glow.counter, 1);
        EXPECT_EQ(glow.colour, 0x60FFFFFFu);
        EXPECT_EQ(glow.frame, 15);
        EXPECT_FLOAT_EQ(glow.position.z, 3.0f + 6.4f);
        for (size_t i = 1; i < particles.size(); ++i) {
            const CParticleRecord& spark = *particles[i];
            EXPECT_EQ(spark.counter, 0);
            EXPECT_EQ(spark.colour, 0x40FFFFFFu);
            EXPECT_LE(Horizontal(spark.position, {1.0f, 2.0f, 3.0f}), 2.5f + 1e-5f);
            // The inner sparks turn with +0.1 and the later frames, the outer with -0.1 and frames 0 to 3.
            EXPECT_EQ(spark.frame >= 4, spark.vector1.y > 0.0f);
            EXPECT_NEAR(std::abs(spark.vector1.y), std::sin(0.1f), 1e-6f);
        }
        system->Segment();
        if (c.glowShows) {
            EXPECT_GE(glow.size, 1.2f);
            EXPECT_LE(glow.size, 1.8f);
        } else {
            EXPECT_EQ(glow.size, 0.0f);
        }
        system->StopEmitting();
        system->Segment();
        EXPECT_NE(glow.dead, 0);
        // The sparks climb out of the column and the system ends.
        system->Detach();
        EXPECT_GT(TicksToEnd(*system, 400), 0) << c.size;
        system->Clear();
    }
}

TEST_F(TeleportSwirlTest, SparksThatCannotClimbLiveOutTheirLife)
{
    // A server's scale that takes the size to 0 or below, or to no number, stops the climb: the sparks
    // then end by their life of 10 updates, and the system with them.
    for (float size : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        CParticle* system = MakeFree(8254, {0.0f, 0.0f, 0.0f});
        for (int tick = 0; tick < 3; ++tick)
            system->Segment();
        ASSERT_GT(system->GetParticles().size(), 1u);
        system->Detach();
        system->m_ParticleSize = size;
        const int ticks = TicksToEnd(*system, 400);
        EXPECT_GT(ticks, 0) << size;
        EXPECT_LE(ticks, 12) << size;
        system->Clear();
    }
}

TEST_F(TeleportSwirlTest, ASparksAlphaFallsWithItsHeightAndItDiesAboveEight)
{
    CParticle* system = MakeFree(8254, {0.0f, 0.0f, 10.0f});
    system->Segment();
    struct Case {
        float height;
        int alpha; // -1: past the top
    };
    const Case cases[] = {{-1.0f, 64}, {0.0f, 63}, {4.0f, 38}, {8.0f, 13}, {8.01f, -1}};
    for (const Case& c : cases) {
        CParticleRecord p{};
        p.counter = 0;
        p.life = 10;
        p.colour = 0x40FFFFFF;
        p.frameTimer = 3;
        p.vector1 = {1.0f, 0.0f, 0.0f}; // no turn, no rise
        p.vector2 = {1.0f, 0.0f, 0.25f};
        p.position = {1.0f, 0.0f, 10.0f + c.height};
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        if (c.alpha < 0) {
            EXPECT_EQ(p.life, 0);
            EXPECT_EQ(p.size, 0.0f);
            EXPECT_EQ(p.colour, 0x00FFFFFFu);
            EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
            continue;
        }
        EXPECT_EQ(Alpha(p), c.alpha) << c.height;
        EXPECT_FLOAT_EQ(p.size, 0.25f);
    }
}

TEST_F(TeleportSwirlTest, SparksTurnAroundTheAxisAndRunTheirFrameGroups)
{
    CParticle* system = MakeFree(8254, {0.0f, 0.0f, 0.0f});
    system->Segment();
    struct Case {
        int frame, next;
    };
    // Frames 0 to 3 cycle, and so do 4 to 14.
    for (const Case c : {Case{2, 3}, Case{3, 0}, Case{13, 14}, Case{14, 4}}) {
        CParticleRecord p{};
        p.life = 10;
        p.frame = c.frame;
        p.frameTimer = 1;
        const float b = 0.1f;
        p.vector1 = {std::cos(b), std::sin(b), 0.05f};
        p.vector2 = {1.0f, 0.0f, 0.3f};
        system->m_UpdateCallback(*system, p);
        EXPECT_EQ(p.frame, c.next);
        EXPECT_EQ(p.frameTimer, 3);
        // The offset keeps its length and turns; the spark rises by size x rise, the rise grows 3 %.
        EXPECT_FLOAT_EQ(std::hypot(p.position.x, p.position.y), 1.0f);
        EXPECT_FLOAT_EQ(p.position.y, -std::sin(b));
        EXPECT_FLOAT_EQ(p.position.z, 0.05f);
        EXPECT_FLOAT_EQ(p.vector1.z, 0.05f * 1.03f);
    }
}

} // namespace
