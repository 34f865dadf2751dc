/*
 * Runs a client link and a server link against each other over loopback UDP sockets and checks
 * login, refusal, timeouts, server discovery and the saved server list. Link time is the seconds a
 * test hands to Receive, so schedules of many seconds run without waiting. The fixture builds one
 * link of each kind and Pump alternates them; other tests step the links by hand, or put a bare
 * socket in place of one side to see raw datagrams. Outcomes are read from link state and from the
 * captured report lines.
 */
#include <gtest/gtest.h>

#include "core/math/CrtRand.h"
#include "core/math/CrtRandState.h"
#include "net/LinkHarness.h"
#include "net/link/NetClientLink.h"
#include "net/link/NetServerLink.h"

using namespace nettest;

namespace {

// Accepts or refuses logins as the test sets refusal. Each instance opens its own free port, so
// several servers can run in one test.
class CTestServerLink : public CNetServerLink {
public:
    CTestServerLink()
    {
        m_ProtocolTag = kProtocolTag;
        RegisterMessageClasses();
        GetSocket().Open(FreeUdpPort());
    }
    CNetAddress GetAddress() { return Loopback(GetSocket().GetLocalPort()); }
    // The reader stands at the first byte of the login's own data, so connecting with {42} leaves
    // 42 in lastLoginData. The reason travels back to the client: refusal 3 makes its
    // GetRejectReason return 3, while 0 accepts.
    bool CanAccept(const CNetAddress&, CNetReader& reader, uint8_t& reason) override
    {
        lastLoginData = reader.ReadByte();
        reason = refusal;
        return refusal == 0;
    }
    CServerInfoMessage* GetSessionInfo() override
    {
        auto* info = NewSharedObject<CServerInfoMessage>();
        info->m_Name = "Hall";
        info->m_Players = 2;
        return info;
    }
    uint8_t refusal = 0;
    // -1 lies outside the range of a byte, so it means that no login has been put to CanAccept
    // yet.
    int lastLoginData = -1;
};

class CTestClientLink : public CNetClientLink {
public:
    // The tag can be chosen so that a test can build clients whose protocol differs from the
    // server's.
    explicit CTestClientLink(uint32_t tag = kProtocolTag)
    {
        m_ProtocolTag = tag;
        RegisterMessageClasses();
        GetSocket().Open(FreeUdpPort());
    }
    CNetAddress GetAddress() { return Loopback(GetSocket().GetLocalPort()); }
    void OnConnected() override { ++connected; }
    // A count rather than a flag, so that a second OnConnected for the same session would show.
    int connected = 0;
};

// A login datagram as a client writes it.
Bytes LoginDatagram(uint32_t tag, int32_t linkId)
{
    // Layout: type byte 4, tag, link id, one more 32-bit value, then the login data, here a single
    // 0 byte. That makes 13 fixed bytes plus 1, and the data byte must be there because
    // CTestServerLink::CanAccept reads one.
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 32);
    writer.WriteByte(4);
    writer.WriteUInt32(tag);
    writer.WriteInt32(linkId);
    writer.WriteInt32(12500);
    writer.WriteByte(0);
    writer.Flush();
    return Content(datagram);
}

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() : m_Clock(0x4321) {}

    // The server goes first in each step, so what the client sends in one step is read by the
    // server in the next, and the server's answer can reach the client within that same step.
    void Pump(double seconds, double step = 0.01)
    {
        for (double t = 0; t < seconds; t += step) {
            m_Server->Receive(step);
            m_Client->Receive(step);
        }
    }

    // Members are built in this order and destroyed in reverse: the fixed time source and the
    // report capture are in place before the links exist and outlast them.
    CFixedClock m_Clock;
    CReportCapture m_Report;
    CSharedRef<CTestServerLink> m_Server{NewSharedObject<CTestServerLink>()};
    CSharedRef<CTestClientLink> m_Client{NewSharedObject<CTestClientLink>()};
};

