// The road of one order in one process: an in-process client logs in to a server world on the
// sample island and sends a move order for its two units; the brains' Player motivation turns it
// into a move of each unit, and the client world follows the server's units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/brain/UnitBrain.h"
#include "app/Settings.h"
#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerManager.h"
#include "game/server/WorldServer.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/rules/PerksDatabase.h"
#include "world/units/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

namespace {

float Apart(const CVector& a, const CVector& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::string Game()
{
    return BRANTOVELLE_GAME_DIR;
}

class RoadOfOneOrderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string res = Game() + "/res/";
        LoadPerksDatabase(g_perksDatabase, res + "database.res");
        LoadUnitsDatabase(g_unitsDatabase, res + "database.res");
        LoadItemDatabase(res, "database.res");
        LoadSpellDatabase(res, "database.res");
    }
    void SetUp() override
    {
        CSettings settings;
        settings.resourcesPath = Game() + "/res/";
        server.brainFactory = MakeUnitBrain;
        server.Create(settings);
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = settings.resourcesPath;
        ASSERT_EQ(server.zoneMap.Map().Load((Game() + "/island.mpr").c_str()), 1);
        g_settings.resourcesPath = old;
        server.zoneMap.Map().SetLive(true);
        server.SetConnectionMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.zoneLoaded = true;
        server.drawVisibleOnly = false;
    }
    void TearDown() override
    {
        client.Destroy();
        server.Destroy();
    }
    void Step()
    {
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }
    CUnit* Hero(const CVector& at, CPlayer* owner)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.unitName = "Villager";
        record.position = at;
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
        unit->SetOwner(owner);
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        auto* brain = dynamic_cast<CUnitBrain*>(half->GetBrain());
        CUnitAIRecord player;
        player.kind = static_cast<int32_t>(AIRecordKind::Player);
        brain->SetRecords(&player, 1);
        return unit;
    }

    CWorldServer server;
    CWorldClient client;
};

TEST_F(RoadOfOneOrderTest, AMoveOrderOfTheClientReachesTheBrainsAndMovesTheUnits)
{
    client.ConnectToLocalServer(server.localConnector);
    client.GetPlayerClient()->uploadParty = 0;
    client.Segment();
    for (int i = 0; i < 4; ++i)
        Step();
    ASSERT_EQ(server.GetPlayerManager()->GetPlayers().size(), 1u);
    CPlayer* player = server.GetPlayerManager()->GetPlayers().front();
    CUnit* first = Hero({30, 20, 0}, player);
    CUnit* second = Hero({31, 20, 0}, player);
    for (int i = 0; i < 4; ++i)
        Step();
    CMapObject* seen = client.GetObject(first->GetKey());
    ASSERT_NE(seen, nullptr);

    // The order packet reaches both brains' Player motivation, which starts a move of each unit.
    const CVector goal{36, 24, 0};
    client.GetPlayerClient()->SendPointOrder({first->GetKey(), second->GetKey()}, 0, goal);
    Step(); // the client's update carries the order out
    Step(); // the server reads it and the brains act
    for (CUnit* unit : {first, second}) {
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        EXPECT_EQ(dynamic_cast<CUnitBrain*>(half->GetBrain())->GetActionState(), BrainAction::Moving) << unit->GetKey();
        EXPECT_EQ(half->GetCurrentOrder().type, OrderType::Move) << unit->GetKey();
    }
    // What the server's unit does, the client's copy shows.
    EXPECT_LT(Apart(seen->m_LocalPosition, first->m_LocalPosition), 0.01f);
}

} // namespace
