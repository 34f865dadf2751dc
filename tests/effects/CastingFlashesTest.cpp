// Casting glow, flash and spirals.
#include <cmath>

#include "CarriedBehaviourFixture.h"

namespace {

using CastingFlashesTest = CarriedBehaviourTest;

// The glow is born transparent with size 0, and the second tick makes it opaque. The emitter then
// moves from x 1 to x 5 while the glow must stay at 1. Stopping the emission kills the glow in the
// next tick, and Segment returns 0 in the tick after that.
TEST_F(CastingFlashesTest, TheGlowStaysWhereItWasBornAndLastsWhileTheSystemEmits)
{
    CParticle* system = MakeFree(8253, {1.0f, 2.0f, 3.0f});
    system->m_ParticleSize = 2.0f;
    system->Segment();
    ASSERT_EQ(system->GetParticles().size(), 1u);
    // A reference to the record itself, so the checks below see what later ticks write into it.
    const CParticleRecord& glow = *system->GetParticles()[0];
    EXPECT_EQ(glow.colour, 0x00FFFFFFu);
    EXPECT_EQ(glow.size, 0.0f);
    system->m_LocalPosition = {5.0f, 2.0f, 3.0f};
    for (int tick = 0; tick < 5; ++tick) {
        system->Segment();
        ASSERT_EQ(system->GetParticles().size(), 1u); // the maximum is one
        EXPECT_EQ(glow.colour, 0xFFFFFFFFu);
        // The size may vary by a fifth around the system's own: 0.8 x 2 = 1.6 up to 1.2 x 2 = 2.4.
        EXPECT_GE(glow.size, 1.6f);
        EXPECT_LE(glow.size, 2.4f);
        EXPECT_FLOAT_EQ(glow.position.x, 1.0f);
    }
    system->StopEmitting();
    system->Segment();
    EXPECT_NE(glow.dead, 0);
    system->Detach();
    EXPECT_EQ(system->Segment(), 0);
}

// The first tick makes all ten particles, the core at index 0 and nine sparks after it, and
// already ends the emission. From then on the test only follows them through their updates until
// the system ends.
TEST_F(CastingFlashesTest, AFlashIsACoreForOneTickAndAPuffOfSparksFromTheFirstTickOnly)
{
    // A flash scaled to nothing ends as well: its core shows once even when it has no size.
    for (const float size : {1.0f, 0.0f}) {
        CParticle* system = MakeCarried(8259, unit);
        EXPECT_EQ(system->m_Additive, 1);
        system->m_ParticleSize = size;
        system->Segment();
        const auto& particles = system->GetParticles();
        ASSERT_EQ(particles.size(), 10u);
        EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
        const CParticleRecord& core = *particles[0];
        EXPECT_EQ(core.counter, 1);
        EXPECT_FLOAT_EQ(core.position.z, 1.0f); // the body
        // Kept from the birth tick so that the run with size 0 can show later that its sparks
        // never moved along x.
        std::vector<CVector> born;
        for (size_t i = 1; i < particles.size(); ++i) {
            const CParticleRecord& spark = *particles[i];
            EXPECT_EQ(spark.counter, 0);
            EXPECT_EQ(spark.life, 6);
            EXPECT_GE(spark.frame, 1);
            EXPECT_LE(spark.frame, 3);
            // |velocity| = m^2 x s x 0.2 with m from 0.8 to 1.4.
            EXPECT_GE(spark.vector3.Length(), 0.64f * 0.2f * size - 1e-5f);
            // The factors are 0.8 squared and 1.4 squared. Size 1 allows speeds from 0.128 to
            // 0.392; size 0 leaves only the tolerance, so those sparks must stand still.
            EXPECT_LE(spark.vector3.Length(), 1.96f * 0.2f * size + 1e-5f);
            born.push_back(spark.position);
        }
        system->Segment();
        // The bounds 0.44 and 0.66 are not multiplied by the size, so they fit the run with size 1
        // only.
        if (size > 0.0f) {
            EXPECT_GE(core.size, 0.8f * 0.55f);
            EXPECT_LE(core.size, 1.2f * 0.55f);
        }
        EXPECT_EQ(core.dead, 0);
        // Indexed by update - 1. After the fourth update a spark has 2 ticks of life left and
        // shows 128; after the sixth it has none left and shows 0.
        const int expectedAlpha[] = {255, 255, 255, 128, 64, 0};
        for (int update = 1; update <= 6; ++update) {
            for (size_t i = 1; i < particles.size(); ++i) {
                EXPECT_EQ(particles[i]->life, 6 - update);
                EXPECT_EQ(Alpha(*particles[i]), expectedAlpha[update - 1]);
                if (size == 0.0f) {
                    EXPECT_EQ(particles[i]->size, 0.0f);
                    EXPECT_FLOAT_EQ(particles[i]->position.x, born[i - 1].x);
                }
            }
            if (update == 2) {
                EXPECT_NE(core.dead, 0);
            }
            // The sixth pass must not advance the system, because TicksToEnd below has to count
            // the seventh update itself.
            if (update < 6)
                system->Segment();
        }
        // The sparks die at their seventh update, and the system ends at the tick after that.
        EXPECT_EQ(TicksToEnd(*system, 10), 2) << size;
    }
}

// The first tick only places the two heads on opposite sides of the carrier. Later ticks turn them
// and let sparks trail behind. A head carries its index, 0 or 1, in counter and a spark carries
// -1, which is how the checks tell them apart.
TEST_F(CastingFlashesTest, SpiralHeadsClimbAroundTheCarrierAndTheirSparksStayOnTheirCircle)
{
    for (int32_t type : {8255, 8256}) {
        CParticle* system = MakeCarried(type, unit);
        ASSERT_EQ(system->GetSources().GetSize(), 2);
        // The radius of the carrier is 2: the heads circle at 1.4 and start 0.4 above the emitter.
        const float rho = 1.4f;
        const CVector e{10.0f, 20.0f, 0.0f};
        system->Segment();
        EXPECT_EQ(system->m_ParticlesPerTick, 29);
        const auto& particles = system->GetParticles();
        // The heads have not moved yet: no spark can trail behind them.
        ASSERT_EQ(particles.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(particles[c]->counter, c);
            EXPECT_NEAR(particles[c]->position.x, e.x + (c == 0 ? rho : -rho), 1e-5f);
            EXPECT_NEAR(particles[c]->position.z, 0.4f, 1e-6f);
            EXPECT_EQ(system->GetSources()[c].GetInt(13), 18);
        }
        system->Segment();
        EXPECT_EQ(system->m_ParticlesPerTick, 28);
        ASSERT_GT(particles.size(), 2u);
        // 8255 turns clockwise seen from above, 8256 the other way.
        const float turn = particles[0]->position.y - e.y;
        // One step turns by 0.3 x pi x 0.1333, about 0.126 radians, so a head starting on the x
        // axis moves sideways by 1.4 x 0.125, about 0.175.
        EXPECT_NEAR(std::abs(turn), rho * std::sin(0.3f * 3.14159265f * 0.13333334f), 1e-4f);
        // Head 0 starts at +x, so moving towards -y is clockwise with z pointing up.
        EXPECT_EQ(turn < 0.0f, type == 8255) << type;
        // The first climb is small: 0.4 + 0.0089 = 0.4089.
        EXPECT_NEAR(particles[0]->position.z, 0.4f + (2.0f / 18.0f) * 2.0f * 0.04f, 1e-6f);
        for (size_t i = 2; i < particles.size(); ++i) {
            EXPECT_EQ(particles[i]->counter, -1);
            EXPECT_EQ(particles[i]->life, 14);
        }
        for (int tick = 3; tick <= 19; ++tick) {
            system->Segment();
            EXPECT_EQ(particles[0]->counter, 0);
            EXPECT_EQ(particles[1]->counter, 1);
            // Sparks start at index 2, behind the heads. Those still at frame 1 or below are left
            // out of the circle check.
            for (size_t i = 2; i < particles.size(); ++i)
                if (particles[i]->frame > 1) {
                    EXPECT_NEAR(Horizontal(particles[i]->position, e), rho, 1e-4f);
                }
        }
        // The 19th step stops the emission and the heads go.
        EXPECT_NE(system->GetState() & CParticle::kEmitting, 0u);
        // This is the twentieth call, but the first one only placed the heads, so it makes their
        // nineteenth step.
        system->Segment();
        EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
        EXPECT_NE(particles[0]->dead, 0);
        EXPECT_NE(particles[1]->dead, 0);
        // The heads are dead by now; the sparks they left still have to run out before the system
        // ends.
        EXPECT_GT(TicksToEnd(*system, 20), 0);
    }
}

} // namespace
