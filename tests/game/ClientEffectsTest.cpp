// The server's effects presented on a created client world over the in-process port: particle
// sources, missiles, bolts, lights, whirlwinds and view fogs appear with their effect, follow it and
// end with it; the zone's exits get their markers when the client enters the zone.
#include <gtest/gtest.h>

#include <string>

#include "effects/fog/VisibilityFog.h"
#include "effects/lightning/Lightning.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "game/ServerFixtures.h"
#include "game/players/Player.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectMoshka.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectTornado.h"

namespace {

using namespace server_fixtures;

class ClientEffectsTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        m_OldResources = g_settings.resourcesPath;
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        ASSERT_TRUE(client.Create(settings));
        // The mixer plays into memory, so the effects' sounds get their ids.
        CSoundManager* sounds = client.GetSoundManager();
        ASSERT_EQ(sounds->InitOutput(nullptr, 0, -1, 44100, 16), 1);
        ASSERT_EQ(sounds->AddSoundArchive((g_settings.resourcesPath + "sfx.res").c_str()), 1);
    }
    void TearDown() override
    {
        ServerProtocolTest::TearDown();
        g_settings.resourcesPath = m_OldResources;
    }

    template <class T>
    T* Add(ClassId id, const CVector& at)
    {
        auto* effect = dynamic_cast<T*>(server.effectManager.CreateEffect(id));
        effect->m_LocalPosition = at;
        return effect;
    }
    template <class T>
    T* ClientCopy(int32_t key)
    {
        return dynamic_cast<T*>(client.GetEffectManager().FindEffect(key));
    }
    int IndexedSystems() { return client.GetParticleManager()->GetIndexedCount(); }

    std::string m_OldResources;
};

TEST_F(ClientEffectsTest, AParticleSourceShowsItsParticlesOnTheClientAndEndsWithIt)
{
    Connect();
    const int before = IndexedSystems();
    // The exit sparkles: parameters A and B become the system's half sizes, 5 by 5.
    auto* source = Add<CEffectParticle>(ClassId::CEffectParticle, {20.0f, 6.0f, 0.0f});
    source->particleType = CWorldClient::kExitMarkerType;
    source->parameterA = 5.0f;
    source->parameterB = 5.0f;
    server.AddEffect(source);
    const int32_t key = source->GetKey();
    Step();
    auto* copy = ClientCopy<CEffectParticle>(key);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->particle, nullptr);
    CParticle* system = copy->particle;
    EXPECT_EQ(IndexedSystems(), before + 1);
    EXPECT_EQ(client.GetParticleManager()->FindIndexed(system->GetKey()), system);
    EXPECT_EQ(system->m_ParamD, 5.0f);
    EXPECT_EQ(system->m_ParticlesPerTick, 25);
    EXPECT_NEAR(system->m_LocalPosition.x, 20.0f, 0.01f);
    // The client world's own segments tick the system: it fills.
    const size_t first = system->GetParticles().size();
    EXPECT_GT(first, 0u);
    client.Segment();
    EXPECT_GT(system->GetParticles().size(), first);

    // The server moves it; the client's system follows.
    source->m_LocalPosition.x = 24.0f;
    source->SetChanged();
    Step();
    EXPECT_NEAR(system->m_LocalPosition.x, 24.0f, 0.01f);

    // The effect goes: the system stops emitting, fades and leaves the manager.
    system->AddRef();
    server.RemoveEffect(key);
    Step();
    EXPECT_EQ(ClientCopy<CEffectParticle>(key), nullptr);
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    for (int i = 0; i < 40; ++i)
        client.Segment();
    EXPECT_TRUE(system->GetParticles().empty());
    EXPECT_EQ(client.GetParticleManager()->FindIndexed(system->GetKey()), nullptr);
    system->Release();
    EXPECT_FALSE(client.IsConnectionLost());
}

