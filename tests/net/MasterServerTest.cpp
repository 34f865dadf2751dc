/*
 * Runs a master server, a game server and a client's list request in one thread over loopback,
 * stepped by hand. The master server is given a simulated time, while the sockets are real, so
 * both loops also end after a fixed number of passes. The server has to be registered first: the
 * reply and the expiry check both rest on that one entry.
 */
#include <gtest/gtest.h>

#include "masterserver/MasterServer.h"
#include "net/LinkHarness.h"
#include "net/endpoints/NetClient.h"
#include "net/endpoints/NetServer.h"
#include "net/sockets/TcpSocket.h"
#include "support/QuietSessionGame.h"

using namespace nettest;

namespace {

TEST(MasterServerTest, AnAdvertisingServerIsListedToAClientAndLearnsItsValue)
{
    CMasterServer master;
    std::string error;
    ASSERT_TRUE(master.Open("127.0.0.1", 0, error)) << error;
    CQuietSessionGame game;
    game.master = "127.0.0.1:" + std::to_string(master.GetPort());
    SetNetSessionGame(&game);
    CSharedRef<CNetServer> server(NewSharedObject<CNetServer>(2, FreeUdpPort()));
    server->SetSessionName("Hall");
    server->SetInstallationId(0x1234);
    server->SetAdvertise(true);
    double now = 0.0;
    // The two sides take turns here; at most 100 passes, one simulated second, go by before the
    // checks below report a missing value.
    for (int i = 0; i < 100 && server->GetAssignedValue() == 0; ++i, now += 0.01) {
        server->Receive(0.01);
        master.Poll(now, 5);
    }
    EXPECT_EQ(master.CountServers(), 1u);
    EXPECT_NE(server->GetAssignedValue(), 0);

    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    CNetAddress address;
    ASSERT_TRUE(address.Parse(game.master, kMasterServerPort));
    CTcpSocket request(address);
    int32_t id = 0x5678;
    request.GetSendBuffer().WriteFast(&id, 4);
    for (int i = 0; i < 400 && request.GetState() != CTcpSocket::kFinished && request.GetState() != CTcpSocket::kFailed; ++i, now += 0.01) {
        request.Poll();
        master.Poll(now, 5);
    }
    // Finished means the master server has closed the connection, so the reply is complete before
    // it is parsed.
    ASSERT_EQ(request.GetState(), CTcpSocket::kFinished);
    EXPECT_FLOAT_EQ(CNetClient::GetMasterProgress(request.GetReceiveBuffer()), 1.0f);
    client->ReadMasterServerReply(request.GetReceiveBuffer());
    ASSERT_EQ(client->CountServerEntries(), 1u);
    EXPECT_EQ(client->GetServerEntry(0)->m_Name, "Hall");
    EXPECT_EQ(client->GetServerEntry(0)->m_Source, 2);
    EXPECT_EQ(client->GetServerEntry(0)->m_SessionKind, 2);

    // A server that stops advertising is forgotten.
    master.Poll(now + CMasterServer::kServerLife + 1.0, 0);
    EXPECT_EQ(master.CountServers(), 0u);
    client.ReleaseAndClose();
    server.ReleaseAndClose();
    SetNetSessionGame(nullptr);
}

} // namespace
