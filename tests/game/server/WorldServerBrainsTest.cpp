// The server world with the real unit brains: alarms reach them, and they read their world's
// alarm points, saved keys, the danger of their player and the player's units.
#include "WorldServerFixture.h"

#include "ai/brain/UnitBrain.h"
#include "game/players/PlayerServer.h"

namespace {

class WorldServerBrainsTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
    }
    static CUnitBrain* RealBrain(CUnit* unit)
    {
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        return dynamic_cast<CUnitBrain*>(half->GetBrain());
    }
};

TEST_F(WorldServerBrainsTest, AnAlarmSelectsTheRecordOfTheRealBrainAndWakesItsUnit)
{
    CUnit* unit = MakeUnit({40, 40, 0});
    ASSERT_NE(unit, nullptr);
    CUnitBrain* brain = RealBrain(unit);
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(GetBrainWorld(unit), static_cast<CBrainWorld*>(&server));
    CUnitAIRecord records[3];
    records[2].answersAlarms = 1;
    records[2].flags = CUnitAIRecord::kWakesOnAlarmsFlag;
    brain->SetRecords(records, 3);
    server.activeObjects.erase(unit->GetKey());

    server.InvokeAlarm(2, {12, 34, 0}, false);
    EXPECT_EQ(brain->GetRecordIndex(), 2);
    EXPECT_EQ(server.activeObjects.count(unit->GetKey()), 1u);
    const CVector point = server.GetAlarmPoint(2);
    EXPECT_FLOAT_EQ(point.x, 12.0f);
    EXPECT_FLOAT_EQ(point.y, 34.0f);
    // Slots outside the five answer the origin instead of reading past the alarms.
    EXPECT_FLOAT_EQ(server.GetAlarmPoint(5).x, 0.0f);
    EXPECT_EQ(server.FindObjectByKey(unit->GetKey()), unit);
}

TEST_F(WorldServerBrainsTest, APlayerOwnsItsUnitsItselfAndTheBrainsReadItsDanger)
{
    CPlayer* player = AddPlayer(1);
    CUnit* first = MakeUnit({40, 40, 0});
    CUnit* second = MakeUnit({42, 40, 0});
    first->SetOwner(server.FindPlayer(1));
    second->SetOwner(player);
    EXPECT_EQ(first->GetOwnerPlayer(), player);
    EXPECT_EQ(server.GetPlayerLink(player), dynamic_cast<CPlayerServer*>(player->GetConnection()));

    std::vector<CUnit*> units;
    server.GetPlayerUnits(player, units);
    EXPECT_EQ(units.size(), 2u);
    auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection());
    ASSERT_NE(end, nullptr);
    end->danger = 2;
    EXPECT_EQ(server.GetDangerLevel(player), 2);
    EXPECT_EQ(server.GetDangerLevel(nullptr), 0);

    server.ForgetPlayerUnits(*player);
    EXPECT_FALSE(first->HasOwner());
    units.clear();
    server.GetPlayerUnits(player, units);
    EXPECT_TRUE(units.empty());
}

} // namespace