TEST_F(ConnectionTest, LoginsGoOutOnTheResendScheduleAndTheAttemptFailsAfterSixSeconds)
{
    CUdpSocket silent;
    ASSERT_TRUE(silent.Open(FreeUdpPort()));
    const uint8_t password[20] = {};
    m_Client->Connect(Loopback(silent.GetLocalPort()), password, sizeof password);

    std::vector<double> logins;
    double failedAt = -1.0;
    CMemBufferStream buffer;
    CNetAddress from;
    const double step = 0.01;
    for (int i = 0; i < 800 && failedAt < 0; ++i) {
        // The first pass advances no time, so the first login is recorded at clock 0.0.
        m_Client->Receive(i == 0 ? 0.0 : step);
        while (silent.ReceiveFrom(from, buffer)) {
            EXPECT_EQ(buffer.GetStart()[0], 4);
            // 13 fixed bytes, one for the type and three 32-bit values, followed by the 20
            // password bytes.
            EXPECT_EQ(buffer.GetDataSize(), 13u + 20u);
            logins.push_back(m_Client->GetClock());
        }
        if (m_Client->GetState() == CNetClientLink::kIdle) {
            failedAt = m_Client->GetClock();
        }
        // Connecting again to the same address does not start the schedule over.
        if (i == 30) {
            // At i == 30 the clock stands at 0.30, between the logins due at 0.2 and 0.6. A
            // restarted schedule would add logins and break the count of five.
            m_Client->Connect(Loopback(silent.GetLocalPort()), password, sizeof password);
        }
    }
    // The gaps double: 0.2, 0.4, 0.8, 1.6. The next would be 3.2, and 3.0 + 3.2 = 6.2 is when the
    // client gives up instead of sending a sixth login.
    const double expected[] = {0.0, 0.2, 0.6, 1.4, 3.0};
    ASSERT_EQ(logins.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(logins[i], expected[i], 0.05) << i;
    }
    EXPECT_NEAR(failedAt, 6.2, 0.05);
    EXPECT_TRUE(m_Report.Has("Connection failed"));
}

TEST_F(ConnectionTest, AcceptedClientBecomesPeerWithItsFirstUpdateAndLossReturnsItToIdle)
{
    const uint8_t data[1] = {42};
    m_Client->Connect(m_Server->GetAddress(), data, 1);
    Pump(0.2);
    EXPECT_EQ(m_Server->lastLoginData, 42);
    EXPECT_EQ(m_Client->GetState(), CNetClientLink::kActive);
    EXPECT_EQ(m_Client->connected, 1);
    ASSERT_EQ(m_Server->CountPeerLinks(), 1u);
    EXPECT_TRUE(m_Server->GetAcceptList().empty());
    EXPECT_EQ(m_Server->GetPeer(0)->GetLinkId(), m_Client->GetLinkId());
    EXPECT_TRUE(m_Report.Has("Accepting client from 127.0.0.1:"));
    EXPECT_TRUE(m_Report.Has("Start connection"));

    // A login for the running session is ignored.
    CUdpSocket& clientSocket = m_Client->GetSocket();
    // Sent through the client's own socket, so that the source address is that of the existing
    // peer.
    clientSocket.SendTo(m_Server->GetAddress(), Stream(LoginDatagram(CNetLink::kProtocolTag, 5)));
    Pump(0.05);
    EXPECT_TRUE(m_Report.Has("ERROR: Ignoring login request for active session from 127.0.0.1:"));

    // The server goes away: its disconnect ends the client's session.
    m_Server->RemoveClient(m_Server->GetPeer(0));
    // Address and link id are taken from the client, because the server's peer has just been
    // removed.
    m_Server->SendDisconnect(m_Client->GetAddress(), m_Client->GetLinkId());
    Pump(0.05);
    EXPECT_EQ(m_Client->GetState(), CNetClientLink::kIdle);
    EXPECT_TRUE(m_Report.Has("CONNECTION LOST server link is lost, entering idle"));
}

