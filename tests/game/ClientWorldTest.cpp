// What the client world does with the server's packets beyond making objects: quest states on
// objects, the party's arrival, and the search for the nearest hostile unit in view.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"
#include "world/units/Unit.h"

namespace {

using namespace server_fixtures;

std::vector<int> QuestStates(CMapObject* object)
{
    auto* half = dynamic_cast<CTestClientHalf*>(object->GetMapHalf());
    return half != nullptr ? half->questStates : std::vector<int>{};
}

TEST_F(ServerProtocolTest, ObjectsShowTheStatesOfTheirQuests)
{
    client.zoneName = "Tz1";
    CTestObject* gate = AddServerObject(10.0f);
    gate->questName = "gate";
    AddServerObject(12.0f)->questName = "well";
    Connect();
    CMapObject* copy = client.GetObject(gate->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->questName, "gate");
    const size_t before = QuestStates(copy).size();
    ASSERT_GT(before, 0u);
    EXPECT_EQ(QuestStates(copy).back(), 0);

    // A value of this zone's quest reaches the objects of that quest alone.
    ServerEnd()->SetVariable("q.Tz1.gate", 1.0f);
    ServerEnd()->SetVariable("q.Tz1.other", 1.0f);
    ServerEnd()->Send();
    Step();
    EXPECT_EQ(QuestStates(copy).back(), 1);
    // A new party brings every quest state up to date from its values.
    ServerPlayer()->party.values.Set("q.Tz1.gate", 2.0f);
    ServerEnd()->SendParty();
    ServerEnd()->Send();
    Step();
    EXPECT_EQ(QuestStates(copy).back(), 2);
    EXPECT_EQ(QuestStates(client.GetObject(gate->GetKey() + 1)).back(), 0);
}

TEST_F(ServerProtocolTest, ANetworkGameKeepsTheClientsNamedValues)
{
    client.networkGame = true;
    Connect();
    client.GetLocalPlayer()->party.values.Set("z.mine", 1.0f);
    ServerPlayer()->party.values.Set("z.server", 1.0f);
    ServerPlayer()->party.money = 99;
    ServerEnd()->SendParty();
    ServerEnd()->Send();
    Step();
    CParty& party = client.GetLocalPlayer()->party;
    EXPECT_EQ(party.money, 99);
    EXPECT_EQ(party.values.Get("z.mine"), 1.0f);
    EXPECT_EQ(party.values.Get("z.server"), 0.0f);
}

TEST_F(ServerProtocolTest, NearestHostileUnitInView)
{
    client.objectFactory = nullptr;
    Connect();
    int32_t key = 1000;
    auto unitAt = [this, &key](float x, int32_t side, uint32_t hostile) {
        auto* unit = dynamic_cast<CUnit*>(client.CreateObject(static_cast<int32_t>(ClassId::CUnit), key++));
        unit->m_LocalPosition = {x, 0.0f, 0.0f};
        unit->side = side;
        unit->hostileSides = hostile;
        client.AddObject(unit);
        unit->Release();
        return unit;
    };
    CUnit* hero = unitAt(0.0f, 0, 0);
    CUnit* friendNearest = unitAt(1.0f, 1, 0);
    CUnit* deadNearer = unitAt(2.0f, 2, 1);
    deadNearer->dead = 1;
    CUnit* hostileNear = unitAt(-3.0f, 2, 1);
    CUnit* hostileAsNear = unitAt(3.0f, 2, 1);
    CUnit* hostileOutOfView = unitAt(0.5f, 2, 1);
    CUnit* filtered = unitAt(0.6f, 2, 1);
    filtered->hostileFilter = 0; // both masks must hold the side's bit
    CPlayerClient* end = client.GetPlayerClient();
    end->viewKeys = {friendNearest->GetKey(), deadNearer->GetKey(), filtered->GetKey(), hostileNear->GetKey(),
                     hostileAsNear->GetKey()};
    EXPECT_EQ(client.FindNearestHostile(*hero), hostileNear); // the first of two as near
    end->viewKeys.push_back(hostileOutOfView->GetKey());
    EXPECT_EQ(client.FindNearestHostile(*hero), hostileOutOfView);
    end->viewKeys = {friendNearest->GetKey()};
    EXPECT_EQ(client.FindNearestHostile(*hero), nullptr);
}

} // namespace
