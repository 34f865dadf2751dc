// What the main loop asks of the client world, answered over the in-process port to a real server
// world: whether an update waits, how many, whether the local player is in the world, and whether
// the connection was lost to a block the client cannot read.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ServerFixtures.h"
#include "game/players/Player.h"

namespace {

using namespace server_fixtures;

TEST_F(ServerProtocolTest, TheMainLoopsQueriesFollowTheServersUpdates)
{
    EXPECT_FALSE(client.HasServerUpdate());
    EXPECT_EQ(client.GetQueuedUpdateCount(), 0);
    EXPECT_FALSE(client.IsLocalPlayerInWorld());

    client.ConnectToLocalServer(server.localConnector);
    client.GetPlayerClient()->uploadParty = 0;
    client.Segment(); // login
    EXPECT_FALSE(client.HasServerUpdate());
    server.Tick();
    server.Tick();
    EXPECT_TRUE(client.HasServerUpdate());
    const int waiting = client.GetQueuedUpdateCount();
    EXPECT_GE(waiting, 1);
    // A played-back record adds its own updates, one taken by each segment.
    client.queuedUpdates = 2;
    EXPECT_EQ(client.GetQueuedUpdateCount(), waiting + 2);
    client.Segment();
    EXPECT_EQ(client.queuedUpdates, 1);
    client.queuedUpdates = 0;

    for (int i = 0; i < 4 && !client.IsLocalPlayerInWorld(); ++i)
        Step();
    EXPECT_TRUE(client.IsLocalPlayerInWorld());
    EXPECT_FALSE(client.HasServerUpdate());
    EXPECT_FALSE(client.IsConnectionLost());
}

TEST_F(ServerProtocolTest, ABlockTheClientCannotReadDropsTheConnection)
{
    Connect();
    ASSERT_TRUE(client.IsLocalPlayerInWorld());
    CNetLogCapture log;
    CStateStream junk;
    const uint8_t bytes[] = {0xFF, 0x13, 0x37, 0x00, 0x42};
    junk.Write(bytes, sizeof bytes);
    ASSERT_TRUE(ServerPlayer()->GetPort()->Post(junk));
    const int32_t tick = client.tick;
    EXPECT_EQ(client.Segment(), 1) << "a broken server does not end the game";
    EXPECT_TRUE(client.IsConnectionLost());
    EXPECT_FALSE(client.IsLocalPlayerInWorld());
    const std::vector<std::string> lines = log.Take();
    const auto said = std::find(lines.begin(), lines.end(), "CWorldClient::Segment().");
    ASSERT_NE(said, lines.end());
    ASSERT_NE(said + 1, lines.end());
    EXPECT_EQ(said[1], "Disconnecting client due to packet parsing error.");
    EXPECT_EQ(client.tick, tick) << "nothing moves after the failed parse";
    // The client's port is gone: later segments parse and send nothing.
    EXPECT_EQ(client.GetLocalPlayer()->GetPort(), nullptr);
    EXPECT_FALSE(client.HasServerUpdate());
    EXPECT_EQ(client.Segment(), 1);
    EXPECT_TRUE(client.IsConnectionLost());
}

} // namespace
