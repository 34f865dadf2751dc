// The particle system: emission by distance and by chance, lifetimes and removal, carriers and
// detaching, sleeping and the lasting systems.
#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

using Behaviour = ParticleTestBehaviour;

TEST_F(ParticleTest, AJumpMakesOneTryPerSpacingTravelled)
{
    struct Case {
        float jump, spacing;
        int perTick;
        int expected;
    };
    // Rounded to the nearest, halves to even; never fewer than the tries per tick.
    const Case cases[] = {{10.0f, 1.0f, 1, 10}, {2.5f, 1.0f, 1, 2}, {3.5f, 1.0f, 1, 4}, {0.2f, 1.0f, 3, 3},
                          {0.0f, 1.0f, 0, 0}};
    for (const Case& c : cases) {
        CParticle* system = MakeSystem(100);
        system->m_EmissionSpacing = c.spacing;
        system->m_ParticlesPerTick = c.perTick;
        system->SetState(system->GetState() | CParticle::kStaysWithoutParticles);
        system->AttachTo(nullptr);
        system->m_LocalPosition = {c.jump, 0.0f, 0.0f};
        Behaviour::initIndices.clear();
        ASSERT_EQ(system->Segment(), 1);
        EXPECT_EQ(static_cast<int>(Behaviour::initIndices.size()), c.expected) << c.jump;
        EXPECT_FLOAT_EQ(system->m_MoveDistance, c.jump);
        for (int i = 0; i < static_cast<int>(Behaviour::initIndices.size()); ++i)
            EXPECT_EQ(Behaviour::initIndices[i], i);
        system->Clear();
    }
}

