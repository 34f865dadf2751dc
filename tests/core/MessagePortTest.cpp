/*
 * Tests the message ports, which carry whole messages between two ends, and the connectors that
 * hand ports out. A local port puts a message straight into its peer's queue. A net port writes a
 * four-byte length and the message to its link's send buffer; on the way in, Pull moves bytes from
 * the link's receive buffer into the port, and Receive takes out one complete frame at a time. The
 * tests play the transport by using the link's buffers directly, so nothing goes over a network.
 */
#include "core/ports/MessagePort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ports/ConnectorHub.h"
#include "core/ports/LocalConnector.h"
#include "core/ports/LocalPort.h"
#include "core/ports/NetPort.h"

namespace {

using Bytes = std::vector<uint8_t>;

CStateStream Message(const std::string& text)
{
    CStateStream message;
    message.Write(text.data(), static_cast<int>(text.size()));
    return message;
}

std::string Text(CStateStream& message)
{
    return std::string(reinterpret_cast<const char*>(message.GetBuffer()), static_cast<size_t>(message.GetSize()));
}

void Arrive(CNetPeerLink& link, const Bytes& bytes)
{
    // Go to the end of the waiting data first, so that a second arrival is added behind the first
    // instead of overwriting it.
    link.m_receiveBuffer.SetPosition(link.m_receiveBuffer.GetDataSize());
    link.m_receiveBuffer.WriteFast(bytes.data(), bytes.size());
}

// Builds the wire form by hand rather than through Post, so the tests do not depend on the code
// they check: the length with its lowest byte first, then the text. A text of 300 bytes starts
// with 2C 01 00 00.
Bytes Frame(const std::string& text)
{
    uint32_t n = static_cast<uint32_t>(text.size());
    Bytes frame = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                   static_cast<uint8_t>(n >> 24)};
    frame.reserve(frame.size() + text.size());
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

Bytes Sent(CNetPeerLink& link)
{
    return Bytes(link.m_sendBuffer.GetStart(), link.m_sendBuffer.GetStart() + link.m_sendBuffer.GetDataSize());
}

struct LocalPair {
    LocalPair() : connector(NewSharedObject<CLocalConnector>()), b(CreateLocalPortPair(*connector))
    {
        a.Assign(static_cast<CLocalPort*>(connector->GetConnection()));
    }
    ~LocalPair() { a->Close(); } // the ends hold each other until closed

