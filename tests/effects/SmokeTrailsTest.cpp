// Trails behind a moving emitter: the fire smoke puffs, the arrow smoke's head and the acid drops.
#include <algorithm>
#include <cmath>

#include "ParticleTestSupport.h"
#include "effects/particles/ParticleTypes.h"

namespace {

// Builds a free trail emitter that the tests move by writing m_LocalPosition between calls of
// Segment. Emission goes by distance: the stretch since the last tick divided by the spacing gives
// the number of tries, and an emitter at rest still makes one. The position is set before AttachTo
// and the first tick, so the trail starts at rest there. The tests keep pointers to single records
// over many ticks, which needs a record to stay at its address while others are added.
CParticle* MakeTrail(CParticleManager& manager, int32_t type, const CVector& at)
{
    CParticle* system = manager.CreateParticle(type);
    system->m_LocalPosition = at;
    system->AttachTo(nullptr);
    return system;
}

TEST_F(ParticleTest, TrailTypesTakeTheirParametersAndTextures)
{
    struct Case {
        int32_t type;
        const char* texture;
        int32_t chance;
        float spacing, size, factor, spreadMinZ;
    };
    const Case cases[] = {{8192, "FireSmoke", 88, 0.09f, 0.8f, 0.94f, -1.0f},
                          {8209, "FireArrowSmoke", 100, 0.06f, 0.3f, 1.03f, -0.2f},
                          {8270, "RikArrowSmoke", 100, 0.06f, 0.3f, 1.03f, -0.2f},
                          {8210, "AcidRay", 100, 0.06f, 0.3f, 1.0f, -1.0f}};
    for (const Case& c : cases) {
        CParticle* system = manager.CreateParticle(c.type);
        EXPECT_EQ(system->GetState(), CParticle::kEmitting) << c.type;
        EXPECT_STREQ(system->m_TextureName, c.texture);
        EXPECT_EQ(system->m_EmissionChance, c.chance) << c.type;
        EXPECT_EQ(system->m_ParticlesPerTick, 1);
        EXPECT_FLOAT_EQ(system->m_EmissionSpacing, c.spacing);
        EXPECT_EQ(system->m_FrameCount, 15);
        EXPECT_EQ(system->GetFrames().GetSize(), 15) << c.type;
        EXPECT_EQ(system->m_TicksPerFrame, 1);
        EXPECT_EQ(system->m_ParticleLife, 15);
        EXPECT_FLOAT_EQ(system->m_ParticleSize, c.size);
        EXPECT_FLOAT_EQ(system->m_Factor, c.factor);
        EXPECT_FLOAT_EQ(system->m_SpreadMin.z, c.spreadMinZ);
        EXPECT_EQ(system->GetSources().GetSize(), 0);
        // Empties the system before the next type is created, so the cases do not pile up in the
        // shared manager.
        system->Clear();
    }
}

TEST_F(ParticleTest, FireSmokeOfARestingEmitterSitsStillAndOnlyShrinks)
{
    const CVector at{3.0f, -2.0f, 5.0f};
    CParticle* system = MakeTrail(manager, 8192, at);
    for (int tick = 0; tick < 6; ++tick)
        ASSERT_EQ(system->Segment(), 1);
    // One try a tick at rest, always index 0 (by chance or by the fallback): a puff 1.2 x size
    // that halves at its first update and then shrinks by the factor.
    ASSERT_EQ(system->GetParticles().size(), 6u);
    // The list runs from oldest to newest and a puff is not updated in the tick of its birth, so
    // puff i has had 5 - i updates. Sizes go 0.8 x 1.2 = 0.96, then 0.96 x 0.94 x 0.5 = 0.4512,
    // then x 0.94 a tick.
    for (size_t i = 0; i < system->GetParticles().size(); ++i) {
        const CParticleRecord& p = *system->GetParticles()[i];
        EXPECT_EQ(p.position.x, at.x);
        EXPECT_EQ(p.position.y, at.y);
        EXPECT_EQ(p.position.z, at.z);
        const int updates = 5 - static_cast<int>(i);
        float expected = 0.8f * 1.2f;
        for (int u = 0; u < updates; ++u)
            expected = u == 0 ? expected * 0.94f * 0.5f : expected * 0.94f;
        EXPECT_FLOAT_EQ(p.size, expected) << i;
        EXPECT_EQ(p.frame, updates) << i;
    }
}

TEST_F(ParticleTest, FireSmokeLandsOnTheStretchTravelled)
{
    CParticle* system = MakeTrail(manager, 8192, {});
    // This tick fixes the start of the stretch at the origin; the next one emits from there to
    // 0.9.
    system->Segment();
    system->m_LocalPosition = {0.9f, 0.0f, 0.0f};
    system->Segment();
    // 0.9 / 0.09 = 10 tries at 88 %; the born ones lie between the two emitter points, at most the
    // spread (plus half a size) away from the line.
    int born = 0;
    for (const CParticleRecord* p : system->GetParticles()) {
        // A full life of 15 marks a particle born in this tick. The puff from the first tick has
        // been updated once and is skipped.
        if (p->life != 15)
            continue;
        ++born;
        EXPECT_GE(p->position.x, -0.0001f);
        EXPECT_LE(p->position.x, 0.9001f);
        EXPECT_LE(std::fabs(p->position.y), 0.6f + 0.0001f);
        EXPECT_LE(std::fabs(p->position.z), 0.6f + 0.0001f);
    }
    // Ten tries at 88 % give 8.8 births on average. The lower bound of 5 leaves room for chance,
    // the upper one is the number of tries.
    EXPECT_GE(born, 5);
    EXPECT_LE(born, 10);
}

TEST_F(ParticleTest, TheArrowHeadRidesOneTickAheadUntilEmissionStops)
{
    CParticle* system = MakeTrail(manager, 8209, {});
    system->Segment();
    ASSERT_EQ(system->GetParticles().size(), 1u);
    CParticleRecord* head = system->GetParticles()[0];
    EXPECT_EQ(head->counter, 2);
    EXPECT_FLOAT_EQ(head->size, 0.3f * 0.4f);
    for (int tick = 1; tick <= 4; ++tick) {
        system->m_LocalPosition = {static_cast<float>(tick), 0.0f, 0.0f};
        system->Segment();
        // The head is placed at the emitter plus its last step: with the emitter moving from 3 to
        // 4, the head stands at 5.
        EXPECT_FLOAT_EQ(head->position.x, static_cast<float>(tick + 1)) << tick;
        EXPECT_LT(head->frame, 3);
        EXPECT_EQ(head->dead, 0);
    }
    // Later index-0 particles are ordinary ones: there is one head only.
    EXPECT_EQ(std::count_if(system->GetParticles().begin(), system->GetParticles().end(),
                            [](const CParticleRecord* p) { return p->counter == 2; }),
              1);
    // Once emission stops, the head no longer runs ahead. It keeps the 5 of the last tick, where
    // another step ahead would have given 6.
    system->StopEmitting();
    system->m_LocalPosition = {5.0f, 0.0f, 0.0f};
    system->Segment();
    EXPECT_EQ(head->dead, 1);
    EXPECT_FLOAT_EQ(head->position.x, 5.0f); // drawn once more where it was
    // Removal takes two ticks: the first marks the record dead, the next takes it off the list.
    // After that the pointer is only compared, not followed.
    system->Segment();
    EXPECT_EQ(std::find(system->GetParticles().begin(), system->GetParticles().end(), head),
              system->GetParticles().end());
}

TEST_F(ParticleTest, AnAcidDropSwellsFromItsBaseAndShrinksToNothing)
{
    // Both tables are indexed by age and scaled by the particle size 0.3. They differ at age 0
    // alone, where the drop sits on its base with size 1.1 x 0.3 = 0.33; at age 3 reach and size
    // are both 0.3.
    const float spread[15] = {0.0f, 0.85f, 0.93f, 1.0f, 0.97f, 0.93f, 0.87f, 0.8f,
                              0.73f, 0.65f, 0.55f, 0.43f, 0.3f, 0.2f, 0.0f};
    const float size[15] = {1.1f, 0.85f, 0.93f, 1.0f, 0.97f, 0.93f, 0.87f, 0.8f,
                            0.73f, 0.65f, 0.55f, 0.43f, 0.3f, 0.2f, 0.0f};
    CParticle* system = MakeTrail(manager, 8210, {});
    system->Segment();
    system->m_LocalPosition = {0.0f, 0.6f, 0.0f};
    system->Segment();
    // A drop of this tick that started on frame 0 lives all fifteen ages.
    CParticleRecord* drop = nullptr;
    for (CParticleRecord* p : system->GetParticles())
        if (p->life == 15 && p->frame == 0 && p->vector1.Length() > 0.1f)
            drop = p;
    ASSERT_NE(drop, nullptr);
    // Base and direction are copied at birth, so later positions are checked against the starting
    // values even if the record changes.
    const CVector base = drop->vector3;
    const CVector direction = drop->vector1;
    EXPECT_GE(base.y, 0.0f);
    EXPECT_LE(base.y, 0.6f);
    // Age 0 is checked before any further tick, since a drop is already placed when born. At age
    // 14 its size is 0 but it is still alive; the tick after that marks it dead.
    for (int age = 0; age <= 14; ++age) {
        if (age > 0)
            system->Segment();
        const float reach = spread[age] * 0.3f;
        EXPECT_FLOAT_EQ(drop->position.x, base.x + reach * direction.x) << age;
        EXPECT_FLOAT_EQ(drop->position.z, base.z + reach * direction.z) << age;
        EXPECT_FLOAT_EQ(drop->size, size[age] * 0.3f) << age;
        EXPECT_EQ(drop->dead, 0) << age;
    }
    system->Segment();
    EXPECT_EQ(drop->dead, 1);
}

} // namespace
