// Tendril smoke: the four types' parameters, the puffs' start, the frames and their ends, the late
// growth with the wind, and the segment type's rate and ground.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

class TendrilSmokeTest : public ParticleTest {
protected:
    CParticle* MakeSmoke(int32_t type)
    {
        CParticle* system = manager.CreateParticle(type);
        system->m_LocalPosition = {1.0f, 2.0f, 3.0f};
        system->AttachTo(nullptr);
        return system;
    }
    // A puff as the init leaves it, at the frame and with the timer given.
    static CParticleRecord Puff(int32_t frame, int32_t timer)
    {
        CParticleRecord p{};
        p.position = {1.0f, 2.0f, 3.0f};
        p.size = 0.8f;
        p.vector1 = {0.1f, -0.05f, 0.0f};
        p.vector3 = {0.0f, 0.0f, 0.3f};
        p.frame = frame;
        p.frameTimer = timer;
        p.life = 20;
        p.colour = 0xFFFFFFFF;
        return p;
    }
};

TEST_F(TendrilSmokeTest, TheTypesShareTheirParametersButTheSegment)
{
    struct Case {
        int32_t type;
        int32_t perTick, maxParticles, firstFrame, sources;
    };
    const Case cases[] = {{8193, 6, 500, 0, 0}, {8195, 6, 500, 0, 0}, {8196, 6, 500, 8, 0}, {8208, 20, 1500, 0, 1}};
    for (const Case& c : cases) {
        CParticle* system = MakeSmoke(c.type);
        EXPECT_EQ(world.textures.requests.back().second, "TendriSmoke");
        EXPECT_EQ(system->m_EmissionChance, 88);
        EXPECT_EQ(system->m_ParticlesPerTick, c.perTick);
        EXPECT_EQ(system->m_MaxParticles, c.maxParticles);
        EXPECT_EQ(system->m_FrameCount, 15);
        EXPECT_EQ(system->GetFrames().GetSize(), 15);
        EXPECT_EQ(system->m_ParticleLife, 32);
        EXPECT_EQ(system->GetSources().GetSize(), c.sources);
        system->Segment();
        ASSERT_FALSE(system->GetParticles().empty()) << c.type;
        for (const CParticleRecord* p : system->GetParticles()) {
            EXPECT_EQ(p->frame, c.firstFrame);
            EXPECT_EQ(p->life, 32);
            EXPECT_EQ(p->vector3.z, 0.3f);
            EXPECT_EQ(p->vector1.z, 0.0f);
            // Small puffs (half size) spread wider: half of (-0.2 - 0.24) to (0.2 + 0.24).
            const bool small = p->size == 0.4f;
            EXPECT_TRUE(small || p->size == 0.8f);
            const float reach = small ? 0.22f : 0.1f;
            EXPECT_LE(std::fabs(p->vector1.x), reach + 1e-6f);
            EXPECT_LE(std::fabs(p->vector1.y), reach + 1e-6f);
            if (c.type != 8208) {
                EXPECT_FLOAT_EQ(p->position.x, 1.0f + p->vector1.x);
                EXPECT_GE(p->position.z, 3.0f);
                EXPECT_LT(p->position.z, 3.3f);
            }
        }
        system->Clear();
    }
}

TEST_F(TendrilSmokeTest, FramesAdvanceEveryTickAndTheLateStageEndsByType)
{
    struct Case {
        int32_t type;
        bool survivesFrame8;
    };
    for (const Case c : {Case{8193, true}, Case{8195, false}, Case{8196, true}, Case{8208, false}}) {
        CParticle* system = MakeSmoke(c.type);
        system->m_Wind[3] = 0.0f;
        // Early frames: shrink by the factor, move by the velocity while below frame 2, rise.
        CParticleRecord p = Puff(0, 1);
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_EQ(p.frame, 1);
        EXPECT_FLOAT_EQ(p.size, 0.8f * 0.85f);
        EXPECT_FLOAT_EQ(p.position.x, 1.1f);
        EXPECT_FLOAT_EQ(p.position.z, 3.3f);
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_EQ(p.frame, 2);
        EXPECT_FLOAT_EQ(p.position.x, 1.1f); // no more drift from frame 2
        // Entering frame 8: 8195 and 8208 end; the others hold the frame four ticks, halve their rise
        // and end on one roll in four.
        p = Puff(7, 1);
        CIsaacRandom ahead = world.random;
        const bool rolledOut = c.survivesFrame8 && (ahead.Next() & 3) == 0;
        const int result = system->m_UpdateCallback(*system, p);
        EXPECT_EQ(result, c.survivesFrame8 && !rolledOut ? 1 : 0) << c.type;
        if (result == 1) {
            EXPECT_EQ(p.frameTimer, 4);
            EXPECT_FLOAT_EQ(p.vector3.z, 0.15f);
            EXPECT_FLOAT_EQ(p.size, 0.8f * 1.06f);
        }
        // The last frame ends the puff; so does its life.
        p = Puff(14, 1);
        EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
        p = Puff(3, 5);
        p.life = 1;
        EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
        system->Clear();
    }
}

