// The explosion burst: the debris chunks' steps, the flash, the sparks and fireballs, and its end.
#include <set>

#include "ParticleTestSupport.h"

namespace {

// Runs the explosion system one tick at a time through Segment() and checks what each tick leaves
// behind. The fifteen chunks live in the system's sources, whose numbered values are changed in
// place, while the flash, sparks and fireballs are particle records. A record's counter tells
// these apart: -1222 is the flash, zero or more is the index of the chunk a spark belongs to, and
// the other negative values are fireballs. Each test makes its own system with MakeExplosion, so
// tick counts start at the first Segment() call.
constexpr int kExplosionType = 8194;

CParticle* MakeExplosion(CParticleManager& manager)
{
    CParticle* system = manager.CreateParticle(kExplosionType);
    system->m_LocalPosition = {10.0f, 20.0f, 1.0f};
    // With no carrier the system stands at its local position, which is why the flash test expects
    // x = 10.
    system->AttachTo(nullptr);
    return system;
}

TEST_F(ParticleTest, ExplosionChunksStartOnUnitDirectionsAndSlowDown)
{
    CParticle* system = MakeExplosion(manager);
    ASSERT_EQ(system->GetSources().GetSize(), 15);
    std::vector<CParticleSource> start;
    for (int k = 0; k < 15; ++k) {
        const CParticleSource& c = system->GetSources()[k];
        // Values 3 to 5 are the velocity. A unit direction times 0.8, varied by a factor of 0.8 to
        // 1.2, gives speeds from 0.64 to 0.96; the extra 0.0001 only absorbs rounding.
        const float speed = CVector{c.values[3], c.values[4], c.values[5]}.Length();
        EXPECT_GE(speed, 0.8f * 0.8f - 0.0001f) << k;
        EXPECT_LE(speed, 0.8f * 1.2f + 0.0001f) << k;
        EXPECT_EQ(c.values[6], 0.0f);
        EXPECT_FLOAT_EQ(c.values[7], 0.4f);
        EXPECT_FLOAT_EQ(c.values[8], 0.7f);
        EXPECT_LT(c.values[9], 6.0f);
        EXPECT_TRUE(c.values[10] == 0.0f || c.values[10] == 1.0f);
        EXPECT_EQ(c.GetInt(11), 0);
        // Kept as a copy, because the ticks below overwrite the sources and the expected values
        // are worked out from the starting ones.
        start.push_back(c);
    }
    system->Segment();
    system->Segment();
    for (int k = 0; k < 15; ++k) {
        const CParticleSource& c = system->GetSources()[k];
        const CParticleSource& s = start[k];
        // The radius starts at 0 and grows by the step in value 7 before that step shrinks to 0.7
        // of itself: 0.4, then 0.28, makes 0.68, and leaves a step of 0.196 for the next tick.
        EXPECT_FLOAT_EQ(c.values[6], 0.4f + 0.28f) << k; // radius
        EXPECT_FLOAT_EQ(c.values[7], 0.4f * 0.7f * 0.7f);
        EXPECT_EQ(c.GetInt(11), 2);
        EXPECT_FLOAT_EQ(c.values[3], s.values[3] * 0.75f * 0.75f);
        // Each tick damps the vertical speed first and then takes off 0.03, so the order matters:
        // 0.4 becomes 0.27 and then 0.1725.
        EXPECT_FLOAT_EQ(c.values[5], (s.values[5] * 0.75f - 0.03f) * 0.75f - 0.03f);
        // The offset moved by particle size x the velocity of each step.
        EXPECT_FLOAT_EQ(c.values[0], 0.6f * s.values[3] + 0.6f * s.values[3] * 0.75f);
    }
}

TEST_F(ParticleTest, TheExplosionFlashBlinksOnceAndGoes)
{
    CParticle* system = MakeExplosion(manager);
    system->Segment();
    ASSERT_FALSE(system->GetParticles().empty());
    // The flash is the first record made. The pointer is used again after two more ticks, so the
    // record has to stay in the list through the tick that marks it dead.
    CParticleRecord* flash = system->GetParticles()[0];
    EXPECT_EQ(flash->counter, -1222);
    EXPECT_EQ(flash->frame, 15);
    EXPECT_EQ(flash->size, 0.0f);
    EXPECT_EQ(flash->position.x, 10.0f);
    // Exactly one flash.
    for (size_t i = 1; i < system->GetParticles().size(); ++i)
        EXPECT_NE(system->GetParticles()[i]->counter, -1222);
    system->Segment();
    // Born with size 0, the flash shows at 0.6 x 2.3 = 1.38 for this one tick, and the next tick
    // marks it dead.
    EXPECT_FLOAT_EQ(flash->size, 0.6f * 2.3f);
    EXPECT_EQ(flash->dead, 0);
    system->Segment();
    EXPECT_EQ(flash->dead, 1);
}

TEST_F(ParticleTest, ExplosionSparksFollowTheirChunksAndFireballsTheirFrames)
{
    // The expected alpha of a fireball, indexed by its frame from 0 to 15.
    const uint8_t alpha[16] = {255, 255, 207, 175, 128, 128, 128, 128, 128, 175, 207, 192, 128, 48, 0, 0};
    CParticle* system = MakeExplosion(manager);
    int sparks = 0;
    int fireballs = 0;
    for (int tick = 0; tick < 4; ++tick) {
        system->Segment();
        for (const CParticleRecord* p : system->GetParticles()) {
            if (p->dead)
                continue;
            // Has to be tested before the counter is used as a source index, since the flash and
            // the fireballs carry negative counters.
            if (p->counter >= 0) {
                ++sparks;
                const CParticleSource& chunk = system->GetSources()[p->counter];
                if (chunk.values[10] == 0.0f) {
                    EXPECT_EQ(p->size, 0.0f); // an invisible chunk's sparks draw nothing
                }
                // Value 9 of the chunk picks the half of the frames its sparks use: 0 gives frames
                // 8 to 14, anything else 0 to 6. The remainder check below keeps out the last
                // frame of either half, 7 and 15.
                if (chunk.values[9] == 0.0f) {
                    EXPECT_GE(p->frame, 8);
                } else {
                    EXPECT_LT(p->frame, 8);
                }
                EXPECT_LT(p->frame % 8, 7);
            } else if (p->counter != -1222) {
                ++fireballs;
                EXPECT_GE(p->counter, -14);
                // The range check keeps the table lookup in bounds. A fireball whose x equals its
                // previous x is passed over, so the alpha is compared only on those that have
                // moved sideways.
                if (p->frame >= 0 && p->frame < 16 && p->previousPosition.x != p->position.x) {
                    EXPECT_EQ(p->colour >> 24, alpha[p->frame]) << p->frame;
                }
            }
        }
    }
    // A record is counted again in each tick it lives, so these are sightings and not births. The
    // totals make sure the checks inside the loop really ran.
    EXPECT_GT(sparks, 100);
    EXPECT_GT(fireballs, 100);
}

TEST_F(ParticleTest, TheExplosionEmitsForSixTicksAndEndsWithItsLastParticle)
{
    CParticle* system = MakeExplosion(manager);
    for (int tick = 1; tick <= 6; ++tick) {
        const size_t before = system->GetParticles().size();
        system->Segment();
        EXPECT_NE(system->GetState() & CParticle::kEmitting, 0u) << tick;
        // The list may shrink as old particles go, but not to half or less: after 100 records, at
        // least 51 must remain. The first tick, starting from none, only has to make one.
        EXPECT_GT(system->GetParticles().size(), before == 0 ? 0u : before / 2) << tick;
    }
    // Taken between the sixth and seventh ticks, so that a record in the list after the seventh
    // which is not in this set counts as newly born.
    std::set<const CParticleRecord*> seen(system->GetParticles().begin(), system->GetParticles().end());
    system->Segment();
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    for (const CParticleRecord* p : system->GetParticles())
        EXPECT_TRUE(seen.count(p)) << "a particle born in the seventh tick";
    int ticks = 7;
    // Seven ticks have run already, hence the starting count. The bound of 200 ends the loop even
    // if Segment() never returns 0.
    while (system->Segment() != 0 && ticks < 200)
        ++ticks;
    EXPECT_LT(ticks, 200);
    EXPECT_TRUE(system->GetParticles().empty());
}

} // namespace
