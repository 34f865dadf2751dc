// Records applied to a world: created when they have no object yet, updated in place afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "world/objects/StaticObjectFixtures.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/records/MobServices.h"
#include "world/objects/records/MobUnitRecord.h"

using namespace static_fixtures;

namespace {

// Keeps the last value of each setter and counts SetChanged, so a test can tell an update in place
// from a new effect.
class CTestEffect : public CMobEffect {
public:
    void SetPosition(const CVector& p) override { position = p; }
    void SetLight(const CVector& c, float r) override
    {
        colour = c;
        radius = r;
    }
    void SetParticle(float s, int32_t k) override
    {
        scale = s;
        kind = k;
    }
    void SetChanged() override { ++changes; }
    void SetShown(bool on) override { shown = on; }

    CVector position;
    CVector colour;
    float radius = 0;
    float scale = 0;
    int32_t kind = 0;
    int changes = 0;
    bool shown = true;
};

// The server world as records see it: creates objects in the static test world and effects of its own.
class CRecordingRecordWorld : public CMobRecordWorld {
public:
    explicit CRecordingRecordWorld(CStaticTestWorld& world) : m_World(world) {}

    // Records with an object get one in the static world and have its key and pointer written
    // back, which later calls rely on to find it. Every other record gets an effect filed under
    // the record's own key, and that key is returned unchanged.
    int32_t CreateObjectFromRecord(CMobRecord& record) override
    {
        created.push_back(record.GetRecordType());
        if (auto* object = dynamic_cast<CMobObjectRecord*>(&record)) {
            CMapObject* made = m_World.Make<CMapObject>(static_cast<ObjectKind>(object->objectKind), record.objectKey);
            record.objectKey = made->GetKey();
            record.worldObject = made;
            return made->GetKey();
        }
        // effects and effectKeys run in parallel: the same index means the same effect, so both
        // must grow together.
        effects.push_back(std::make_unique<CTestEffect>());
        effectKeys.push_back(record.objectKey);
        return record.objectKey;
    }
    void RemoveObject(int32_t key) override
    {
        removed.push_back(key);
        if (CBaseObject* object = m_World.objects.FindInstant(key))
            object->Release();
    }
    // Only noted. The removed effect stays alive in effects, which keeps an old pointer valid for
    // comparing with its replacement.
    void RemoveEffect(int32_t key) override { removedEffects.push_back(key); }
    CMobEffect* FindEffect(int32_t key) override
    {
        // Searches from the newest, because a replaced effect leaves its old entry behind under
        // the same key.
        for (size_t i = effects.size(); i-- > 0;)
            if (effectKeys[i] == key)
                return effects[i].get();
        return nullptr;
    }
    CAIMapServices* GetAIMap() override { return &m_World.map; }
    void ResetOrders(CMapObject* unit) override { resetOrders.push_back(unit); }
    CBaseObject* FindClientObject(int32_t key) override
    {
        clientKeys.push_back(key);
        return nullptr;
    }
    float GetTerrainHeight(float, float) override { return 2.0f; }

    std::vector<MobRecordType> created;
    std::vector<std::unique_ptr<CTestEffect>> effects;
    std::vector<int32_t> effectKeys;
    std::vector<int32_t> removed;
    std::vector<int32_t> removedEffects;
    std::vector<CMapObject*> resetOrders;
    std::vector<int32_t> clientKeys;

private:
    CStaticTestWorld& m_World;
};

class MobRecordApplyTest : public ::testing::Test {
protected:
    CTestInstallation installation;
    CStaticTestWorld server{true, installation};
    CRecordingRecordWorld records{server};
};

TEST_F(MobRecordApplyTest, ObjectRecordsCreateThenUpdateInPlace)
{
    CMobObjectRecord stone;
    stone.objectKind = TypeNumber(ObjectKind::Stone);
    stone.SetWorld(&records);
    stone.Apply();
    ASSERT_NE(stone.worldObject, nullptr);
    EXPECT_EQ(records.created, (std::vector<MobRecordType>{MobRecordType::Object}));
    CMapObject* object = stone.worldObject;
    // Clears the marks left by creation, so that the dirty mask below shows the second application
    // alone.
    object->WriteDeltaUpdate();

    stone.visible = false;
    stone.morph[1] = 0.75f;
    // MoveBy applies the record by itself, so the fields changed just before it reach the object
    // too.
    stone.MoveBy(1, 2, 3);
    EXPECT_EQ(records.created.size(), 1u);
    EXPECT_EQ(object->m_LocalPosition.y, 2.0f);
    EXPECT_EQ(object->GetMorphParameters()[1], 0.75f);
    EXPECT_EQ(object->baseShape[1], 0.75f);
    EXPECT_TRUE(object->GetState() & CMapObject::kInvisible);
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), (1u << 1) | (1u << 2));
    std::string key = std::to_string(object->GetKey());
    // The object is taken out of the map and put back in, between one begin and one end.
    EXPECT_EQ(server.map.log, (std::vector<std::string>{"begin", "remove " + key, "insert " + key, "end"}));

    stone.Recreate();
    EXPECT_EQ(records.removed, (std::vector<int32_t>{object->GetKey()}));
    EXPECT_EQ(records.created.size(), 2u);
    stone.FindClientObject();
    EXPECT_EQ(records.clientKeys, (std::vector<int32_t>{stone.objectKey}));
}

