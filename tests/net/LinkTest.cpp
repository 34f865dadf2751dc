/*
 * Drives links over real UDP sockets and checks what they send, accept, report and drop. Time
 * moves only by the seconds passed to Receive, so a test can run through minutes of timeouts at
 * once. LinkTest joins two links directly and looks at the events the receiving one recorded;
 * RawPeerTest replaces one side with a plain socket, so that exact bytes can be read from A or
 * crafted for it. Peers must be added before anything is exchanged, and a link sends only when its
 * send period has passed.
 */
#include <gtest/gtest.h>

#include "core/ports/NetPort.h"
#include "net/LinkHarness.h"
#include "net/messages/ExchangeMessages.h"
#include "net/messages/QuestMessages.h"

using namespace nettest;

namespace {

// Being constexpr, it can stand in a braced list of bytes, where an ordinary int would be refused
// as a narrowing conversion.
constexpr int kChat = static_cast<int>(NetMessageClass::Chat);

class LinkTest : public ::testing::Test {
protected:
    // The clock's value sets the first sequence a link sends, here 0x1234. The clock and the
    // report are declared before the links, so they are built first and destroyed last.
    LinkTest() : m_Clock(0x1234) {}

    // Two links that know each other.
    void Connect(int rate = 12500)
    {
        // Both sides use the same link id, 77, because a disconnect that names another id is
        // ignored.
        m_A->AddClient(m_B->GetAddress(), 77, rate);
        m_B->AddClient(m_A->GetAddress(), 77, rate);
    }

    void Pump(double seconds, double step = 0.01)
    {
        for (double t = 0; t < seconds; t += step) {
            // A runs first, so what it sends in a step can reach B within that step, while B's
            // answer waits for the next one.
            m_A->Receive(step);
            m_B->Receive(step);
        }
    }

    // Gives null once the link has dropped its peer, so tests that go on to use the result rely on
    // the peer still being there.
    CNetPeer* PeerOf(CSharedRef<CTestLink>& link) { return link->CountPeerLinks() > 0 ? link->GetPeer(0) : nullptr; }

    CFixedClock m_Clock;
    CReportCapture m_Report;
    CSharedRef<CTestLink> m_A{NewSharedObject<CTestLink>()};
    CSharedRef<CTestLink> m_B{NewSharedObject<CTestLink>()};
};

// A link whose only peer is a plain socket of the test, to look at and make exact datagrams.
class RawPeerTest : public LinkTest {
protected:
    RawPeerTest()
    {
        // The socket is opened first because its port is part of the address that A gets as its
        // peer.
        m_Raw.Open(FreeUdpPort());
        m_RawAddress = Loopback(m_Raw.GetLocalPort());
        m_A->AddClient(m_RawAddress, 77, 6250); // one datagram per 0.04 s
    }

    // Gives empty bytes when nothing has arrived, which lets callers check for silence or drain
    // the socket in a loop.
    Bytes NextDatagram()
    {
        CMemBufferStream buffer;
        CNetAddress from;
        return m_Raw.ReceiveFrom(from, buffer) ? Content(buffer) : Bytes{};
    }

    void SendToA(const Bytes& datagram)
    {
        m_Raw.SendTo(m_A->GetAddress(), Stream(datagram));
        // Zero seconds let A handle the datagram without its own next send falling due.
        m_A->Receive(0.0);
    }

    CUdpSocket m_Raw;
    CNetAddress m_RawAddress;
};

} // namespace

TEST_F(LinkTest, RecordsAreAddedUpdatedAndRemovedOnThePeer)
{
    Connect();
    EXPECT_TRUE(m_Report.Has("ADD client " + FormatNetAddressText(m_B->GetAddress())));
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    chat->m_Text = "hello";
    Pump(0.2);
    // This has to be an ASSERT: with no event recorded, back() on the empty list below would be
    // undefined.
    ASSERT_EQ(m_B->Count(NetRecordKind::Add, kChat), 1);
    EXPECT_EQ(m_B->m_Events.back().text, "hello");
    // The address is kept to show that an update changes the existing copy instead of making a new
    // object.
    CNetMessage* copy = m_B->m_Events.back().object;

    chat->m_Text = "changed";
    chat->RaiseVersion();
    Pump(0.2);
    ASSERT_EQ(m_B->Count(NetRecordKind::Update, kChat), 1);
    EXPECT_EQ(m_B->m_Events.back().text, "changed");
    EXPECT_EQ(m_B->m_Events.back().object, copy);

    Pump(0.5);
    EXPECT_EQ(m_B->Count(NetRecordKind::Update, kChat), 1) << "an unchanged version is not sent again";

    m_A->Withdraw(chat);
    Pump(0.2);
    EXPECT_EQ(m_B->Count(NetRecordKind::Remove, kChat), 1);
    EXPECT_EQ(PeerOf(m_B)->FindReceived(kChat, 1), nullptr);
}

