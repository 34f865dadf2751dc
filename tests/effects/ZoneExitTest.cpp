// Zone exit markers: the sparkles of an exit rectangle and the gathering into a core.
#include <cmath>
#include <limits>

#include "CarriedBehaviourFixture.h"

namespace {

using ZoneExitTest = CarriedBehaviourTest;

constexpr float kExitPi = 3.14159265f;

// An exit as the client world makes it for a zone: at the rectangle's middle, with its half sizes and
// its direction, run ahead so that it is full when first seen.
CParticle* MakeExit(CParticleManager& manager, const CVector& middle, float halfX, float halfY, float angle,
                    int preRun)
{
    CParticle* exit = manager.CreateParticle(8248);
    exit->m_LocalPosition = {middle.x, middle.y, 0.0f};
    exit->m_ParamD = halfX;
    exit->m_ParamE = halfY;
    exit->m_ParamF = std::cos(angle);
    exit->m_ParamG = std::sin(angle);
    for (int tick = 0; tick < preRun; ++tick)
        exit->Segment();
    return exit;
}

TEST_F(ZoneExitTest, SparklesPerTickFollowTheExitsAreaUpToForty)
{
    struct Case {
        float halfX, halfY;
        int perTick;
    };
    // 10 x 10 gives 25, 20 x 20 the cap of 40, and 4.5 rounds to even. The half sizes come with the zone, so a product too large for an integer
    // still gives the cap, and one that is not a number or below 0 no sparkles of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{5.0f, 5.0f, 25},  {10.0f, 10.0f, 40}, {1.0f, 1.4f, 1},   {3.0f, 1.5f, 4},
                          {1e6f, 1e6f, 40}, {-1e6f, 1e6f, 0},   {nan, 5.0f, 0}};
    for (const Case& c : cases) {
        CParticle* exit = MakeExit(manager, {0.0f, 0.0f, 0.0f}, c.halfX, c.halfY, 0.0f, 1);
        EXPECT_EQ(exit->GetParticles().size(), 10u); // the tries of the first tick were taken before
        EXPECT_EQ(exit->m_ParticlesPerTick, c.perTick);
        exit->Segment();
        EXPECT_EQ(exit->GetParticles().size(), 10u + static_cast<size_t>(c.perTick));
        exit->Clear();
    }
}

TEST_F(ZoneExitTest, AnExitIsFullAfterItsPreRunAndEverySparkleLiesInItsRectangle)
{
    world.groundSlope = 0.1f;
    const CVector middle{30.0f, 40.0f, 0.0f};
    const float angle = kExitPi / 6.0f;
    CParticle* exit = MakeExit(manager, middle, 5.0f, 2.5f, angle, 20);
    EXPECT_NE(exit->GetState() & CParticle::kSleepsUnseen, 0u);
    // 12 a tick; a sparkle is removed 17 ticks after its birth: those of ticks 4 to 20 remain.
    const auto& particles = exit->GetParticles();
    ASSERT_EQ(particles.size(), 17u * 12u);
    for (const CParticleRecord* p : particles) {
        const float dx = p->position.x - middle.x;
        const float dy = p->position.y - middle.y;
        const float u = (dx * std::cos(angle) + dy * std::sin(angle)) / 5.0f;
        const float v = (-dx * std::sin(angle) + dy * std::cos(angle)) / 2.5f;
        ASSERT_LE(std::abs(u), 1.0f + 1e-4f);
        ASSERT_LE(std::abs(v), 1.0f + 1e-4f);
        // Bigger near the middle: (0.7 to 1.3) x (1.9 - u^2 - v^2) x 0.05.
        const float share = p->vector1.x / ((1.9f - u * u - v * v) * 0.05f);
        EXPECT_GE(share, 0.7f - 1e-3f);
        EXPECT_LE(share, 1.3f + 1e-3f);
        // Born 0.1 above the ground, rising 0.05 a tick.
        const float climbed = p->position.z - (world.SampleHeight(p->position.x, p->position.y) + 0.1f);
        const int updates = p->dead != 0 ? 15 : 15 - p->life; // a dying one shows its last state
        EXPECT_NEAR(climbed, 0.05f * static_cast<float>(updates), 1e-4f);
        EXPECT_EQ(p->colour & 0x00FFFFFFu, 0x00FFFFFFu);
    }
}

TEST_F(ZoneExitTest, ASparkleFadesInRisesAndFadesOutWithinItsFrameGroup)
{
    CParticle* exit = MakeExit(manager, {0.0f, 0.0f, 0.0f}, 5.0f, 5.0f, 0.0f, 1);
    // Set once the exit's zone variable is: the sparkles born from then on are red.
    exit->m_Extent.x = 1.0f;
    exit->Segment();
    const CParticleRecord& white = *exit->GetParticles()[0];
    const CParticleRecord& red = *exit->GetParticles().back();
    EXPECT_EQ(white.colour & 0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(red.colour, 0x00FF6060u);
    const int group = white.frame / 4;
    // Update k shows the alpha of life 16 - k: 64 at the first, then 128, 255 ... 176, 80; the 16th
    // dies and is drawn once more as the 15th left it.
    EXPECT_EQ(static_cast<int>(white.colour >> 24), 64);
    const int alphas[] = {128, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 176, 80};
    for (int update = 2; update <= 15; ++update) {
        exit->Segment();
        EXPECT_EQ(static_cast<int>(white.colour >> 24), alphas[update - 2]) << update;
        EXPECT_EQ(white.frame / 4, group);
    }
    exit->Segment();
    EXPECT_NE(white.dead, 0);
}

TEST_F(ZoneExitTest, TheGatheringGrowsItsCoreThenLeavesItsCarrierAndFades)
{
    CParticle* gathering = MakeCarried(8273, unit);
    const auto& particles = gathering->GetParticles();
    int cores = 0;
    for (int step = 1; step <= 31; ++step) {
        gathering->Segment();
        EXPECT_EQ(gathering->m_ParticlesPerTick, std::min(8, static_cast<int>(std::lrint(1.0f + 0.4f * step))));
        EXPECT_EQ(gathering->GetCarrier(), &unit);
        cores = 0;
        for (const CParticleRecord* p : particles)
            cores += p->counter == 1 ? 1 : 0;
        ASSERT_EQ(cores, 1) << step;
        EXPECT_EQ(particles[0]->counter, 1);
        EXPECT_EQ(particles[0]->frame, 12);
    }
    // The core sits at the body; sparks start one particle size out and stream into it.
    const CVector body{10.0f, 20.0f, 1.0f};
    const CParticleRecord& spark = *particles.back();
    EXPECT_NEAR(std::hypot(spark.vector1.x, std::hypot(spark.vector1.y, spark.vector1.z)), 1.0f, 1e-5f);
    EXPECT_NEAR(spark.vector3.x, -spark.vector1.x / 18.0f, 1e-6f);
    EXPECT_FLOAT_EQ(particles[0]->position.z, body.z);
    const float core = gathering->GetSources()[0].values[6];
    EXPECT_NEAR(core, 31.0f * 0.02f, 1e-5f);
    // The 32nd step lets go.
    gathering->Segment();
    EXPECT_EQ(gathering->GetCarrier(), nullptr);
    EXPECT_EQ(gathering->GetState() & CParticle::kEmitting, 0u);
    for (const CParticleRecord* p : particles)
        if (p->dead == 0) {
            EXPECT_LE(p->life, 4);
        }
    EXPECT_EQ(TicksToEnd(*gathering, 10), 6);
}

} // namespace
