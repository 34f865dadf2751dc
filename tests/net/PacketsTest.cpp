/*
 * Checks the packet formats from the outside in: compression of a packet, the length prefix of a
 * block, the session record, and the advertisement and server list built from such records. Most
 * tests write something, compare it with bytes spelled out by hand and read it back; the others
 * feed in damaged input that has to be refused. Blocks and texts share one prefix scheme, in which
 * the lowest bit tells whether the prefix takes one byte or four.
 */
#include <gtest/gtest.h>

#include "core/streams/FixedBufferStream.h"
#include "net/NetTestSupport.h"
#include "net/packets/MasterServerList.h"
#include "net/packets/PacketBlock.h"
#include "net/packets/PacketCompression.h"
#include "support/SampleSessionInfo.h"
#include "support/StreamBytes.h"

using namespace nettest;

namespace {

// Lowest byte first: 200001 is 0x30D41 and becomes 0x41, 0x0D, 0x03, 0.
Bytes Prefix(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

} // namespace

TEST(PacketCompressionTest, DecompressGivesBackTheSourceBytes)
{
    Bytes game;
    for (int i = 0; i < 5000; ++i) {
        game.push_back(static_cast<uint8_t>(i % 7 == 0 ? i : 'a' + i % 5));
    }
    // One codec on each side serves all four packets, so whatever a codec keeps from one packet to
    // the next has to agree at both ends. The packet sent twice in a row covers that case.
    CLZCodec sender;
    CLZCodec receiver;
    for (const Bytes& packet : {Bytes{}, Bytes{42}, game, game}) {
        CMemoryStream source = StreamOf(packet);
        CMemoryStream compressed;
        CompressPacket(source, sender, compressed);
        // The stream has to be back at its start, because it goes straight to DecompressPacket
        // without a seek.
        EXPECT_EQ(compressed.GetPosition(), 0);
        CMemoryStream restored;
        ASSERT_TRUE(DecompressPacket(compressed, receiver, restored));
        EXPECT_EQ(restored.GetPosition(), 0);
        EXPECT_EQ(StreamBytes(restored), packet);
    }
}

TEST(PacketCompressionTest, RefusesAPacketThatAnnouncesTooManyBytes)
{
    for (int32_t length : {-1, kMaxDecompressedPacket + 1, INT32_MAX}) {
        // Holds the four length bytes and nothing else; the restored stream must not have grown to
        // the announced size.
        CMemoryStream bad = StreamOf(Prefix(static_cast<uint32_t>(length)));
        CMemoryStream restored;
        CLZCodec codec;
        EXPECT_FALSE(DecompressPacket(bad, codec, restored)) << length;
        EXPECT_EQ(restored.GetSize(), 0);
    }
    // The announced length of 10 is within the limit, so it is the data behind it that makes this
    // packet fail.
    CMemoryStream truncated = StreamOf({10, 0, 0, 0, 0xFF});
    CMemoryStream restored;
    CLZCodec codec;
    EXPECT_FALSE(DecompressPacket(truncated, codec, restored));
}

TEST(PacketBlockTest, PrefixIsOneByteUpTo127BytesElseFour)
{
    struct Case {
        size_t size;
        Bytes prefix;
    };
    // A short length is doubled, which leaves the lowest bit clear: 127 gives 254. At 128 the
    // doubled value no longer fits a byte, so it is written in four with the lowest bit set: 2 *
    // 128 + 1 is 257, or 0x01, 0x01, 0, 0.
    const Case cases[] = {{0, {0}}, {127, {254}}, {128, {0x01, 0x01, 0, 0}}, {100000, Prefix(200001)}};
    for (const Case& c : cases) {
        CMemoryStream block = StreamOf(Bytes(c.size, 9));
        CMemoryStream target;
        WritePacketBlock(target, block);
        Bytes written = StreamBytes(target);
        ASSERT_EQ(written.size(), c.prefix.size() + c.size);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(c.prefix.size())), c.prefix);