TEST_F(ClientEffectsTest, ACarriedSourceRidesItsObjectAndIsFreedWhenTheObjectGoes)
{
    Connect();
    CTestObject* carrier = AddServerObject(30.0f);
    Step();
    const int32_t carrierKey = carrier->GetKey();
    ASSERT_NE(client.GetObject(carrierKey), nullptr);
    // The server sends a carried source only to the players whose units see the carrier; the
    // client's copy is made here as the effect message makes it.
    auto* copy = dynamic_cast<CEffectParticle*>(
        client.GetEffectManager().RegisterInstant(static_cast<int32_t>(ClassId::CEffectParticle), 434343));
    ASSERT_NE(copy, nullptr);
    copy->AddRef();
    copy->particleType = CWorldClient::kExitMarkerType;
    copy->carrierKey = carrierKey;
    copy->ApplyState(CEffect::kAppeared);
    ASSERT_NE(copy->particle, nullptr);
    ASSERT_NE(copy->particle->GetCarrier(), nullptr);
    EXPECT_EQ(&copy->particle->GetCarrier()->GetCarrierObject(), client.GetObject(carrierKey));

    // The carrier leaves the client world: the system stays where the carrier had it.
    client.RemoveObject(carrierKey);
    EXPECT_EQ(copy->particle->GetCarrier(), nullptr);
    EXPECT_NEAR(copy->particle->m_LocalPosition.x, 30.0f, 0.01f);
    EXPECT_EQ(client.GetEffectServices().GetCarrierCount(), 0u);
    copy->Release();
}

TEST_F(ClientEffectsTest, AMissileBringsItsTrailLightAndSoundAndTakesThemAlong)
{
    Connect();
    CTestObject* target = AddServerObject(40.0f);
    auto* missile = Add<CEffectArrow>(ClassId::CEffectArrow, {10.0f, 0.0f, 1.0f});
    missile->SetTarget(target->GetKey());
    missile->particleType = CWorldClient::kExitMarkerType;
    missile->lightColour = {1.0f, 0.5f, 0.0f};
    missile->lightRadius = 4.0f;
    missile->soundName = "magic\\FireBall\\circle.wav";
    server.AddEffect(missile);
    Step();
    auto* copy = ClientCopy<CEffectArrow>(missile->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->trail.particle, nullptr);
    ASSERT_NE(copy->glow.light, nullptr);
    EXPECT_NE(copy->sound.soundId, -1);
    CLight* light = copy->glow.light;
    EXPECT_EQ(light->limit, 4.0f);
    EXPECT_TRUE(light->GetState() & CEffectPointLight::kMovingLightFlag);
    EXPECT_EQ(light->GetState() & 0x840u, 0x840u);
    CSoundManager* sounds = client.GetSoundManager();
    const int32_t soundId = copy->sound.soundId;
    ASSERT_NE(sounds->FindChannel(soundId), nullptr);

    // Each client tick the parts go with the missile.
    const float x = copy->m_LocalPosition.x;
    client.Segment();
    EXPECT_GT(copy->m_LocalPosition.x, x);
    EXPECT_EQ(copy->trail.particle->m_LocalPosition.x, copy->m_LocalPosition.x);
    EXPECT_EQ(light->m_LocalPosition.x, copy->m_LocalPosition.x);

    // It arrives and ends: the looped sound stops at once, the trail fades.
    CParticle* trail = copy->trail.particle;
    trail->AddRef();
    for (int i = 0; i < 80 && ClientCopy<CEffectArrow>(missile->GetKey()) != nullptr; ++i)
        Step();
    EXPECT_EQ(ClientCopy<CEffectArrow>(missile->GetKey()), nullptr);
    EXPECT_EQ(sounds->FindChannel(soundId), nullptr);
    EXPECT_EQ(trail->GetState() & CParticle::kEmitting, 0u);
    trail->Release();
}

TEST_F(ClientEffectsTest, ADarkeningLightIsFlaggedAndALightChangeWithinItsReachMovesIt)
{
    Connect();
    auto* glow = Add<CEffectPointLight>(ClassId::CEffectPointLight, {10.0f, 5.0f, 1.0f});
    glow->colour = {1.0f, 1.0f, 1.0f};
    glow->radius = -4.0f;
    server.AddEffect(glow);
    Step();
    auto* copy = ClientCopy<CEffectPointLight>(glow->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->light, nullptr);
    CLight* light = copy->light;
    EXPECT_EQ(light->limit, 4.0f);
    EXPECT_TRUE(light->GetState() & CEffectPointLight::kNegativeLightFlag);
    glow->radius = 4.0f;
    glow->m_LocalPosition.x = 12.0f;
    glow->SetChanged();
    Step();
    EXPECT_EQ(copy->light, light);
    EXPECT_FALSE(light->GetState() & CEffectPointLight::kNegativeLightFlag);
    EXPECT_NEAR(light->m_LocalPosition.x, 12.0f, 0.01f);
    light->AddRef();
    server.RemoveEffect(glow->GetKey());
    Step();
    EXPECT_EQ(light->GetRefCount(), 1) << "the client's light goes with its effect";
    light->Release();
}