// What a remove handler writes about the object leaving names that object: the peer lets it go
// only after the handlers ran, on a removal record as when the peer itself goes.
TEST_F(LinkTest, RemoveHandlersStillNameTheObjectTheyAreTold)
{
    Connect();
    std::vector<uint32_t> written;
    m_B->RegisterHandler(NetRecordKind::Remove, kChat, [&](CNetLink&, CNetMessage* object) {
        CMemBufferStream stream;
        CNetWriter writer;
        writer.Attach(stream, 16);
        // The handler reaches the peer through the link's list, so RemoveClient must keep the peer
        // there, with its objects, until the handlers have run.
        PeerOf(m_B)->WriteRef(writer, object);
        writer.Flush();
        const Bytes bytes = Content(stream);
        CNetReader reader(bytes.data(), bytes.size());
        written.push_back(CNetPeer::ReadRefKey(reader));
    });
    CChatMessage* first = m_A->Publish<CChatMessage>();
    m_A->Publish<CChatMessage>();
    Pump(0.2);
    ASSERT_EQ(m_B->Count(NetRecordKind::Add, kChat), 2);

    m_A->Withdraw(first);
    Pump(0.2);
    // The expected key has bit 24 set for an object received from the peer, the class from bit 16
    // up and the id in the low 16 bits.
    const uint32_t received = 1u << 24;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], received | (kChat << 16) | 1u) << "a removal record";
    EXPECT_EQ(PeerOf(m_B)->FindReceived(kChat, 1), nullptr) << "and the object is let go afterwards";

    m_B->RemoveClient(PeerOf(m_B));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], received | (kChat << 16) | 2u) << "the peer's removal";
}

