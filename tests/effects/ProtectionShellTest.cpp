// Protection shells: the round shell of a standing carrier, the pull back behind the motion, the
// rates and lives of the four types, no emission without a carrier.
#include <gtest/gtest.h>

#include <limits>

#include "ParticleTestSupport.h"

namespace {

// Ties shells to a sphere-bounded carrier at (5, 5, 0), steps them with Segment and reads the
// results from the two sources and the particle records. Source 0 carries the shell's centre and
// smoothed radius, source 1 the carrier's motion. Where one particle must be followed, a test
// copies its record and hands the copy to m_UpdateCallback, so the live particle is not aged. The
// carrier is a member of the derived fixture and is destroyed before the manager, so the tests
// that attach it call AttachTo(nullptr) before they end.
class ProtectionShellTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = 1.0f;
        carrier.volume.centre = {0.0f, 0.0f, 1.0f};
        carrier.m_WorldPosition = {5.0f, 5.0f, 0.0f};
    }
    ParticleTestCarrier carrier;
};

TEST_F(ProtectionShellTest, AStandingCarrierGetsARoundShellOfTheSmoothedRadius)
{
    CParticle* shell = manager.CreateParticle(8213);
    shell->m_ParticleSize = 2.0f;
    shell->AttachTo(&carrier);
    shell->Segment();
    ASSERT_EQ(shell->GetSources().GetSize(), 2);
    EXPECT_EQ(shell->m_ParticlesPerTick, 12);
    // The first tick takes the full target, 1.2 x the bounding radius of 1, with no smoothing.
    // After the carrier grows to radius 2 the target is 2.4, and one tick brings 0.9 x 1.2 + 0.1 x
    // 2.4 = 1.32.
    const float radius = shell->GetSources()[0].values[6];
    EXPECT_FLOAT_EQ(radius, 1.2f);
    ASSERT_FALSE(shell->GetParticles().empty());
    for (const CParticleRecord* p : shell->GetParticles()) {
        // The shell's centre is the carrier's position plus the centre of its volume: (5, 5, 0) +
        // (0, 0, 1). The particles lie at 0.65 x 1.2 = 0.78 from it.
        const CVector d{p->position.x - 5.0f, p->position.y - 5.0f, p->position.z - 1.0f};
        EXPECT_NEAR(d.Length(), 0.65f * radius, 1e-5f);
        EXPECT_EQ(p->life, 15);
        EXPECT_NEAR(p->size, 0.01f * p->vector3.x * radius * 1.6f, 1e-6f);
    }
    // The radius follows a grown carrier by a tenth of the difference per tick.
    carrier.volume.radius = 2.0f;
    shell->Segment();
    EXPECT_FLOAT_EQ(shell->GetSources()[0].values[6], 0.9f * 1.2f + 0.1f * 2.4f);
    shell->AttachTo(nullptr);
}

TEST_F(ProtectionShellTest, ParticlesBehindTheMotionArePulledBackAndThoseAsideStay)
{
    CParticle* shell = manager.CreateParticle(8214);
    shell->AttachTo(&carrier);
    shell->Segment();
    // The motion is the difference between two ticks, so a first Segment must have recorded the
    // old place before the carrier moves.
    carrier.m_WorldPosition.x += 1.0f;
    shell->Segment();
    const CVector motion{shell->GetSources()[1].values[0], shell->GetSources()[1].values[1],
                         shell->GetSources()[1].values[2]};
    EXPECT_FLOAT_EQ(motion.x, 1.0f);
    EXPECT_FLOAT_EQ(shell->GetSources()[0].values[8], 1.0f);
    const float centreZ = shell->GetSources()[0].values[2];
    EXPECT_FLOAT_EQ(centreZ, 1.0f);
    CParticleRecord p = *shell->GetParticles()[0];
    struct Case {
        CVector place;
        float pulled; // along x, after the 0.01 radian turn
    };
    // The motion points along +x. The place behind is pulled back by the whole step of 1, the one
    // ahead not at all. The middle one lies 0.01 radian off the y axis, so after the turn it is
    // still almost square to the motion.
    const Case cases[] = {{{-2.0f, 0.0f, 0.0f}, -1.0f}, {{0.5f * std::sin(0.01f), 0.5f * std::cos(0.01f), 0.0f}, 0.0f}, {{2.0f, 0.0f, 0.0f}, 0.0f}};
    for (const Case& c : cases) {
        p.vector1 = c.place;
        // The one copy serves all three cases and is changed by the callback, so its place and
        // life are set anew before each update.
        p.life = 10;
        ASSERT_EQ(shell->m_UpdateCallback(*shell, p), 1);
        // The callback turns the offset in place, so the expected position uses the offset after
        // the call, around the moved centre at x = 6.
        const CVector turned = p.vector1;
        EXPECT_NEAR(p.position.x, 6.0f + turned.x + c.pulled, 1e-3f);
        EXPECT_NEAR(p.position.y, 5.0f + turned.y, 1e-4f);
        EXPECT_NEAR(p.position.z, centreZ + turned.z, 1e-4f);
    }
    shell->AttachTo(nullptr);
}

