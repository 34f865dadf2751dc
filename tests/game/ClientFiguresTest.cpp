// The client world's copies of the server's objects and units wear the sample models as real
// figures: one figure per part of the model, with its mesh and bounds, sorted into the 3D half's
// texture sets, and the parts of an animated model placed on its skeleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "client/bridges/BridgeManager.h"
#include "client/halves/ObjectParticleCarrier.h"
#include "effects/particles/Particle.h"
#include "game/ServerFixtures.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/manager/FigureManager.h"
#include "support/FigureArchives.h"
#include "support/FigurePartNames.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "support/UnitRecords.h"
#include "render/textures/TextureManager.h"
#include "world/items/Item.h"
#include "world/units/UnitClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/units/SceneModelUnit.h"
#include "world/units/Unit.h"

using namespace server_fixtures;

namespace {

class ClientFiguresTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        CSettings settings;
        settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        // The figure manager opens the archives of the settings' resources path.
        ScopedResourcesPath path(BRANTOVELLE_GAME_DIR);
        ASSERT_TRUE(client.Create(settings));
        client.objectFactory = nullptr; // the client's own map objects, with their real halves
        LoadUnitDatabases(SampleResources());
    }

    int32_t PlaceObject(int32_t key, int32_t kind, const char* model, float x)
    {
        CMobObjectRecord record;
        record.recordType = MobRecordType::Object;
        record.objectKind = kind;
        record.objectKey = key;
        record.modelName = model;
        record.position = {x, 30.0f, 0.0f};
        return server.CreateObjectFromRecord(record);
    }

    int32_t PlaceUnit(int32_t key, ObjectKind kind, const char* prototype, const char* model, float x)
    {
        return PlaceUnitRecord(server, key, kind, prototype, model, {x, 36.0f, 0.0f});
    }

    static std::set<std::string> PartNames(CMapObject* object) { return FigurePartNames(*object); }
};

TEST_F(ClientFiguresTest, SampleObjectsAndUnitsGetTheirModelsFigures)
{
    ASSERT_GE(PlaceObject(7201, TypeNumber(ObjectKind::Building), "hut", 30.0f), 0);
    ASSERT_GE(PlaceObject(7202, TypeNumber(ObjectKind::Tree), "pine", 34.0f), 0);
    ASSERT_GE(PlaceUnit(7203, ObjectKind::Human, "unhuma Villager", "Human", 32.0f), 0);
    Connect();
    // A unit of the player is sent to its client.
    ServerPlayer()->AddUnit(server.GetUnit(7203));
    for (int i = 0; i < 3; ++i)
        Step();

    // The server keeps no figures; the client loads every part the model lists.
    EXPECT_EQ(server.GetObject(7201)->GetParts().GetSize(), 0);
    CMapObject* hut = client.GetObject(7201);
    ASSERT_NE(hut, nullptr);
    EXPECT_EQ(PartNames(hut), (std::set<std::string>{"walls", "roof", "door", "chimney", "windows"}));
    for (CFigure* part : hut->GetParts()) {
        EXPECT_TRUE(part->IsMeshLoaded()) << part->GetName();
        EXPECT_NE(part->GetClientSpecific(), nullptr) << part->GetName();
        EXPECT_EQ(part->GetFigureOwner(), hut);
        EXPECT_GT(part->m_View.indexCount, 0) << part->GetName();
    }
    // The hut stands about three metres high on the ground; its parts are in the 3D half's sets.
    EXPECT_GT(hut->radius, 1.0f);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(hut->GetHalf3D());
    ASSERT_NE(half, nullptr);
    size_t grouped = 0;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart())
        grouped += group->parts.size();
    EXPECT_EQ(grouped, 5u);

    CMapObject* pine = client.GetObject(7202);
    ASSERT_NE(pine, nullptr);
    ASSERT_NE(pine->FindPart("crown"), nullptr);
    EXPECT_EQ(pine->FindPart("crown")->m_PartFlags & PART_CROWN, PART_CROWN);

    // The unit's parts hang on the nodes of its model's skeleton, which place them: the head
    // stands well above the feet.
    auto* unit = dynamic_cast<CUnit*>(client.GetObject(7203));
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->GetAnimationSystem(), nullptr);
    // The skeleton holds the body (15 parts), three hair styles and the 30 parts of the armour
    // and weapon variants; a villager, whom the server names no parts, wears the plain body
    // without hair.
    EXPECT_EQ(unit->GetAnimationSystem()->GetNodes().size(), 48u);
    CFigure* head = unit->FindPart("hd");
    CFigure* foot = unit->FindPart("ll3");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(foot, nullptr);
    unit->GetAnimationSystem()->Update();
    EXPECT_GT(head->m_LocalPosition.z - foot->m_LocalPosition.z, 1.0f);
    EXPECT_EQ(PartNames(unit), (std::set<std::string>{"hd", "bd", "hp", "lh1", "lh2", "lh3", "rh1", "rh2", "rh3", "ll1",
                                                      "ll2", "ll3", "rl1", "rl2", "rl3"}));
}

