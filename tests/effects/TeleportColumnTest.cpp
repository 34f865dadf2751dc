// The teleport column: 35 emitting ticks, the alpha runs forwards and backwards, the rise factor,
// the last update at size 0, a size of 0.
#include <gtest/gtest.h>

#include "ParticleTestSupport.h"

namespace {

// Steps a copy of one spark's record through the update callback until it returns 0, gathering the
// alpha at birth and after each update, and the rises if asked. The tests compare these runs for
// both signs of the particle size: a positive size fades out while the rise grows, a negative one
// fades in while it shrinks.
std::vector<uint32_t> ColumnAlphas(CParticle& system, CParticleRecord p, std::vector<float>* rises = nullptr)
{
    std::vector<uint32_t> alphas{p.colour >> 24};
    while (system.m_UpdateCallback(system, p) != 0) {
        alphas.push_back(p.colour >> 24);
        if (rises != nullptr)
            rises->push_back(p.vector1.z);
        EXPECT_TRUE(p.frame >= 0 && p.frame < 16);
        if (p.life == 1)
            EXPECT_EQ(p.size, 0.0f);
        else
            EXPECT_EQ(p.size, p.vector2.x);
    }
    return alphas;
}

TEST_F(ParticleTest, TheTeleportColumnEmitsThirtyFiveTicksAndItsSparksFadeOut)
{
    CParticle* column = manager.CreateParticle(8217);
    column->m_ParticleSize = 2.0f;
    column->Segment();
    ASSERT_EQ(column->GetParticles().size(), 20u);
    // Copied before the loop, because the live record may be gone by the time the column stops
    // emitting.
    const CParticleRecord p = *column->GetParticles().back();
    int ticks = 1;
    while ((column->GetState() & CParticle::kEmitting) && ticks < 100) {
        column->Segment();
        ++ticks;
    }
    // The flag is still set after 35 ticks and drops in the 36th, the first Segment above
    // included.
    EXPECT_EQ(ticks, 36);
    EXPECT_EQ(p.colour, 0xFFFFFFFFu);
    EXPECT_EQ(p.counter, -19);
    EXPECT_FLOAT_EQ(p.vector1.x, 1.2f);
    std::vector<float> rises;
    const std::vector<uint32_t> alphas = ColumnAlphas(*column, p, &rises);
    // The birth value and 13 updates, falling by 19 each time: 255 - 13 x 19 = 8.
    ASSERT_EQ(alphas.size(), 14u);
    EXPECT_EQ(alphas[1], 236u);
    EXPECT_EQ(alphas[2], 217u);
    EXPECT_EQ(alphas.back(), 8u);
    EXPECT_FLOAT_EQ(rises[1] / rises[0], 1.2f);
    int more = 0;
    while (column->Segment() != 0 && more < 40)
        ++more;
    EXPECT_LE(more, 14);
}

TEST_F(ParticleTest, AReverseColumnFallsBackAndFadesInAndASizeOfZeroSitsOnTheEmitter)
{
    CParticle* column = manager.CreateParticle(8217);
    column->m_ParticleSize = -2.0f;
    column->m_LocalPosition = {3.0f, 4.0f, 5.0f};
    column->Segment();
    const CParticleRecord& p = *column->GetParticles()[0];
    EXPECT_EQ(p.colour, 0x00FFFFFFu);
    // The inverse of the forward factor, 1 / 1.2.
    EXPECT_FLOAT_EQ(p.vector1.x, 0.8333333f);
    const std::vector<uint32_t> alphas = ColumnAlphas(*column, p);
    EXPECT_EQ(alphas[1], 19u);
    // The same 13 steps upwards: 13 x 19 = 247.
    EXPECT_EQ(alphas.back(), 247u);

    CParticle* still = manager.CreateParticle(8217);
    still->m_ParticleSize = 0.0f;
    still->m_LocalPosition = {3.0f, 4.0f, 5.0f};
    still->Segment();
    for (const CParticleRecord* q : still->GetParticles()) {
        EXPECT_EQ(q->position.x, 3.0f);
        EXPECT_EQ(q->position.y, 4.0f);
        EXPECT_EQ(q->position.z, 5.0f);
        EXPECT_EQ(q->colour >> 24, 0u); // played in reverse
        EXPECT_EQ(q->vector1.z, 0.0f);
    }
}

} // namespace
