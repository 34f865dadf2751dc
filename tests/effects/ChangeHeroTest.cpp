// Change hero: the camera shake of one type only, the dome's growth, ten puffs a tick for thirty
// ticks, a puff's fading, its frames and the pull towards the middle.
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

class ChangeHeroTest : public ParticleTest {
protected:
    CParticle* MakeDome(int32_t type, float scale = 1.0f)
    {
        CParticle* system = manager.CreateParticle(type);
        system->Scale(scale);
        system->m_LocalPosition = {7.0f, -2.0f, 3.0f};
        system->AttachTo(nullptr);
        return system;
    }
    static constexpr float kLn2 = 0.6931472f;
};

TEST_F(ChangeHeroTest, OnlyTheFirstTypeShakesTheCameraOnceInItsSecondTick)
{
    struct Case {
        int32_t type;
        size_t shakes;
    };
    for (const Case c : {Case{8206, 1}, Case{8274, 0}}) {
        world.shakes.clear();
        CParticle* system = MakeDome(c.type, 1.5f);
        EXPECT_EQ(system->m_MaxParticles, 4000);
        EXPECT_EQ(world.textures.requests.back().second, "ChangeHero");
        system->Segment();
        EXPECT_TRUE(world.shakes.empty());
        for (int tick = 2; tick <= 40; ++tick) {
            system->Segment();
            if (tick == 2 && c.shakes == 1) {
                ASSERT_EQ(world.shakes.size(), 1u);
                EXPECT_FLOAT_EQ(world.shakes[0].point.x, 7.0f);
                EXPECT_FLOAT_EQ(world.shakes[0].point.z, 3.0f);
                EXPECT_EQ(world.shakes[0].length, 5.0f);
                EXPECT_EQ(world.shakes[0].amplitude, 1.5f);
                EXPECT_EQ(world.shakes[0].decay, 0.25f);
            }
        }
        EXPECT_EQ(world.shakes.size(), c.shakes) << c.type;
        system->Clear();
    }
}

TEST_F(ChangeHeroTest, TheDomeWidensAndClimbsWhileTenPuffsATickBurstFromIt)
{
    CParticle* system = MakeDome(8274, 2.0f);
    const float size = 2.0f;
    int total = 0;
    for (int tick = 1; tick <= 32; ++tick) {
        system->Segment();
        ASSERT_EQ(system->GetSources().GetSize(), 1);
        const CParticleSource& dome = system->GetSources()[0];
        const int32_t ticks = dome.GetInt(13);
        EXPECT_EQ(ticks, tick - 1);
        EXPECT_FLOAT_EQ(dome.values[0], static_cast<float>(tick) * kLn2 * size * 0.2f);
        EXPECT_NEAR(dome.values[2], static_cast<float>(tick - 1) * size * 0.12f, 1e-5f);
        int born = 0;
        for (const CParticleRecord* p : system->GetParticles()) {
            // Alpha 64 shows only at birth: a puff fading out goes 63, never 64.
            if (p->colour != 0x40FFFFFFu || p->dead != 0)
                continue;
            ++born;
            EXPECT_GE(p->life, 16);
            EXPECT_LE(p->life, 19);
            EXPECT_FLOAT_EQ(p->size, (static_cast<float>(ticks) * 0.008f + 0.1f) * size);
            // Born at tick count 20 or more a puff starts at frame 1 to 3; before 10 at 0 or 1.
            const int32_t base = ticks / 10;
            EXPECT_GE(p->frame, std::max(base - 1, 0)) << tick;
            EXPECT_LE(p->frame, base + 1) << tick;
            // Thrown outwards and up from the ring: its speed points away from the middle.
            EXPECT_GT(p->vector3.z, 0.0f);
            const float dx = p->position.x - 7.0f, dy = p->position.y + 2.0f;
            EXPECT_GE(dx * p->vector3.x + dy * p->vector3.y, 0.0f);
            const float distance = std::sqrt(dx * dx + dy * dy + std::pow(p->position.z - 3.0f - dome.values[2], 2.0f));
            const float radius = static_cast<float>(ticks + 1) * kLn2 * size * 0.2f;
            EXPECT_LE(distance, 1.2f * radius * 1.01f + 0.12f * 1.2f * radius);
        }
        total += born;
        EXPECT_EQ(born, tick <= 30 ? 10 : 0) << tick;
    }
    EXPECT_EQ(total, 300);
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
}

TEST_F(ChangeHeroTest, APuffFadesInOverThreeTicksAndOutOverItsLastFour)
{
    CParticle* system = MakeDome(8274);
    system->Segment();
    CParticleRecord* puff = system->GetParticles().front();
    const int32_t life = puff->life;
    std::vector<uint32_t> alphas;
    for (int i = 1; i < life; ++i) {
        system->Segment();
        alphas.push_back(puff->colour >> 24);
    }
    // Born at 64; while five or more ticks are left it climbs by 64 to 255, then drops by 64.
    std::vector<uint32_t> expected = {128, 192, 255};
    expected.resize(static_cast<size_t>(life - 5), 255);
    for (uint32_t a : {191u, 127u, 63u, 0u})
        expected.push_back(a);
    EXPECT_EQ(alphas, expected);
    system->Segment();
    EXPECT_NE(puff->dead, 0);
}

TEST_F(ChangeHeroTest, PuffsBelowTheRingArePulledInAndOneOverTheMiddleIsLeftAlone)
{
    CParticle* system = MakeDome(8274);
    system->Segment();
    system->Segment();
    const CParticleSource& dome = system->GetSources()[0];
    const float height = dome.values[2];
    struct Case {
        CVector position;
        CVector velocityAfter;
    };
    // The velocity (0.1, 0, 0) moves the puff first and then shrinks by 0.7; below the ring it is
    // pulled back by 0.02 x size along the direction to the middle.
    const Case cases[] = {
        {{9.0f, -2.0f, 3.0f}, {0.07f - 0.02f, 0.0f, 0.0f}},
        {{9.0f, -2.0f, 3.0f + height + 1.0f}, {0.07f, 0.0f, 0.0f}},
        {{6.9f, -2.0f, 3.0f}, {0.07f, 0.0f, 0.0f}}, // moved onto the middle: nowhere to pull
    };
    for (const Case& c : cases) {
        CParticleRecord p{};
        p.position = c.position;
        p.vector3 = {0.1f, 0.0f, 0.0f};
        p.life = 10;
        p.frame = 14;
        p.colour = 0xFFFFFFFF;
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_NEAR(p.vector3.x, c.velocityAfter.x, 1e-6f) << c.position.x;
        EXPECT_EQ(p.vector3.y, 0.0f);
        EXPECT_FALSE(std::isnan(p.vector3.x));
    }
}

} // namespace