TEST_F(ProtectionShellTest, TheTypesDifferInLifeRateAndSize)
{
    struct Case {
        int32_t type;
        int32_t life;
        int32_t perTick; // at particle size 1
        float sizeFactor;
        float firstSize; // table value at a full life
    };
    // The short-lived type makes up for its life with its rate: 4 x 24 = 96 tries in one life
    // against 15 x 6 = 90 for the others.
    const Case cases[] = {{8213, 15, 6, 1.6f, 0.01f}, {8214, 15, 6, 1.0f, 0.01f}, {8215, 15, 6, 2.0f, 0.01f},
                          {8218, 4, 24, 1.0f, 0.015f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CParticle* shell = manager.CreateParticle(c.type);
        EXPECT_EQ(shell->m_EmissionChance, 90);
        EXPECT_EQ(shell->m_Additive, 1);
        shell->AttachTo(&carrier);
        shell->Segment();
        EXPECT_EQ(shell->m_ParticlesPerTick, c.perTick);
        const float radius = shell->GetSources()[0].values[6];
        CParticleRecord p = *shell->GetParticles()[0];
        EXPECT_EQ(p.life, c.life);
        EXPECT_NEAR(p.size, c.firstSize * p.vector3.x * radius * c.sizeFactor, 1e-6f);
        int updates = 0;
        // The update that uses up the life returns 0 and is not counted, so a life of 15 gives 14
        // counted updates.
        while (shell->m_UpdateCallback(*shell, p) != 0)
            ++updates;
        EXPECT_EQ(updates, c.life - 1);
        shell->AttachTo(nullptr);
    }
}

TEST_F(ProtectionShellTest, TheRateRoundsHalvesToEvenAndStaysWithinTheCap)
{
    struct Case {
        int32_t type;
        float size;
        int32_t perTick;
    };
    // 4.5 and 4.5 give 4, 7.5 gives 8; a server's size too large or not a number stays in bounds.
    const Case cases[] = {{8213, 0.75f, 4},  {8214, 1.25f, 8},  {8218, 0.1875f, 4},
                          {8215, 1e9f, 500}, {8213, -2.0f, 0}, {8213, std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        CParticle* shell = manager.CreateParticle(c.type);
        // The size is set after creation and before the first tick, and the rate must follow it:
        // 0.75 x 6 = 4.5, 1.25 x 6 = 7.5 and 0.1875 x 24 = 4.5 are the halves.
        shell->m_ParticleSize = c.size;
        shell->AttachTo(&carrier);
        shell->Segment();
        EXPECT_EQ(shell->m_ParticlesPerTick, c.perTick) << c.type << " " << c.size;
        shell->AttachTo(nullptr);
    }
}

TEST_F(ProtectionShellTest, AShellThatNeverHadACarrierNeverEmits)
{
    CParticle* shell = manager.CreateParticle(8215);
    for (int i = 0; i < 5; ++i)
        shell->Segment();
    EXPECT_TRUE(shell->GetParticles().empty());
    EXPECT_EQ(shell->GetSources().GetSize(), 0);
}

} // namespace
