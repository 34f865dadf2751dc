// The link arc: the raised curve from the emitter to the far end, the side vector of a vertical
// extent, the fade once emission stops; the head swirl's rate, life and alphas.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

uint32_t LinkAlpha(const CParticleRecord& p)
{
    return p.colour >> 24;
}

class LinkArcTest : public ParticleTest {
protected:
    ParticleTestCarrier carrier;
};

TEST_F(LinkArcTest, ASparkInTheMiddleIsRaisedByAQuarterOfTheLengthTimesNineTenths)
{
    CParticle* arc = manager.CreateParticle(8212);
    EXPECT_EQ(arc->m_EmissionChance, 80);
    EXPECT_EQ(arc->m_FrameCount, 15);
    arc->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    arc->m_Extent = {8.0f, 0.0f, 0.0f};
    ASSERT_EQ(arc->Segment(), 1);
    ASSERT_FALSE(arc->GetParticles().empty());
    ASSERT_EQ(arc->GetSources().GetSize(), 4);
    EXPECT_FLOAT_EQ(arc->GetSources()[0].values[6], 8.0f);
    EXPECT_EQ(arc->GetSources()[0].GetInt(13), 255);
    for (const CParticleRecord* p : arc->GetParticles()) {
        EXPECT_EQ(p->colour, 0x00FFFFFFu);
        EXPECT_EQ(p->vector3.x, 0.0f);
        EXPECT_TRUE((p->vector3.y >= 0.1f && p->vector3.y < 0.12f) || (p->vector3.y >= 0.17f && p->vector3.y < 0.25f));
    }

    // A spark on the arc line that reaches the middle in its next update.
    CParticleRecord p = *arc->GetParticles()[0];
    p.vector1 = {};
    p.vector3.x = 4.0f - p.vector3.y;
    ASSERT_EQ(arc->m_UpdateCallback(*arc, p), 1);
    EXPECT_FLOAT_EQ(p.position.x, 5.0f);
    EXPECT_FLOAT_EQ(p.position.y, 2.0f);
    EXPECT_FLOAT_EQ(p.position.z, 3.0f + 0.225f * 8.0f);
    EXPECT_EQ(LinkAlpha(p), 255u); // min(500, cap)
    EXPECT_EQ(p.size, p.vector3.z);

    // At the far end it still lives, at alpha 0; beyond it, it dies.
    p.vector3.x = 8.0f - p.vector3.y;
    ASSERT_EQ(arc->m_UpdateCallback(*arc, p), 1);
    EXPECT_FLOAT_EQ(p.position.x, 9.0f);
    EXPECT_FLOAT_EQ(p.position.z, 3.0f);
    EXPECT_EQ(LinkAlpha(p), 0u);
    EXPECT_EQ(arc->m_UpdateCallback(*arc, p), 0);

    // The far end follows a new extent; the height keeps the first length.
    arc->m_Extent = {0.0f, 4.0f, 0.0f};
    p.vector3.x = 4.0f - p.vector3.y;
    ASSERT_EQ(arc->m_UpdateCallback(*arc, p), 1);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.position.y, 4.0f);
    EXPECT_FLOAT_EQ(p.position.z, 3.0f + 0.225f * 8.0f);
}

TEST_F(LinkArcTest, AVerticalExtentTakesTheFallbackSideAndAZeroExtentWaits)
{
    CParticle* arc = manager.CreateParticle(8212);
    arc->m_Extent = {};
    arc->Segment();
    EXPECT_TRUE(arc->GetParticles().empty());
    EXPECT_EQ(arc->GetSources().GetSize(), 0);

    arc->m_Extent = {0.0f, 0.0f, 4.0f};
    arc->Segment();
    ASSERT_EQ(arc->GetSources().GetSize(), 4);
    const CParticleSource* r = &arc->GetSources()[0];
    // side = normalised (y - z, -x, x) = (-1, 0, 0); up = extent x side = (0, -4, 0).
    EXPECT_FLOAT_EQ(r[1].values[8], 1.0f);
    EXPECT_FLOAT_EQ(r[2].values[7], -4.0f);
    EXPECT_FLOAT_EQ(r[3].values[6], -1.0f);
    EXPECT_FLOAT_EQ(r[3].values[7], 0.0f);
}

