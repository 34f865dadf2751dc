// A server world created on the sample installation: its databases, the island's AI map, a game
// zone loaded, and brains that the tests steer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/Settings.h"
#include "game/server/AppPaths.h"
#include "core/base/ReportError.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerConnection.h"
#include "game/players/PlayerManager.h"
#include "game/server/WorldServer.h"
#include "support/GameDatabases.h"
#include "support/SilentUnitOwner.h"
#include "support/TempDir.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/motion/MotionAngles.h"
#include "world/units/server/UnitServer.h"

using motion_angles::kPi;

// An open place of the island, away from its objects: the grass between the landing beach and the
// village, west of the beach path (data/zones/island.txt).
inline const CVector kOpen{146.0f, 74.0f, 0.0f};

// The unit's server half.
inline CUnitServer* Half(CUnit* unit)
{
    return dynamic_cast<CUnitServer*>(unit->GetHalf());
}

// A brain whose answers the test sets.
class CSteeredBrain : public CUnitBrainLink, public CWorldBrainLink {
public:
    void Reset() override {}
    void Clear() override {}
    void Update() override {}
    CUnit* GetLeader() override { return nullptr; }
    int32_t GetState() override { return 0; }
    void OnObjectRemoved(CMapObject* object) override { removed.push_back(object); }
    void SelectRecord(int n) override { record = n; }
    bool WakesOnAlarm() override { return wakes; }
    bool HasEnemyInSight() override { return enemy; }

    int record = -1;
    bool wakes = false;
    bool enemy = false;
    std::vector<CMapObject*> removed;
};

class WorldServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadUnitDatabases(SampleResources());
    }
    static std::string Game() { return BRANTOVELLE_GAME_DIR; }
    // The sample installation's zone list, read from its texts as the game reads it.
    static CMapList SampleMapList()
    {
        CTextManager texts;
        EXPECT_EQ(1, texts.AddArchive(Game() + "/res/texts.res"));
        EXPECT_EQ(1, texts.AddArchive(Game() + "/res/textsLmp.res"));
        CMapList list;
        list.Load(texts);
        return list;
    }

    void SetUp() override
    {
        CSettings settings;
        settings.resourcesPath = Game() + "/res/";
        server.Create(settings);
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = settings.resourcesPath;
        ASSERT_EQ(server.zoneMap.Map().Load((Game() + "/maps/island.mpr").c_str()), 1);
        g_settings.resourcesPath = old;
        server.zoneMap.Map().SetLive(true);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        server.SetConnectionMode(1);
        server.brainFactory = [this](CUnitServer*) {
            auto brain = std::make_unique<CSteeredBrain>();
            brains.push_back(brain.get());
            return brain;
        };
    }
    void TearDown() override { server.Destroy(); }

    // A record of the kind at the point; key -1 lets the world choose.
    static void Fill(CMobObjectRecord& record, ObjectKind kind, const CVector& at, int32_t key = -1)
    {
        record.recordType = MobRecordType::Object;
        record.objectKind = TypeNumber(kind);
        record.objectKey = key;
        record.modelName = "st.stone";
        record.position = at;
    }
    // A unit of the prototype at the point; with a model, placed as the zone's objects file places
    // its units (its body then has eyes at its height).
    CUnit* MakeUnit(const CVector& at, int32_t key = -1, const char* prototype = "unhuma Villager",
                    const char* model = nullptr)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.objectKey = key;
        record.unitName = prototype;
        if (model != nullptr)
            record.modelName = model;
        record.position = at;
        return dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
    }
    // The world does not yet spread a prototype's body over its parts: give the unit one whose
    // parts hold the hit points, of which the unit has lost the wound.
    static void GiveBody(CUnit* unit, float partHitPoints = 10.0f, float wound = 0.0f)
    {
        CUnitParams& params = dynamic_cast<CUnitServer*>(unit->GetHalf())->GetParams();
        for (CBodyPart& part : params.bodyParts) {
            part.state = HL_INTACT;
            part.maxHitPoints = partHitPoints;
            part.hitPoints = partHitPoints - wound;
            part.share = 1.0f / kBodyPartCount;
        }
        params.Recalculate(unit->GetDefence(), unit);
    }
    // The unit's brain, made by its first tick.
    CSteeredBrain* BrainOf(CUnit* unit)
    {
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        return dynamic_cast<CSteeredBrain*>(half->GetBrain());
    }
    // The packets the player's server end holds for sending, taken out.
    static std::vector<uint8_t> TakeSent(CPlayer* player)
    {
        CStateStream& out = player->GetConnection()->Outgoing();
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        out.Reset();
        return bytes;
    }
    CPlayer* AddPlayer(int32_t id)
    {
        CPlayer* player = server.GetPlayerManager()->CreatePlayer();
        player->playerId = id;
        return player;
    }

    CWorldServer server;
    std::vector<CSteeredBrain*> brains;
};

// The server world with the sample zones in the maps folder of a work folder of its own.
class WorldServerZoneTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        std::filesystem::create_directories(work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob"})
            std::filesystem::copy_file(Game() + "/maps/" + name, work.File(std::string("maps/") + name));
        g_appPaths.workPath = work.Path() + "/";
        resources = g_settings.resourcesPath;
        g_settings.resourcesPath = Game() + "/res/";
    }
    void TearDown() override
    {
        WorldServerTest::TearDown();
        g_settings.resourcesPath = resources;
    }

    TempDir work;
    std::string resources;
};