TEST_F(RawPeerTest, AnUpdateDatagramHasItsExactBytes)
{
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    chat->m_Text = "hi";
    m_A->Receive(0.05);
    const Bytes expected = {0, 0x34, 0x12,     // type, sequence
                            0, 0, 0, 0, 0, 0,  // nothing received yet to acknowledge
                            0, 0, 0,           // an empty chunk at offset 0
                            1,                 // one record
                            1,                 // its bit byte: added or updated
                            kChat, 1, 0,       // class and id
                            'h', 'i', 0};
    EXPECT_EQ(NextDatagram(), expected);
    EXPECT_EQ(NextDatagram(), Bytes{}) << "one datagram per send period";

    // The next one acknowledges what arrived from the peer and carries no record.
    SendToA(UpdateDatagram(0x0500, {}));
    // 0x0501 is left out on purpose. The acknowledgement names the newest sequence, 0x0502, and
    // then a 32-bit mask in which bit 0 stands for the one before it. Only bit 1, for 0x0500, is
    // set, which gives 0x02, 0, 0, 0.
    SendToA(UpdateDatagram(0x0502, {}));
    m_A->Receive(0.04);
    const Bytes ackOnly = {0, 0x35, 0x12, 0x02, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(NextDatagram(), ackOnly);
}

TEST_F(RawPeerTest, ABackloggedStreamLeavesRoomOnlyForTheSmallestRecord)
{
    CNetPeer* peer = PeerOf(m_A);
    const Bytes stream(1000, 0xAB);
    peer->m_sendBuffer.WriteFast(stream.data(), stream.size());
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    chat->m_Text = "waits";
    m_A->Receive(0.05);
    Bytes datagram = NextDatagram();
    // 13 fixed bytes and a chunk of 204 make 217. The chat would need 10 more: its bit byte,
    // class, two id bytes and six of text.
    ASSERT_EQ(datagram.size(), 1 + 216u);
    EXPECT_EQ(datagram[11], 204) << "chunk length";
    EXPECT_EQ(datagram[12 + 204], 0) << "no record fitted beside the chunk";
    // The sent bytes leave the waiting count at once, before they are acknowledged.
    EXPECT_EQ(peer->GetOutgoingWaiting(), 1000u - 204u);
}

TEST_F(RawPeerTest, HigherPrioritiesGoFirst)
{
    // The low one is published first, so sending in order of publication would fail the test.
    m_A->Publish<CChatMessage>(0)->m_Text = "low";
    m_A->Publish<CStringMessage>(10)->m_Text = "high";
    m_A->Receive(0.05);
    Bytes datagram = NextDatagram();
    ASSERT_GE(datagram.size(), 16u);
    // Byte 12 is the record count and byte 13 holds the bits of both records, so the first
    // record's class stands at 14.
    EXPECT_EQ(datagram[12], 2);
    EXPECT_EQ(datagram[14], static_cast<int>(NetMessageClass::String));
}

TEST_F(RawPeerTest, SequencesWrapAndOldOrRepeatedDatagramsAreSkipped)
{
    const int kChatId = 1;
    SendToA(UpdateDatagram(0xFFFF, {{true, kChat, kChatId, ChatPayload("a")}}));
    // The distance between sequences is taken in 16 bits: 0x0000 - 0xFFFF is 1, so this one is
    // newer and updates the object that the first datagram added.
    SendToA(UpdateDatagram(0x0000, {{true, kChat, kChatId, ChatPayload("b")}}));
    EXPECT_EQ(m_A->Count(NetRecordKind::Update, kChat), 1) << "0x0000 after 0xFFFF is newer";
    EXPECT_EQ(m_A->m_Events.back().text, "b");

    SendToA(UpdateDatagram(0x0000, {{true, kChat, kChatId, ChatPayload("c")}}));
    EXPECT_TRUE(m_Report.Has("DUPLICATE update received from " + FormatNetAddressText(m_RawAddress)));
    // 0x0000 - 0xFFDE is 0x22, or 34, further back than the 32 earlier sequences the
    // acknowledgement mask can name.
    SendToA(UpdateDatagram(0xFFDE, {{true, kChat, kChatId, ChatPayload("d")}}));
    EXPECT_TRUE(m_Report.Has("SKIP too old update, dif=34"));
    EXPECT_EQ(m_A->m_Events.size(), 2u);
}

TEST_F(RawPeerTest, AnOlderRecordIsSkippedAndTheRecordsAfterItAreStillRead)
{
    SendToA(UpdateDatagram(5, {{true, kChat, 1, ChatPayload("new")}}));
    // Sequence 3 is late but neither repeated nor too old, so it is read. Record 1 already has its
    // state from 5. Records carry no length, so the skipped text must still be parsed to find
    // where record 2 starts.
    SendToA(UpdateDatagram(3, {{true, kChat, 1, ChatPayload("old")}, {true, kChat, 2, ChatPayload("second")}}));
    EXPECT_TRUE(m_Report.Has("SKIP update, newer version of object is already here"));
    ASSERT_EQ(m_A->Count(NetRecordKind::Add, kChat), 2);
    EXPECT_EQ(m_A->m_Events.back().text, "second");
    EXPECT_EQ(static_cast<CChatMessage*>(PeerOf(m_A)->FindReceived(kChat, 1))->m_Text, "new");
}

TEST_F(RawPeerTest, ARemovalBeforeItsAdditionLeavesAMarker)
{
    SendToA(UpdateDatagram(10, {{false, kChat, 7, {}}}));
    // The removal overtook the addition. Without a marker for id 7 holding sequence 10, this late
    // addition would bring back an object its owner has already withdrawn.
    SendToA(UpdateDatagram(9, {{true, kChat, 7, ChatPayload("late")}}));
    EXPECT_EQ(m_A->Count(NetRecordKind::Add), 0);
    EXPECT_EQ(PeerOf(m_A)->FindReceived(kChat, 7), nullptr);
    // The second removal moves the marker on to 11, and the one numbered 8 is then older and
    // skipped.
    SendToA(UpdateDatagram(11, {{false, kChat, 7, {}}}));
    SendToA(UpdateDatagram(8, {{false, kChat, 7, {}}}));
    EXPECT_TRUE(m_Report.Has("SKIP remove, newer version of object is already here"));
}

TEST_F(RawPeerTest, ObjectsThatReferToEachOtherGoWithTheLink)
{
    // Two replies whose subjects are each other, as a peer may send them.
    const uint8_t reply = static_cast<uint8_t>(NetMessageClass::Reply);
    CMemBufferStream stream;
    CNetWriter writer;
    // The datagram is written by hand because each reference has a bit of its own, and the writer
    // takes care of where the bits go among the bytes.
    writer.Attach(stream, 256);
    writer.WriteByte(0);
    writer.WriteUInt16(1);
    writer.WriteUInt16(0);
    writer.WriteUInt32(0);
    writer.WriteUInt16(0);
    writer.WriteByte(0);
    writer.WriteByte(2);
    for (uint16_t id : {1, 2}) {
        writer.WriteBit(true);
        writer.WriteByte(reply);
        writer.WriteUInt16(id);
        writer.WriteBit(false); // the subject is an object of the peer
        writer.WriteByte(reply);
        // 3 - id gives the other one: reply 1 names 2 and reply 2 names 1. When reply 1 is read,
        // its subject has not been read yet, so the link has to resolve a reference that points
        // forward.
        writer.WriteUInt16(static_cast<uint16_t>(3 - id));
    }
    writer.Flush();
    SendToA(Content(stream));
    // This reference keeps the first reply alive after the link is gone, so that its state can
    // still be checked.
    CSharedRef<CNetMessage> first(PeerOf(m_A)->FindReceived(reply, 1));
    ASSERT_TRUE(first);
    ASSERT_EQ(static_cast<CReplyMessage*>(first.Get())->m_Subject.Get(), PeerOf(m_A)->FindReceived(reply, 2));
    m_A.ReleaseAndClose();
    // Reset as the link went, the cycle is broken: nothing of it is left behind.
    EXPECT_TRUE(first->IsClosed());
    EXPECT_FALSE(static_cast<CReplyMessage*>(first.Get())->m_Subject);
}

TEST_F(RawPeerTest, TheStreamIsReassembledInOrder)
{
    CNetPeer* peer = PeerOf(m_A);
    // The last argument is the chunk's offset in the stream. Bytes 2 and 3 come first and must
    // wait, because 0 and 1 are not here yet.
    SendToA(UpdateDatagram(1, {}, {'c', 'd'}, 2));
    EXPECT_EQ(peer->m_receiveBuffer.GetDataSize(), 0u);
    SendToA(UpdateDatagram(2, {}, {'a', 'b'}, 0));
    // It has a new sequence, so it is not skipped as a duplicate datagram; only the offset shows
    // that these bytes were already delivered.
    SendToA(UpdateDatagram(3, {}, {'a', 'b'}, 0)); // a resend of what arrived already
    SendToA(UpdateDatagram(4, {}, {'e'}, 4));
    EXPECT_EQ(Content(peer->m_receiveBuffer), (Bytes{'a', 'b', 'c', 'd', 'e'}));
}

TEST_F(RawPeerTest, MalformedDatagramsDropThePeerAndNothingElse)
{
    const std::vector<Bytes> malformed = {
        {0, 1},                                            // cut in the sequence
        {0, 1, 0, 0, 0, 0, 0},                             // cut in the acknowledgement
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'a'},         // a chunk longer than the rest
        UpdateDatagram(1, {{true, 99, 1, {}}}),            // a class without a factory
        UpdateDatagram(1, {{true, kChat, 1, {'n', 'o'}}}), // a text without its zero byte
        UpdateDatagram(1, {{true, 15, 1, {0xFF, 0xFF, 0xFF, 0x7F}}}), // a list count past the end
        UpdateDatagram(1, {{true, kChat, 1, ChatPayload("x")}, {true, kChat, 2, {}}}),
    };
    for (const Bytes& datagram : malformed) {
        // Each datagram drops the peer, so it is added again with a fresh history, which is why
        // sequence 1 can be used again. In the first round the peer still exists, and adding its
        // address again must not leave a second link behind.
        m_A->AddClient(m_RawAddress, 77, 6250);
        m_Report.Clear();
        SendToA(datagram);
        EXPECT_TRUE(m_Report.Has("ERROR: client " + FormatNetAddressText(m_RawAddress) + " sent incorrect update"))
            << datagram.size();
        EXPECT_EQ(m_A->CountPeerLinks(), 0u);
    }
    // The counter covers peers dropped for bad data as well as for silence.
    EXPECT_EQ(m_A->m_TimedOut, static_cast<int>(malformed.size()));
}