TEST_F(ConnectionTest, TheLinkIdThatTheServerAcceptsIsDrawnFromTheGamesGenerator)
{
    const uint32_t kept = CrtState();
    CrtSrand(99);
    const int draw = CrtRand();
    // Seeding again rewinds the generator, so the draw made by Connect must equal the one taken
    // above.
    CrtSrand(99);
    const uint8_t data[1] = {1};
    m_Client->Connect(m_Server->GetAddress(), data, 1);
    Pump(0.2);
    // Restored before the first ASSERT, which would leave the test on failure and keep the seed
    // for later tests.
    CrtSrand(kept);
    ASSERT_EQ(m_Server->CountPeerLinks(), 1u);
    // The draw fills the upper 16 bits of the link id. The cast to unsigned keeps the shift from
    // copying the sign bit down.
    EXPECT_EQ(static_cast<uint32_t>(m_Server->GetPeer(0)->GetLinkId()) >> 16, static_cast<uint32_t>(draw));
}

TEST_F(ConnectionTest, RepeatedLoginIsReacceptedWithTheNewLinkIdAndTheEntryExpires)
{
    CUdpSocket raw;
    ASSERT_TRUE(raw.Open(FreeUdpPort()));
    raw.SendTo(m_Server->GetAddress(), Stream(LoginDatagram(CNetLink::kProtocolTag, 7)));
    m_Server->Receive(0.01);
    // Same source address with another link id: the existing entry is updated from 7 to 8 instead
    // of a second one being added.
    raw.SendTo(m_Server->GetAddress(), Stream(LoginDatagram(CNetLink::kProtocolTag, 8)));
    m_Server->Receive(0.01);
    ASSERT_EQ(m_Server->GetAcceptList().size(), 1u);
    EXPECT_EQ(m_Server->GetAcceptList()[0].linkId, 8);
    EXPECT_TRUE(m_Report.Has("WARNING: LinkID mismatch from 127.0.0.1:"));
    EXPECT_TRUE(m_Report.Has("Reaccepting client from 127.0.0.1:"));

    std::vector<int32_t> accepted;
    CMemBufferStream buffer;
    CNetAddress from;
    while (raw.ReceiveFrom(from, buffer)) {
        ASSERT_EQ(buffer.GetStart()[0], 6);
        // Skips the type byte 6; the accepted link id follows it.
        CNetReader reader(buffer.GetStart() + 1, buffer.GetDataSize() - 1);
        accepted.push_back(reader.ReadInt32());
    }
    EXPECT_EQ(accepted, (std::vector<int32_t>{7, 8}));

    // A wrong tag gets no answer at all.
    raw.SendTo(m_Server->GetAddress(), Stream(LoginDatagram(0x12345678, 9)));
    m_Server->Receive(0.01);
    EXPECT_FALSE(raw.ReceiveFrom(from, buffer));

    // Nothing from the raw port follows its logins, so the entry has to run out within these 61
    // seconds.
    for (int i = 0; i < 61; ++i) {
        m_Server->Receive(1.0);
    }
    EXPECT_TRUE(m_Server->GetAcceptList().empty());
    EXPECT_TRUE(m_Report.Has("Accept period elapsed for 127.0.0.1:"));
}

