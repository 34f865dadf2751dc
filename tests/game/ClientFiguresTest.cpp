// The client world's copies of the server's objects and units wear the sample models as real
// figures: one figure per part of the model, with its mesh and bounds, sorted into the 3D half's
// texture sets, and the parts of an animated model placed on its skeleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "game/ServerFixtures.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/manager/FigureManager.h"
#include "support/FigureArchives.h"
#include "support/GameDatabases.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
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

    std::set<std::string> PartNames(CMapObject* object)
    {
        std::set<std::string> names;
        for (CFigure* part : object->GetParts())
            names.insert(part->GetName());
        return names;
    }
};

TEST_F(ClientFiguresTest, SampleObjectsAndUnitsGetTheirModelsFigures)
{
    ASSERT_GE(PlaceObject(7201, TypeNumber(ObjectKind::Building), "hut", 30.0f), 0);
    ASSERT_GE(PlaceObject(7202, TypeNumber(ObjectKind::Tree), "pine", 34.0f), 0);
    CMobUnitRecord unitRecord;
    unitRecord.recordType = MobRecordType::Unit;
    unitRecord.objectKind = TypeNumber(ObjectKind::Human);
    unitRecord.unitName = "unhuma Villager";
    unitRecord.modelName = "Human";
    unitRecord.objectKey = 7203;
    unitRecord.position = {32.0f, 36.0f, 0.0f};
    ASSERT_GE(server.CreateObjectFromRecord(unitRecord), 0);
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
    EXPECT_EQ(unit->GetAnimationSystem()->GetNodes().size(), 14u);
    CFigure* head = unit->FindPart("head");
    CFigure* foot = unit->FindPart("lfoot");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(foot, nullptr);
    unit->GetAnimationSystem()->Update();
    EXPECT_GT(head->m_LocalPosition.z - foot->m_LocalPosition.z, 1.0f);
    EXPECT_EQ(unit->GetParts().GetSize(), 14);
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

} // namespace