TEST_F(RawPeerTest, OtherDatagramsAreReportedOrIgnored)
{
    struct Case {
        Bytes datagram;
        const char* report;
    };
    const Case cases[] = {
        {{}, "ZERO length packet received from "},
        {{3, 0, 0, 0, 0}, "ERROR: Can`t handle get info"},
        {{4}, "ERROR: Can`t handle login"},
        {{5}, "ERROR: Can`t handle info"},
        {{6}, "ERROR: Can`t handle accepted"},
        {{7}, "ERROR: Can`t handle rejected"},
        {{0xFF}, "ERROR: Can`t handle master packet"},
    };
    for (const Case& c : cases) {
        m_Report.Clear();
        SendToA(c.datagram);
        EXPECT_TRUE(m_Report.Has(c.report)) << c.report;
    }
    m_Report.Clear();
    SendToA({2, 1, 2, 3});
    // A whole disconnect is the type byte 1 and the four-byte link id. Neither of these two
    // matches 77, so the peer must stay.
    SendToA({1, 0}); // a disconnect cut short
    SendToA({1, 1, 0, 0, 0}); // a disconnect with another link id
    EXPECT_EQ(m_Report.Text(), "");
    EXPECT_EQ(m_A->CountPeerLinks(), 1u);

    CUdpSocket stranger;
    // Port 0 lets the system pick a free port, so the sender's address is not one of A's peers.
    stranger.Open(0);
    stranger.SendTo(m_A->GetAddress(), Stream(UpdateDatagram(1, {})));
    m_A->Receive(0.0);
    EXPECT_TRUE(m_Report.Has("ERROR: Update from unknown host"));
}