// Packet 64 names only the class of a unit: the client takes its kind from the unit's prototype, so
// that humans follow the human rules (hair, composed skins, the name list) and a model with a whole
// scene makes a scene unit.
TEST_F(ClientFiguresTest, ArrivingUnitsTakeTheKindOfTheirPrototype)
{
    ASSERT_GE(PlaceUnit(7221, ObjectKind::Human, "unhuma Bandit", "Human", 30.0f), 0);
    ASSERT_GE(PlaceUnit(7222, ObjectKind::Unit, "Wolf", "Wolf", 32.0f), 0);
    ASSERT_GE(PlaceUnit(7223, ObjectKind::Monster, "Wisp", "Wisp", 34.0f), 0);
    ASSERT_GE(PlaceUnit(7224, ObjectKind::FakeUnit, "Wisp", "camp", 36.0f), 0);
    Connect();
    // Scene paths are game paths under the work folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(BRANTOVELLE_GAME_DIR);
    for (int32_t key : {7221, 7222, 7223, 7224})
        ServerPlayer()->AddUnit(server.GetUnit(key));
    for (int i = 0; i < 3; ++i)
        Step();
    std::filesystem::current_path(previous);

    const struct {
        int32_t key;
        ObjectKind kind;
    } cases[] = {{7221, ObjectKind::Human}, {7222, ObjectKind::Unit}, {7223, ObjectKind::Monster}, {7224, ObjectKind::FakeUnit}};
    for (const auto& c : cases) {
        CMapObject* unit = client.GetObject(c.key);
        ASSERT_NE(unit, nullptr) << c.key;
        EXPECT_EQ(unit->GetType(), TypeNumber(c.kind)) << c.key;
        EXPECT_EQ(unit->GetClassId(), ClassId::CUnit) << c.key;
    }
    // The bandit wears his own hair (3) and his skins composed under his key; the wolf its model's.
    CMapObject* bandit = client.GetObject(7221);
    EXPECT_NE(bandit->FindPart("hr.03"), nullptr);
    EXPECT_EQ(bandit->FindPart("hd.armor01"), nullptr);
    ASSERT_NE(client.GetObjectSkins(7221), nullptr);
    EXPECT_EQ(client.GetObjectSkins(7221)->first, "mo7221p");
    ASSERT_NE(client.GetObjectSkins(7222), nullptr);
    EXPECT_NE(client.GetObjectSkins(7222)->first, "mo7222p");
    // The unit of the scene wears the scene's figures.
    auto* scene = dynamic_cast<CFakeUnit*>(client.GetObject(7224));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->sceneFigures.size(), 11u);
}

TEST_F(ClientFiguresTest, AUnitOfAWholeSceneWearsTheScenesFiguresAsItsParts)
{
    // The client's map-object manager, made with its first object.
    CMapObject* stone = client.CreateObject(static_cast<int32_t>(ClassId::CStone), 7210);
    ASSERT_NE(stone, nullptr);
    stone->Release();
    auto* unit = dynamic_cast<CFakeUnit*>(client.GetMapObjectManager()->RegisterInstant(TypeNumber(ObjectKind::FakeUnit), 7211));
    ASSERT_NE(unit, nullptr);
    unit->AddRef();
    // Scene paths are game paths under the work folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(BRANTOVELLE_GAME_DIR);
    const int loaded = unit->LoadScene("scenes\\camp.amf", nullptr);
    std::filesystem::current_path(previous);
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(unit->sceneFigures.size(), 11u);
    // Every figure of the camp gets a half, is a part of the unit and sits in its 3D half's sets.
    EXPECT_EQ(unit->GetParts().GetSize(), 11);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(unit->GetHalf3D());
    ASSERT_NE(half, nullptr);
    size_t grouped = 0;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart())
        grouped += group->parts.size();
    EXPECT_EQ(grouped, 11u);
    for (const auto& figure : unit->sceneFigures)
        EXPECT_NE(figure->GetClientSpecific(), nullptr);
    // Another scene takes the place of the first: its figures leave the parts with it.
    std::filesystem::current_path(BRANTOVELLE_GAME_DIR);
    ASSERT_EQ(unit->LoadScene("scenes\\room.amf", ""), 1);
    std::filesystem::current_path(previous);
    EXPECT_EQ(unit->GetParts().GetSize(), 9);
    unit->Release();
}

