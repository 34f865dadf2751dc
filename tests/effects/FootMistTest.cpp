// Foot mist: where the feet are, the colour of the puffs and how loosely they follow a foot.
#include <cmath>

#include "CarriedBehaviourFixture.h"

namespace {

using FootMistTest = CarriedBehaviourTest;

CVector FootOf(CParticle& system, int k)
{
    const CParticleSource& foot = system.GetSources()[k];
    return {foot.values[0], foot.values[1], foot.values[2]};
}

TEST_F(FootMistTest, TheFeetAreTheFootPartsOrTheBodyOrTheTopOfTheUnit)
{
    struct Case {
        const char* name;
        bool feet, body, unitCarrier;
        CVector right, left;
    };
    const Case cases[] = {
        {"feet", true, true, true, {10.2f, 20.0f, 0.1f}, {9.8f, 20.0f, 0.1f}},
        {"body only", false, true, true, {10.0f, 20.0f, 1.0f}, {10.0f, 20.0f, 1.0f}},
        {"no parts", false, false, true, {10.0f, 20.0f, 1.8f}, {10.0f, 20.0f, 1.8f}},
        // Not a unit: both feet are the emitter.
        {"building", true, true, false, {3.0f, 4.0f, 5.0f}, {3.0f, 4.0f, 5.0f}},
    };
    other.m_WorldPosition = {3.0f, 4.0f, 5.0f};
    other.volume = unit.volume;
    other.parts = {{"rl3", {0, 0, 0}}, {"ll3", {0, 0, 0}}};
    for (const Case& c : cases) {
        unit.parts.clear();
        if (c.feet) {
            unit.parts["rl3"] = {10.2f, 20.0f, 0.1f};
            unit.parts["ll3"] = {9.8f, 20.0f, 0.1f};
        }
        if (c.body)
            unit.parts["bd"] = {10.0f, 20.0f, 1.0f};
        CParticle* system = MakeCarried(8266, c.unitCarrier ? unit : other);
        EXPECT_EQ(system->GetSources()[0].GetInt(12), -1);
        system->Segment();
        for (int k = 0; k < 2; ++k) {
            const CVector expected = k == 0 ? c.right : c.left;
            const CVector foot = FootOf(*system, k);
            EXPECT_FLOAT_EQ(foot.x, expected.x) << c.name << k;
            EXPECT_FLOAT_EQ(foot.z, expected.z) << c.name << k;
            EXPECT_EQ(system->GetSources()[k].GetInt(12), 0);
            EXPECT_EQ(system->GetSources()[k].GetInt(13), k);
            EXPECT_FLOAT_EQ(system->GetSources()[k].values[6], 2.0f); // the carrier's radius
        }
        system->AttachTo(nullptr);
    }
}

TEST_F(FootMistTest, PuffsTakeTheirColourFromTheTypeAndLoosenTheirHoldOnTheFoot)
{
    unit.parts["rl3"] = {10.2f, 20.0f, 0.1f};
    unit.parts["ll3"] = {9.8f, 20.0f, 0.1f};
    for (const auto& [type, rgb] : {std::pair{8266, 0x0000FFu}, std::pair{8267, 0xFF0000u}}) {
        CParticle* system = MakeCarried(type, unit);
        EXPECT_EQ(system->m_Additive, 1);
        system->m_ParticleSize = 0.5f;
        system->Segment();
        // The rate is the size x 8, set by the first puff: this tick still made 8.
        EXPECT_EQ(system->m_ParticlesPerTick, 4);
        const auto& particles = system->GetParticles();
        ASSERT_EQ(particles.size(), 8u);
        CParticleRecord& puff = *particles[0];
        const int k = puff.counter;
        const CVector born = puff.position;
        // Size value = s x radius x 0.4, and the puff starts that much x 1.2 above the foot.
        EXPECT_FLOAT_EQ(puff.vector1.x, 0.5f * 2.0f * 0.4f);
        EXPECT_FLOAT_EQ(born.z, FootOf(*system, k).z + 1.2f * 0.4f);
        // The foot steps a unit sideways: the first update still holds fully on to it.
        unit.parts[k == 0 ? "rl3" : "ll3"].x += 1.0f;
        const CVector drift = puff.vector3;
        system->Segment();
        EXPECT_EQ(puff.colour, 0xFF000000u | rgb);
        EXPECT_FLOAT_EQ(puff.position.x, FootOf(*system, k).x + drift.x);
        EXPECT_FLOAT_EQ(puff.size, 0.4f);
        // The second holds at 0.98.
        const CVector before = puff.position;
        unit.parts[k == 0 ? "rl3" : "ll3"].x += 1.0f;
        system->Segment();
        const float target = FootOf(*system, k).x + drift.x + drift.x * 0.9f;
        EXPECT_NEAR(puff.position.x, 0.02f * before.x + 0.98f * target, 1e-4f);
        unit.parts[k == 0 ? "rl3" : "ll3"].x -= 2.0f;
        // Each puff lives ten ticks; alpha 128, 64, 32, 0 over its last four.
        const int fading[] = {0, 32, 64, 128};
        int updates = 2;
        while (puff.dead == 0) {
            system->Segment();
            ++updates;
            if (puff.dead == 0 && puff.life < 4) {
                EXPECT_EQ(Alpha(puff), fading[puff.life]);
            }
        }
        EXPECT_EQ(updates, 11);
        // The state ends: the newest puffs are cut to eight ticks left, so the system ends at the
        // eleventh tick (ten updates, then the removal).
        system->Detach();
        EXPECT_EQ(TicksToEnd(*system, 20), 11);
    }
}

} // namespace