        target.Seek(0);
        // Starts with old bytes and a failed state, to show that a successful read replaces the
        // content, rewinds the stream and clears the failure.
        CMemoryStream read = StreamOf({1, 2, 3});
        read.SetOk(false);
        ASSERT_TRUE(ReadPacketBlock(target, read)) << c.size;
        EXPECT_EQ(StreamBytes(read), Bytes(c.size, 9));
        EXPECT_EQ(read.GetPosition(), 0);
        EXPECT_TRUE(read.IsOk());
    }
}

TEST(PacketBlockTest, RefusesBlocksAboveTheLimitOrPastTheEnd)
{
    // 200003 is 2 * 100001 + 1, one byte more than the largest block that the test above reads.
    // The data is all there, so the limit alone refuses it.
    Bytes tooLong = Prefix(200003);
    tooLong.resize(4 + 100001, 0);
    CMemoryStream source = StreamOf(tooLong);
    CMemoryStream target = StreamOf({5});
    EXPECT_FALSE(ReadPacketBlock(source, target));
    EXPECT_EQ(StreamBytes(target), Bytes{5}) << "a refused block leaves the target alone";

    // In turn: no prefix at all, a prefix whose lowest bit asks for four bytes where there are
    // two, and a block of 20 / 2 = 10 bytes with two present.
    for (const Bytes& bad : {Bytes{}, Bytes{0x01, 0x10}, Bytes{20, 1, 2}}) {
        CMemoryStream short_ = StreamOf(bad);
        EXPECT_FALSE(ReadPacketBlock(short_, target));
    }
}

TEST(SessionInfoTest, WritesTheFieldsInOrder)
{
    CMemBufferStream stream;
    SampleSessionInfo().Write(stream);
    // Starts with the installation id 0x01020304, lowest byte first, and another number of four
    // bytes. The 24 is the doubled length of the 12 characters that follow, just as 16 stands for
    // the 8 of the quest. Neither text has a zero byte at its end.
    Bytes expected = {4, 3, 2, 1, 77, 0, 0, 0, 24};
    expected.reserve(64);
    const std::string name = "Ann's island";
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(16);
    const std::string quest = "The Well";
    expected.insert(expected.end(), quest.begin(), quest.end());
    expected.insert(expected.end(), {2, 8, 1, 4, 0x07, 0xAD, 0xC0, 0xDE});
    EXPECT_EQ(nettest::Content(stream), expected);

    stream.SetPosition(0);
    CSessionInfo read;
    ASSERT_TRUE(read.Read(stream));
    EXPECT_EQ(read.m_Name, name);
    EXPECT_EQ(read.m_Quest, quest);
    EXPECT_EQ(read.m_Kind, 4);
    EXPECT_EQ(read.m_Password, 1);
    EXPECT_EQ(read.m_InstallationId, 0x01020304);
    EXPECT_EQ(read.m_Tag, CSessionInfo::kTag);
}

TEST(SessionInfoTest, TextLengthsAndTheirLimit)
{
    struct Case {
        size_t length;
        Bytes prefix;
        bool reads;
    };
    // Texts use the block prefix but a lower limit: 256 characters, written as 513, still read,
    // while 257, written as 515, do not. Writing does not enforce the limit; the read does.
    const Case cases[] = {{127, {254}, true}, {128, {0x01, 0x01, 0, 0}, true}, {256, {0x01, 0x02, 0, 0}, true},
                          {257, {0x03, 0x02, 0, 0}, false}};
    for (const Case& c : cases) {
        CSessionInfo info;
        info.m_Name = std::string(c.length, 'n');
        CMemBufferStream stream;
        info.Write(stream);
        Bytes bytes = nettest::Content(stream);
        // The name's prefix comes after two numbers of four bytes each, hence the 8.
        EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(c.prefix.size())), c.prefix);
        stream.SetPosition(0);
        CSessionInfo read;
        EXPECT_EQ(read.Read(stream), c.reads) << c.length;
    }

    CMemBufferStream stream;
    CSessionInfo info = SampleSessionInfo();
    info.m_Name = "tab\there\nline";
    info.Write(stream);
    stream.SetPosition(0);
    CSessionInfo read;
    ASSERT_TRUE(read.Read(stream));
    // Tab and newline each come back as a bar, so the text keeps its length.
    EXPECT_EQ(read.m_Name, "tab|here|line");

    // A record cut anywhere fails.
    Bytes whole = nettest::Content(stream);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CMemBufferStream part = Stream(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        CSessionInfo partial;
        EXPECT_FALSE(partial.Read(part)) << cut;
    }
}