    // Members are initialised in this order, and b is made from the connector, so the connector
    // has to be declared before it.
    CSharedRef<CLocalConnector> connector;
    CSharedRef<CLocalPort> b;
    CSharedRef<CLocalPort> a;
};

TEST(LocalPort, MessagesArriveAtThePeerInOrder)
{
    LocalPair pair;
    EXPECT_TRUE(pair.a->IsConnected());
    EXPECT_TRUE(pair.b->IsActive());
    for (const char* text : {"first", "", "third"}) {
        CStateStream message = Message(text);
        EXPECT_TRUE(pair.b->Post(message));
    }
    EXPECT_FALSE(pair.b->HasMessage());
    EXPECT_EQ(pair.a->CountMessages(), 3);
    // Starts with old text so that a Receive that failed to replace it would show, above all for
    // the empty message, which counts as a message of its own.
    CStateStream received = Message("old content");
    for (const char* text : {"first", "", "third"}) {
        ASSERT_TRUE(pair.a->Receive(received));
        EXPECT_EQ(Text(received), text);
        EXPECT_EQ(received.GetPosition(), 0);
    }
    EXPECT_FALSE(pair.a->HasMessage());
    EXPECT_FALSE(pair.a->Receive(received));
}

TEST(LocalPort, ClosingOneEndDisconnectsBoth)
{
    LocalPair pair;
    CStateStream message = Message("late");
    pair.a->Close();
    EXPECT_FALSE(pair.a->IsConnected());
    EXPECT_FALSE(pair.b->IsConnected());
    EXPECT_FALSE(pair.b->Post(message));
    EXPECT_FALSE(pair.a->Post(message));
    EXPECT_FALSE(pair.b->IsActive());
}

TEST(LocalPort, CloneCopiesTheQueueAndSharesThePeer)
{
    LocalPair pair;
    CStateStream message = Message("queued");
    // Posted before the clone is made, since the clone copies the queue as it is at that moment.
    pair.b->Post(message);
    CSharedRef<CLocalPort> copy;
    copy.AssignShared(pair.a.Get()); // not attached yet: the port itself
    CSharedRef<CLocalPort> clone;
    clone.AssignShared(pair.a.Get()); // attached once: a clone
    ASSERT_NE(clone.Get(), pair.a.Get());
    CStateStream received;
    ASSERT_TRUE(clone->Receive(received));
    EXPECT_EQ(Text(received), "queued");
    EXPECT_TRUE(pair.a->HasMessage());
    EXPECT_TRUE(clone->IsConnected());
    // Resetting the clone must not touch the port it came from, although both had the same peer.
    clone->Reset();
    EXPECT_FALSE(clone->IsConnected());
    EXPECT_TRUE(pair.a->IsConnected());
}

TEST(LocalConnector, HandsItsConnectionOutOnce)
{
    LocalPair pair;
    std::vector<CSharedRef<CMessagePort>> list;
    pair.connector->CollectConnections(list);
    // The second call adds nothing, so a caller that polls the connector does not get the same
    // port twice.
    pair.connector->CollectConnections(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Get(), pair.a.Get());
    EXPECT_FALSE(pair.connector->IsHub());
}

TEST(MessagePort, RecordingSkipsTheFirstMessage)
{
    // The process id keeps test programs that run at the same time from sharing a file.
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("ports-" + std::to_string(getpid()) + ".rec");
    {
        LocalPair pair;
        pair.a->StartRecording(file.string());
        for (const char* text : {"one", "two", "three"}) {
            CStateStream message = Message(text);
            pair.b->Post(message);
        }
        CStateStream received;
        for (const char* text : {"one", "two", "three"}) {
            ASSERT_TRUE(pair.a->Receive(received));
            EXPECT_EQ(Text(received), text); // recording leaves the message readable from 0
            EXPECT_EQ(received.GetPosition(), 0);
        }
        pair.a->StopRecording();
    }
    CFileStream recorded;
    ASSERT_TRUE(recorded.Open(file.string(), "rb"));
    CStateStream block;
    ASSERT_TRUE(recorded.ReadBlock(block));
    EXPECT_EQ(Text(block), "two");
    ASSERT_TRUE(recorded.ReadBlock(block));
    EXPECT_EQ(Text(block), "three");
    // Nothing follows the two blocks, so the skipped "one" is not stored later in the file either.
    EXPECT_EQ(recorded.GetPosition(), recorded.GetSize());
    recorded.Close();
    std::filesystem::remove(file);
}

TEST(NetPort, PartialFrameWaitsForTheRest)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    // The length says 3, but only two bytes of text, 61 and 62, have come.
    Arrive(*link, {0x03, 0x00, 0x00, 0x00, 0x61, 0x62});
    port->Pull();
    // Pull empties the link even when the frame is incomplete; the port keeps the six bytes until
    // the rest comes.
    EXPECT_EQ(link->m_receiveBuffer.GetDataSize(), 0u);
    EXPECT_EQ(link->m_receiveBuffer.GetFlags(), 6);
    EXPECT_FALSE(port->HasMessage());
    CStateStream message;
    EXPECT_FALSE(port->Receive(message));

    Arrive(*link, {0x63});
    port->Pull();
    EXPECT_EQ(port->CountMessages(), 1);
    ASSERT_TRUE(port->Receive(message));
    EXPECT_EQ(Text(message), "abc");
    EXPECT_EQ(port->GetBufferedSize(), 0);
    EXPECT_TRUE(port->IsActive());
}

TEST(NetPort, FramesSplitAnywhereAreReassembledInOrder)
{
    std::mt19937 random(1108);
    std::vector<std::string> texts;
    Bytes stream;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(std::string(random() % 300, static_cast<char>('a' + i % 26)));
        Bytes frame = Frame(texts.back());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    size_t next = 0;
    CStateStream message;
    for (size_t at = 0; at < stream.size();) {
        // Pieces of 1 to 700 bytes meet frames of 4 to 303 bytes: a piece can end inside a length
        // field or hold several frames, which is why Receive is called until it fails.
        size_t piece = std::min<size_t>(1 + random() % 700, stream.size() - at);
        Arrive(*link, Bytes(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + piece)));
        at += piece;
        port->Pull();
        while (port->Receive(message)) {
            ASSERT_LT(next, texts.size());
            ASSERT_EQ(Text(message), texts[next]) << next;
            ++next;
        }
    }
    EXPECT_EQ(next, texts.size());
}

