// The healing helix: set up from the carrier at the first particle, followers, fading, sparks.
#include <limits>

#include "ParticleTestSupport.h"

namespace {

// Follows the healing helix from its set-up on the first particle to the fading of its followers.
// MakeHealing attaches the system to a carrier with a bounding sphere of radius 1, from which the
// system sizes its speed and factor. A follower's counter is the index of the source point it
// rides on, sparks carry -1, and a follower that has finished its climb changes to 65535. The
// carrier is a member shared by the systems of a test, so TearDown detaches them while it still
// exists.
class HealingTest : public ParticleTest {
protected:
    CParticle* MakeHealing()
    {
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = 1.0f;
        carrier.volume.centre = {0.0f, 0.0f, 1.0f};
        carrier.m_WorldPosition = {4.0f, 5.0f, 0.0f};
        CParticle* system = manager.CreateParticle(8198);
        system->AttachTo(&carrier);
        return system;
    }
    void TearDown() override
    {
        // Loops over a copy, because detaching a system takes it out of the carrier's attached
        // list and would disturb a loop over the list itself.
        for (CParticle* system : std::vector<CParticle*>(carrier.attached))
            system->AttachTo(nullptr);
        ParticleTest::TearDown();
    }
    ParticleTestCarrier carrier;
};

TEST_F(HealingTest, WithoutACarrierNothingIsSetUp)
{
    CParticle* system = manager.CreateParticle(8198);
    EXPECT_EQ(system->m_Additive, 1);
    EXPECT_EQ(system->GetState(), CParticle::kEmitting | CParticle::kEmitsOnlyCarried);
    CParticleRecord p{};
    // Without a carrier there is nothing to size the helix by: the callback refuses the particle
    // and leaves the sources empty.
    EXPECT_EQ(system->m_InitCallback(*system, p, 0), 0);
    EXPECT_EQ(system->GetSources().GetSize(), 0);
    system->AttachTo(nullptr);
    EXPECT_EQ(system->Segment(), 0); // free, not emitting by itself, no particles
}

TEST_F(HealingTest, TheFirstTickFillsTheSystemWithFollowersAndSparks)
{
    CParticle* system = MakeHealing();
    ASSERT_EQ(system->Segment(), 1);
    ASSERT_EQ(system->GetSources().GetSize(), 5); // 0.5 x 6 + 2
    EXPECT_EQ(system->m_ParticlesPerTick, 15);
    EXPECT_FLOAT_EQ(system->m_ParamH, 6.0f);
    // The try count was taken before the set-up, so the tick runs up to the cap: five followers, one
    // rejected try, sparks for the rest.
    const auto& particles = system->GetParticles();
    ASSERT_EQ(particles.size(), 500u);
    // The first five records line up with the five points. The rejected sixth try leaves no
    // record, so sparks begin at index 5.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(particles[k]->counter, k);
        EXPECT_EQ(particles[k]->life, 36);
        EXPECT_FLOAT_EQ(particles[k]->size, 0.15f);
    }
    for (size_t i = 5; i < particles.size(); ++i) {
        EXPECT_EQ(particles[i]->counter, -1);
        EXPECT_EQ(particles[i]->frame, 8);
    }
    // Speed and factor are sized to the carrier: radius 1.
    EXPECT_FLOAT_EQ(system->m_Speed, 2.0f * (1.1f / 36.0f));
    EXPECT_FLOAT_EQ(system->m_Factor, 1.5f / 144.0f);
}

TEST_F(HealingTest, AServersSizeGivesAtLeastOnePointAndNoMoreThanTheCap)
{
    struct Case {
        float size;
        int points;
    };
    // The point count is size x 6 + 2, held between 1 and 500. A size of -0.4 gives -2.4 + 2 =
    // -0.4 and so is raised to 1, and a size that is not a number also ends up at 1.
    const Case cases[] = {{1e9f, 500}, {-1e9f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {-0.4f, 1}};
    for (const Case& c : cases) {
        CParticle* system = MakeHealing();
        system->m_ParticleSize = c.size;
        system->Segment();
        EXPECT_EQ(system->GetSources().GetSize(), c.points) << c.size;
        EXPECT_LE(system->GetParticles().size(), 500u);
        system->Clear();
    }
}

TEST_F(HealingTest, AFollowerClimbsThirtySixTicksAndFadesOverEight)
{
    CParticle* system = MakeHealing();
    system->Segment();
    CParticleRecord* follower = system->GetParticles()[2];
    // A reference and not a copy: the point moves with every tick, and the follower is compared
    // with where the point is now.
    const CParticleSource& point = system->GetSources()[2];
    const float speed = system->m_Speed;
    for (int tick = 1; tick <= 36; ++tick) {
        system->Segment();
        // The position is not compared on the 36th tick, when the follower's climb is over and it
        // lets go of its point.
        if (tick < 36) {
            EXPECT_FLOAT_EQ(follower->position.x, 4.0f + point.values[0]) << tick;
            EXPECT_FLOAT_EQ(follower->position.z, point.values[2]) << tick;
        }
        const bool emitting = (system->GetState() & CParticle::kEmitting) != 0;
        EXPECT_EQ(emitting, tick < 36) << tick;
        if (tick == 18) {
            // Halfway up, value 3 stands at 18 steps of the speed: 18 x 2 x 1.1 / 36 = 1.1 for
            // this carrier of radius 1. By the end of the climb it is back to a single step, about
            // 0.061.
            EXPECT_FLOAT_EQ(point.values[3], 18.0f * speed);
        }
    }
    // The spiral narrowed for the last ticks of the climb.
    EXPECT_NEAR(point.values[3], speed, 0.0001f);
    // The counter no longer names a point, so from here on the follower only fades. It is still
    // fully opaque in this tick.
    EXPECT_EQ(follower->counter, 65535);
    EXPECT_EQ(follower->colour, 0xFFFFFFFFu);
    // Alpha falls by 31 a tick from 255, giving seven visible steps down to 38. The eighth tick
    // marks the follower dead, so 255 - 248 = 7 is not seen.
    for (uint32_t alpha : {224u, 193u, 162u, 131u, 100u, 69u, 38u}) {
        system->Segment();
        EXPECT_EQ(follower->colour, (alpha << 24) | 0xFFFFFFu);
        EXPECT_EQ(follower->dead, 0);
    }
    system->Segment();
    EXPECT_EQ(follower->dead, 1);
}

} // namespace