// What a human puts on shows on the client: the bandit's jacket (of his prototype) as the
// breastplate in place of the body, his sword in the hand, and a helmet put on later over the head
// (the hair goes under it); and his skins are composed again from what he now wears.
TEST_F(ClientFiguresTest, AHumansArmourAndWeaponShowAndItsSkinsAreComposedAgain)
{
    TempDir work;
    std::filesystem::create_directories(work.Path() + "/textures");
    const std::string previousWork = g_settings.workPath;
    g_settings.workPath = work.Path() + "/";
    ASSERT_GE(PlaceUnit(7231, ObjectKind::Human, "unhuma Bandit", "Human", 30.0f), 0);
    Connect();
    ServerPlayer()->AddUnit(server.GetUnit(7231));
    for (int i = 0; i < 3; ++i)
        Step();
    auto* bandit = dynamic_cast<CUnit*>(client.GetObject(7231));
    ASSERT_NE(bandit, nullptr);
    std::set<std::string> parts = PartNames(bandit);
    EXPECT_TRUE(parts.count("hr.03") && parts.count("hd") && !parts.count("hd.armor01"));
    EXPECT_TRUE(parts.count("bd.armor01") && !parts.count("bd")) << "the breastplate takes the body's place";
    EXPECT_TRUE(parts.count("rh1")) << "the jacket has no sleeves of its own";
    EXPECT_TRUE(parts.count("rh3.sword01"));
    ASSERT_NE(client.GetObjectSkins(7231), nullptr);
    EXPECT_EQ(client.GetObjectSkins(7231)->first, "mo7231p");
    EXPECT_EQ(client.GetObjectSkins(7231)->second, "mo7231s");
    std::vector<uint8_t> before;
    ASSERT_TRUE(client.GetTextureManager()->ReadTextureExtraData("mo7231p", before));

    CItem* helmet = server.CreateItemByName("helmet.iron");
    CItem* boots = server.CreateItemByName("boots.leather");
    ASSERT_TRUE(helmet != nullptr && boots != nullptr);
    dynamic_cast<CUnit*>(server.GetUnit(7231))->EquipItem(helmet);
    dynamic_cast<CUnit*>(server.GetUnit(7231))->EquipItem(boots);
    for (int i = 0; i < 3; ++i)
        Step();
    parts = PartNames(bandit);
    EXPECT_TRUE(parts.count("hd") && parts.count("hd.armor01")) << "the head stays under its helmet";
    EXPECT_FALSE(parts.count("hr.03")) << "the helmet has no hair variant";
    // The body skin's composition (the prototype's skin under the armour below the helmet) now
    // names the boots.
    std::vector<uint8_t> after;
    ASSERT_TRUE(client.GetTextureManager()->ReadTextureExtraData("mo7231p", after));
    EXPECT_NE(after, before);
    const int32_t word = boots->GetKindWord();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    EXPECT_NE(std::search(after.begin(), after.end(), bytes, bytes + 4), after.end());
    g_settings.workPath = previousWork;
}

} // namespace

