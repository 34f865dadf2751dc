// Hit splash: jets by strength, the frame by type, the burst's ticks, the droplets' speeds and
// alphas, the detaching at the end.
#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

class HitSplashTest : public ParticleTest {
protected:
    // Set up as the unit's hit reaction does.
    CParticle* MakeSplash(int32_t type, float strength, float partSize = 0.4f)
    {
        carrier.m_WorldPosition = {2.0f, 3.0f, 0.0f};
        carrier.parts["bd"] = {2.0f, 3.0f, 1.2f};
        CParticle* system = manager.CreateParticle(type);
        system->m_LocalPosition = {0.0f, 0.0f, 0.1f};
        system->Scale(2.5f * partSize);
        system->m_ParamD = strength;
        system->m_ParamE = 0.033333335f;
        system->AttachTo(&carrier);
        return system;
    }
    ParticleTestCarrier carrier;
};

TEST_F(HitSplashTest, TheStrengthGivesTheJetsAndTheTypeTheFrame)
{
    struct Case {
        int32_t type;
        float strength;
        int32_t jets, frame;
    };
    // Strength x 8 to the nearest, at least one; a strength from outside the hit reaction's range
    // gives no more jets than particles.
    const Case cases[] = {{8207, 0.1f, 1, 12},  {8241, 1.0f, 8, 13},  {8242, 0.5f, 4, 14},
                          {8243, 0.31f, 2, 15}, {8207, std::numeric_limits<float>::quiet_NaN(), 1, 12},
                          {8207, -3.0f, 1, 12}, {8207, 1e9f, 300, 12}};
    for (const Case& c : cases) {
        CParticle* system = MakeSplash(c.type, c.strength);
        EXPECT_EQ(world.textures.requests.back().second, "RainSnow");
        EXPECT_EQ(system->m_CarrierPart, 7);
        EXPECT_EQ(system->GetState() & (CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint),
                  CParticle::kEmitsOnlyCarried | CParticle::kCarrierPartPoint);
        // The first tick still emits the ten of the creation.
        system->Segment();
        EXPECT_EQ(system->GetParticles().size(), 10u) << c.strength;
        EXPECT_EQ(system->m_TicksPerFrame, c.jets) << c.strength;
        EXPECT_EQ(system->m_ParticlesPerTick, 10 * c.jets);
        ASSERT_EQ(system->GetSources().GetSize(), c.jets);
        EXPECT_EQ(system->GetSources()[0].GetInt(13), c.frame);
        for (int k = 0; k < c.jets; ++k) {
            const CParticleSource& jet = system->GetSources()[k];
            EXPECT_EQ(jet.GetInt(12), 0);
            EXPECT_NEAR(std::sqrt(jet.values[0] * jet.values[0] + jet.values[1] * jet.values[1] +
                                  jet.values[2] * jet.values[2]),
                        1.0f, 1e-5f);
        }
        for (const CParticleRecord* p : system->GetParticles())
            EXPECT_EQ(p->frame, c.frame);
        system->Clear();
    }
}

