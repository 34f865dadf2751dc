// A unit of the real server world, seen through a real client world over the in-process port: it
// walks on the client along the server's trajectory with the walk the server chose, stands and faces
// where the server has it once the client's frame has caught up, stands on bridge decks, falls when it
// dies, and sounds and bleeds where a blow strikes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "game/ServerFixtures.h"
#include "game/server/WorldServerFixture.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/rules/DefenceRecord.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"
#include "client/halves/ObjectParticleCarrier.h"
#include "effects/particles/Particle.h"
#include "sound/SoundManager.h"
#include "platform/FileSystem.h"
#include "render/textures/TextureManager.h"
#include "world/rules/DamageRecord.h"

namespace {

using namespace server_fixtures;

class ClientUnitMotionTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        LoadUnitDatabases(SampleResources());
        const std::string game = BRANTOVELLE_GAME_DIR;
        m_KeptResources = g_settings.resourcesPath;
        g_settings.resourcesPath = game + "/res/";
        ASSERT_EQ(server.zoneMap.Map().Load((game + "/maps/island.mpr").c_str()), 1);
        // The client world as the game creates it: with its figures, so that its units wear their
        // models and play their animations.
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = game + "/";
        ASSERT_TRUE(client.Create(settings));
        server.zoneMap.Map().SetLive(true);
        server.drawVisibleOnly = false;
        // The unit does what the test orders, not what a brain of its own would choose, and stays
        // awake (the world ticks only the units that are).
        server.brainFactory = [](CUnitServer*) {
            auto brain = std::make_unique<CSteeredBrain>();
            brain->wakes = true;
            return brain;
        };
        client.objectFactory = nullptr;
        client.GetObjectServices().SetServerWorld(&server);
    }

    void TearDown() override
    {
        ServerProtocolTest::TearDown();
        g_settings.resourcesPath = m_KeptResources;
    }

    CUnit* MakeServerUnit(int32_t key, const CVector& at, ObjectKind kind = ObjectKind::Human,
                          const char* prototype = "unhuma Villager", const char* model = "Human")
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(kind);
        record.objectKey = key;
        record.unitName = prototype;
        record.modelName = model;
        record.position = at;
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
        // The world ticks the units around its players' own: the player takes this one.
        if (unit != nullptr)
            ServerPlayer()->AddUnit(unit);
        return unit;
    }
    CUnit* ClientUnit(int32_t key) { return dynamic_cast<CUnit*>(client.GetObject(key)); }
    // A villager made on the server and its copy on the client, after one tick has brought it there.
    std::pair<CUnit*, CUnit*> Arrive(int32_t key, const CVector& at)
    {
        CUnit* made = MakeServerUnit(key, at);
        Step();
        return {made, ClientUnit(key)};
    }
    // A villager of the server arrived at (30, 36) and shown by the client, and a wolf of the
    // server beside him under the next key.
    void VillagerAndWolf(int32_t key, CUnit*& victim, CUnit*& seen, CUnit*& wolf)
    {
        std::tie(victim, seen) = Arrive(key, {30.0f, 36.0f, 0.0f});
        wolf = MakeServerUnit(key + 1, {31.0f, 36.0f, 0.0f}, ObjectKind::Unit, "Wolf", "Wolf");
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(wolf, nullptr);
        ASSERT_NE(seen, nullptr);
    }
    static CUnitServer* ServerHalf(CUnit* unit) { return dynamic_cast<CUnitServer*>(unit->GetHalf()); }
    // The name of the entry that the unit's replicated animation state plays now.
    static std::string PlayedEntry(CUnit* unit)
    {
        const uint8_t* entry = unit->GetAnimationEntryAt(unit->animEntry);
        if (entry == nullptr)
            entry = unit->GetAnimationEntryAt(unit->nextAnimEntry);
        return entry != nullptr ? CAnimationEntry(entry).GetName() : std::string();
    }
    // The animation the client's figure plays.
    static std::string ShownAnimation(CUnit* unit)
    {
        CAnimationSystem2* system = unit->GetAnimationSystem();
        return system != nullptr && system->GetAnimation() != nullptr ? system->GetAnimation()->GetName() : "";
    }
    // One server tick and the client's segments, then the client's frame at the server's tick.
    void StepAndShow(CUnit* shown)
    {
        Step();
        shown->Advance(static_cast<float>(server.tick));
    }

    // The client's sounds, played into no device, heard beside the place where the tests strike.
    CSoundManager* ListenBesideTheVictims()
    {
        CSoundManager* sounds = client.GetSoundManager();
        if (sounds->InitOutput(nullptr, 0, -1, 44100, 16) != 1 ||
            sounds->AddSoundArchive((g_settings.resourcesPath + "sfx.res").c_str()) != 1)
            return nullptr;
        sounds->SetListener(SSoundPosition{30.0f, 34.0f, 0.0f}, SSoundPosition{0.0f, 1.0f, 0.0f});
        return sounds;
    }
    // A bite that always lands on the body part.
    static CDamageRecord BiteOn(int location)
    {
        CDamageRecord bite;
        ClearDamageRecord(bite);
        bite.amounts[kDamageImpaling] = 1.0f;
        bite.attackValue = FLT_MAX;
        bite.power = 2.0f;
        bite.location = location;
        return bite;
    }
    static bool Playing(CSoundManager& sounds, const std::string& name)
    {
        for (int i = 0; i < kSoundChannelCount; ++i)
            if (sounds.GetChannel(i).inUse != 0 && sounds.GetChannel(i).name == name)
                return true;
        return false;
    }

    std::string m_KeptResources;
};