TEST(MasterServerListTest, TheAdvertisementIsTheRecordAlone)
{
    CMemBufferStream datagram;
    WriteAdvertisement(SampleSessionInfo(), datagram);
    CMemBufferStream record;
    SampleSessionInfo().Write(record);
    EXPECT_EQ(nettest::Content(datagram), nettest::Content(record));
}

TEST(MasterServerListTest, ReadsEveryEntryOfAReply)
{
    std::vector<CServerListEntry> entries(2);
    entries[0].address = Loopback(8888);
    entries[0].info = SampleSessionInfo();
    const uint8_t ip[4] = {10, 0, 0, 9};
    entries[1].address = CNetAddress::FromIp(ip, 8889);
    entries[1].info.m_Name = "Second";
    entries[1].info.m_Kind = 2;
    CMemBufferStream reply;
    WriteServerList(entries, reply);
    Bytes bytes = nettest::Content(reply);
    // The reply opens with its full size, these four bytes included. The reader compares that with
    // what arrived, so one byte less or more refuses the whole reply.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Prefix(static_cast<uint32_t>(bytes.size())));

    std::vector<CSharedRef<CServerInfoMessage>> servers;
    ASSERT_TRUE(ReadServerList(bytes.data(), bytes.size(), servers));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0]->m_Address, Loopback(8888));
    EXPECT_EQ(servers[0]->m_Name, "Ann's island");
    EXPECT_EQ(servers[0]->m_QuestName, "The Well");
    EXPECT_EQ(servers[0]->m_SessionKind, 4);
    EXPECT_EQ(servers[0]->m_Players, 2);
    EXPECT_EQ(servers[0]->m_MaxPlayers, 8);
    EXPECT_EQ(servers[0]->m_PasswordRequired, 1);
    EXPECT_EQ(servers[1]->m_Name, "Second");
    EXPECT_EQ(servers[1]->m_SessionKind, 2);

    // A reply whose length is not what arrived is ignored.
    servers.clear();
    EXPECT_FALSE(ReadServerList(bytes.data(), bytes.size() - 1, servers));
    bytes.push_back(0);
    EXPECT_FALSE(ReadServerList(bytes.data(), bytes.size(), servers));
    EXPECT_TRUE(servers.empty());
}

TEST(MasterServerListTest, AnEmptyListAddsNothingAndABadEntryEndsTheList)
{
    CMemBufferStream reply;
    WriteServerList({}, reply);
    std::vector<CSharedRef<CServerInfoMessage>> servers;
    Bytes bytes = nettest::Content(reply);
    EXPECT_TRUE(ReadServerList(bytes.data(), bytes.size(), servers));
    EXPECT_TRUE(servers.empty());

    // Two entries, the second with a name past the limit: only the first joins.
    std::vector<CServerListEntry> entries(3);
    // This is the middle one of three entries, and its 300 characters exceed the 256 a read
    // accepts. The single server found below shows that the sound third entry is lost along with
    // it, although the read still reports success.
    entries[1].info.m_Name = std::string(300, 'x');
    // Writes into the stream that held the empty list. The reader insists on a matching size, so
    // the old reply must be replaced and not added to.
    WriteServerList(entries, reply);
    bytes = nettest::Content(reply);
    ASSERT_TRUE(ReadServerList(bytes.data(), bytes.size(), servers));
    EXPECT_EQ(servers.size(), 1u);

    // A block that announces more than a server list may hold is refused.
    Bytes huge = Prefix(12);
    // 12 is the true size of these bytes, so the check of the total passes and the announced block
    // size is what gets refused.
    Bytes announced = Prefix(kMaxServerListBytes + 1);
    huge.insert(huge.end(), announced.begin(), announced.end());
    huge.insert(huge.end(), {0, 0, 0, 0});
    servers.clear();
    EXPECT_FALSE(ReadServerList(huge.data(), huge.size(), servers));
}
