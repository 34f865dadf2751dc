// The road of one order in one process: an in-process client logs in to a server world on the
// sample island and sends a move order for its two units; the brains' Player motivation turns it
// into a move of each unit, and the client world follows the server's units.
#include <cmath>

#include "ai/brain/UnitBrain.h"
#include "client/WorldClient.h"
#include "game/players/PlayerClient.h"
#include "game/server/WorldServerFixture.h"

namespace {

float Apart(const CVector& a, const CVector& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

class RoadOfOneOrderTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
        server.drawVisibleOnly = false;
    }
    void TearDown() override
    {
        client.Destroy();
        WorldServerTest::TearDown();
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
        CUnit* unit = MakeUnit(at);
        unit->SetOwner(owner);
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        auto* brain = dynamic_cast<CUnitBrain*>(half->GetBrain());
        CUnitAIRecord player;
        player.kind = static_cast<int32_t>(AIRecordKind::Player);
        brain->SetRecords(&player, 1);
        return unit;
    }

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
    CUnit* first = Hero({150, 80, 0}, player);
    CUnit* second = Hero({151, 80, 0}, player);
    for (int i = 0; i < 4; ++i)
        Step();
    CMapObject* seen = client.GetObject(first->GetKey());
    ASSERT_NE(seen, nullptr);

    // The order packet reaches both brains' Player motivation, which starts a move of each unit.
    const CVector goal{156, 84, 0};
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

    // The formation gives each unit a point of its own near the goal.
    CVector points[2];
    for (int i = 0; i < 2; ++i) {
        const CUnitOrder& order = dynamic_cast<CUnitServer*>((i == 0 ? first : second)->GetHalf())->GetCurrentOrder();
        points[i] = {order.point[0], order.point[1], 0.0f};
        EXPECT_LT(Apart(points[i], goal), 4.0f) << i;
    }
    EXPECT_GT(Apart(points[0], points[1]), 0.5f) << "the units are spread, not sent to one point";

    // They walk there and stop; the client's copies end where the server's units stand.
    const auto walking = [](CUnit* unit) {
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        return half->GetMotionState() == MotionState::Walking || half->GetCurrentOrder().type == OrderType::Move;
    };
    for (int i = 0; i < 1000 && (walking(first) || walking(second)); ++i)
        Step();
    for (int i = 0; i < 4; ++i)
        Step();
    for (int i = 0; i < 2; ++i) {
        CUnit* unit = i == 0 ? first : second;
        EXPECT_FALSE(walking(unit)) << i;
        EXPECT_LT(Apart(unit->m_LocalPosition, points[i]), 0.3f) << i;
        CMapObject* copy = client.GetObject(unit->GetKey());
        ASSERT_NE(copy, nullptr);
        EXPECT_LT(Apart(copy->m_LocalPosition, unit->m_LocalPosition), 0.01f) << i;
    }
}

} // namespace
