// Stench cloud: no carrier, no cloud; its size from the carrier; the puffs' turning, rising,
// growing and fading; a carrier without size.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

class StenchCloudTest : public ParticleTest {
protected:
    CParticle* MakeCloud(float radius, float scale = 1.0f)
    {
        carrier.m_WorldPosition = {5.0f, 6.0f, 1.0f};
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = radius;
        carrier.volume.centre = {0.0f, 0.0f, 0.75f};
        CParticle* system = manager.CreateParticle(8211);
        system->Scale(scale);
        return system;
    }
    ParticleTestCarrier carrier;
};

TEST_F(StenchCloudTest, WithoutACarrierTheCloudNeverEmits)
{
    CParticle* system = MakeCloud(1.0f);
    EXPECT_EQ(world.textures.requests.back().second, "Stench");
    system->SetState(system->GetState() | CParticle::kStaysWithoutParticles);
    system->AttachTo(nullptr);
    for (int tick = 0; tick < 5; ++tick)
        system->Segment();
    EXPECT_TRUE(system->GetParticles().empty());
    // Even asked directly, the init refuses.
    CParticleRecord p{};
    EXPECT_EQ(system->m_InitCallback(*system, p, 0), 0);
    EXPECT_EQ(system->GetSources().GetSize(), 0);
}

TEST_F(StenchCloudTest, TheFirstPuffSizesTheCloudByTheCarrier)
{
    struct Case {
        float scale;
        int32_t perTick;
    };
    // Size x 5 + 0.5, truncated, at least one.
    for (const Case c : {Case{1.0f, 5}, Case{2.0f, 10}, Case{0.1f, 1}, Case{0.05f, 1}, Case{1e30f, 500}}) {
        CParticle* system = MakeCloud(2.0f, c.scale);
        system->AttachTo(&carrier);
        system->Segment();
        ASSERT_EQ(system->GetSources().GetSize(), 1) << c.scale;
        const CParticleSource& cloud = system->GetSources()[0];
        EXPECT_EQ(cloud.values[2], 0.75f);
        EXPECT_FLOAT_EQ(cloud.values[6], 0.6f);
        EXPECT_FLOAT_EQ(cloud.values[8], 4.0f);
        EXPECT_EQ(system->m_ParticlesPerTick, c.perTick) << c.scale;
        for (const CParticleRecord* p : system->GetParticles()) {
            EXPECT_EQ(p->life, 45);
            EXPECT_EQ(p->frameTimer, 3);
            EXPECT_FLOAT_EQ(p->size, 0.7f * 0.6f);
            // Within the orbit limit of the centre, its height within 0.3 a of it.
            const float rr = std::hypot(p->vector1.x, p->vector1.y);
            EXPECT_LT(rr, 0.6f + 1e-6f);
            EXPECT_LE(std::fabs(p->vector1.z), 0.18f + 1e-6f);
            EXPECT_FLOAT_EQ(p->position.x, 5.0f + p->vector1.x);
            EXPECT_FLOAT_EQ(p->position.z, 0.75f + 1.0f + p->vector1.z);
            // The turn per tick: 0.3 x rr / a radians; the rise step 0.02 b to 0.03 b.
            EXPECT_NEAR(std::atan2(p->vector3.x, p->vector3.y), 0.3f * rr / 0.6f, 1e-5f);
            EXPECT_GE(p->vector3.z, 0.08f - 1e-6f);
            EXPECT_LT(p->vector3.z, 0.12f + 1e-6f);
        }
        system->Clear();
    }
}

TEST_F(StenchCloudTest, APuffCirclesItsCentreRisesFasterAndFadesOverItsLastSevenTicks)
{
    CParticle* system = MakeCloud(2.0f);
    system->AttachTo(&carrier);
    system->Segment();
    CParticleRecord p = *system->GetParticles().front();
    const CVector centre{p.position.x - p.vector1.x, p.position.y - p.vector1.y, p.position.z - p.vector1.z};
    const float rr = std::hypot(p.vector1.x, p.vector1.y);
    const float w = std::atan2(p.vector3.x, p.vector3.y);
    float angle = std::atan2(p.vector1.x, p.vector1.y);
    float rise = p.vector3.z;
    float z = p.vector1.z;
    float size = p.size;
    std::vector<uint32_t> alphas;
    int updates = 0;
    while (system->m_UpdateCallback(*system, p) != 0) {
        ++updates;
        // The turn keeps the orbit radius; the angle goes back by w each tick.
        angle -= w;
        EXPECT_NEAR(std::hypot(p.vector1.x, p.vector1.y), rr, 1e-4f);
        EXPECT_NEAR(p.position.x - centre.x, rr * std::sin(angle), 1e-4f);
        z += rise;
        rise *= 1.02f;
        size *= 1.01f;
        EXPECT_NEAR(p.position.z - centre.z, z, 1e-4f);
        EXPECT_FLOAT_EQ(p.size, size);
        EXPECT_EQ(p.frame, updates / 3);
        if (p.life < 8)
            alphas.push_back(p.colour >> 24);
    }
    // The life and the fifteen frames of three ticks run out together, at the 45th update.
    EXPECT_EQ(updates + 1, 45);
    EXPECT_EQ(alphas, (std::vector<uint32_t>{223, 191, 159, 127, 95, 63, 31}));
}

TEST_F(StenchCloudTest, APuffOnTheAxisOnlyRisesAndACarrierWithoutSizeStaysFinite)
{
    CParticle* system = MakeCloud(2.0f);
    system->AttachTo(&carrier);
    system->Segment();
    CParticleRecord p{};
    p.position = {5.0f, 6.0f, 2.0f};
    p.vector1 = {0.0f, 0.0f, 0.1f};
    p.vector3 = {0.0f, 1.0f, 0.1f};
    p.life = 45;
    p.frameTimer = 3;
    p.colour = 0xFFFFFFFF;
    ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
    EXPECT_EQ(p.position.x, 5.0f);
    EXPECT_EQ(p.position.y, 6.0f);
    EXPECT_FLOAT_EQ(p.position.z, 2.1f);

    // Radius 0: a = 0, so the puffs neither orbit nor turn, and nothing becomes not-a-number.
    CParticle* flat = MakeCloud(0.0f);
    flat->AttachTo(&carrier);
    for (int tick = 0; tick < 10; ++tick)
        flat->Segment();
    ASSERT_FALSE(flat->GetParticles().empty());
    for (const CParticleRecord* q : flat->GetParticles()) {
        EXPECT_EQ(q->vector3.x, 0.0f);
        EXPECT_EQ(q->vector3.y, 1.0f);
        EXPECT_EQ(q->position.x, 5.0f);
        EXPECT_FALSE(std::isnan(q->position.z));
        EXPECT_EQ(q->size, 0.0f);
    }
}

} // namespace