TEST(NetPort, PostFramesTheMessageWithinTheSizeLimit)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    CStateStream message = Message("hi");
    ASSERT_TRUE(port->Post(message));
    EXPECT_EQ(Sent(*link), (Bytes{0x02, 0x00, 0x00, 0x00, 'h', 'i'}));

    // 32764 bytes is the longest message Post takes; one byte more is refused, but the link stays
    // up.
    CStateStream largest = Message(std::string(32764, 'x'));
    EXPECT_TRUE(port->Post(largest));
    // The first frame of 4 + 2 = 6 bytes is still in the buffer ahead of the new one.
    EXPECT_EQ(link->m_sendBuffer.GetDataSize(), 6u + 4 + 32764);
    CStateStream tooLarge = Message(std::string(32765, 'x'));
    EXPECT_FALSE(port->Post(tooLarge));
    EXPECT_TRUE(port->IsConnected());

    link->Close(); // the transport dropped the peer
    EXPECT_FALSE(port->Post(message));
    EXPECT_EQ(port->GetPeerLink(), nullptr); // the port closed itself
}

TEST(NetPort, CloseGivesUnreadBytesBackAheadOfNewOnes)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    Arrive(*link, {1, 2, 3});
    port->Pull();
    Arrive(*link, {4, 5});
    port->Close();
    EXPECT_FALSE(port->IsConnected());
    EXPECT_EQ(port->GetBufferedSize(), 0);
    // The port's 1, 2, 3 are older than the link's 4, 5, so Close has to put them in front; added
    // at the end, they would give the next reader a scrambled stream.
    EXPECT_EQ(Bytes(link->m_receiveBuffer.GetStart(), link->m_receiveBuffer.GetStart() + link->m_receiveBuffer.GetDataSize()),
              (Bytes{1, 2, 3, 4, 5}));
}

TEST(NetPort, CloseOnADeadLinkStillEmptiesTheBuffer)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    Arrive(*link, Frame("unread"));
    port->Pull();
    link->Close(); // the transport dropped the peer
    port->Close();
    // There is no live link to give the bytes back to, so they are dropped, and the complete
    // message with them.
    EXPECT_EQ(port->GetBufferedSize(), 0);
    EXPECT_FALSE(port->HasMessage());
    CStateStream message;
    EXPECT_FALSE(port->Receive(message));
}

// A holder that goes away marks a port that others still hold as dead and resets it; the port's own
// Close (the disconnect) must not stand in for the dead flag.
TEST(MessagePort, ReleaseAndCloseMarksASharedPortDead)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CMessagePort> connection(NewSharedObject<CNetPort>(link.Get()));
    // A second reference to the same port, so that the port outlives the release of the first.
    CSharedRef<CMessagePort> hubEntry(connection);
    Arrive(*link, {1, 2, 3});
    connection->Pull();
    connection.ReleaseAndClose();
    EXPECT_FALSE(hubEntry.IsAlive());
    EXPECT_EQ(hubEntry->GetCount(), 1);
    EXPECT_FALSE(hubEntry->IsConnected()); // the reset let go of the link
    EXPECT_EQ(static_cast<CNetPort*>(hubEntry.Get())->GetBufferedSize(), 0);
    EXPECT_EQ(link->m_receiveBuffer.GetDataSize(), 3u); // unread bytes went back to the link

    LocalPair pair;
    CSharedRef<CMessagePort> server(pair.a.Get());
    server.ReleaseAndClose();
    EXPECT_FALSE(pair.a.IsAlive());
    EXPECT_FALSE(pair.b->IsConnected()); // its peer is dead
    CStateStream message = Message("late");
    EXPECT_FALSE(pair.b->Post(message));
}

TEST(NetPort, BrokenFrameLengthDropsTheLink)
{
    // With the lowest byte first, the second length is 0x7FFD = 32765, one more than Post would
    // send; the first is 0xFFFFFFFF, which is -1 as a signed number.
    for (const Bytes& bytes : {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}, Bytes{0xFD, 0x7F, 0x00, 0x00}}) {
        CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
        CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
        Arrive(*link, bytes);
        port->Pull();
        EXPECT_FALSE(port->HasMessage());
        CStateStream message;
        EXPECT_FALSE(port->Receive(message));
        EXPECT_FALSE(port->IsConnected());
        EXPECT_EQ(port->GetBufferedSize(), 0);
    }
}