TEST_F(ClientEffectsTest, ABoltIsBuiltOnceAndFollowsItsTarget)
{
    Connect();
    CTestObject* target = AddServerObject(12.0f);
    Step();
    auto* effect = Add<CEffectLightning>(ClassId::CEffectLightning, {});
    // From the sky: 30 units high, so it wobbles gently whatever its strength.
    effect->SetEndPoints({12.0f, 0.0f, 31.0f}, {12.0f, 0.0f, 1.0f}, -1.0f);
    effect->SetObjects(-1, target->GetKey());
    server.AddEffect(effect);
    Step();
    auto* copy = ClientCopy<CEffectLightning>(effect->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->bolt, nullptr);
    CLightning* bolt = copy->bolt;
    EXPECT_EQ(client.GetLightningManager()->GetInstanceCount(), 1);
    EXPECT_EQ(bolt->GetWobble(), 0.05f);
    EXPECT_EQ(bolt->GetMainStrand().Count(), 72);
    EXPECT_EQ(bolt->GetMainStrand().width, 1.5f);

    // A change does not rebuild it; the client object of the target moves its end.
    effect->SetEndPoints({12.0f, 0.0f, 31.0f}, {12.0f, 0.0f, 1.0f}, 3.0f);
    CMapObject* mark = client.GetObject(target->GetKey());
    ASSERT_NE(mark, nullptr);
    mark->m_LocalPosition = {12.0f, 4.0f, 0.0f};
    Step();
    EXPECT_EQ(copy->bolt, bolt);
    EXPECT_EQ(bolt->GetStrength(), -1.0f);
    const CLightning::SStrand& main = bolt->GetMainStrand();
    const float n = static_cast<float>(main.Count());
    EXPECT_NEAR(main.start.y + n * main.step.y, 4.0f, 1e-4f);
    EXPECT_NEAR(main.start.z + n * main.step.z, 1.0f, 1e-4f);

    server.RemoveEffect(effect->GetKey());
    Step();
    EXPECT_EQ(ClientCopy<CEffectLightning>(effect->GetKey()), nullptr);
    // The draw list held the new bolt until a frame drew it; nothing else holds it now.
    EXPECT_EQ(client.GetLightningManager()->GetNewBoltCount(), 1);
}

TEST_F(ClientEffectsTest, AWhirlwindBringsItsColumnAndFadesItInItsLastTicks)
{
    Connect();
    auto* tornado = server.effectManager.CreateTornado({10.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f});
    server.AddEffect(tornado);
    Step();
    auto* copy = ClientCopy<CEffectTornado>(tornado->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->particle, nullptr);
    EXPECT_EQ(copy->particle->GetType(), CEffectTornado::kParticleType);
    EXPECT_TRUE(copy->particle->GetState() & CParticle::kEmitting);
    copy->remainingTicks = CEffectTornado::kFadeTicks;
    client.Segment();
    EXPECT_EQ(copy->particle->GetState() & CParticle::kEmitting, 0u);
}

TEST_F(ClientEffectsTest, AViewDisplayRevealsItsCellsThroughAFogThatOutlivesIt)
{
    Connect();
    // A view display the way the server describes one: its grid arrives whole.
    CVisibleCellGrid grid;
    grid.Cover(20, 20, 1);
    grid.Mark(20, 20);
    grid.Mark(21, 20);
    auto* display = dynamic_cast<CEffectShowVisibility*>(
        client.GetEffectManager().RegisterInstant(static_cast<int32_t>(ClassId::CEffectShowVisibility), 424242));
    ASSERT_NE(display, nullptr);
    display->AddRef();
    display->grid = grid;
    display->ApplyState(CEffect::kAppeared);
    ASSERT_NE(display->fog, nullptr);
    CVisibilityFog* fog = display->fog;
    CVisFogManager* fogs = client.GetVisFogManager();
    ASSERT_EQ(fogs->GetFogs().size(), 1u);
    EXPECT_EQ(fog->GetCells().size(), 2u);
    client.Segment();
    for (const auto& [key, cell] : fog->GetCells())
        EXPECT_FLOAT_EQ(cell.alpha, 0.5f);
    // While paused the fog stands still.
    client.paused = true;
    client.Segment();
    for (const auto& [key, cell] : fog->GetCells())
        EXPECT_FLOAT_EQ(cell.alpha, 0.5f);
    client.paused = false;

    // The effect ends: its fog fades out what it showed and is dropped once empty.
    display->Release();
    EXPECT_EQ(fogs->GetFogs().size(), 1u);
    int segments = 0;
    while (!fogs->GetFogs().empty() && segments < 20) {
        client.Segment();
        ++segments;
    }
    EXPECT_TRUE(fogs->GetFogs().empty());
    EXPECT_EQ(segments, 6) << "0.5 halves below 0.01 after six segments";
}

