// What the client shows on and around a real unit of the real worlds: particle systems on its body
// parts, the markers of its orders (also while the game is paused) and the bird that visits the
// first hero when a quest is completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "game/ServerFixtures.h"
#include "game/players/Player.h"
#include "models/animation/AnimationSystem2.h"
#include "models/figures/Figure.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/effects/EffectMoshka.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

using namespace server_fixtures;

class ClientCarriedEffectsTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        LoadUnitDatabases(SampleResources());
        const std::string game = BRANTOVELLE_GAME_DIR;
        m_KeptResources = g_settings.resourcesPath;
        m_KeptParticles = g_settings.showParticles;
        g_settings.resourcesPath = game + "/res/";
        g_settings.showParticles = 1;
        ASSERT_EQ(server.zoneMap.Map().Load((game + "/maps/island.mpr").c_str()), 1);
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = game + "/";
        ASSERT_TRUE(client.Create(settings));
        server.zoneMap.Map().SetLive(true);
        server.drawVisibleOnly = false;
        client.objectFactory = nullptr;
        client.GetObjectServices().SetServerWorld(&server);
        Connect();
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.objectKey = 500;
        record.unitName = "unhuma Villager";
        record.modelName = "Human";
        record.position = {40.0f, 40.0f, 0.0f};
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
        ASSERT_NE(unit, nullptr);
        ServerPlayer()->AddUnit(unit);
        for (int i = 0; i < 3; ++i)
            Step();
        m_Unit = dynamic_cast<CUnit*>(client.GetObject(500));
        ASSERT_NE(m_Unit, nullptr);
    }
    void TearDown() override
    {
        ServerProtocolTest::TearDown();
        g_settings.resourcesPath = m_KeptResources;
        g_settings.showParticles = m_KeptParticles;
    }
    CUnitClientSpecific* Half() { return dynamic_cast<CUnitClientSpecific*>(m_Unit->GetHalf()); }
    // A route of cells (cell units, half a world unit) eastward from the unit.
    static CRouteList EastRoute(int cells)
    {
        CRouteList route;
        for (int i = 0; i <= cells; ++i) {
            CRouteCell cell;
            cell.x = static_cast<int16_t>(80 + i);
            cell.y = 80;
            route.push_back(cell);
        }
        return route;
    }

    CUnit* m_Unit = nullptr;
    std::string m_KeptResources;
    int m_KeptParticles = 1;
};