TEST_F(HitSplashTest, DropletsFlyAlongTheJetsAtASixthOfTheSizeOrOneAndAHalfTimesThat)
{
    CParticle* system = MakeSplash(8207, 0.5f);
    system->Segment();
    const float size = system->m_ParticleSize;
    EXPECT_FLOAT_EQ(size, 1.0f);
    const CVector e = system->m_EmitterPosition;
    EXPECT_FLOAT_EQ(e.z, 1.3f); // the body part, raised by the local offset
    bool sawFast = false, sawSlow = false;
    for (const CParticleRecord* p : system->GetParticles()) {
        EXPECT_EQ(p->colour, 0xFFFFFFFFu);
        EXPECT_EQ(p->life, 6);
        EXPECT_FLOAT_EQ(p->size, 0.033333335f);
        EXPECT_EQ(p->vector1.x, 0.9f);
        EXPECT_EQ(p->vector1.y, 0.8f);
        const float speed = p->vector3.Length();
        const bool slow = std::fabs(speed - size / 6.0f) < 1e-5f;
        const bool fast = std::fabs(speed - size / 4.0f) < 1e-5f;
        EXPECT_TRUE(slow || fast) << speed;
        sawSlow |= slow;
        sawFast |= fast;
        // Along one of the jets, give or take the jitter.
        float best = -1.0f;
        for (int k = 0; k < system->GetSources().GetSize(); ++k) {
            const CParticleSource& jet = system->GetSources()[k];
            best = std::max(best, (p->vector3.x * jet.values[0] + p->vector3.y * jet.values[1] +
                                   p->vector3.z * jet.values[2]) / speed);
        }
        EXPECT_GT(best, 0.99f);
        // A random part of the first step is already taken.
        const CVector moved{p->position.x - e.x, p->position.y - e.y, p->position.z - e.z};
        EXPECT_LE(moved.Length(), speed + 1e-5f);
        EXPECT_GE(moved.Dot(p->vector3), 0.0f);
    }
    EXPECT_TRUE(sawSlow);
    (void)sawFast; // one in eight: not certain among ten
}

TEST_F(HitSplashTest, ADropletShowsItsLifeInItsAlphaAndFalls)
{
    CParticle* system = MakeSplash(8207, 0.5f);
    CParticleRecord p{};
    p.life = 6;
    p.colour = 0xFFFFFFFF;
    p.size = 0.04f;
    p.vector1 = {0.9f, 0.8f, 0.0f};
    p.vector3 = {0.1f, 0.0f, 0.2f};
    const uint32_t alphas[] = {255, 255, 192, 128, 64};
    CVector velocity = p.vector3;
    CVector position;
    for (uint32_t alpha : alphas) {
        ASSERT_EQ(system->m_UpdateCallback(*system, p), 1);
        EXPECT_EQ(p.colour, (alpha << 24) | 0xFFFFFFu);
        CVector::Accumulate(position, velocity);
        CVector::Scaled(velocity, velocity, 0.9f);
        velocity.z -= system->m_ParticleSize * 0.05f;
        EXPECT_FLOAT_EQ(p.position.z, position.z);
        EXPECT_FLOAT_EQ(p.vector3.z, velocity.z);
    }
    // It dies before alpha 0 is ever shown.
    EXPECT_EQ(system->m_UpdateCallback(*system, p), 0);
}

TEST_F(HitSplashTest, TheBurstLastsSixTicksThenLeavesTheUnitAndFallsOut)
{
    struct Case {
        float strength;
        std::vector<size_t> counts; // particles after each tick
    };
    // Living droplets after each tick: ten in the first tick, then ten a jet up to the cap of 300;
    // from tick 7 on nothing new, and each tick's droplets die six ticks later. With eight jets
    // tick 6 finds the cap full, so the last droplets are those of tick 5.
    const Case cases[] = {
        {0.1f, {10, 20, 30, 40, 50, 60, 50, 40, 30, 20, 10, 0, 0}},
        {1.0f, {10, 90, 170, 250, 300, 300, 290, 210, 130, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        CParticle* system = MakeSplash(8241, c.strength);
        std::vector<size_t> counts;
        int result = 1;
        for (int tick = 1; result != 0 && tick < 30; ++tick) {
            result = system->Segment();
            size_t living = 0;
            for (const CParticleRecord* p : system->GetParticles())
                living += p->dead == 0 ? 1 : 0;
            counts.push_back(living);
            if (tick == 6) {
                EXPECT_EQ(carrier.attached.size(), 1u);
            }
            if (tick == 7) {
                // Emission stops and the system stays where the unit was hit.
                EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
                EXPECT_EQ(system->GetCarrier(), nullptr);
                EXPECT_TRUE(carrier.attached.empty());
                EXPECT_FLOAT_EQ(system->m_LocalPosition.z, 1.3f);
            }
        }
        // The free, empty system ends in the tick after its last droplet died.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(counts, c.counts) << c.strength;
    }
}

} // namespace