TEST_F(ClientUnitMotionTest, AWalkingUnitWalksOnTheClientAndStandsWhereTheServerHasIt)
{
    Connect();
    CUnit* walker = MakeServerUnit(7301, {30.0f, 36.0f, 0.0f});
    ASSERT_NE(walker, nullptr);
    Step();
    CUnit* seen = ClientUnit(7301);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(client.IsTicking(7301)) << "the unit's own update runs every tick on the client";
    EXPECT_EQ(seen->GetModelName(), "Human");

    ServerHalf(walker)->OrderMoveTo({36.0f, 36.0f, 0.0f}, false, false, CUnitPath::kNoLengthLimit);
    ASSERT_TRUE(ServerHalf(walker)->StartNextOrder());
    bool walked = false;
    float largestGap = 0.0f;
    for (int i = 0; i < 200 && !(walked && walker->IsMoving() == 0); ++i) {
        StepAndShow(seen);
        if (walker->IsMoving() == 0)
            continue;
        walked = true;
        ASSERT_EQ(PlayedEntry(walker), "walk") << "the server's unit walks, tick " << i;
        // The client's copy plays the same entries of the same database.
        EXPECT_EQ(seen->animEntry, walker->animEntry) << "tick " << i;
        EXPECT_EQ(seen->nextAnimEntry, walker->nextAnimEntry) << "tick " << i;
        EXPECT_EQ(seen->animStartTick, walker->animStartTick) << "tick " << i;
        EXPECT_EQ(PlayedEntry(seen), "walk") << "tick " << i;
        EXPECT_EQ(ShownAnimation(seen), "walk") << "tick " << i;
        const float dx = seen->m_LocalPosition.x - walker->m_LocalPosition.x;
        const float dy = seen->m_LocalPosition.y - walker->m_LocalPosition.y;
        largestGap = std::max(largestGap, std::sqrt(dx * dx + dy * dy));
    }
    ASSERT_TRUE(walked);
    EXPECT_EQ(walker->IsMoving(), 0) << "the walk ends";
    EXPECT_LT(largestGap, 0.05f) << "the client follows the server's trajectory tick by tick";
    // Standing: the client's frame puts the unit where the server has it, as far as the goal's
    // position travels (quantised to a few thousandths).
    StepAndShow(seen);
    EXPECT_NEAR(seen->m_LocalPosition.x, walker->m_LocalPosition.x, 0.01f);
    EXPECT_NEAR(seen->m_LocalPosition.y, walker->m_LocalPosition.y, 0.01f);
    EXPECT_NEAR(seen->m_LocalPosition.x, 36.0f, 0.5f);
    // And it faces the way the server's unit faces.
    CVector shownAxis;
    CVector serverAxis;
    CQuaternion::GetAxisY(seen->m_LocalOrientation, shownAxis);
    CQuaternion::GetAxisY(walker->m_LocalOrientation, serverAxis);
    EXPECT_GT(shownAxis.Dot(serverAxis), 0.99f);
    EXPECT_NE(PlayedEntry(walker), "walk");
    EXPECT_NE(ShownAnimation(seen), "walk");
    EXPECT_EQ(seen->animEntry, walker->animEntry);
    EXPECT_EQ(seen->nextAnimEntry, walker->nextAnimEntry);
}