namespace {

// A building whose part carries decks (part flag 0x400) gives the client world a walkable deck on
// its part's top: the ground with bridges answers the deck's height over it; an update that moves
// the building moves the deck (packet 65), and the building's departure takes it away (66).
TEST_F(ClientFiguresTest, ABuildingsDeckAnswersHeightsFollowsItsUpdatesAndLeavesWithIt)
{
    ASSERT_GE(PlaceObject(7241, TypeNumber(ObjectKind::Building), "hut", 30.0f), 0);
    Connect();
    for (int i = 0; i < 2; ++i)
        Step();
    CMapObject* hut = client.GetObject(7241);
    ASSERT_NE(hut, nullptr);
    CFigure* walls = hut->FindPart("walls");
    ASSERT_NE(walls, nullptr);
    walls->m_PartFlags |= CPartBox::kCarriesDecks;
    client.RebuildObjectBridges(hut);
    const float ground = client.GetHeightWithBridges(30.0f, 30.0f);
    EXPECT_GT(ground, hut->m_LocalPosition.z + 1.0f) << "the deck on the walls' top";
    EXPECT_EQ(client.GetHeightWithBridges(60.0f, 30.0f), client.GetHeight(60.0f, 30.0f));

    // The server moves the hut: the deck goes with it.
    CMapObject* original = server.GetObject(7241);
    original->m_LocalPosition.x = 40.0f;
    original->SetChanged(CMapObject::kChannelPlacement);
    for (int i = 0; i < 2; ++i)
        Step();
    EXPECT_FLOAT_EQ(hut->m_LocalPosition.x, 40.0f);
    EXPECT_NEAR(client.GetHeightWithBridges(40.0f, 30.0f), ground, 1e-4f);
    EXPECT_EQ(client.GetHeightWithBridges(30.0f, 30.0f), client.GetHeight(30.0f, 30.0f));

    server.RemoveObject(7241);
    for (int i = 0; i < 2; ++i)
        Step();
    EXPECT_EQ(client.GetObject(7241), nullptr);
    EXPECT_EQ(client.GetHeightWithBridges(40.0f, 30.0f), client.GetHeight(40.0f, 30.0f));
}

// A deck's circle lies over its part's box: the hut's chimney stands off the hut's middle (its
// part's origin), and a deck on its top answers there.
TEST_F(ClientFiguresTest, ADeckOnAPartOffItsOriginAnswersOverThePartsBox)
{
    ASSERT_GE(PlaceObject(7242, TypeNumber(ObjectKind::Building), "hut", 30.0f), 0);
    Connect();
    for (int i = 0; i < 2; ++i)
        Step();
    CMapObject* hut = client.GetObject(7242);
    ASSERT_NE(hut, nullptr);
    CFigure* chimney = hut->FindPart("chimney");
    ASSERT_NE(chimney, nullptr);
    chimney->m_PartFlags |= CPartBox::kCarriesDecks;
    client.RebuildObjectBridges(hut);
    // The hut stands unturned: the chimney's top is over the middle of its box.
    CVector middle = hut->m_LocalPosition;
    CVector::Accumulate(middle, chimney->m_LocalPosition);
    CVector::Accumulate(middle, chimney->m_Volume.centre);
    ASSERT_GT(std::hypot(middle.x - hut->m_LocalPosition.x, middle.y - hut->m_LocalPosition.y), 1.0f);
    const float top = middle.z + chimney->m_Volume.boxMax.z;
    EXPECT_NEAR(client.GetHeightWithBridges(middle.x, middle.y), top, 1e-3f);
}

// A unit of the marsh wisp's model ("unmowi") glitters all over from its arrival: the client gives
// it a body-sparkle system (8269) on its hand, scaled to 0.05, that lives on the unit. Another
// wisp's model gets none.
TEST_F(ClientFiguresTest, AMarshWispArrivesWithItsBodySparkles)
{
    ASSERT_GE(PlaceUnit(7251, ObjectKind::Monster, "Wisp", "unmowi", 30.0f), 0);
    ASSERT_GE(PlaceUnit(7252, ObjectKind::Monster, "Wisp", "Wisp", 34.0f), 0);
    Connect();
    for (int32_t key : {7251, 7252})
        ServerPlayer()->AddUnit(server.GetUnit(key));
    for (int i = 0; i < 3; ++i)
        Step();
    const auto sparklesOf = [&](int32_t key) {
        std::vector<CParticle*> found;
        auto* carrier = dynamic_cast<CObjectParticleCarrier*>(client.GetEffectServices().FindParticleCarrier(key));
        if (carrier != nullptr)
            for (CParticle* system : carrier->GetParticles())
                if (system->GetType() == 8269)
                    found.push_back(system);
        return found;
    };
    ASSERT_NE(client.GetObject(7251), nullptr);
    const std::vector<CParticle*> sparkles = sparklesOf(7251);
    ASSERT_EQ(sparkles.size(), 1u);
    EXPECT_FLOAT_EQ(sparkles[0]->m_SizeFactor, 0.05f);
    EXPECT_EQ(sparkles[0]->m_CarrierPart, 0);
    EXPECT_NE(sparkles[0]->GetState() & CParticle::kEmitting, 0u);
    EXPECT_TRUE(sparklesOf(7252).empty());
}

} // namespace
