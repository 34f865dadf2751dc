// Players of a network game: a network connection mode gives the server world its hub of network
// ports, the peers that the server's link accepted become players and log in, and the end of the
// game lets go of the hub.
#include <cstring>

#include "core/ports/NetPeerLink.h"
#include "game/ServerFixtures.h"
#include "net/packets/PacketCompression.h"

namespace {

using namespace server_fixtures;

// The server's link with one peer, whose session the server accepted.
class COnePeerLink : public CNetLinkPeers {
public:
    COnePeerLink() : peer(NewSharedObject<CNetPeerLink>()) {}
    size_t CountPeerLinks() const override { return 1; }
    CNetPeerLink* GetPeerLink(size_t) const override { return peer.Get(); }
    bool IsPeerLoggedIn(const CNetPeerLink* link) const override { return IsAlive(link); }
    void Reset() override {}

    CSharedRef<CNetPeerLink> peer;
};

TEST_F(ServerProtocolTest, PeersOfTheServersLinkBecomePlayersOfANetworkGame)
{
    server.connectionMode = 0;
    server.SetConnectionMode(CWorldServer::kConnectionHost);
    ASSERT_TRUE(server.connectorHub);
    CSharedRef<COnePeerLink> link(NewSharedObject<COnePeerLink>());
    server.serverLink = link.Get();

    // The peer's first block, a login, arrives framed by its length.
    CStateStream packets;
    packets.WriteUInt8(0);
    CLoginRecord login;
    std::strcpy(login.name, "Ada");
    std::strcpy(login.passPhrase, "p");
    login.Write(packets);
    CLZCodec codec;
    CStateStream block;
    CompressPacket(packets, codec, block);
    CMemBufferStream& arrived = link->peer->m_receiveBuffer;
    const uint32_t size = static_cast<uint32_t>(block.GetSize());
    const uint8_t frame[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    arrived.WriteFast(frame, 4);
    arrived.WriteFast(block.GetBuffer(), static_cast<size_t>(block.GetSize()));

    server.Tick(); // accepted
    ASSERT_EQ(server.GetPlayerManager()->GetInstanceCount(), 1);
    server.Tick(); // logged in, and the zone start went out
    EXPECT_EQ(ServerEnd()->state, CPlayerServer::kAwaitReady);
    EXPECT_GT(link->peer->m_sendBuffer.GetDataSize(), 0u);

    // The end of the game closes the hub; its player goes.
    server.serverLink = nullptr;
    server.ResetGameState();
    EXPECT_FALSE(server.connectorHub);
    EXPECT_EQ(server.connectionMode, 0);
    EXPECT_EQ(server.GetPlayerManager()->GetInstanceCount(), 0);
}

} // namespace
