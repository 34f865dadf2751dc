// The impact flash: one particle, two bright ticks, left behind by its carrier.
#include "CarriedBehaviourFixture.h"

namespace {

using ImpactFlashTest = CarriedBehaviourTest;

// Checks both flash types over their whole life: one particle born in the first tick, two visible
// ticks, one tick in which it is marked dead, and then the end of the system. Emission is already
// off after the first tick.
TEST_F(ImpactFlashTest, OneFlashOfTheLastFrameThatStaysWhereItWasMade)
{
    for (int32_t type : {8257, 8258}) {
        CParticle* system = MakeCarried(type, unit);
        system->m_ParticleSize = 2.0f;
        system->Segment();
        const auto& particles = system->GetParticles();
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
        const CParticleRecord& flash = *particles[0];
        EXPECT_EQ(flash.frame, 15);
        EXPECT_EQ(flash.size, 0.0f);
        EXPECT_FLOAT_EQ(flash.position.z, 1.0f); // the body
        // Moving the body after the birth shows that the flash does not follow it: x must stay at
        // 10.
        unit.parts["bd"].x += 3.0f;
        const float sizes[] = {2.0f, 1.8f};
        for (float size : sizes) {
            ASSERT_EQ(system->Segment(), 1);
            EXPECT_EQ(flash.colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(flash.size, size);
            EXPECT_FLOAT_EQ(flash.position.x, 10.0f);
        }
        // The dead record still counts for this tick, so Segment() returns 1 once more and 0 only
        // on the next call.
        ASSERT_EQ(system->Segment(), 1);
        EXPECT_NE(flash.dead, 0);
        EXPECT_EQ(system->Segment(), 0);
        // Both types share the unit, so the body goes back to x = 10 before the second pass.
        unit.parts["bd"].x -= 3.0f;
        system->AttachTo(nullptr);
    }
    // The requests come in the order the systems were made, so index 0 belongs to 8257 and index 1
    // to 8258.
    EXPECT_EQ(world.textures.requests[0].second, "FireArrowSmoke");
    EXPECT_EQ(world.textures.requests[1].second, "AcidRay");
}

} // namespace
