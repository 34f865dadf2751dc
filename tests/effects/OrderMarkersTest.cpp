// Order markers: the dots along a unit's coming path and the rings at the order's target.
#include <cmath>

#include "CarriedBehaviourFixture.h"

namespace {

using OrderMarkersTest = CarriedBehaviourTest;

// The path marker as the order preview makes it: on the unit that carries the path, one tick at
// once, then left behind.
CParticle* ShowPath(CParticleManager& manager, ParticleTestCarrier& unit, float mode, float ticks)
{
    CParticle* path = manager.CreateParticle(8249);
    path->AttachTo(&unit);
    path->m_ParamD = mode;
    path->m_ParamE = ticks;
    path->Segment();
    path->Detach();
    return path;
}

TEST_F(OrderMarkersTest, APathShowsOneDotPerDistinctPointWithinItsTicks)
{
    world.clientTick = 100;
    std::vector<CVector> walk(100, CVector{0.0f, 0.0f, 0.0f});
    // From tick 100: two points, a stop of three ticks, two more points, then it stands.
    const CVector points[] = {{1, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}};
    walk.insert(walk.end(), std::begin(points), std::end(points));
    unit.path = walk;
    struct Case {
        float mode, ticks;
        size_t dots;
        uint32_t rgb;
    };
    const Case cases[] = {{0.0f, 20.0f, 4, 0xB0B0B0}, {1.0f, 3.0f, 2, 0x40FF40}, {2.0f, 0.0f, 1, 0xFF8028},
                          {3.0f, 1.0f, 2, 0x000000}};
    for (const Case& c : cases) {
        CParticle* path = ShowPath(manager, unit, c.mode, c.ticks);
        const auto& dots = path->GetParticles();
        ASSERT_EQ(dots.size(), c.dots) << c.mode;
        for (const CParticleRecord* dot : dots) {
            EXPECT_EQ(dot->colour, c.rgb);
            EXPECT_EQ(dot->frame, 15);
            EXPECT_FLOAT_EQ(dot->size, 0.07f);
            EXPECT_FLOAT_EQ(dot->position.z, 0.15f);
        }
        EXPECT_FLOAT_EQ(dots.back()->position.x, static_cast<float>(c.dots));
        path->Clear();
    }
}

TEST_F(OrderMarkersTest, PathDotsFurtherAlongLiveLongerAndTickWhilePaused)
{
    unit.path.clear();
    for (int t = 0; t < 9; ++t)
        unit.path.push_back({static_cast<float>(t), 0.0f, 0.0f});
    world.ground = 0.5f;
    world.hasDeck = true;
    world.deckHeight = 2.0f; // a bridge over the path
    CParticle* path = ShowPath(manager, unit, 1.0f, 8.0f);
    const auto& dots = path->GetParticles();
    ASSERT_EQ(dots.size(), 9u);
    EXPECT_FLOAT_EQ(dots[0]->position.z, 2.15f);
    // The game is paused from here on; the marker still ticks.
    ASSERT_EQ(manager.Segment(true), 0);
    EXPECT_EQ(path->GetState() & CParticle::kEmitting, 0u);
    EXPECT_EQ(dots.size(), 9u);
    // Index x 8 / 9 + 7, less the first update.
    const int lives[] = {6, 6, 7, 8, 9, 10, 11, 12, 13};
    for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i]->life, lives[i]) << i;
        EXPECT_EQ(dots[i]->frameTimer, static_cast<int>(i));
    }
    // Alpha by the remaining life.
    const int alphas[] = {0, 38, 76, 115, 153, 191, 230, 255}; // halves to even, as the game rounds
    for (int left = 6; left >= 0; --left) {
        EXPECT_EQ(Alpha(*dots[0]), alphas[left]);
        manager.Segment(true);
    }
    int ticks = 0;
    while (manager.GetIndexedCount() > 0 && ticks < 20) {
        manager.Segment(true);
        ++ticks;
    }
    EXPECT_EQ(manager.GetIndexedCount(), 0);
}

TEST_F(OrderMarkersTest, TargetsEmitTheirRingAndSpokesInTheirFirstTickOnly)
{
    struct Case {
        int32_t type;
        size_t dots;
        uint32_t rgb;
    };
    for (const Case& c : {Case{8250, 128, 0x40FF40}, Case{8251, 256, 0xFF4040}}) {
        CParticle* target = MakeFree(c.type, {5.0f, 5.0f, 0.0f});
        EXPECT_NE(target->GetState() & CParticle::kTicksWhilePaused, 0u);
        target->Segment();
        const auto& dots = target->GetParticles();
        ASSERT_EQ(dots.size(), c.dots);
        for (size_t i = 0; i < dots.size(); ++i) {
            EXPECT_EQ(dots[i]->colour, c.rgb);
            const CVector& v = dots[i]->vector1;
            if (i < 128) {
                EXPECT_NEAR(v.Length(), 0.1f, 1e-6f);
                EXPECT_NEAR(std::atan2(v.x, v.y), std::remainder(0.049140625f * static_cast<float>(i), 6.2831853f), 1e-4f);
            } else {
                // Four spokes of 32 dots, speeds 0 to 0.1 along the diagonals.
                const int u = static_cast<int>(i) - 128;
                EXPECT_NEAR(v.Length(), 0.707f * std::sqrt(2.0f) * (u % 32) * 0.0032258064f, 1e-5f);
                EXPECT_NEAR(std::abs(v.x), std::abs(v.y), 1e-6f);
            }
        }
        // Six updates, then the dots die and the system ends.
        const int alphas[] = {255, 255, 255, 144, 64, 0};
        for (int update = 1; update <= 6; ++update) {
            target->Segment();
            EXPECT_EQ(dots.size(), c.dots);
            EXPECT_EQ(Alpha(*dots[1]), alphas[update - 1]);
        }
        EXPECT_EQ(TicksToEnd(*target, 5), 2);
    }
}

TEST_F(OrderMarkersTest, TargetDotsRunOverTheGroundOrTheDeckUnderTheTarget)
{
    struct Case {
        bool deck;
        float ground;
        float expected; // z of the dot of index 0 (moving along +y) after its first update
    };
    // The deck rises along y: normal (0, -0.6, 0.8), 3 high under the target.
    const Case cases[] = {{false, 1.0f, 1.1f}, {false, -1.0f, 0.1f}, {true, 1.0f, 3.0f + 0.1f * 0.75f + 0.1f}};
    for (const Case& c : cases) {
        world.ground = c.ground;
        world.hasDeck = c.deck;
        world.deckHeight = 3.0f;
        world.deckNormal = {0.0f, -0.6f, 0.8f};
        CParticle* target = MakeFree(8250, {5.0f, 5.0f, 0.0f});
        target->Segment();
        target->Segment();
        const CParticleRecord& dot = *target->GetParticles()[0];
        EXPECT_FLOAT_EQ(dot.position.y, 5.1f);
        EXPECT_NEAR(dot.position.z, c.expected, 1e-5f) << c.deck << c.ground;
        EXPECT_FLOAT_EQ(dot.size, 0.07f);
        target->Clear();
    }
}

} // namespace