TEST_F(TendrilSmokeTest, LateSmokeGrowsAndDriftsWithTheWindOrOnlyRises)
{
    CParticle* system = MakeSmoke(8196);
    struct Case {
        float wind[4];
        CVector expected;
    };
    // d = size after growing x strength x 0.15, along the wind's direction.
    const float grown = 0.8f * 1.06f;
    const Case cases[] = {{{1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.3f}},
                          {{0.6f, 0.8f, 0.0f, 2.0f}, {1.0f + 0.6f * grown * 0.3f, 2.0f + 0.8f * grown * 0.3f, 3.3f}}};
    for (const Case& c : cases) {
        std::copy(std::begin(c.wind), std::end(c.wind), system->m_Wind);
        CParticleRecord p = Puff(9, 2);
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_FLOAT_EQ(p.size, grown);
        EXPECT_FLOAT_EQ(p.position.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.position.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.position.z, c.expected.z);
    }
    // Started at frame 8, a puff of this type never moves sideways by its velocity.
    world.wind[3] = 0.0f;
    system->Segment();
    for (int tick = 0; tick < 5; ++tick)
        system->Segment();
    for (const CParticleRecord* p : system->GetParticles())
        EXPECT_FLOAT_EQ(p->position.x, 1.0f + p->vector1.x);
}

TEST_F(TendrilSmokeTest, TheSegmentSmokesByItsLengthOnTheGround)
{
    struct Case {
        CVector extent;
        int32_t maxParticles, perTick;
    };
    // Length x 100/7, truncated, at least 6, at most maximum particles / 16.
    const Case cases[] = {{{0.0f, 0.0f, 0.0f}, 1500, 6},      {{0.0f, 0.0f, 0.0f}, 64, 4},
                          {{3.0f, 4.0f, 0.0f}, 1500, 71},    {{0.7f, 0.0f, 0.0f}, 1500, 10},
                          {{100.0f, 0.0f, 0.0f}, 1500, 93},  {{1e30f, 1e30f, 1e30f}, 1500, 93}};
    for (const Case& c : cases) {
        CParticle* system = MakeSmoke(8208);
        system->m_Extent = c.extent;
        system->m_MaxParticles = c.maxParticles;
        system->SetState(system->GetState() & ~CParticle::kEmitting);
        system->Segment();
        EXPECT_EQ(system->m_ParticlesPerTick, c.perTick) << c.extent.x;
        system->Clear();
    }

    // Each puff lies on the segment from emitter - extent towards emitter + extent, its rise
    // counted from the ground at its own point.
    // A sloping ground shows that each puff's height was asked at its own point.
    world.ground = -4.0f;
    world.groundSlope = 0.5f;
    CParticle* system = MakeSmoke(8208);
    system->m_Extent = {2.0f, -1.0f, 0.0f};
    system->Segment();
    ASSERT_FALSE(system->GetParticles().empty());
    for (const CParticleRecord* p : system->GetParticles()) {
        const float v = (p->position.x - 1.0f - p->vector1.x) / 2.0f;
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
        EXPECT_NEAR(p->position.y, 2.0f + p->vector1.y - v, 1e-5f);
        const float ground = -4.0f + 0.5f * p->position.x;
        EXPECT_GE(p->position.z, ground - 1e-5f);
        EXPECT_LT(p->position.z, ground + 0.3f);
    }
}

} // namespace
