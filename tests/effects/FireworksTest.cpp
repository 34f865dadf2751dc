// The fireworks fountain: the keeper, the launchers' bursts and the sparks' fall and fade.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

// Checks the fireworks system through its keeper particle, its three launchers and single sparks.
// SetUp makes a free system and runs one tick, so that the keeper exists and the launchers have
// started before a test body begins. A launcher is a source that holds its wait in slot 3 and its
// remaining burst in slot 4. The keeper is followed through Segment(), while sparks and launcher
// waits are tested by calling the system's callbacks directly, which steps one record or source
// without running a whole tick.
class FireworksTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        system = manager.CreateParticle(8201);
        system->m_LocalPosition = {1.0f, 1.0f, 0.0f};
        system->AttachTo(nullptr);
        system->Segment();
    }
    // Every launcher firing (burst > 0) or idle.
    void SetLaunchers(int32_t burst)
    {
        // All three launchers get the same state, so the outcome does not depend on which of them
        // a new spark is given to.
        for (int k = 0; k < 3; ++k) {
            system->GetSources()[k].SetInt(4, burst);
            system->GetSources()[k].SetInt(3, 50);
        }
    }
    CParticle* system = nullptr;
};

TEST_F(FireworksTest, TheKeeperFlickersWhileTheSystemEmits)
{
    EXPECT_EQ(system->m_Additive, 1);
    ASSERT_FALSE(system->GetParticles().empty());
    // The keeper is the first record of the first tick and is told apart by counter 1. The pointer
    // is held over the ticks below, so the record must stay in the list until it is seen dead.
    CParticleRecord* keeper = system->GetParticles()[0];
    EXPECT_EQ(keeper->counter, 1);
    EXPECT_EQ(keeper->frame, 15);
    EXPECT_EQ(keeper->size, 0.0f);
    // The first tick starts a burst on every launcher (their waits start at 0).
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(system->GetSources()[k].GetInt(4), 1);
        EXPECT_LE(system->GetSources()[k].GetInt(4), 7);
    }
    for (int tick = 0; tick < 5; ++tick) {
        system->Segment();
        EXPECT_GE(keeper->size, 0.03f);
        EXPECT_LE(keeper->size, 0.3f);
    }
    // Detaching stops the emission, and the keeper goes in the very next tick.
    system->Detach();
    system->Segment();
    EXPECT_EQ(keeper->dead, 1);
}

TEST_F(FireworksTest, AnIdleLaunchersSparkLivesForOneUpdate)
{
    SetLaunchers(0);
    CParticleRecord p{};
    ASSERT_EQ(system->m_InitCallback(*system, p, 3), 1);
    EXPECT_EQ(p.counter, 0);
    // A life of 1 is used up by the first update, so the callback below already returns 0.
    EXPECT_EQ(p.life, 1);
    EXPECT_FLOAT_EQ(p.size, 0.01f);
    EXPECT_LE(std::abs(p.position.x - 1.0f), 0.05f + 0.0001f);
    EXPECT_EQ(p.position.z, 0.0f);
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

TEST_F(FireworksTest, AFiredSparkGrowsShrinksFallsAndFades)
{
    SetLaunchers(5);
    CParticleRecord p{};
    ASSERT_EQ(system->m_InitCallback(*system, p, 3), 1);
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_FLOAT_EQ(p.vector1.x, 0.2f);
    ASSERT_LT(p.frame, 12);
    // Clearing the low two bits gives the first frame of the spark's group of four. A spark born
    // at frame 6 has group 4 and runs on through 7, 4, 5 and 6.
    const int32_t group = p.frame & ~3;
    // The starting size waits in vector1.x while the shown size is still 0. The first update
    // shrinks it before showing it, so 0.18 is the largest size seen.
    float size = 0.2f;
    float vz = p.vector3.z;
    int32_t frame = p.frame;
    for (int update = 1; update <= 28; ++update) {
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1) << update;
        size *= 0.9f;
        vz -= 0.3f * 0.06f;
        frame = group + ((frame + 1) & 3);
        EXPECT_FLOAT_EQ(p.size, size) << update;
        // Alpha drops by 9 an update, from 246 after the first to 255 - 252 = 3 after the 28th,
        // while the colour stays white.
        EXPECT_EQ(p.colour, ((255u - 9u * static_cast<uint32_t>(update)) << 24) | 0xFFFFFFu);
        EXPECT_EQ(p.frame, frame);
        EXPECT_FLOAT_EQ(p.vector3.z, vz);
    }
    // Alpha 3 is below 10: the 29th update ends it.
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

TEST_F(FireworksTest, ALauncherWaitsBetweenBursts)
{
    CParticleSource& launcher = system->GetSources()[0];
    // One tick of burst is left, so the next source step ends it and draws the wait.
    launcher.SetInt(4, 1);
    system->m_SourceCallback(*system, launcher);
    EXPECT_EQ(launcher.GetInt(4), 0);
    const int32_t wait = launcher.GetInt(3);
    EXPECT_GE(wait, 3);
    EXPECT_LE(wait, 36);
    // The step that uses up the wait also starts the next burst, so a wait of 3 gives two idle
    // steps here and fires on the third, after the loop.
    for (int32_t t = 1; t < wait; ++t) {
        system->m_SourceCallback(*system, launcher);
        EXPECT_EQ(launcher.GetInt(4), 0);
    }
    system->m_SourceCallback(*system, launcher);
    EXPECT_GE(launcher.GetInt(4), 1);
    EXPECT_LT(launcher.values[0], 6.2832f);
    EXPECT_LT(launcher.values[1], 0.1746f);
    EXPECT_GE(launcher.values[2], 0.4f);
    EXPECT_LE(launcher.values[2], 1.0f);
}

} // namespace