TEST_F(ClientCarriedEffectsTest, ACarriedSystemSitsOnTheBodyPartItsSelectorNames)
{
    // A head figure 1.7 above the unit and a body figure 1.1 above it (names the skeleton does not
    // place); no right hand. The unit's own figures go first.
    std::vector<CFigure*> own;
    for (CFigure* part : m_Unit->GetParts())
        own.push_back(part);
    for (CFigure* part : own)
        m_Unit->RemovePart(part);
    CMorphFigure head, body;
    head.SetName("hd01");
    head.m_LocalPosition = {0.1f, 0.0f, 1.7f};
    body.SetName("bd01");
    body.m_LocalPosition = {0.0f, 0.0f, 1.1f};
    head.AddRef();
    body.AddRef();
    m_Unit->AddPart(&head);
    m_Unit->AddPart(&body);
    IParticleCarrier* carrier = client.GetEffectServices().FindParticleCarrier(500);
    ASSERT_NE(carrier, nullptr);
    const CVector at = m_Unit->m_LocalPosition;
    struct Case {
        int selector;
        CVector expected;
    };
    for (const Case& c : {Case{1, {at.x + 0.1f, at.y, at.z + 1.7f}}, Case{2, {at.x + 0.1f, at.y, at.z + 2.7f}},
                          Case{4, {at.x, at.y, at.z + 1.1f}}, Case{7, {at.x, at.y, at.z + 1.1f}}}) {
        SCOPED_TRACE(c.selector);
        CParticle* system = client.GetParticleManager()->CreateParticle(8231);
        ASSERT_NE(system, nullptr);
        system->SetState(system->GetState() | CParticle::kCarrierPartPoint);
        system->m_CarrierPart = c.selector;
        const CVector point = system->GetCarrierPoint(carrier);
        EXPECT_NEAR(point.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(point.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(point.z, c.expected.z, 1e-4f);
        system->Clear();
    }
    m_Unit->RemovePart(&head);
    m_Unit->RemovePart(&body);
}

TEST_F(ClientCarriedEffectsTest, AnOrderGivenInAPauseShowsItsPathAndTargetAndTheyTickInThePause)
{
    client.SetStatus(true, 0);
    client.OnOrderFeedback(0, 1, 45.0f, 40.0f, 500, 40.0f, EastRoute(10));
    ASSERT_NE(Half(), nullptr);
    CParticle* path = Half()->GetOrderPath();
    CParticle* target = Half()->GetOrderTarget();
    ASSERT_NE(path, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(path->GetType(), CWorldClient::kOrderPathType);
    EXPECT_EQ(target->GetType(), CWorldClient::kOrderCrossType);
    // The path emitted its dots at once, one per distinct point the unit passes, and let go of
    // the walker; they lie along the route, east of the unit, green for a move.
    EXPECT_EQ(path->GetCarrier(), nullptr);
    const size_t dots = path->GetParticles().size();
    EXPECT_GT(dots, 5u);
    std::set<std::tuple<float, float>> points;
    float farthest = 0.0f;
    for (const CParticleRecord* dot : path->GetParticles()) {
        farthest = std::max(farthest, dot->position.x);
        EXPECT_GE(dot->position.x, 40.0f - 0.01f);
        EXPECT_LE(dot->position.x, 45.0f + 0.01f);
        EXPECT_NEAR(dot->position.y, 40.0f, 0.01f);
        EXPECT_EQ(dot->colour & 0xFFFFFF, 0x40FF40u);
        points.insert({dot->position.x, dot->position.y});
    }
    EXPECT_EQ(points.size(), dots) << "one dot per distinct point";
    EXPECT_GT(farthest, 44.9f) << "the dots reach the route's end";
    EXPECT_NEAR(target->m_LocalPosition.x, 45.0f, 1e-6f);

    // Paused, the client's segments still tick the markers: the ring and its spokes come out and
    // everything fades and ends.
    client.Segment();
    EXPECT_EQ(target->GetParticles().size(), 256u);
    for (int i = 0; i < 20; ++i)
        client.Segment();
    EXPECT_TRUE(path->GetParticles().empty());
    EXPECT_TRUE(target->GetParticles().empty());
    EXPECT_EQ(client.GetParticleManager()->FindIndexed(path->GetKey()), nullptr);

    // The next order replaces both; one without a path (kind 3) has only its ring.
    client.OnOrderFeedback(3, 0, 42.0f, 40.0f, 500, 0.0f, {});
    EXPECT_EQ(Half()->GetOrderPath(), nullptr);
    ASSERT_NE(Half()->GetOrderTarget(), nullptr);
    EXPECT_EQ(Half()->GetOrderTarget()->GetType(), CWorldClient::kOrderRingType);
    client.SetStatus(false, 0);
}

TEST_F(ClientCarriedEffectsTest, WithParticlesSwitchedOffAnOrderShowsNothing)
{
    g_settings.showParticles = 0;
    const int before = client.GetParticleManager()->GetIndexedCount();
    client.OnOrderFeedback(1, 1, 45.0f, 40.0f, 500, 40.0f, EastRoute(4));
    EXPECT_EQ(client.GetParticleManager()->GetIndexedCount(), before);
    EXPECT_EQ(Half()->GetOrderPath(), nullptr);
    EXPECT_EQ(Half()->GetOrderTarget(), nullptr);
}

TEST_F(ClientCarriedEffectsTest, ACompletedQuestSendsTheFlappingBirdToTheFirstHero)
{
    CPlayer* local = client.GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    local->party.heroes.emplace_back();
    local->party.heroes.back().unitKey = 500;
    // Taken, or a quest of another zone's list: no bird.
    client.OnQuestVariable("q.Tz1T.OldKey", 1.0f);
    client.OnQuestVariable("q.Tz1T.Other.OldKey", 2.0f);
    EXPECT_EQ(client.GetQuestCreature(), nullptr);

    client.OnQuestVariable("q.Tz1T.OldKey", 2.0f);
    CEffectMoshka* bird = client.GetQuestCreature();
    ASSERT_NE(bird, nullptr);
    ASSERT_NE(bird->figure, nullptr);
    EXPECT_EQ(bird->objectKey, 500);
    EXPECT_EQ(bird->figure->GetModelName(), CEffectMoshka::kModel);
    // It beats its wings: the model's first animation plays and goes on as it flies.
    CAnimationSystem2* animation = bird->figure->GetAnimationSystem();
    ASSERT_NE(animation, nullptr);
    EXPECT_NE(animation->GetAnimation(), nullptr);
    const float before = animation->GetTime();
    bird->Update(bird->lastTime + 2.0f);
    EXPECT_NEAR(animation->GetTime(), before + 2.0f, 1e-4f);
    local->party.heroes.clear();
}

} // namespace