TEST_F(ClientUnitMotionTest, AUnitThatDiesPlaysItsFallOnTheClient)
{
    Connect();
    CUnit* victim = MakeServerUnit(7302, {30.0f, 36.0f, 0.0f});
    ASSERT_NE(victim, nullptr);
    Step();
    CUnit* seen = ClientUnit(7302);
    ASSERT_NE(seen, nullptr);
    victim->GetDefence().hitPoints = 0.0f;
    ServerHalf(victim)->OnDamaged(nullptr, 0);
    ASSERT_NE(victim->dead, 0);
    EXPECT_EQ(PlayedEntry(victim), "fall");
    for (int i = 0; i < 3; ++i)
        StepAndShow(seen);
    EXPECT_NE(seen->dead, 0);
    EXPECT_EQ(seen->animEntry, victim->animEntry);
    EXPECT_EQ(seen->nextAnimEntry, victim->nextAnimEntry);
    EXPECT_EQ(seen->animStartTick, victim->animStartTick);
    EXPECT_EQ(PlayedEntry(seen), "fall");
    EXPECT_EQ(ShownAnimation(seen), "fall");
    // The fall plays out and holds its last frame.
    CAnimationSystem2* system = seen->GetAnimationSystem();
    ASSERT_NE(system, nullptr);
    for (int i = 0; i < 30; ++i)
        StepAndShow(seen);
    EXPECT_EQ(ShownAnimation(seen), "fall");
    EXPECT_FLOAT_EQ(system->GetTime(), static_cast<float>(system->GetAnimation()->GetLength()));
}

// A unit whose way leads over a deck stands on the deck, not on the ground under it.
TEST_F(ClientUnitMotionTest, AUnitOnABridgeDeckStandsOnIt)
{
    Connect();
    auto [walker, seen] = Arrive(7303, {30.0f, 36.0f, 0.0f});
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(seen, nullptr);
    const float ground = client.GetTerrainHeight(33.0f, 36.0f);
    // A plank 4 long and 2 wide whose top lies 1.5 over the ground, across the middle of the way.
    CPartBox plank;
    plank.flags = CPartBox::kCarriesDecks;
    plank.low = {-2.0f, -1.0f, -0.5f};
    plank.high = {2.0f, 1.0f, 0.5f};
    plank.radius = 3.0f;
    client.GetBridges().AddBoxDecks(9999, plank, {33.0f, 36.0f, ground + 1.0f}, kIdentityQuaternion);

    ServerHalf(walker)->OrderMoveTo({36.0f, 36.0f, 0.0f}, false, false, CUnitPath::kNoLengthLimit);
    ASSERT_TRUE(ServerHalf(walker)->StartNextOrder());
    bool onDeck = false;
    bool offDeck = false;
    for (int i = 0; i < 200 && !(onDeck && walker->IsMoving() == 0); ++i) {
        StepAndShow(seen);
        const CVector& p = seen->m_LocalPosition;
        // Within the deck and its half unit of margin the unit stands on the plank's top.
        if (std::fabs(p.x - 33.0f) < 2.4f) {
            onDeck = true;
            EXPECT_FLOAT_EQ(p.z, ground + 1.5f) << "x " << p.x;
        } else if (std::fabs(p.x - 33.0f) > 2.6f) {
            offDeck = true;
            EXPECT_FLOAT_EQ(p.z, client.GetTerrainHeight(p.x, p.y)) << "x " << p.x;
        }
    }
    EXPECT_TRUE(onDeck);
    EXPECT_TRUE(offDeck);
}

