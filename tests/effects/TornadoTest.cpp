// The whirling column: its colours, the bent axis, the climb of a particle and a carried whirl
// losing its carrier.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

TEST_F(ParticleTest, TheWhirlwindTakesTheSunsTintAndTheCarriedWhirlIsDark)
{
    // Set before the system is created, because the tint is read from it right after creation.
    // Each part of the sun's colour is multiplied by 255 and cut to a whole number: 1.0 gives FF,
    // 0.5 gives 127.5 and so 7F, 0.25 gives 63.75 and so 3F. The carried whirl stays black under
    // the same sun; both share the alpha 19.
    world.sun = {1.0f, 0.5f, 0.25f};
    struct Case {
        int32_t type;
        uint32_t colour, state;
        int32_t part;
        float height, lean, decay;
    };
    const Case cases[] = {{8202, 0x19FF7F3Fu, CParticle::kEmitting, 0, 12.0f, 0.5f, 0.99f},
                          {8272, 0x19000000u,
                           CParticle::kEmitting | CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint, 7,
                           4.8f, 0.0f, 0.997f}};
    for (const Case& c : cases) {
        CParticle* system = manager.CreateParticle(c.type);
        // For these types the field holds a packed ARGB colour, not a number of ticks, hence the
        // cast to unsigned.
        EXPECT_EQ(static_cast<uint32_t>(system->m_TicksPerFrame), c.colour) << c.type;
        EXPECT_EQ(system->GetState(), c.state);
        EXPECT_EQ(system->m_CarrierPart, c.part);
        EXPECT_EQ(system->m_MaxParticles, 800);
        EXPECT_EQ(system->m_ParticlesPerTick, 4);
        ASSERT_EQ(system->GetSources().GetSize(), 6);
        // The foot's slots 3 to 5 carry height, lean and decay for the whole column. The top node
        // starts at 12 for both types, although the carried whirl's height is 4.8.
        const CParticleSource& foot = system->GetSources()[0];
        EXPECT_EQ(foot.values[3], c.height);
        EXPECT_EQ(foot.values[4], c.lean);
        EXPECT_EQ(foot.values[5], c.decay);
        EXPECT_FLOAT_EQ(system->GetSources()[5].values[2], 12.0f);
        CParticleRecord p{};
        system->m_InitCallback(*system, p, 0);
        EXPECT_EQ(p.colour, c.colour);
        system->Clear();
    }
}

TEST_F(ParticleTest, TheWhirlwindsAxisLeansAfterTheMovementWithItsFootOnTheGround)
{
    world.ground = 3.0f;
    CParticle* system = manager.CreateParticle(8202);
    system->m_LocalPosition = {0.0f, 0.0f, 1.0f};
    system->AttachTo(nullptr);
    system->Segment();
    const CParticleSource* nodes = &system->GetSources()[0];
    // Foot: ground 3 - emitter 1 + 1, less the pull of at most 0.01 towards it.
    EXPECT_NEAR(nodes[0].values[2], 3.0f, 0.0101f);
    // Moving the emitter between two ticks is what bends the axis. Node positions are relative to
    // the emitter, so a foot that lags behind a step towards +x gets a negative x.
    system->m_LocalPosition = {1.0f, 0.0f, 1.0f};
    system->Segment();
    nodes = &system->GetSources()[0];
    // The foot is pulled back against the movement by at most 0.01 a tick.
    EXPECT_LT(nodes[0].values[0], 0.0f);
    // Two ticks have run, each pulling by at most 0.01, plus a little room for rounding.
    EXPECT_GE(nodes[0].values[0], -0.0201f);
    EXPECT_NEAR(nodes[5].values[0], 0.0f, 1e-6f);
    EXPECT_NEAR(nodes[5].values[1], 0.0f, 1e-6f);
    // The bend must not grow from one node to the next on the way up; it ends at zero in the top
    // node.
    for (int k = 1; k < 5; ++k)
        EXPECT_LE(std::fabs(nodes[k].values[0]), std::fabs(nodes[k - 1].values[0]) + 1e-6f) << k;
}

TEST_F(ParticleTest, AWhirlParticleClimbsEverFasterAndDiesAtTheTop)
{
    CParticle* system = manager.CreateParticle(8202);
    system->AttachTo(nullptr);
    system->Segment();
    CParticleRecord p{};
    system->m_InitCallback(*system, p, 0);
    // A life of at least 100 ticks ensures that the fifteen updates below end at the top of the
    // column and not by age.
    ASSERT_GE(p.life, 100);
    EXPECT_EQ(p.vector3.z, 0.0f);
    EXPECT_FLOAT_EQ(p.vector2.y, 0.1f);
    p.vector2.x = 0.99f;
    // Each update first adds the current speed to the height fraction, then raises the speed by
    // 0.0001. The speed starts at 0, so the first update does not climb and the fourth ends at
    // 0.9906.
    const float steps[] = {0.0f, 0.0001f, 0.0002f, 0.0003f};
    float fraction = 0.99f;
    for (float step : steps) {
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        fraction += step;
        EXPECT_NEAR(p.vector2.x, fraction, 1e-6f);
    }
    // The fade-in factor has grown by 0.1 a tick; alpha thins towards the top.
    EXPECT_FLOAT_EQ(p.vector2.y, 0.5f);
    EXPECT_EQ(p.colour >> 24, static_cast<uint32_t>(std::nearbyint(std::sqrt(1.0f - p.vector2.x) * 0.5f * 255.0f)));
    // 0.99 + 0.0001 x (0 + 1 + ... + 13) = 0.9991 still lives; with 14 more it passes 1.0.
    int updates = 4;
    while (system->m_UpdateCallback(*system, p) != 0)
        ++updates;
    EXPECT_EQ(updates + 1, 15);
}

TEST_F(ParticleTest, ACarriedWhirlThatLosesItsCarrierStopsAndFadesOut)
{
    ParticleTestCarrier unit;
    unit.parts["bd01"] = {5.0f, 5.0f, 1.0f};
    CParticle* system = manager.CreateParticle(8272);
    system->AttachTo(&unit);
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(system->Segment(), 1);
    // Three ticks at 4 particles each.
    EXPECT_EQ(system->GetParticles().size(), 12u);
    // Cloud particles around the body.
    for (const CParticleRecord* p : system->GetParticles())
        EXPECT_LT(std::hypot(p->position.x - 5.0f, p->position.y - 5.0f), 2.0f * 1.2f * 1.2f + 0.1f);
    unit.SetState(unit.GetState() | 0x1); // removed from the world
    // The tick that notices the loss drops the carrier and stops the emission, yet still returns
    // 1: the 12 particles stay and no new ones join them.
    ASSERT_EQ(system->Segment(), 1);
    EXPECT_EQ(system->GetCarrier(), nullptr);
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    EXPECT_EQ(system->GetParticles().size(), 12u);
    int ticks = 0;
    // Segment returns 0 once the system has ended; the limit of 200 keeps a system that never ends
    // from hanging the test.
    while (system->Segment() != 0 && ticks < 200)
        ++ticks;
    EXPECT_LT(ticks, 200);
    EXPECT_TRUE(system->GetParticles().empty());
}

} // namespace
