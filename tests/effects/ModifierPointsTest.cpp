// Modifier points: the number of points, the symbols of the first tick and their frames, the
// horizontal ring and the scattering, the sparks' first alpha, the end of the emission.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

// Steps modifier point systems, of types from 8219 to 8230, on a carrier whose sphere and position
// fix the expected numbers. The first Segment lays out one source per point and emits the records;
// later ones move the sources and age the records, so the number of Segment calls decides what a
// test sees. Source values 0 to 2 are checked as a world position, 6 to 8 as an offset from the
// centre.
class ModifierPointsTest : public CarriedParticleTest {
protected:
    void SetUp() override
    {
        CarriedParticleTest::SetUp();
        carrier.volume.flags = BOUNDING_SPHERE;
        carrier.volume.radius = 1.5f;
        carrier.m_WorldPosition = {1.0f, 2.0f, 3.0f};
    }
};

TEST_F(ModifierPointsTest, EachTypeShowsItsSymbolOnOnePointPerUnitOfSize)
{
    struct Case {
        int32_t type;
        float size;
        int points;
    };
    // The count is the size without its sign, cut to a whole number and at least 1: 0.5 gives 1
    // and -3.7 gives 3.
    const Case cases[] = {{8219, 0.5f, 1}, {8220, 2.0f, 2}, {8224, 3.0f, 3}, {8227, -3.7f, 3}, {8230, 5.0f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CParticle* system = Make(c.type, c.size);
        EXPECT_EQ(system->m_ParticlesPerTick, 80);
        EXPECT_EQ(system->m_TicksPerFrame, 2);
        system->Segment();
        ASSERT_EQ(system->GetSources().GetSize(), c.points);
        EXPECT_EQ(system->GetParticles().size(), 80u);
        int symbols = 0;
        for (const CParticleRecord* p : system->GetParticles()) {
            EXPECT_EQ(p->colour >> 24, 0u); // record 0's counter is 0
            // Frames 0 to 11 belong to the twelve types' symbols, so a spark's frame has to be 12
            // or higher for this split to work.
            if (p->frame < 12) {
                EXPECT_EQ(p->frame, c.type - 8219);
                EXPECT_EQ(p->life, 25);
                EXPECT_FLOAT_EQ(p->size, c.size < 0.0f ? 0.2f : 0.125f);
                ++symbols;
            } else {
                EXPECT_EQ(p->life, 5);
                EXPECT_FLOAT_EQ(p->size, 0.06f);
            }
        }
        EXPECT_EQ(symbols, c.points);
        system->Segment();
        for (const CParticleRecord* p : system->GetParticles())
            if (p->life == 5) {
                EXPECT_EQ(p->colour >> 24, 32u); // the trail shows from the second tick
            }
    }
}

TEST_F(ModifierPointsTest, HorizontalRingsGatherAndEveryDirectionScatters)
{
    // r = 1.5: d = 3, h = r, +0.4 d for 8220.
    CParticle* ring = Make(8220, 4.0f);
    ring->Segment();
    EXPECT_FLOAT_EQ(ring->m_SpreadMin.x, 1.5f + 1.2f);
    for (int i = 0; i < 4; ++i) {
        const CParticleSource& point = ring->GetSources()[i];
        // The carrier's z of 3 plus the height 1.5 + 0.4 x 3 = 2.7 gives 5.7.
        EXPECT_FLOAT_EQ(point.values[2], 3.0f + 2.7f);
        EXPECT_EQ(point.values[8], 0.0f);
        EXPECT_NEAR(std::hypot(point.values[6], point.values[7]), 3.0f, 1e-5f);
    }
    // Nine steps inwards by 1 / 1.4 each; the twelfth tick stops the emission.
    for (int tick = 2; tick <= 11; ++tick)
        ring->Segment();
    const CParticleSource& point = ring->GetSources()[0];
    EXPECT_EQ(point.GetInt(13), 10);
    // The carrier's x and y are taken off first. 1.4 to the ninth is about 20.66, so the radius
    // has shrunk from 3 to about 0.145.
    EXPECT_NEAR(std::hypot(point.values[0] - 1.0f, point.values[1] - 2.0f), 3.0f / std::pow(1.4f, 9.0f), 1e-4f);
    EXPECT_NE(ring->GetState() & CParticle::kEmitting, 0u);
    ring->Segment();
    EXPECT_EQ(ring->GetState() & CParticle::kEmitting, 0u);

    // Types 8227 to 8230 scatter in every direction; a negative size starts close, at d / 23.
    CParticle* scatter = Make(8229, -6.0f);
    scatter->Segment();
    bool offPlane = false;
    for (int i = 0; i < 6; ++i) {
        const CParticleSource& p = scatter->GetSources()[i];
        const CVector offset{p.values[6], p.values[7], p.values[8]};
        // The start is 3 / 23, about 0.130; one tick later it has grown by 1.4 to about 0.183.
        EXPECT_NEAR(offset.Length(), 3.0f * 0.04347826f, 1e-5f);
        // One offset clear of the plane is enough, since a single direction may happen to lie
        // almost flat.
        offPlane = offPlane || std::fabs(offset.z) > 1e-3f;
    }
    EXPECT_TRUE(offPlane);
    scatter->Segment();
    const CParticleSource& first = scatter->GetSources()[0];
    EXPECT_NEAR((CVector{first.values[6], first.values[7], first.values[8]}).Length(), 3.0f * 0.04347826f * 1.4f,
                1e-5f);
}

TEST_F(ModifierPointsTest, APositiveSymbolGrowsWithItsAlphaTable)
{
    CParticle* system = Make(8221, 1.0f);
    system->Segment();
    // Size 1 gives a single symbol. The pointer is kept over the thirteen ticks below, so the
    // record must stay alive and in place; its life of 25 covers them.
    CParticleRecord* symbol = nullptr;
    for (CParticleRecord* p : system->GetParticles())
        if (p->frame < 12)
            symbol = p;
    ASSERT_NE(symbol, nullptr);
    const uint32_t expected[] = {32, 64, 128, 255, 255, 255, 255, 255, 255, 255, 128, 0, 0};
    float size = 0.125f;
    for (uint32_t alpha : expected) {
        system->Segment();
        // Growth goes on after the alpha reaches 0: thirteen steps take 0.125 to about 0.301.
        size *= 1.07f;
        EXPECT_EQ(symbol->colour >> 24, alpha);
        EXPECT_NEAR(symbol->size, size, 1e-5f);
    }
}

TEST_F(ModifierPointsTest, AServersSizeGivesAtLeastOnePointAndNoMoreThanTheCap)
{
    struct Case {
        float size;
        int points;
    };
    const Case cases[] = {{1e9f, 500},
                          {-1e9f, 500},
                          {std::numeric_limits<float>::infinity(), 500},
                          {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases) {
        CParticle* system = Make(8219, c.size);
        system->Segment();
        EXPECT_EQ(system->GetSources().GetSize(), c.points) << c.size;
    }
}

TEST_F(ModifierPointsTest, WithoutACarrierNoPointsAreMade)
{
    CParticle* system = manager.CreateParticle(8219);
    CParticleRecord p{};
    // The callback is called directly on a system that was never attached; it must refuse the
    // record and leave the sources empty.
    EXPECT_EQ(system->m_InitCallback(*system, p, 0), 0);
    EXPECT_EQ(system->GetSources().GetSize(), 0);
}

} // namespace