// A wolf's bite on a villager: the client hears it by the wolf's natural weapon and the villager's
// skin, and blood splashes from the bitten part, carried by the unit while the burst lasts.
TEST_F(ClientUnitMotionTest, AStruckBodyPartSoundsAndSplashesOnTheClient)
{
    // The camera listens beside the villager.
    CSoundManager* sounds = ListenBesideTheVictims();
    ASSERT_NE(sounds, nullptr);
    Connect();
    CUnit *victim = nullptr, *seen = nullptr, *wolf = nullptr;
    ASSERT_NO_FATAL_FAILURE(VillagerAndWolf(7304, victim, seen, wolf));
    StepAndShow(seen);
    ASSERT_NE(seen->GetState() & CObject3D::kFiguresPrepared, 0u) << "the villager wears its figure";

    CDamageRecord bite = BiteOn(1);
    ASSERT_EQ(ServerHalf(victim)->TakeHit(bite, wolf, wolf), 1);
    ASSERT_EQ(victim->dead, 0);
    EXPECT_EQ(victim->unitSummary.lastHitWeaponClass, 16 + wolf->GetUserValue());
    StepAndShow(seen);

    EXPECT_TRUE(Playing(*sounds, "weapons\\hands1\\leather\\1.wav")) << "the bite sounds on the villager's skin";

    auto* carrier = dynamic_cast<CObjectParticleCarrier*>(client.GetObjectServices().GetParticleCarrier(seen));
    ASSERT_NE(carrier, nullptr);
    CParticle* splash = nullptr;
    for (CParticle* system : carrier->GetParticles())
        if (system->GetType() == 8207)
            splash = system;
    ASSERT_NE(splash, nullptr) << "the villager's blood (type 1) splashes";
    EXPECT_EQ(splash->m_CarrierPart, 7) << "from the body";
    splash->AddRef();
    // The burst throws its droplets for six ticks and then falls away from the unit.
    for (int i = 0; i < 8; ++i)
        client.Segment();
    EXPECT_EQ(splash->GetCarrier(), nullptr);
    EXPECT_EQ(splash->GetState() & CParticle::kEmitting, 0u);
    splash->Release();
}

// A human's struck part sounds by the name of the material record that covers it: "Crystal", "Bone"
// and "Stone" as stone, "Metal" as metal, every other name as leather. The sample's metals are named
// after their metal (iron, steel, mithril), so they sound as leather too.
TEST_F(ClientUnitMotionTest, AStruckPartSoundsByTheNameOfItsCoveringMaterial)
{
    CSoundManager* sounds = ListenBesideTheVictims();
    ASSERT_NE(sounds, nullptr);
    Connect();
    struct Case {
        const char* helmet;
        const char* heard;
    };
    const Case cases[] = {{"helmet.steel", "weapons\\hands1\\leather\\1.wav"},
                          {"helmet.mithril", "weapons\\hands1\\leather\\1.wav"}};
    int32_t key = 7310;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helmet);
        CUnit *victim = nullptr, *seen = nullptr, *wolf = nullptr;
        ASSERT_NO_FATAL_FAILURE(VillagerAndWolf(key, victim, seen, wolf));
        key += 2;
        auto* helmet = dynamic_cast<CUnitItem*>(server.itemManager.CreateItemByName(c.helmet));
        ASSERT_NE(helmet, nullptr);
        victim->EquipItem(helmet);
        ASSERT_EQ(victim->GetEquippedItem(0), helmet);
        StepAndShow(seen);
        auto* half = dynamic_cast<CUnitClientSpecific*>(seen->GetHalf());
        ASSERT_NE(half, nullptr);
        ASSERT_EQ(half->GetEquipmentIds()[0], CUnit::ItemId(victim->equipment[0]));

        CDamageRecord bite = BiteOn(0);
        ASSERT_EQ(ServerHalf(victim)->TakeHit(bite, wolf, wolf), 1);
        StepAndShow(seen);
        EXPECT_TRUE(Playing(*sounds, c.heard)) << c.heard;
        sounds->StopAllSounds(0);
    }
}