// Feeds 2000 damaged or random inputs through the port. The number CountMessages gives has to
// match what Receive then delivers, and no message may be longer than the input.
TEST(NetPort, HostileBytesNeverCrash)
{
    std::mt19937 random(32765);
    Bytes valid = Frame("hello");
    Bytes second = Frame(std::string(40, 'z'));
    valid.insert(valid.end(), second.begin(), second.end());
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = valid;
        // Odd rounds overwrite one to four bytes of two valid frames, 53 bytes together, and keep
        // a random 0 to 53 of them; even rounds use random bytes.
        if (round % 2) {
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            bytes.resize(random() % 80);
            for (uint8_t& b : bytes) {
                // About three bytes in four are 0 to 7, so that short, believable lengths turn up
                // often and the code behind the length check runs too.
                b = static_cast<uint8_t>(random() % 4 ? random() % 8 : random());
            }
        }
        CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
        CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
        Arrive(*link, bytes);
        port->Pull();
        int count = port->CountMessages();
        CStateStream message;
        int received = 0;
        while (port->Receive(message)) {
            ASSERT_LE(message.GetSize(), static_cast<int>(bytes.size()));
            ++received;
        }
        EXPECT_EQ(received, count);
    }
}

// Plays the transport's part: a test fills m_peers and names at most one peer as not logged in.
class TestLink : public CNetLinkPeers {
public:
    size_t CountPeerLinks() const override { return m_peers.size(); }
    CNetPeerLink* GetPeerLink(size_t index) const override { return m_peers[index].Get(); }
    bool IsPeerLoggedIn(const CNetPeerLink* peerLink) const override
    {
        return IsAlive(peerLink) && peerLink != m_notLoggedIn;
    }
    void Reset() override {}

    std::vector<CSharedRef<CNetPeerLink>> m_peers;
    const CNetPeerLink* m_notLoggedIn = nullptr;
};

TEST(ConnectorHub, SyncAdoptsAcceptedPeersWithDataAndDropsGoneOnes)
{
    CSharedRef<TestLink> link(NewSharedObject<TestLink>());
    for (int i = 0; i < 3; ++i) {
        link->m_peers.emplace_back(NewSharedObject<CNetPeerLink>());
    }
    Arrive(*link->m_peers[0], Frame("from 0"));
    Arrive(*link->m_peers[2], Frame("from 2"));
    // Peer 2 has data just as peer 0 does, so the login is the one thing that keeps it out.
    link->m_notLoggedIn = link->m_peers[2].Get();
    CSharedRef<CConnectorHub> hub(NewSharedObject<CConnectorHub>());

    SyncNetPorts(hub.Get(), link.Get());
    ASSERT_EQ(hub->GetPorts().size(), 1u); // peer 1 has no data, peer 2 is not logged in
    std::vector<CSharedRef<CMessagePort>> collected;
    hub->CollectConnections(collected);
    hub->CollectConnections(collected);
    ASSERT_EQ(collected.size(), 1u);
    CStateStream message;
    ASSERT_TRUE(collected[0]->Receive(message)); // pulled by the sync
    EXPECT_EQ(Text(message), "from 0");

    SyncNetPorts(hub.Get(), link.Get()); // the same peer is not adopted twice
    EXPECT_EQ(hub->GetPorts().size(), 1u);
    EXPECT_TRUE(hub->GetNewPorts().empty());

    link->m_peers[0]->Close();
    SyncNetPorts(hub.Get(), link.Get());
    EXPECT_TRUE(hub->GetPorts().empty());

    link->Close();
    // Peer 2 is alive, has data and now counts as logged in, so if the hub stays empty it is
    // because the link object is closed.
    link->m_notLoggedIn = nullptr;
    SyncNetPorts(hub.Get(), link.Get()); // a dead link object does nothing
    EXPECT_TRUE(hub->GetPorts().empty());
    SyncNetPorts(hub.Get(), nullptr);
}

TEST(ConnectorHub, ConnectToDiscardsWholeMessagesAlreadyBuffered)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    Bytes old = Frame("stale");
    Bytes partial = {0x05, 0x00, 0x00, 0x00, 'f', 'r'};
    Arrive(*link, old);
    Arrive(*link, partial);
    CSharedRef<CConnectorHub> hub(NewSharedObject<CConnectorHub>());
    // The whole "stale" frame is thrown away, but the started frame behind it is kept: 5 bytes
    // announced, "fr" here and "esh" below make "fresh".
    CSharedRef<CNetPort> port = hub->ConnectTo(link.Get());
    EXPECT_EQ(hub->GetPorts().size(), 1u);
    EXPECT_FALSE(port->HasMessage());
    Arrive(*link, {'e', 's', 'h'});
    port->Pull();
    CStateStream message;
    ASSERT_TRUE(port->Receive(message));
    EXPECT_EQ(Text(message), "fresh");
    EXPECT_TRUE(hub->IsHub());
}

} // namespace