TEST_F(MobRecordApplyTest, TorchesAreAlwaysMadeAnew)
{
    CMobTorchRecord torch;
    torch.objectKind = TypeNumber(ObjectKind::Torch);
    torch.SetWorld(&records);
    torch.Apply();
    int32_t first = torch.objectKey;
    // A torch with an object is not updated in place like the stone: the old one is removed and a
    // second is created.
    torch.Apply();
    EXPECT_EQ(records.removed, (std::vector<int32_t>{first}));
    EXPECT_EQ(records.created.size(), 2u);
}

TEST_F(MobRecordApplyTest, UnitRecordsMoveTheUnitAndCancelItsOrders)
{
    CMobUnitRecord record;
    record.objectKind = 51;
    record.SetWorld(&records);
    record.Apply();
    ASSERT_NE(record.worldObject, nullptr);
    record.position = {4, 5, 0};
    // The fourth component is z, so this is a half turn about the vertical axis, not the identity.
    record.orientation = {0, 0, 0, 1};
    record.Apply();
    CMapObject* unit = record.worldObject;
    EXPECT_EQ(unit->m_LocalPosition.x, 4.0f);
    EXPECT_EQ(unit->m_LocalOrientation.z, 1.0f);
    // One entry after two applications: creating the unit cancels no orders, updating it does.
    EXPECT_EQ(records.resetOrders, (std::vector<CMapObject*>{unit}));
    std::string key = std::to_string(unit->GetKey());
    // Unlike the stone, the unit goes without begin and end, and the move comes before it is taken
    // out and put back.
    EXPECT_EQ(server.map.log, (std::vector<std::string>{"move " + key, "remove " + key, "insert " + key}));
}

TEST_F(MobRecordApplyTest, PointRecordsMakeAndUpdateTheirEffects)
{
    CMobLightRecord light;
    light.objectKey = 40;
    light.SetWorld(&records);
    light.Apply();
    ASSERT_NE(light.effect, nullptr);
    light.radius = 4.0f;
    light.MoveBy(1, 0, 0); // below the terrain: lifted to it
    auto* effect = static_cast<CTestEffect*>(light.effect);
    EXPECT_EQ(effect->radius, 4.0f);
    EXPECT_EQ(effect->position.z, 2.0f);
    // One call for radius and position together; the creation before it counts none.
    EXPECT_EQ(effect->changes, 1);
    light.SetEnabled(false);
    EXPECT_FALSE(effect->shown);
    light.SetEnabled(true);
    EXPECT_TRUE(effect->shown);
    light.FindClientObject();
    // The client knows a light under -3001 minus its key, here -3041, where an object record asks
    // by its plain key.
    EXPECT_EQ(records.clientKeys, (std::vector<int32_t>{-3001 - 40}));

    // Without sound names there is nothing to play, and a particle source with its default kind
    // makes nothing either; created stays at the one light.
    CMobSoundRecord silent;
    silent.SetWorld(&records);
    silent.Apply();
    EXPECT_EQ(silent.effect, nullptr);
    CMobParticleSourceRecord none;
    none.SetWorld(&records);
    none.Apply();
    EXPECT_EQ(none.effect, nullptr);
    EXPECT_EQ(records.created.size(), 1u);

    CMobSoundRecord sound;
    sound.objectKey = 41;
    sound.soundNames = {"wind.wav"};
    sound.SetWorld(&records);
    sound.Apply();
    CMobEffect* firstSound = sound.effect;
    sound.Apply(); // a sound is replaced
    EXPECT_EQ(records.removedEffects, (std::vector<int32_t>{41}));
    EXPECT_NE(sound.effect, firstSound);
    // An empty list on a sound that has an effect must clear the pointer, not keep the old effect.
    sound.soundNames.clear();
    sound.Apply();
    EXPECT_EQ(sound.effect, nullptr);
}

// The unit record's setup is what the unit takes through its stored parameters.
TEST_F(MobRecordApplyTest, AUnitTakesTheSetupOfItsRecord)
{
    CMobUnitRecord written;
    written.setup.fullSetup = 1;
    int32_t maxHitPoints = 80;
    // The image is raw bytes, so the number is copied in at its offset rather than through a cast
    // pointer.
    std::memcpy(written.setup.image + CStoredParameters::kMaxHitPoints, &maxHitPoints, 4);
    written.setup.List(StoredItemList::Weapons) = {"sword"};
    // Goes through written bytes so that the setup applied below is the one a file yields.
    CChunkFile out;
    out.CreateInMemory("zone.mob");
    written.Write(out);
    CChunkFile in;
    in.OpenBytes("zone.mob", out.GetBytes());
    CChunk chunk(&in);
    ASSERT_TRUE(chunk.ReadHeader());
    CMobUnitRecord record;
    record.Read(chunk);

    CUnit* unit = server.CreateUnit(51);
    ApplyStoredParameters(record.setup, ServerUnitHalf(unit)->GetParams(), *unit);
    EXPECT_EQ(unit->GetDefence().maxHitPoints, 80.0f);
    ASSERT_NE(unit->GetWeapon(0), nullptr);
    EXPECT_EQ(static_cast<CTestItem*>(unit->GetWeapon(0))->name, "sword");
}

} // namespace
