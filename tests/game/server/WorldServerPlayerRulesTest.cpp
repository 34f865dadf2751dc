// What the server world answers its players' protocol: which unit can reach the target of an
// interaction, the kind of game a travelling party leaves, and how an object is described to a
// client.
#include <cstring>

#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "world/objects/records/MobObjectRecords.h"

namespace {


class PlayerRulesTest : public WorldServerTest {
protected:
    CMapObject* Stone(const CVector& at)
    {
        CMobObjectRecord record;
        Fill(record, ObjectKind::Stone, at);
        return server.GetObject(server.CreateObjectFromRecord(record));
    }
};

TEST_F(PlayerRulesTest, AUnitInteractsWhereItStandsOrFromTheEndOfAPath)
{
    CMapObject* stone = Stone(kOpen);
    CUnit* near = MakeUnit({kOpen.x + 0.6f, kOpen.y, 0.0f});
    CUnit* far = MakeUnit({kOpen.x, kOpen.y + 6.0f, 0.0f});
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);

    // Within reach: no path search is spent.
    int searches = 2;
    EXPECT_TRUE(server.CanInteract(near, stone, 0, searches));
    EXPECT_EQ(searches, 2);
    // Out of reach: a path leads to the stone, at the price of one search.
    EXPECT_TRUE(server.CanInteract(far, stone, 0, searches));
    EXPECT_EQ(searches, 1);
    // With no search left the far unit counts as unable.
    searches = 0;
    EXPECT_FALSE(server.CanInteract(far, stone, 0, searches));
    EXPECT_EQ(searches, 0);
    // Only units interact.
    searches = 2;
    EXPECT_FALSE(server.CanInteract(stone, near, 1, searches));
}

TEST_F(PlayerRulesTest, ThePlayedZoneIsTheKindOfGame)
{
    for (int32_t mode : {CWorldServer::kModeGameZone, CWorldServer::kModeBriefing, CWorldServer::kModeEdge}) {
        server.gameMode = mode;
        EXPECT_EQ(static_cast<CPlayerServerWorld&>(server).GetGameKind(), mode);
    }
}

// Packet 64 of an object made from its map record: the skins are the record's two server names.
TEST_F(PlayerRulesTest, AnObjectIsDescribedWithItsModelAndSkins)
{
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stone, kOpen, 4242);
    record.questName = "q.well";
    record.firstServerName = "wellskin";
    record.morph[0] = 0.25f;
    ASSERT_EQ(server.CreateObjectFromRecord(record), 4242);
    CMapObject* stone = server.GetObject(4242);
    ASSERT_NE(stone, nullptr);
    CPlayer* player = AddPlayer(0);
    auto* end = static_cast<CPlayerServer*>(player->GetConnection());
    TakeSent(player);
    const uint32_t state = stone->GetState();
    end->SendAppear(stone);
    const std::vector<uint8_t> sent = TakeSent(player);

    std::vector<uint8_t> expected;
    auto put = [&expected](const void* data, size_t size) {
        auto* p = static_cast<const uint8_t*>(data);
        expected.insert(expected.end(), p, p + size);
    };
    auto i32 = [&put](int32_t v) { put(&v, 4); };
    auto f32 = [&put](float v) { put(&v, 4); };
    auto str = [&put](const char* text) { put(text, std::strlen(text) + 1); };
    expected.push_back(64);
    i32(4242);
    i32(static_cast<int32_t>(ClassId::CStone));
    i32(stone->GetUserValue());
    i32(static_cast<int32_t>(state));
    f32(0.25f);
    f32(0.5f);
    f32(0.5f);
    str("q.well");
    str("st.stone");
    str("wellskin");
    str("none");
    expected.push_back(0); // no part names
    expected.push_back(0);
    str(""); // not a unit: no name and prototype 0
    i32(0);
    ASSERT_GT(sent.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);
}

} // namespace