TEST_F(ClientEffectsTest, TheZonesExitsAreMarkedAndTintedOnceTheirZoneIsKnown)
{
    SZoneExit small;
    small.removeRect[0] = 10.0f, small.removeRect[1] = 10.0f, small.removeRect[2] = 20.0f, small.removeRect[3] = 20.0f;
    small.zoneName = "hills";
    SZoneExit nowhere = small;
    nowhere.zoneName = "none";
    SZoneExit nowhereToo = small;
    nowhereToo.zoneName = "None";
    SZoneExit large = small;
    large.removeRect[2] = 30.0f, large.removeRect[3] = 30.0f;
    large.rectAngle = 0.5f;
    large.zoneName = "island";
    server.SetZoneExits({small, nowhere, nowhereToo, large});
    Connect();
    ASSERT_GE(client.zonesLoaded, 1);
    const std::vector<CParticle*>& markers = client.GetExitMarkers();
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[1], nullptr);
    EXPECT_EQ(markers[2], nullptr);
    ASSERT_NE(markers[0], nullptr);
    ASSERT_NE(markers[3], nullptr);
    EXPECT_EQ(markers[0]->GetType(), CWorldClient::kExitMarkerType);
    EXPECT_EQ(markers[0]->m_ParticlesPerTick, 25);
    EXPECT_EQ(markers[3]->m_ParticlesPerTick, 40);
    EXPECT_NEAR(markers[3]->m_ParamF, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(markers[3]->m_ParamG, std::sin(0.5f), 1e-6f);
    // Warmed up at once: full when first seen.
    EXPECT_GT(markers[0]->GetParticles().size(), 25u * 10u);
    EXPECT_EQ(markers[0]->m_Extent.x, 0.0f);

    client.GetLocalPlayer()->party.values.Set("z.hills", 1.0f);
    client.UpdateExitMarkers();
    EXPECT_EQ(markers[0]->m_Extent.x, 1.0f);
    EXPECT_EQ(markers[3]->m_Extent.x, 0.0f);
}

} // namespace

namespace {

TEST_F(ClientEffectsTest, TheQuestCreatureFliesToTheHeroCirclesAndLeaves)
{
    Connect();
    CTestObject* hero = AddServerObject(60.0f);
    Step();
    CMapObject* mark = client.GetObject(hero->GetKey());
    ASSERT_NE(mark, nullptr);
    CEffectMoshka* creature = client.StartQuestCreature(hero->GetKey());
    ASSERT_NE(creature, nullptr);
    ASSERT_NE(creature->figure, nullptr);
    ASSERT_NE(creature->trail, nullptr);
    CMapObject* first = creature->figure;
    EXPECT_LT(first->GetKey(), 0) << "a client-only object";
    EXPECT_EQ(client.GetObject(first->GetKey()), first);
    EXPECT_EQ(creature->state, CEffectMoshka::kApproach);
    // Without sight lines the search still ends, high above the hero.
    EXPECT_GT(first->m_LocalPosition.z, mark->m_LocalPosition.z + 29.0f);

    // Started again while it flies: the old figure goes, a new one starts.
    const int32_t oldKey = first->GetKey();
    client.StartQuestCreature(hero->GetKey());
    EXPECT_EQ(client.GetObject(oldKey), nullptr);
    ASSERT_NE(creature->figure, nullptr);

    // A frame time that jumps moves it by five ticks only.
    creature->lastTime = 0.0f;
    creature->Update(100.0f);
    EXPECT_FLOAT_EQ(creature->timer, 195.0f);

    int ticks = 0;
    while (creature->state == CEffectMoshka::kApproach && ticks < 400) {
        creature->Update(creature->lastTime + 1.0f);
        ++ticks;
    }
    EXPECT_EQ(creature->state, CEffectMoshka::kCircle);
    while (creature->figure != nullptr && ticks < 1200) {
        creature->Update(creature->lastTime + 1.0f);
        ++ticks;
    }
    EXPECT_EQ(creature->figure, nullptr) << "it left and was taken away";
}

} // namespace