TEST_F(ParticleTest, AVanishingSpacingOrAnEndlessRateStillBoundsTheTriesOfATick)
{
    // A server's scale of 0 makes the spacing 0, so travel / spacing is endless; a rate may be as
    // large as an int. A system whose inits refuse and whose cap is never reached tries each tick
    // no more than the bound.
    struct Case {
        float scale;
        int32_t perTick;
    };
    const Case cases[] = {{0.0f, 1}, {1e-30f, 1}, {1.0f, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        CParticle* system = MakeSystem();
        system->m_MaxParticles = std::numeric_limits<int32_t>::max();
        system->m_EmissionSpacing = 1.0f;
        system->Scale(c.scale);
        system->m_ParticlesPerTick = c.perTick;
        system->SetState(system->GetState() | CParticle::kStaysWithoutParticles);
        system->AttachTo(nullptr);
        Behaviour::rejectAll = true;
        system->m_LocalPosition = {5.0f, 0.0f, 0.0f};
        Behaviour::initIndices.clear();
        ASSERT_EQ(system->Segment(), 1);
        EXPECT_EQ(static_cast<int32_t>(Behaviour::initIndices.size()), CParticle::kMostEmissionTries) << c.scale;
        Behaviour::rejectAll = false;
        system->Clear();
    }
}

TEST_F(ParticleTest, EmissionStopsAtTheCapAndMovementGivesTheSideAndUpVectors)
{
    CParticle* system = MakeSystem(100);
    system->m_EmissionSpacing = 0.1f;
    system->m_MaxParticles = 7;
    system->AttachTo(nullptr);
    system->m_LocalPosition = {3.0f, 4.0f, 0.0f};
    system->Segment();
    EXPECT_EQ(system->GetParticles().size(), 7u);
    EXPECT_EQ(Behaviour::initIndices.size(), 7u);
    // Side = (y, -x, 0) normalised; up = movement x side, normalised.
    EXPECT_FLOAT_EQ(system->m_SideVector.x, 0.8f);
    EXPECT_FLOAT_EQ(system->m_SideVector.y, -0.6f);
    EXPECT_FLOAT_EQ(system->m_UpVector.z, -1.0f);
    // Straight up: the side falls back to (y - z, -x, x).
    system->m_LocalPosition.z += 2.0f;
    system->Segment();
    EXPECT_FLOAT_EQ(system->m_SideVector.x, -1.0f);
    EXPECT_FLOAT_EQ(system->m_SideVector.y, 0.0f);
}

TEST_F(ParticleTest, ALikelyEmissionThatFailsEveryRollStillGivesOneParticle)
{
    // Above 50 percent a tick whose rolls all failed emits one particle anyway, with index 0; at 50
    // and below it emits nothing.
    for (int chance : {88, 51, 50, 10}) {
        CParticle* system = MakeSystem(1);
        system->m_EmissionChance = chance;
        system->SetState(system->GetState() | CParticle::kStaysWithoutParticles);
        system->AttachTo(nullptr);
        int failedTicks = 0;
        for (int tick = 0; tick < 200 && failedTicks < 3; ++tick) {
            CIsaacRandom ahead = world.random;
            const bool fails = static_cast<int>(ahead.Next() % 100) >= chance;
            Behaviour::initIndices.clear();
            system->Segment();
            if (!fails) {
                EXPECT_EQ(Behaviour::initIndices, std::vector<int>{0}) << chance;
                continue;
            }
            ++failedTicks;
            if (chance > 50)
                EXPECT_EQ(Behaviour::initIndices, std::vector<int>{0}) << chance;
            else
                EXPECT_TRUE(Behaviour::initIndices.empty()) << chance;
        }
        EXPECT_EQ(failedTicks, 3) << chance;
        system->Clear();
    }
}

TEST_F(ParticleTest, ARejectedParticleGoesBackToThePool)
{
    CParticle* system = MakeSystem();
    Behaviour::rejectAll = true;
    system->AttachTo(nullptr);
    EXPECT_EQ(system->Segment(), 0);
    EXPECT_EQ(Behaviour::initIndices.size(), 1u);
    EXPECT_EQ(manager.GetPoolSize(), 1);
    Behaviour::rejectAll = false;
}

TEST_F(ParticleTest, ADyingParticleIsDrawnOnceMoreAsItWasAndRemovedAtTheNextTick)
{
    CParticle* system = MakeSystem(2);
    system->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    system->AttachTo(nullptr);
    system->Segment(); // born at z 3
    system->StopEmitting();
    system->Segment(); // z 4, life 1
    ASSERT_EQ(system->GetParticles().size(), 1u);
    const CParticleRecord& p = *system->GetParticles()[0];
    EXPECT_FLOAT_EQ(p.position.z, 4.0f);
    system->Segment(); // the update answers 0: back to its state at the start of the tick
    ASSERT_EQ(system->GetParticles().size(), 1u);
    EXPECT_NE(p.dead, 0);
    EXPECT_FLOAT_EQ(p.position.z, 4.0f);
    EXPECT_EQ(manager.GetPoolSize(), 0);
    // StopEmitting keeps the system; its particle leaves at the next tick.
    EXPECT_EQ(system->Segment(), 1);
    EXPECT_TRUE(system->GetParticles().empty());
    EXPECT_EQ(manager.GetPoolSize(), 1);
    // The bounds are those of the particles still in the list at the end of the tick.
    EXPECT_FLOAT_EQ(system->m_BoundsMin.x, 100000.0f);
}

TEST_F(ParticleTest, SystemsEndByTheirCarrierAndTheirBits)
{
    ParticleTestCarrier carrier;
    // Free and without bit 0x4: ends with its last particle.
    CParticle* free = MakeSystem(2);
    free->AttachTo(nullptr);
    EXPECT_EQ(free->Segment(), 1);
    free->Detach();
    EXPECT_EQ(free->Segment(), 1);
    EXPECT_EQ(free->Segment(), 1); // its particle dies and is drawn once more
    EXPECT_EQ(free->Segment(), 0);
    // Free with bit 0x4: lasts with nothing to show.
    CParticle* lasting = MakeSystem(1);
    lasting->StopEmitting();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lasting->Segment(), 1);
    // Carried: lasts while it emits or has particles, whatever bit 0x4 says.
    CParticle* carried = MakeSystem(1);
    carried->AttachTo(&carrier);
    EXPECT_EQ(carried->Segment(), 1);
    carried->StopEmitting();
    EXPECT_EQ(carried->Segment(), 1); // its last particle dies in this tick
    EXPECT_EQ(carried->Segment(), 0);
    carried->AttachTo(nullptr);
    // Bit 0x2: emits only while carried.
    CParticle* onlyCarried = MakeSystem(1);
    onlyCarried->SetState(onlyCarried->GetState() | CParticle::kEmitsOnlyCarried);
    onlyCarried->AttachTo(nullptr);
    Behaviour::initIndices.clear();
    onlyCarried->Segment();
    EXPECT_TRUE(Behaviour::initIndices.empty());
    onlyCarried->AttachTo(&carrier);
    onlyCarried->Segment();
    EXPECT_EQ(Behaviour::initIndices.size(), 1u);
    onlyCarried->Clear();
    EXPECT_TRUE(carrier.attached.empty());
}

