/*
 * Checks, on a client world created by the fixture, that the objects it makes carry client-side
 * halves, that the quest state of an object moves its light in and out of the world's quest
 * lights, and that a lighting refresh stays within its budget. Objects come from CreateObject
 * under a key the test picks, and the test gives each back with Release before the fixture
 * destroys the world.
 */
#include "client/world/ClientWorldFixture.h"

#include "render/materials/Light.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/client/TorchObjectClientSpecific.h"
#include "world/objects/statics/TorchObject.h"

using namespace client_world_fixtures;

TEST_F(ClientWorldTest, ObjectsGetTheClientsOwnHalves)
{
    CMapObject* stone = client.CreateObject(static_cast<int32_t>(ClassId::CStone), 4001);
    ASSERT_NE(stone, nullptr);
    EXPECT_NE(dynamic_cast<CMapObjectClientSpecific*>(stone->GetMapHalf()), nullptr);
    EXPECT_NE(dynamic_cast<CObject3DClientSpecific*>(stone->GetHalf3D()), nullptr);
    auto* torch = dynamic_cast<CTorchObject*>(client.CreateObject(static_cast<int32_t>(ClassId::CTorchObject), 4002));
    ASSERT_NE(torch, nullptr);
    EXPECT_NE(dynamic_cast<CTorchObjectClientSpecific*>(torch->GetTorchHalf()), nullptr);
    stone->Release();
    torch->Release();
}

TEST_F(ClientWorldTest, AQuestObjectsLightJoinsTheWorldsQuestLights)
{
    CMapObject* stone = client.CreateObject(static_cast<int32_t>(ClassId::CStone), 4003);
    ASSERT_NE(stone, nullptr);
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(stone->GetMapHalf());
    ASSERT_NE(half, nullptr);
    half->ShowQuestState(1);
    ASSERT_NE(half->GetQuestLight(), nullptr);
    const int32_t key = half->GetQuestLight()->GetKey();
    EXPECT_EQ(client.GetObjectServices().GetQuestLights().count(key), 1u);
    EXPECT_EQ(half->GetQuestLight()->GetState() & CMapObjectClientSpecific::kLightOff, 0u);
    // State 2 drops the key from the world's set and sets the off bit, but the half keeps the
    // light itself, which is why its state can still be read below.
    half->ShowQuestState(2);
    EXPECT_EQ(client.GetObjectServices().GetQuestLights().count(key), 0u);
    EXPECT_NE(half->GetQuestLight()->GetState() & CMapObjectClientSpecific::kLightOff, 0u);
    stone->Release();
}

TEST_F(ClientWorldTest, TheLightingBudgetRefreshesAnEighthOfTheCandidatesAndAtLeastTen)
{
    constexpr uint32_t kLightingValid = 0x400;
    std::vector<CMapObject*> made;
    for (int i = 0; i < 200; ++i) {
        CMapObject* stone = client.CreateObject(static_cast<int32_t>(ClassId::CStone), 4100 + i);
        ASSERT_NE(stone, nullptr);
        made.push_back(stone);
    }
    // The expected count is an eighth of the candidates, raised to 10 and cut to what the list
    // holds: 30 / 8 = 3 becomes 10, 200 / 8 = 25 stands, 5 can give only 5.
    struct { int candidates; int relit; } cases[] = {{30, 10}, {200, 25}, {5, 5}, {0, 0}};
    for (const auto& c : cases) {
        // The bit goes back on all 200 before each case, or stones cleared by the case before
        // would be counted again.
        for (CMapObject* stone : made)
            stone->SetState(stone->GetState() | kLightingValid);
        std::vector<CMapObject*> list(made.begin(), made.begin() + c.candidates);
        EXPECT_EQ(client.RefreshLighting(list, c.candidates), c.relit) << c.candidates;
        const auto cleared = std::count_if(made.begin(), made.end(),
                                           [&](CMapObject* o) { return (o->GetState() & kLightingValid) == 0; });
        EXPECT_EQ(cleared, c.relit) << c.candidates;
    }
    for (CMapObject* stone : made)
        stone->Release();
}