TEST_F(ConnectionTest, RejectionKeepsItsReasonAndAnswersFromElsewhereAreReported)
{
    m_Server->refusal = 3;
    const uint8_t data[1] = {0};
    m_Client->Connect(m_Server->GetAddress(), data, 1);
    Pump(0.1);
    EXPECT_EQ(m_Client->GetState(), CNetClientLink::kIdle);
    EXPECT_EQ(m_Client->GetRejectReason(), 3);
    EXPECT_EQ(m_Server->CountPeerLinks(), 0u);

    // An acceptance from another host, or with another link id, changes nothing.
    m_Client->Connect(m_Server->GetAddress(), data, 1);
    CSharedRef<CTestServerLink> stranger(NewSharedObject<CTestServerLink>());
    // Each forged answer is wrong in one respect only. This one has the right link id but comes
    // from another port of the same IP, so the port counts as part of the host; the next has the
    // right address and a link id one too high.
    stranger->SendAccepted(m_Client->GetAddress(), m_Client->GetLinkId());
    m_Server->SendAccepted(m_Client->GetAddress(), m_Client->GetLinkId() + 1);
    // The server is not stepped after Connect, so these two acceptances are the only answers
    // waiting.
    m_Client->Receive(0.0);
    EXPECT_EQ(m_Client->GetState(), CNetClientLink::kConnecting);
    EXPECT_TRUE(m_Report.Has("ERROR: Accepted msg received from unknown host 127.0.0.1:"));
    EXPECT_TRUE(m_Report.Has("ERROR: Accepted msg received with wrong linkID"));
}

TEST_F(ConnectionTest, LoginFloodFromManyPortsDoesNotLockOutAPlayer)
{
    // Someone at 127.0.0.9 sends logins from a thousand ports and never follows them up.
    const uint8_t floodIp[4] = {127, 0, 0, 9};
    for (int port = 20000; port < 21000; ++port) {
        Bytes login = LoginDatagram(CNetLink::kProtocolTag, port);
        // OnLogin is called directly, without sockets, and expects the reader past the type byte.
        CNetReader reader(login.data() + 1, login.size() - 1);
        m_Server->OnLogin(CNetAddress::FromIp(floodIp, static_cast<uint16_t>(port)), reader);
    }
    EXPECT_LE(m_Server->GetAcceptList().size(), CNetServerLink::kMaxAcceptEntries);
    // Sources are counted by IP and not by port, so a thousand ports are one source.
    EXPECT_EQ(m_Server->CountAcceptSources(), 1u);

    const uint8_t data[1] = {0};
    m_Client->Connect(m_Server->GetAddress(), data, 1);
    Pump(0.2);
    EXPECT_EQ(m_Client->GetState(), CNetClientLink::kActive);
    EXPECT_EQ(m_Server->CountPeerLinks(), 1u);
}

TEST_F(ConnectionTest, InfoRepliesListServersWithVersionFlagsAndEntriesExpire)
{
    // A tag that differs in its lowest byte still gets the server listed, with m_VersionDiffers
    // set. A difference in the next byte, as in the client below, leaves the list empty.
    CSharedRef<CTestClientLink> older(NewSharedObject<CTestClientLink>(CNetLink::kProtocolTag ^ 0x01));
    CSharedRef<CTestClientLink> foreign(NewSharedObject<CTestClientLink>(CNetLink::kProtocolTag ^ 0x0100));
    for (CTestClientLink* client : {m_Client.Get(), older.Get(), foreign.Get()}) {
        // Moves the clock off zero before asking: the request leaves at 0.5 and the reply is read
        // at 0.51, so a ping of 0.01 shows that it is measured from the request.
        client->Receive(0.5);
        client->SendInfoRequest(m_Server->GetAddress());
    }
    m_Server->Receive(0.01);
    for (CTestClientLink* client : {m_Client.Get(), older.Get(), foreign.Get()}) {
        client->Receive(0.01);
    }
    ASSERT_EQ(m_Client->CountServerEntries(), 1u);
    CServerInfoMessage* entry = m_Client->GetServerEntry(0);
    EXPECT_EQ(entry->m_Name, "Hall");
    EXPECT_EQ(entry->m_Players, 2);
    EXPECT_EQ(entry->m_VersionDiffers, 0);
    EXPECT_EQ(entry->m_Source, 0);
    EXPECT_NEAR(entry->m_Ping, 0.01, 1e-4);
    EXPECT_EQ(m_Client->GetServerEntry(1), nullptr);
    ASSERT_EQ(older->CountServerEntries(), 1u);
    EXPECT_EQ(older->GetServerEntry(0)->m_VersionDiffers, 1);
    EXPECT_EQ(foreign->CountServerEntries(), 0u);

    // A local server that stops answering is gone after 20 seconds; a known one stays, unanswered.
    CSharedRef<CTestServerLink> known(NewSharedObject<CTestServerLink>());
    // Adding the server already sends it a request, which is why it can answer before the client
    // is stepped again.
    m_Client->AddKnownServer(known->GetAddress());
    known->Receive(0.01);
    m_Client->Receive(0.01);
    ASSERT_EQ(m_Client->CountServerEntries(), 2u);
    EXPECT_EQ(m_Client->GetServerEntry(1)->m_Source, 1);
    EXPECT_EQ(m_Client->GetServerEntry(1)->m_Name, "Hall");
    EXPECT_FALSE(m_Client->GetKnownServers()[0].cachedInfo.empty());
    // The local server last answered at clock 0.51. This step leads to 20.42, an age of 19.91
    // seconds; the next leads to 20.62, an age of 20.11, past the limit.
    m_Client->Receive(19.9);
    EXPECT_EQ(m_Client->CountServerEntries(), 2u);
    m_Client->Receive(0.2);
    ASSERT_EQ(m_Client->CountServerEntries(), 1u);
    // With the local entry gone, the known server moves from index 1 to 0.
    EXPECT_TRUE(m_Client->GetServerEntry(0)->m_Address == known->GetAddress());
    EXPECT_FLOAT_EQ(m_Client->GetServerEntry(0)->m_Ping, CNetAddressRecord::kNoAnswer);
}