TEST_F(ParticleTest, DetachingKeepsTheWorldPositionAndTheParticles)
{
    ParticleTestCarrier carrier(ClassId::CParticle);
    carrier.m_WorldPosition = {10.0f, 0.0f, 0.0f};
    CParticle* system = MakeSystem(50);
    system->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    system->AttachTo(&carrier);
    EXPECT_EQ(carrier.attached, std::vector<CParticle*>{system});
    EXPECT_EQ(system->GetRefCount(), 2); // the index and the carrier's list
    EXPECT_EQ(carrier.boundsUpdates, 1);
    // The emitter starts at the carrier point; the first tick adds the offset.
    EXPECT_FLOAT_EQ(system->m_EmitterPosition.x, 10.0f);
    system->Segment();
    EXPECT_FLOAT_EQ(system->m_MoveDistance, std::sqrt(14.0f));
    carrier.m_WorldPosition = {20.0f, 0.0f, 0.0f};
    system->Segment();
    EXPECT_FLOAT_EQ(system->GetPosition().x, 21.0f);
    const size_t particles = system->GetParticles().size();

    system->AttachTo(nullptr);
    EXPECT_TRUE(carrier.attached.empty());
    EXPECT_EQ(system->GetRefCount(), 1);
    EXPECT_FLOAT_EQ(system->m_LocalPosition.x, 21.0f);
    EXPECT_FLOAT_EQ(system->m_LocalPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(system->m_LocalPosition.z, 3.0f);
    EXPECT_EQ(system->GetParticles().size(), particles);
    system->Segment();
    EXPECT_FLOAT_EQ(system->m_MoveDistance, 0.0f); // it stayed where it was
    // A carrier marked removed is left at the next tick, again in place.
    system->AttachTo(&carrier);
    carrier.SetState(1);
    system->Segment();
    EXPECT_EQ(system->GetCarrier(), nullptr);
    EXPECT_FLOAT_EQ(system->m_LocalPosition.x, 41.0f);
    EXPECT_FLOAT_EQ(system->GetPosition().x, 41.0f);
}

TEST_F(ParticleTest, CarrierPointsFollowTheBodyParts)
{
    ParticleTestCarrier unit;
    unit.m_WorldPosition = {5.0f, 6.0f, 7.0f};
    unit.volume.flags = 0;
    unit.volume.boxMin = {-1.0f, -1.0f, -2.0f};
    unit.volume.boxMax = {1.0f, 1.0f, 2.5f};
    unit.hand = {1.0f, 1.0f, 1.0f};
    CParticle* system = MakeSystem();
    system->SetState(system->GetState() | CParticle::kCarrierPartPoint);
    const CVector top{5.0f, 6.0f, 9.5f};
    struct Case {
        int selector;
        std::map<std::string, CVector> parts;
        CVector expected;
    };
    const Case cases[] = {
        {0, {}, {1.0f, 1.0f, 1.0f}},
        {4, {{"rh2x", {2, 0, 0}}, {"bd", {3, 0, 0}}}, {2, 0, 0}},
        {4, {{"bd", {3, 0, 0}}}, {3, 0, 0}},
        {4, {}, top},
        {2, {{"hd", {0, 0, 4}}}, {0, 0, 5}},
        {2, {}, {5.0f, 6.0f, 10.5f}},
        {9, {{"body01", {8, 8, 8}}}, {8, 8, 8}},
        {12, {{"bd", {3, 0, 0}}}, {3, 0, 0}},
        {13, {{"bd", {3, 0, 0}}}, {5.0f, 6.0f, 11.5f}}, // above 12: the model's height
    };
    for (const Case& c : cases) {
        unit.parts = c.parts;
        system->m_CarrierPart = c.selector;
        const CVector p = system->GetCarrierPoint(&unit);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.selector;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.selector;
        EXPECT_FLOAT_EQ(p.z, c.expected.z) << c.selector;
    }
    // Not a unit: 1.6 x the radius when it is known; without bit 0x10 the position itself.
    ParticleTestCarrier building(ClassId::CParticle);
    building.m_WorldPosition = {1.0f, 1.0f, 1.0f};
    building.volume.flags = BOUNDING_SPHERE;
    building.volume.radius = 2.0f;
    EXPECT_FLOAT_EQ(system->GetCarrierPoint(&building).z, 4.2f);
    system->SetState(system->GetState() & ~CParticle::kCarrierPartPoint);
    EXPECT_FLOAT_EQ(system->GetCarrierPoint(&unit).z, 7.0f);
    EXPECT_FLOAT_EQ(system->GetCarrierPoint(nullptr).z, 0.0f);
    // The bounds behaviours size themselves by.
    CVector offset;
    float radius = 0.0f;
    system->GetCarrierBounds(offset, radius);
    EXPECT_FLOAT_EQ(radius, 0.1f);
    building.volume.centre = {0.0f, 0.0f, 1.5f};
    system->AttachTo(&building);
    system->GetCarrierBounds(offset, radius);
    EXPECT_FLOAT_EQ(radius, 2.0f);
    EXPECT_FLOAT_EQ(offset.z, 1.5f);
    building.volume.flags = BOUNDING_BOX;
    building.volume.boxMin = {-3.0f, 0.0f, 0.0f};
    building.volume.boxMax = {0.0f, 4.0f, 0.0f};
    system->GetCarrierBounds(offset, radius);
    EXPECT_FLOAT_EQ(radius, 2.5f);
    system->AttachTo(nullptr);
}

TEST_F(ParticleTest, ScaleMultipliesTheSizesAndResetForgetsThem)
{
    CParticle* system = MakeSystem();
    system->m_SpreadMin = {-1.0f, -2.0f, -3.0f};
    system->m_SpreadMax = {1.0f, 2.0f, 3.0f};
    system->m_Speed = 2.0f;
    system->m_EmissionSpacing = 0.5f;
    system->Scale(2.0f);
    system->Scale(1.5f);
    EXPECT_FLOAT_EQ(system->m_SizeFactor, 3.0f);
    EXPECT_FLOAT_EQ(system->m_SpreadMin.z, -9.0f);
    EXPECT_FLOAT_EQ(system->m_SpreadMax.y, 6.0f);
    EXPECT_FLOAT_EQ(system->m_ParticleSize, 3.0f);
    EXPECT_FLOAT_EQ(system->m_Speed, 6.0f);
    EXPECT_FLOAT_EQ(system->m_EmissionSpacing, 1.5f);
    system->m_MaxParticles = 9;
    system->Reset();
    EXPECT_FLOAT_EQ(system->m_SizeFactor, 1.0f);
    EXPECT_FLOAT_EQ(system->m_EmissionSpacing, 1000.0f);
    EXPECT_EQ(system->m_ParticleLife, -1);
    EXPECT_EQ(system->m_TicksPerFrame, 10000);
    EXPECT_EQ(system->m_MaxParticles, 9); // kept
    EXPECT_EQ(system->GetTexture(), nullptr);
}

TEST_F(ParticleTest, TheWindIsCopiedEveryTick)
{
    CParticle* system = MakeSystem();
    system->Segment();
    EXPECT_FLOAT_EQ(system->m_Wind[0], 1.0f);
    EXPECT_FLOAT_EQ(system->m_Wind[3], 0.5f);
    world.wind[3] = 2.0f;
    system->Segment();
    EXPECT_FLOAT_EQ(system->m_Wind[3], 2.0f);
}

} // namespace