TEST_F(LinkTest, AcknowledgementsAloneKeepPeersAliveAndSilenceDropsThem)
{
    Connect();
    // With no records or stream data, the datagrams carry only acknowledgements. Two minutes is
    // well past the 61 s of silence that drop the peer below.
    Pump(120.0, 0.1);
    EXPECT_FALSE(m_Report.Has("TIMEOUT"));
    EXPECT_EQ(m_A->CountPeerLinks(), 1u);
    const std::string b = FormatNetAddressText(m_B->GetAddress());
    for (int i = 0; i < 610; ++i) {
        // B is not run here, so it sends nothing: 610 steps of 0.1 s are 61 s of silence.
        m_A->Receive(0.1);
    }
    EXPECT_TRUE(m_Report.Has("TIMEOUT client, drop " + b));
    EXPECT_TRUE(m_Report.Has("REMOVE client " + b));
    EXPECT_EQ(m_A->m_TimedOut, 1);
    EXPECT_EQ(m_A->CountPeerLinks(), 0u);
}

TEST_F(LinkTest, TheRoundTripEstimateFollowsTheLink)
{
    Connect();
    CNetPeer* peer = PeerOf(m_A);
    // Before any measurement both values start at 5 s, so a loss on a new link is noticed only
    // after that long.
    EXPECT_FLOAT_EQ(peer->GetRoundTripMean(), 5.0f);
    EXPECT_FLOAT_EQ(peer->GetResendTimeout(), 5.0f);
    Pump(10.0);
    EXPECT_LT(peer->GetRoundTripMean(), 0.1f);
    EXPECT_LT(peer->GetResendTimeout(), 0.5f);
    EXPECT_EQ(peer->CountLostDatagrams(), 0u);
}

TEST_F(LinkTest, APeerWithTooMuchWaitingToSendIsDropped)
{
    Connect();
    // Exactly kMaxOutgoing bytes are already too many, so a sender must stay below that amount.
    const Bytes stream(CNetPeer::kMaxOutgoing, 1);
    PeerOf(m_A)->m_sendBuffer.WriteFast(stream.data(), stream.size());
    m_A->Receive(0.01);
    EXPECT_EQ(m_A->m_TimedOut, 1);
}

TEST_F(LinkTest, RemovedIdsWaitInQuarantine)
{
    Connect();
    CChatMessage* first = m_A->Publish<CChatMessage>();
    Pump(0.2);
    ASSERT_NE(PeerOf(m_B)->FindReceived(kChat, 1), nullptr);
    m_A->Withdraw(first);
    Pump(0.2);
    m_A->Publish<CChatMessage>();
    Pump(0.2);
    // A reused id could be confused with the old object by datagrams still on their way, so the
    // second chat gets id 2.
    EXPECT_NE(PeerOf(m_B)->FindReceived(kChat, 2), nullptr) << "id 1 is not handed out again at once";
    m_A->Withdraw(m_A->m_Published[0].first.Get());
    // Steps of 0.5 s cover the wait in about 320 rounds. After it, one of the two old ids must be
    // given out again instead of 3.
    Pump(160.0, 0.5);
    m_A->Publish<CChatMessage>();
    Pump(0.5);
    CNetPeer* peer = PeerOf(m_B);
    EXPECT_TRUE(peer->FindReceived(kChat, 1) != nullptr || peer->FindReceived(kChat, 2) != nullptr);
    EXPECT_EQ(peer->FindReceived(kChat, 3), nullptr);
}