TEST_F(ConnectionTest, DiscoveryQueriesTheWatchedAddressEverySecondPass)
{
    // The broadcasts of the pass stay on the loopback.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    m_Client->GetSocket().SetLocalHostAddress(loopback);
    m_Client->SetWatchedAddress(m_Server->GetAddress());
    m_Client->BroadcastInfoRequest(); // queues the watched address
    m_Server->Receive(0.01);
    m_Client->Receive(0.01);
    // Both passes are followed by the same steps on each link, so the missing entry here shows
    // that the first pass did not ask the watched address.
    EXPECT_EQ(m_Client->CountServerEntries(), 0u);
    m_Client->BroadcastInfoRequest(); // asks it
    m_Server->Receive(0.01);
    m_Client->Receive(0.01);
    ASSERT_EQ(m_Client->CountServerEntries(), 1u);
    EXPECT_EQ(m_Client->GetServerEntry(0)->m_Name, "Hall");
}

TEST_F(ConnectionTest, AddressBookRoundTripsThroughTheArchiveWithItsCachedInfo)
{
    CSharedRef<CTestServerLink> known(NewSharedObject<CTestServerLink>());
    m_Client->AddKnownServer(known->GetAddress());
    known->Receive(0.01);
    m_Client->Receive(0.01);
    // Puts the same list back in order to set the installation id that the archive must carry.
    m_Client->SetKnownServers(m_Client->GetKnownServers(), 0x5EED);

    CMemoryStream stream;
    {
        CTagArchive archive;
        archive.Open(stream, false);
        m_Client->SerializeKnownServers(archive);
        archive.Close(stream);
    }
    stream.Seek(0);
    CSharedRef<CTestClientLink> reader(NewSharedObject<CTestClientLink>());
    CTagArchive archive;
    ASSERT_TRUE(archive.Open(stream, true));
    reader->SerializeKnownServers(archive);
    archive.Close(stream);
    EXPECT_EQ(reader->GetInstallationId(), 0x5EED);
    ASSERT_EQ(reader->GetKnownServers().size(), 1u);
    EXPECT_TRUE(reader->GetKnownServers()[0].address == known->GetAddress());
    // The reading client never calls Receive, so this entry can only come from the cached info in
    // the archive.
    ASSERT_EQ(reader->CountServerEntries(), 1u);
    EXPECT_EQ(reader->GetServerEntry(0)->m_Name, "Hall");
    EXPECT_EQ(reader->GetServerEntry(0)->m_Source, 1);
}

} // namespace
