// The lines that the game protocol writes to the net stream, word for word: the size of every
// block sent while a player's net log is on, the failures of a block on either end, and the
// comings and goings of players.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"

namespace {

using namespace server_fixtures;

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(RawClientTest, ServerSendLineGivesBothSizes)
{
    CNetLogCapture log;
    Open();
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Accepted player " + std::to_string(ServerPlayer()->playerId)});
    ServerPlayer()->netLog = 1;
    Post(Login(100, "Morva"));
    std::vector<std::string> lines = log.Take();
    // The last block is the one sent with the log on.
    int plainSize = -1;
    int squeezedSize = -1;
    for (CStateStream message; port->Receive(message); message.Reset()) {
        message.Seek(0);
        CStateStream plain;
        ASSERT_TRUE(DecompressPacket(message, expander, plain));
        plainSize = plain.GetSize();
        squeezedSize = message.GetSize();
    }
    ASSERT_GT(plainSize, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"server to client, size = " + std::to_string(plainSize) +
                                              " squeezed to " + std::to_string(squeezedSize)});
}

TEST_F(ServerProtocolTest, ClientSendLineGivesBothSizes)
{
    CNetLogCapture log;
    client.ConnectToLocalServer(server.localConnector);
    CPlayerClient* end = client.GetPlayerClient();
    end->uploadParty = 0;
    client.GetLocalPlayer()->netLog = 1;
    client.Segment(); // the login goes out as the first block of a fresh codec
    CLoginRecord record;
    std::strcpy(record.name, CPlayerClient::kLoginName);
    std::strcpy(record.passPhrase, CPlayerClient::kLoginPassPhrase);
    CStateStream login;
    login.WriteUInt8(0);
    record.Write(login);
    CLZCodec fresh;
    CStateStream squeezed;
    CompressPacket(login, fresh, squeezed);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"client to server, size = 137 squeezed size = " +
                                                   std::to_string(squeezed.GetSize())});
    // The party that answers the login is announced.
    client.GetLocalPlayer()->netLog = 0;
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_TRUE(Contains(log.Take(), "party received on client"));
}

TEST_F(ServerProtocolTest, ClientFailureLinesNameBothPacketIds)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packets;
        const char* line;
    } cases[] = {
        {"no handler", {0xFF}, "Packet has no handler prevID=ff curID=ff"},
        {"short read after a good packet", CPacket().U8(9).U8(4).F32(1), "Pkt read error prevID=9 curID=4"},
        {"handler fails", CPacket().U8(65).I32(123456), "Error during parsing update prevID=ff curID=41"},
    };
    for (const Case& c : cases) {
        Connect();
        CNetLogCapture log;
        CStateStream& out = ServerEnd()->Outgoing();
        out.Reset();
        out.Write(c.packets.data(), static_cast<int>(c.packets.size()));
        ServerEnd()->Send();
        while (client.HasServerUpdate() && !client.IsConnectionLost())
            client.Segment();
        // The game's console says it too, whatever the net stream's filter.
        EXPECT_EQ(log.Take(), (std::vector<std::string>{c.line, "CWorldClient::Segment().",
                                                        "Disconnecting client due to packet parsing error.",
                                                        std::string("The connection to the server is closed: ") + c.line}))
            << c.what;
        EXPECT_TRUE(client.IsConnectionLost()) << c.what;
    }
}

TEST_F(RawClientTest, ServerFailureLinesNameBothPacketIdsAndThePlayer)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> packets;
        const char* line;
    } cases[] = {
        {"no handler", {200}, "Serv packet has no handler prevID=ff curID=c8"},
        {"short read after a good packet", CPacket().U8(64).F32(1).F32(2).U8(4).U8(1),
         "Serv pkt read error prevID=40 curID=4"},
        {"handler fails", {55}, "Serv error during parsing command prevID=ff curID=37"},
    };
    for (const Case& c : cases) {
        Open();
        Post(Login(100, "Morva"));
        const int32_t id = ServerPlayer()->playerId;
        CNetLogCapture log;
        Post(c.packets);
        EXPECT_EQ(log.Take(), (std::vector<std::string>{c.line, "Disconnecting player " + std::to_string(id)}))
            << c.what;
        EXPECT_EQ(Players(), 0) << c.what;
        port->Close();
    }
}

TEST_F(ServerProtocolTest, ResendingThePartyIsLogged)
{
    Connect();
    CPlayerServer* end = ServerEnd();
    end->deployed = true;
    CNetLogCapture log;
    end->ResendParty();
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Resending party of player " +
                                                   std::to_string(ServerPlayer()->playerId)});
    end->deployed = false; // a party out of the zone is not resent
    end->ResendParty();
    EXPECT_TRUE(log.Take().empty());
}

} // namespace