TEST_F(LinkTest, LostRemovalsAreSentAgain)
{
    CRelay relay(m_A->GetAddress(), m_B->GetAddress());
    m_A->AddClient(relay.AddressFor(0), 77, 12500);
    m_B->AddClient(relay.AddressFor(1), 77, 12500);
    auto pump = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.01) {
            m_A->Receive(0.01);
            relay.Pump();
            m_B->Receive(0.01);
            relay.Pump();
        }
    };
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    // Besides delivering the chat, these two seconds let the link measure the round trip, so that
    // the losses below are noticed within two seconds instead of after the initial 5 s timeout.
    pump(2.0);
    ASSERT_EQ(m_B->Count(NetRecordKind::Add, kChat), 1);

    // Direction 0 is from A to B. B's datagrams still pass, so A keeps hearing from its peer while
    // its own removal is lost.
    relay.m_Fate = [](int direction, const Bytes&) { return direction == 0 ? CRelay::kDrop : CRelay::kPass; };
    m_A->Withdraw(chat);
    pump(2.0);
    EXPECT_EQ(m_B->Count(NetRecordKind::Remove, kChat), 0);
    EXPECT_GT(PeerOf(m_A)->CountLostDatagrams(), 0u);
    // Without a fate function the relay passes everything on, so the removal arrives only if A
    // sends it again.
    relay.m_Fate = nullptr;
    pump(2.0);
    EXPECT_EQ(m_B->Count(NetRecordKind::Remove, kChat), 1);
}

TEST_F(LinkTest, ReferencesResolveToTheReceivedObjectsOnBothSides)
{
    Connect();
    auto* offer = m_A->Publish<CObjectListMessage>(0);
    // Priority 5 against 0 puts the item ahead of the offer that refers to it.
    auto* item = m_A->Publish<CPacketMessage>(5);
    item->m_Payload.Write("sword", 5);
    offer->m_Items.emplace_back(item);
    auto* file = m_A->Publish<CIndexedTextMessage>(5);
    file->m_Name = "quest.txt";
    Pump(0.3);

    CNetPeer* fromA = PeerOf(m_B);
    auto* offerCopy = dynamic_cast<CObjectListMessage*>(fromA->FindReceived(static_cast<int>(NetMessageClass::ObjectList), 1));
    ASSERT_NE(offerCopy, nullptr);
    ASSERT_EQ(offerCopy->m_Items.size(), 1u);
    EXPECT_EQ(offerCopy->m_Items[0].Get(), fromA->FindReceived(static_cast<int>(NetMessageClass::Packet), 1));

    // B asks for A's file: on A the reference is A's own object.
    auto* fileCopy = fromA->FindReceived(static_cast<int>(NetMessageClass::IndexedText), 1);
    ASSERT_NE(fileCopy, nullptr);
    auto* reply = m_B->Publish<CReplyMessage>();
    reply->m_Subject.Assign(fileCopy);
    Pump(0.3);
    auto* replyCopy = dynamic_cast<CReplyMessage*>(PeerOf(m_A)->FindReceived(static_cast<int>(NetMessageClass::Reply), 1));
    ASSERT_NE(replyCopy, nullptr);
    // The reference must lead to the very object A published, not to a copy of it.
    EXPECT_EQ(replyCopy->m_Subject.Get(), file);
}

TEST_F(LinkTest, PortsTalkThroughThePeersStreams)
{
    Connect();
    CSharedRef<CNetPort> portA(NewSharedObject<CNetPort>(PeerOf(m_A)));
    CSharedRef<CNetPort> portB(NewSharedObject<CNetPort>(PeerOf(m_B)));
    CStateStream message;
    message.Write("login", 5);
    ASSERT_TRUE(portA->Post(message));
    Pump(0.2);
    // Pull takes over what has arrived in the peer's stream; only then can Receive hand out the
    // message.
    portB->Pull();
    CStateStream received;
    ASSERT_TRUE(portB->Receive(received));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received.GetBuffer()), 5), "login");

    // When the link lets its peer go, the port sees it gone.
    m_A->RemoveClient(PeerOf(m_A));
    EXPECT_FALSE(portA->IsConnected());
    EXPECT_FALSE(portA->Post(message));
}

TEST_F(LinkTest, ALinkThatGoesAwayDisconnectsItsPeers)
{
    Connect();
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    chat->m_Text = "bye";
    Pump(0.2);
    // Dropping the test's reference ends the link, which sends its disconnect on the way out. One
    // Receive on B is then enough, without waiting for the timeout.
    m_A.Release();
    m_B->Receive(0.01);
    EXPECT_EQ(m_B->m_Disconnected, 1);
    EXPECT_EQ(m_B->CountPeerLinks(), 0u);
    EXPECT_EQ(m_B->Count(NetRecordKind::Remove, kChat), 1) << "what the peer sent is withdrawn";
}

