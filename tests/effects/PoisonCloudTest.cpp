// The poison cloud: laid at once on the ground, looping while it lasts, fading once it stops.
#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

CParticle* MakeCloud(CParticleManager& manager, int32_t type, float opacity)
{
    CParticle* system = manager.CreateParticle(type);
    system->m_ParamD = opacity;
    system->m_LocalPosition = {6.0f, 7.0f, 0.0f};
    system->AttachTo(nullptr);
    return system;
}

TEST_F(ParticleTest, ThePoisonCloudIsLaidOnceInsideItsDiscOnTheGround)
{
    world.ground = 2.0f;
    world.groundSlope = 0.5f;
    CParticle* system = MakeCloud(manager, 8199, 1.0f);
    EXPECT_EQ(system->m_EmissionChance, 50);
    int ticks = 0;
    while (system->GetParticles().empty() && ticks < 50) {
        system->Segment();
        ++ticks;
    }
    const size_t count = system->GetParticles().size();
    // Only points of the 5 x 5 grid that land inside the unit disc after jitter.
    ASSERT_GT(count, 0u);
    EXPECT_LE(count, 25u);
    for (const CParticleRecord* p : system->GetParticles()) {
        const float dx = p->position.x - 6.0f;
        const float dy = p->position.y - 7.0f;
        EXPECT_LT(dx * dx + dy * dy, 1.0f);
        EXPECT_GE(p->size, 0.75f);
        EXPECT_LE(p->size, 1.25f);
        EXPECT_FLOAT_EQ(p->position.z, 2.0f + 0.5f * p->position.x + p->size);
        EXPECT_EQ(p->colour, 0xA0FFFFFFu); // opacity 1.0 x 160
        EXPECT_EQ(p->life, 3236);
    }
    for (int i = 0; i < 40; ++i)
        system->Segment();
    EXPECT_EQ(system->GetParticles().size(), count);
    // The animation loops through the 15 frames.
    const CParticleRecord* first = system->GetParticles()[0];
    const int32_t frame = first->frame;
    system->Segment();
    EXPECT_EQ(first->frame, frame == 14 ? 0 : frame + 1);
}

TEST_F(ParticleTest, APoisonCloudFadesOutOnceItStops)
{
    struct Case {
        int32_t type;
        float opacity;
        uint32_t tint, alpha;
        int32_t step;
    };
    // 4.5 rounds to the even 4; the step is at least 1. A server's parameter that is not a number
    // gives no opacity and the smallest step.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{8199, 1.0f, 0xFFFFFF, 160, 4}, {8200, 1.0f, 0xFFAF7F, 255, 4},
                          {8200, 0.0f, 0xFFAF7F, 255, 1}, {8199, 2.0f, 0xFFFFFF, 255, 9},
                          {8199, nan, 0xFFFFFF, 0, 1},    {8200, nan, 0xFFAF7F, 255, 1}};
    for (const Case& c : cases) {
        CParticle* system = MakeCloud(manager, c.type, c.opacity);
        system->m_ParticleSize = 2.0f;
        while (system->GetParticles().empty())
            system->Segment();
        CParticleRecord* puff = system->GetParticles()[0];
        EXPECT_EQ(puff->colour, (c.alpha << 24) | c.tint) << c.type;
        system->Detach();
        int32_t alpha = static_cast<int32_t>(c.alpha);
        while (alpha > 9) {
            alpha -= c.step;
            ASSERT_EQ(system->Segment(), 1);
            EXPECT_EQ(puff->colour, (static_cast<uint32_t>(alpha) << 24) | c.tint) << c.type;
        }
        system->Segment();
        EXPECT_EQ(puff->dead, 1);
        system->Segment();
        EXPECT_TRUE(system->GetParticles().empty());
    }
}

} // namespace
