// The zone start of a player: the zone's description as its bytes, the camera of a played-back
// game, and the client's reading of the description, which trusts no count in it.
#include "game/ServerFixtures.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/ZoneStartBlock.h"
#include "world/units/MapObjectLookSource.h"

namespace {

using server_fixtures::CPacket;

class ZoneStartTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.tick = 10;
        server.mapFile = "isle.mpr";
        server.objectsFile = "isle.mob";
        server.skyKind = 1;
        SZoneExit exit;
        exit.passTime = 1.0f;
        exit.deployRect[0] = 1.0f, exit.deployRect[1] = 2.0f, exit.deployRect[2] = 3.0f, exit.deployRect[3] = 4.0f;
        exit.removeRect[0] = 5.0f, exit.removeRect[1] = 6.0f, exit.removeRect[2] = 7.0f, exit.removeRect[3] = 8.0f;
        exit.rectAngle = 0.25f;
        exit.zoneName = "Tz2T";
        exit.entrance = 3;
        exit.viewAngle = 0.5f;
        exit.deployAngleGiven = 1;
        exit.deployAngle = 2.0f;
        server.SetZoneExits({exit});
        player = AddPlayer(1);
        ServerEnd(*player)->state = CPlayerServer::kInWorld;
    }
    // What the player's update writes when its zone start is due (the player has no port, so it
    // all stays in its outgoing stream).
    std::vector<uint8_t> ZoneStartUpdate()
    {
        player->pendingUpdates = CPlayer::kPendingZone;
        server.PlayerUpdate(*player);
        return TakeSent(player);
    }
    // The description of one exit and no units.
    static std::vector<uint8_t> Description()
    {
        CPacket block;
        block.I32(9).Str("isle.mpr").Str("isle.mob").I32(1);
        block.F32(1).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8);
        block.Str("Tz2T").I32(3).F32(0.5f).U8(1).F32(2).F32(0.25f);
        block.I32(1);
        block.I32(0).I32(0); // no looks with morph, none without
        return block.bytes;
    }

    CPlayer* player = nullptr;
};

TEST_F(ZoneStartTest, TheZoneDescriptionIsItsBytes)
{
    const std::vector<uint8_t> description = Description();
    ASSERT_EQ(description.size(), 96u);
    // Packet 2 with the description as a packet block (one length byte of twice the size), then
    // the player's held items (none), and the player waits for the client's answer.
    std::vector<uint8_t> expected{2, 192};
    expected.insert(expected.end(), description.begin(), description.end());
    const std::vector<uint8_t> sent = ZoneStartUpdate();
    ASSERT_GT(sent.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(sent[expected.size()], 5);
    EXPECT_EQ(ServerEnd(*player)->state, CPlayerServer::kAwaitReady);
}

TEST_F(ZoneStartTest, APlayedBackGameStartsTheCameraAtTheFirstUnit)
{
    CUnit* unit = MakeUnit({30, 20, 0});
    unit->SetOwner(player);
    server.autoplay = true;
    const std::vector<uint8_t> sent = ZoneStartUpdate();
    // The description's length is in its block's prefix (twice the size plus one, in four bytes,
    // since the unit's look makes it longer than 127 bytes).
    ASSERT_GE(sent.size(), 6u);
    ASSERT_EQ(sent[1] & 1, 1);
    const size_t size = (sent[1] | sent[2] << 8 | sent[3] << 16 | static_cast<size_t>(sent[4]) << 24) / 2;
    const size_t at = 5 + size;
    CPacket camera;
    camera.U8(4).F32(30).F32(20).F32(server.GetHeight(30, 20)).F32(0).I32(CWorldServer::kModeGameZone);
    ASSERT_GE(sent.size(), at + camera.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + static_cast<long>(at),
                                   sent.begin() + static_cast<long>(at + camera.bytes.size())),
              camera.bytes);
    // The look of the zone's unit travels in the description.
    CStateStream block;
    block.Write(sent.data() + 5, static_cast<int>(size));
    block.Seek(0);
    CZoneStartBlock read;
    ASSERT_TRUE(read.Read(block));
    ASSERT_EQ(read.looksWithoutMorph.size(), 1u);
    EXPECT_EQ(read.looksWithoutMorph[0].objectKey, unit->GetKey());
}

TEST_F(ZoneStartTest, TheClientReadsTheDescriptionAndRefusesADamagedOne)
{
    const std::vector<uint8_t> bytes = Description();
    auto read = [](const std::vector<uint8_t>& data, CZoneStartBlock& block) {
        CStateStream stream;
        stream.Write(data.data(), static_cast<int>(data.size()));
        stream.Seek(0);
        return block.Read(stream);
    };
    CZoneStartBlock block;
    ASSERT_TRUE(read(bytes, block));
    EXPECT_EQ(block.tick, 9);
    EXPECT_EQ(block.mapFile, "isle.mpr");
    EXPECT_EQ(block.objectsFile, "isle.mob");
    EXPECT_EQ(block.skyKind, 1);
    ASSERT_EQ(block.exits.size(), 1u);
    const SZoneExit& exit = block.exits[0];
    EXPECT_EQ(exit.zoneName, "Tz2T");
    EXPECT_EQ(exit.entrance, 3);
    EXPECT_EQ(exit.deployRect[3], 4.0f);
    EXPECT_EQ(exit.removeRect[0], 5.0f);
    EXPECT_EQ(exit.deployAngleGiven, 1);
    EXPECT_EQ(exit.deployAngle, 2.0f);
    EXPECT_EQ(exit.rectAngle, 0.25f);

    // Every block cut short, and exit counts that the bytes cannot hold, are refused and change
    // nothing of what was read before.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)), block)) << size;
    for (uint8_t high : {0x7F, 0xFF}) {
        std::vector<uint8_t> counted = bytes;
        counted[4 + 9 + 9 + 3] = high;
        EXPECT_FALSE(read(counted, block)) << int{high};
    }
    std::vector<uint8_t> longName(4, 0);
    longName.insert(longName.end(), CZoneStartBlock::kMaxName + 1, 'a');
    longName.insert(longName.end(), bytes.begin() + 4 + 9, bytes.end());
    EXPECT_FALSE(read(longName, block));
    EXPECT_EQ(block.mapFile, "isle.mpr");
    EXPECT_EQ(block.exits.size(), 1u);
}

} // namespace