TEST_F(RawPeerTest, APeerCannotMakeTheLinkKeepUnboundedData)
{
    // Overlapping stream pieces ahead of what the link expects, each at its own offset, so that
    // none ever completes.
    uint16_t sequence = 1;
    for (int i = 0; i < 200 && m_A->CountPeerLinks() == 1; ++i) {
        // Offsets start at 1, so byte 0 never comes and no piece can be delivered. The loop stops
        // as soon as the link drops the peer.
        SendToA(UpdateDatagram(sequence++, {}, Bytes(255, 1), static_cast<uint16_t>(1 + i)));
    }
    EXPECT_EQ(m_A->CountPeerLinks(), 0u) << "the pieces waiting for their turn are bounded";

    // Removal markers of ever new ids: each costs the receiver an entry.
    m_A->AddClient(m_RawAddress, 77, 6250);
    sequence = 1;
    uint16_t id = 1;
    for (int i = 0; i < 100 && m_A->CountPeerLinks() == 1; ++i) {
        std::vector<CCraftedRecord> records;
        // 255 is the most the one-byte record count can hold. 100 datagrams use at most 25,500
        // ids, so the 16-bit id does not wrap and each marker is new.
        for (int r = 0; r < 255; ++r) {
            records.push_back({false, kChat, id++, {}});
        }
        SendToA(UpdateDatagram(sequence++, records));
    }
    EXPECT_EQ(m_A->CountPeerLinks(), 0u) << "the objects a peer makes the link keep are bounded";
    // The peer must not be dropped too early: more ids than the limit were used before it went.
    EXPECT_GT(id, CNetPeer::kMaxReceivedObjects);
}

TEST_F(RawPeerTest, ALinkThatGoesAwaySendsItsDisconnect)
{
    m_A.Release();
    // Type 1 and then the link id 77 as four bytes, lowest first.
    EXPECT_EQ(NextDatagram(), (Bytes{1, 77, 0, 0, 0}));
}