TEST_F(LinkArcTest, OnceEmissionStopsTheCapFallsBySixteenAndTheArcEnds)
{
    CParticle* arc = manager.CreateParticle(8212);
    for (int i = 0; i < 5; ++i)
        arc->Segment();
    arc->Detach();
    int ticks = 0;
    int32_t last = 255;
    while (arc->Segment() != 0 && ticks < 200) {
        ++ticks;
        const int32_t cap = arc->GetSources()[0].GetInt(13);
        EXPECT_EQ(cap, std::max(last - 16, 0));
        last = cap;
        for (const CParticleRecord* p : arc->GetParticles())
            if (p->dead == 0) {
                EXPECT_LE(LinkAlpha(*p), static_cast<uint32_t>(cap));
            }
    }
    EXPECT_LT(ticks, 200);
    EXPECT_EQ(last, 0);
}

TEST_F(LinkArcTest, TheHeadSwirlRisesFromTheHeadForTwentyOneUpdates)
{
    carrier.parts["hd01"] = {2.0f, 3.0f, 4.0f};
    CParticle* swirl = manager.CreateParticle(8265);
    EXPECT_EQ(swirl->m_Additive, 1);
    EXPECT_EQ(swirl->m_MaxParticles, 300);
    swirl->Segment();
    EXPECT_TRUE(swirl->GetParticles().empty()); // only on a carrier
    swirl->AttachTo(&carrier);
    swirl->Segment();
    EXPECT_EQ(swirl->GetParticles().size(), 5u);
    EXPECT_EQ(swirl->m_ParticlesPerTick, 2);
    const CParticleRecord first = *swirl->GetParticles()[0];
    EXPECT_FLOAT_EQ(first.vector1.Length(), 0.05f);
    EXPECT_FLOAT_EQ(first.position.x, 2.0f + first.vector1.x);
    EXPECT_FLOAT_EQ(first.position.z, 4.0f);
    EXPECT_EQ(first.size, 0.0f);

    // One particle's alphas by its remaining life, and its rise and widening.
    CParticleRecord p = first;
    std::vector<uint32_t> alphas;
    int updates = 0;
    while (swirl->m_UpdateCallback(*swirl, p) != 0) {
        alphas.push_back(LinkAlpha(p));
        ++updates;
    }
    EXPECT_EQ(updates, 20); // the 21st update ends it
    EXPECT_EQ(alphas[0], 255u);
    EXPECT_EQ(std::vector<uint32_t>(alphas.end() - 5, alphas.end()), (std::vector<uint32_t>{255, 128, 64, 32, 0}));
    EXPECT_NEAR(p.position.z, 4.0f + 20 * 0.05f, 1e-4f);
    EXPECT_NEAR(p.vector1.Length(), 0.05f * std::pow(1.1f, 20.0f), 1e-4f);

    swirl->AttachTo(nullptr);
}

TEST_F(LinkArcTest, TheHeadSwirlsRateRoundsHalvesToEvenAndStaysWithinTheCap)
{
    struct Case {
        float size;
        int32_t perTick;
    };
    // 0.4 and the tie 0.5 give none after the first tick, 1.5 gives 2 and 2.5 gives 2; a server's
    // size too large or not a number stays in bounds.
    const Case cases[] = {{0.2f, 0}, {0.25f, 0}, {0.75f, 2}, {1.25f, 2}, {1e9f, 300},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        CParticle* swirl = manager.CreateParticle(8265);
        swirl->m_ParticleSize = c.size;
        swirl->AttachTo(&carrier);
        swirl->Segment();
        EXPECT_EQ(swirl->GetParticles().size(), 5u) << c.size;
        EXPECT_EQ(swirl->m_ParticlesPerTick, c.perTick) << c.size;
        swirl->Segment();
        EXPECT_EQ(swirl->GetParticles().size(), std::min<size_t>(300, 5u + static_cast<size_t>(c.perTick))) << c.size;
        swirl->AttachTo(nullptr);
    }
}

} // namespace