// An electrical blow flashes over the whole struck unit on the client (the casting flash, carried
// at the body, ten times as bright as a spark); a bite shows no flash.
TEST_F(ClientUnitMotionTest, AnElectricalHitFlashesOverTheUnitOnTheClient)
{
    Connect();
    CUnit *victim = nullptr, *seen = nullptr, *wolf = nullptr;
    ASSERT_NO_FATAL_FAILURE(VillagerAndWolf(7320, victim, seen, wolf));
    StepAndShow(seen);
    auto* carrier = dynamic_cast<CObjectParticleCarrier*>(client.GetObjectServices().GetParticleCarrier(seen));
    ASSERT_NE(carrier, nullptr);
    auto flash = [&]() -> CParticle* {
        for (CParticle* system : carrier->GetParticles())
            if (system->GetType() == 8259)
                return system;
        return nullptr;
    };

    CDamageRecord bite = BiteOn(1);
    ASSERT_EQ(ServerHalf(victim)->TakeHit(bite, wolf, wolf), 1);
    StepAndShow(seen);
    EXPECT_EQ(flash(), nullptr) << "a bite does not flash";

    CDamageRecord shock = BiteOn(1);
    shock.amounts[kDamageImpaling] = 0.0f;
    shock.amounts[kDamageElectrical] = 1.0f;
    ASSERT_EQ(ServerHalf(victim)->TakeHit(shock, wolf, wolf), 1);
    StepAndShow(seen);
    CParticle* shown = flash();
    ASSERT_NE(shown, nullptr) << "the shock flashes over the villager";
    EXPECT_EQ(shown->m_CarrierPart, 7);
    EXPECT_FLOAT_EQ(shown->m_ParamD, 10.0f);
    EXPECT_GT(dynamic_cast<CUnitClientSpecific*>(seen->GetHalf())->GetGlowTicks(), 0) << "and the unit glows";
}

// An archer of the server shoots with his bow on the client: the shot sounds by the bow the
// server's update names, which the client holds only as an id.
TEST_F(ClientUnitMotionTest, AnArchersShotSoundsByHisBowOnTheClient)
{
    CSoundManager* sounds = ListenBesideTheVictims();
    ASSERT_NE(sounds, nullptr);
    Connect();
    CUnit* archer = MakeServerUnit(7330, {30.0f, 36.0f, 0.0f}, ObjectKind::Human, "unhuma Archer");
    CUnit* wolf = MakeServerUnit(7331, {30.0f, 30.0f, 0.0f}, ObjectKind::Unit, "Wolf", "Wolf");
    ASSERT_NE(archer, nullptr);
    ASSERT_NE(wolf, nullptr);
    Step();
    CUnit* seen = ClientUnit(7330);
    ASSERT_NE(seen, nullptr);
    StepAndShow(seen);
    auto* half = dynamic_cast<CUnitClientSpecific*>(seen->GetHalf());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(seen->GetWeapon(0), nullptr) << "the client holds no items of a server's unit";

    ServerHalf(archer)->OrderAttack(wolf, -1, false, 0);
    bool shot = false, cried = false;
    for (int i = 0; i < 120 && !shot; ++i) {
        StepAndShow(seen);
        shot = Playing(*sounds, "weapons\\1.wav");
        cried = cried || Playing(*sounds, "Human\\attack\\1.wav");
    }
    EXPECT_TRUE(shot) << "the bow sounds";
    EXPECT_FALSE(cried) << "an archer's shot is no cry";
}

// A blow that wounds a villager has the client compose his wound texture under his key, written
// where the texture manager loads it from, and hand it to his figure.
TEST_F(ClientUnitMotionTest, AWoundedUnitGetsItsWoundTextureComposed)
{
    Connect();
    CUnit *victim = nullptr, *seen = nullptr, *wolf = nullptr;
    ASSERT_NO_FATAL_FAILURE(VillagerAndWolf(7340, victim, seen, wolf));
    StepAndShow(seen);
    auto* half = dynamic_cast<CUnitClientSpecific*>(seen->GetHalf());
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(half->GetWoundTexture().empty()) << "unhurt";

    // Blows on the body until it is down to less than three quarters.
    for (int i = 0; i < 20 && victim->unitSummary.bodyParts[1].hitPoints * 4 >= victim->unitSummary.bodyParts[1].maxHitPoints * 3;
         ++i) {
        CDamageRecord bite = BiteOn(1);
        bite.amounts[kDamageImpaling] = 4.0f;
        ServerHalf(victim)->TakeHit(bite, wolf, wolf);
    }
    ASSERT_EQ(victim->dead, 0);
    StepAndShow(seen);
    const std::string name = "mo" + std::to_string(seen->GetKey()) + "w";
    EXPECT_EQ(half->GetWoundTexture(), name);
    // Written where the texture manager finds composed pictures: a 128-texel picture of three
    // levels in 16 bits after its header and key; nothing under an empty name.
    std::vector<uint8_t> key;
    ASSERT_TRUE(client.GetTextureManager()->ReadTextureExtraData(name, key)) << ComposedTexturePath(g_settings.workPath, name);
    EXPECT_FALSE(key.empty());
    EXPECT_FALSE(platform::FileExists(ComposedTexturePath(g_settings.workPath, "")));
}

} // namespace