TEST_F(LinkTest, HandlersRegisteredForAClassRunInOrder)
{
    Connect();
    std::vector<std::string> calls;
    // Two handlers for the same class and kind must both run, in the order they were registered.
    m_B->RegisterHandlerFor<CChatMessage>(NetRecordKind::Add, [&calls](CNetLink&, CNetMessage* object) {
        calls.push_back("first " + static_cast<CChatMessage*>(object)->m_Text);
    });
    m_B->RegisterHandlerFor<CChatMessage>(NetRecordKind::Add, [&calls](CNetLink& link, CNetMessage*) {
        // While a handler runs, the current link and peer must be set, so that code called from it
        // can find them.
        calls.push_back(CNetPeer::GetCurrent() != nullptr && CNetLink::GetCurrent() == &link ? "second" : "no peer");
    });
    m_A->Publish<CChatMessage>()->m_Text = "x";
    Pump(0.2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first x", "second"}));
}

TEST(LinkSequenceTest, SequenceZeroIsNeverSent)
{
    // Only the low 16 bits count, so the first sequence is 0xFFFF. The next is 1, because an
    // acknowledgement of 0 means that nothing was received.
    CFixedClock clock(0x2FFFF);
    CSharedRef<CTestLink> link(NewSharedObject<CTestLink>());
    CUdpSocket raw;
    raw.Open(FreeUdpPort());
    link->AddClient(Loopback(raw.GetLocalPort()), 77, 6250);
    std::vector<int> sequences;
    for (int i = 0; i < 3; ++i) {
        link->Receive(0.05);
        CMemBufferStream buffer;
        CNetAddress from;
        ASSERT_TRUE(raw.ReceiveFrom(from, buffer));
        sequences.push_back(buffer.GetStart()[1] | buffer.GetStart()[2] << 8);
    }
    // A peer that has received nothing acknowledges 0; that acknowledges none of the three.
    raw.SendTo(link->GetAddress(), Stream(UpdateDatagram(9, {})));
    link->Receive(0.0);
    EXPECT_EQ(sequences, (std::vector<int>{0xFFFF, 1, 2}));
    // If 0 were taken for a real sequence, the mask or the number itself could wrongly clear one
    // of these three.
    EXPECT_EQ(link->GetPeer(0)->CountWaitingDatagrams(), 3u);
}

TEST_F(RawPeerTest, DamagedDatagramsNeverEndTheProcess)
{
    // Good datagrams with references and lists, then each damaged in many seeded ways.
    std::vector<Bytes> good = {
        UpdateDatagram(1, {{true, 15, 1, {3, 0, 0, 0, 0, 16, 1, 0, 16, 2, 0, 16, 3, 0, 9, 0, 0, 0, 1, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}),
        UpdateDatagram(2, {{true, 12, 1, Bytes(69, 4)}, {false, 6, 1, {}}, {true, 16, 4, {2, 0, 'a', 'b'}}}, {'s', 't'}, 0),
        UpdateDatagram(3, {{true, 1, 1, {'a', 0, 'b', 0, 1, 0, 0, 0, 1, 5, 0, 0, 0, 6, 0, 0, 0}}}),
    };
    uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint16_t sequence = 10;
    for (int round = 0; round < 3000; ++round) {
        Bytes datagram = good[round % good.size()];
        // Each copy gets a fresh sequence; with the old one it would be skipped as a duplicate
        // before its damage was read.
        datagram[1] = static_cast<uint8_t>(sequence);
        datagram[2] = static_cast<uint8_t>(sequence++ >> 8);
        const int damage = static_cast<int>(next() % 3);
        if (damage == 0) {
            // The new length runs from 0 to one less than the full size, so even an empty datagram
            // can occur.
            datagram.resize(next() % datagram.size());
        } else {
            for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips) {
                // Damage starts at byte 3 and leaves the type and sequence whole, so that the
                // datagram still reaches the code that reads updates.
                datagram[3 + next() % (datagram.size() - 3)] = static_cast<uint8_t>(next());
            }
        }
        if (m_A->CountPeerLinks() == 0) {
            m_A->AddClient(m_RawAddress, 77, 6250);
        }
        SendToA(datagram);
        // Here time passes, so A also sends with whatever the damaged acknowledgements and objects
        // left behind.
        m_A->Receive(0.05);
    }
    if (m_A->CountPeerLinks() > 0) {
        m_A->RemoveClient(m_A->GetPeer(0));
    }
    EXPECT_EQ(m_A->CountPeerLinks(), 0u);
    EXPECT_GT(m_A->m_TimedOut, 100) << "most damage is found and drops the peer";
}

TEST_F(RawPeerTest, ALostStateIsSentAgainOnlyWhenNothingNewerIsOnItsWay)
{
    // Nothing is ever acknowledged: every datagram is lost after the first resend timeout (5 s).
    auto recordsSentDuring = [this](double seconds) {
        int carrying = 0;
        for (double t = 0; t < seconds; t += 0.04) {
            m_A->Receive(0.04);
            for (Bytes datagram = NextDatagram(); !datagram.empty(); datagram = NextDatagram()) {
                // Byte 12 is the record count; datagrams with only an acknowledgement are not
                // counted.
                carrying += datagram[12] > 0 ? 1 : 0;
            }
        }
        return carrying;
    };
    CChatMessage* chat = m_A->Publish<CChatMessage>();
    EXPECT_EQ(recordsSentDuring(0.1), 1);
    // The first copy counts as lost about 5 s after it was sent, and the window ends long before
    // the second could be.
    EXPECT_EQ(recordsSentDuring(5.0), 1) << "the lost state is sent again";

    chat->RaiseVersion();
    EXPECT_EQ(recordsSentDuring(0.1), 1);
    // Two datagrams are now lost: the resend and the newer state. Only the newer is sent again.
    EXPECT_EQ(recordsSentDuring(5.2), 1);
}

TEST_F(LinkTest, LocalPeersGetTheLocalRate)
{
    const uint8_t host[4] = {192, 168, 1, 7};
    // Set before the rates are asked for, since a neighbour is recognised by sharing the first
    // three bytes of this address.
    m_A->GetSocket().SetLocalHostAddress(host);
    const uint8_t neighbour[4] = {192, 168, 1, 9};
    const uint8_t remote[4] = {10, 0, 0, 1};
    EXPECT_EQ(m_A->GetRateFor(Loopback(8888)), g_netLocalRate);
    EXPECT_EQ(m_A->GetRateFor(CNetAddress::FromIp(neighbour, 8888)), 12500);
    EXPECT_EQ(m_A->GetRateFor(CNetAddress::FromIp(remote, 8888)), 2500);

    // The send period follows the rate, held to 500..50000 bytes per second.
    CNetPeer* peer = m_A->AddClient(CNetAddress::FromIp(remote, 8888), 1, 100);
    // The period is 250 divided by the rate: 100 is raised to 500 and gives 0.5 s, a million is
    // cut to 50000 and gives 0.005 s. The 6250 used by RawPeerTest gives 0.04 s.
    EXPECT_FLOAT_EQ(peer->GetSendPeriod(), 0.5f);
    peer->SetRate(1000000);
    EXPECT_FLOAT_EQ(peer->GetSendPeriod(), 0.005f);
}
