// The casting glows: converging particles and the core that dies only with the cap, the fade of
// the cap, the orbiters and their sparks, the rising ring.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"

namespace {

// Gives the carrier known measurements that the expected numbers below are built from. The
// bounding radius 1 and the unit radius 0.5 differ on purpose of the checks: a glow that took the
// wrong one would miss its expected radius.
class CastingGlowsTest : public CarriedParticleTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the values below are the ones that remain.
        CarriedParticleTest::SetUp();
        caster.volume.flags = BOUNDING_SPHERE;
        caster.volume.radius = 1.0f;
        caster.volume.centre = {0.0f, 0.0f, 0.8f};
        caster.unitRadius = 0.5f;
        caster.m_WorldPosition = {4.0f, 4.0f, 0.0f};
        caster.parts["hd01"] = {4.0f, 4.0f, 1.7f};
    }
    // A reference and not a copy, so SetUp changes the fixture's own carrier.
    ParticleTestCarrier& caster = carrier;
};

// Each type is checked at birth, then on a copied particle, and at last through its end after
// Detach. The radii are multiples of the unit radius: 3 x 0.5 = 1.5 for the first three types and
// 2 x 0.5 = 1 for 8234.
TEST_F(CastingGlowsTest, ConvergingGlowsCloseInAndTheCoreDiesOnlyWithTheCap)
{
    struct Case {
        int32_t type;
        float rho; // by the unit's radius 0.5
        float approach;
        uint32_t alphaAtLife7;
    };
    const Case cases[] = {{8231, 1.5f, 13.0f, 255}, {8232, 1.5f, 13.0f, 255}, {8233, 1.5f, 13.0f, 255},
                          {8234, 1.0f, 26.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CParticle* glow = Make(c.type);
        glow->Segment();
        ASSERT_EQ(glow->GetSources().GetSize(), 6); // control and five attractors
        EXPECT_FLOAT_EQ(glow->GetSources()[0].values[6], c.rho);
        const CParticleRecord* core = nullptr;
        for (const CParticleRecord* p : glow->GetParticles()) {
            // A counter other than 0 marks the core, which has none of the values checked below.
            if (p->counter != 0) {
                core = p;
                continue;
            }
            EXPECT_EQ(p->life, 13);
            EXPECT_EQ(p->frame, 14);
            EXPECT_FLOAT_EQ(p->vector2.x, 0.6f * c.rho);
            // The start distance divided by the approach: 0.9 / 13, about 0.069, for 8231 and 0.6
            // / 26, about 0.023, for 8234.
            EXPECT_FLOAT_EQ(p->vector2.y, 0.6f * c.rho / c.approach);
            const CVector d{p->position.x - glow->m_EmitterPosition.x, p->position.y - glow->m_EmitterPosition.y,
                            p->position.z - glow->m_EmitterPosition.z};
            EXPECT_NEAR(d.Length(), 0.6f * c.rho, 1e-5f);
        }
        EXPECT_EQ(core != nullptr, c.type == 8234);
        if (c.type == 8234) {
            EXPECT_FLOAT_EQ(glow->m_EmitterPosition.z, 2.7f); // the head, 1.0 higher
        }

        // A copy, so the six updates run by hand take its life from 13 to 7 without ageing the
        // record in the system.
        CParticleRecord p = *glow->GetParticles().back();
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(glow->m_UpdateCallback(*glow, p), 1);
        EXPECT_EQ(p.life, 7);
        EXPECT_EQ(p.colour >> 24, c.alphaAtLife7);

        // The emission stops: the cap falls 208, 160, 112, 64, 32, 0 and every particle dies.
        for (int i = 0; i < 30; ++i)
            glow->Segment();
        // The first three types have no core, so the null test must come first. For 8234 the core
        // is still there after thirty ticks, held at life 5 until the cap falls.
        ASSERT_TRUE(core == nullptr || core->life == 5);
        glow->Detach();
        const int32_t caps[] = {208, 160, 112, 64, 32, 0};
        // The cap drops by 48 a tick down to 64 and then by 32. Only the tick after it reaches 0
        // ends the system.
        for (int32_t cap : caps) {
            glow->Segment();
            EXPECT_EQ(glow->GetSources()[0].GetInt(12), cap);
        }
        EXPECT_EQ(glow->Segment(), 0);
    }
}

// Orbiters have a negative counter and sparks one of 0 or more. The sign in each case gives the
// direction of the sparks: 8236 alone sends them down.
TEST_F(CastingGlowsTest, OrbitersCircleTheCasterAndShedRisingOrFallingSparks)
{
    struct Case {
        int32_t type;
        int orbiters;
        float turn;
        float sign;
    };
    const Case cases[] = {{8235, 2, 0.3f, 1.0f}, {8236, 1, 0.5f, -1.0f}, {8237, 2, 0.3f, 1.0f}, {8238, 1, 0.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CParticle* glow = Make(c.type);
        EXPECT_EQ(glow->m_MaxParticles, 600);
        for (int i = 0; i < 5; ++i)
            glow->Segment();
        ASSERT_EQ(glow->GetSources().GetSize(), c.orbiters);
        int orbiters = 0;
        for (const CParticleRecord* p : glow->GetParticles()) {
            if (p->counter < 0) {
                ++orbiters;
                continue;
            }
            // Only sparks with exactly 28 ticks left are tested for their direction.
            if (p->life == 28) {
                EXPECT_EQ(p->vector2.z > 0.0f, c.sign > 0.0f);
            }
        }
        EXPECT_EQ(orbiters, c.orbiters);
        const CParticleSource& orbiter = glow->GetSources()[0];
        EXPECT_FLOAT_EQ(orbiter.values[5], c.sign * 1.0f);
        EXPECT_NEAR(orbiter.values[4], std::sin(c.turn), 1e-6f);
        EXPECT_FLOAT_EQ(orbiter.values[8], (c.type == 8236 ? 1.6f : 0.4f));
        EXPECT_NEAR(std::hypot(orbiter.values[6], orbiter.values[7]), 0.5f, 1e-5f);

        // A spark's rise grows by 3 % a tick.
        CParticleRecord spark = *glow->GetParticles().back();
        // The growth checked next belongs to sparks, so the copied record must not be an orbiter.
        ASSERT_GE(spark.counter, 0);
        const float rise = spark.vector2.z;
        glow->m_UpdateCallback(*glow, spark);
        // The factor keeps the sign, so a falling spark falls faster: -0.1 would become -0.103.
        EXPECT_FLOAT_EQ(spark.vector2.z, rise * 1.03f);

        // Once the caster stops, the orbiters fade over seven updates.
        glow->Detach();
        // Collects the orbiter with counter -1 alone. Types with two orbiters must give this
        // single series too, so their second one needs another negative counter. The loop runs
        // three ticks past the seven expected values to show that nothing follows the 0.
        std::vector<uint32_t> alphas;
        for (int i = 0; i < 10; ++i) {
            glow->Segment();
            for (const CParticleRecord* p : glow->GetParticles())
                if (p->counter == -1 && p->dead == 0)
                    alphas.push_back(p->colour >> 24);
        }
        EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 208, 160, 112, 64, 32, 0}));
    }
}

// One tick creates the whole ring of 25 particles. A copy of the first is then updated by hand
// until it ends.
TEST_F(CastingGlowsTest, TheRisingRingRisesFromBelowTheMiddle)
{
    CParticle* ring = Make(8239, 2.0f);
    ring->Segment();
    ASSERT_EQ(ring->GetSources().GetSize(), 1);
    EXPECT_FLOAT_EQ(ring->GetSources()[0].values[8], 2.0f);
    // The 0.8 matches the height of the bounding sphere's centre from SetUp, so the start lies 1.4
    // below that middle.
    EXPECT_FLOAT_EQ(ring->GetSources()[0].values[11], -0.8f - 0.6f);
    EXPECT_EQ(ring->GetParticles().size(), 25u);
    CParticleRecord p = *ring->GetParticles()[0];
    EXPECT_NEAR(std::hypot(p.vector1.x, p.vector1.y), 1.0f, 0.1f + 1e-5f);
    EXPECT_FLOAT_EQ(p.position.z, p.vector1.z);
    // Twelve updates succeed: seven at 255, then steps of 48 down to 15. The thirteenth returns 0,
    // so its colour is not recorded.
    std::vector<uint32_t> alphas;
    while (ring->m_UpdateCallback(*ring, p) != 0)
        alphas.push_back(p.colour >> 24);
    EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 255, 255, 255, 255, 255, 255, 207, 159, 111, 63, 15}));
}

// One type of each kind is tried: converging, orbiting and the ring. The init callback must refuse
// by returning 0 and must leave no sources behind.
TEST_F(CastingGlowsTest, WithoutACarrierNoGlowStarts)
{
    for (int32_t type : {8231, 8235, 8239}) {
        // Created straight from the manager and never attached, so the system has no carrier when
        // the callback runs.
        CParticle* glow = manager.CreateParticle(type);
        CParticleRecord p{};
        EXPECT_EQ(glow->m_InitCallback(*glow, p, 0), 0);
        EXPECT_EQ(glow->GetSources().GetSize(), 0);
    }
}

} // namespace
