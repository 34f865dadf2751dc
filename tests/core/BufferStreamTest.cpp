/*
 * Checks byte streams over a buffer, one kind that grows in memory and one bound to a fixed block,
 * through the interface they share. Reads past the data yield zeros and set an error flag instead
 * of failing hard, and the tests look at that flag after each overrun. Length-prefixed blocks are
 * tested for their encoding, their limit and damaged prefixes. A bit writer and a byte reader
 * attach to a stream at its position, and the stream's own offset is checked once they have
 * flushed or finished.
 */
#include "core/streams/BufferStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/streams/BitWriter.h"
#include "core/streams/ByteReader.h"
#include "core/streams/FixedBufferStream.h"
#include "core/streams/MemBufferStream.h"

namespace {

// Copies all the data from the start, wherever the stream's position is.
std::vector<uint8_t> Content(const CBufferStream& stream)
{
    return std::vector<uint8_t>(stream.GetStart(), stream.GetStart() + stream.GetDataSize());
}

// Growth depends on the size needed, not on the old capacity: 40 bytes give 40 * 2 + 64 = 144.
// Moving the position past the end or reserving space grows the buffer by the same rule.
TEST(BufferStream, MemoryBufferGrowsToTwiceTheNeedPlus64)
{
    CMemBufferStream stream;
    EXPECT_EQ(stream.GetCapacity(), 32u);
    std::vector<uint8_t> bytes(40, 0x11);
    stream.WriteFast(bytes.data(), bytes.size());
    EXPECT_EQ(stream.GetCapacity(), 144u);
    EXPECT_EQ(stream.GetDataSize(), 40u);
    EXPECT_EQ(stream.GetFlags() & CBufferStream::kUnwritten, CBufferStream::kUnwritten);
    stream.SetPosition(200);
    EXPECT_EQ(stream.GetCapacity(), 200u * 2 + 64);
    stream.Reserve(1000);
    EXPECT_EQ(stream.GetCapacity(), 2064u);
}

TEST(BufferStream, ShortReadGivesWhatRemainsThenZeros)
{
    CMemBufferStream stream;
    stream.WriteFast("abc", 3);
    stream.SetPosition(0);
    uint8_t buffer[8];
    // A filler that is neither data nor zero, so the check can tell bytes the read cleared from
    // bytes it left alone.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(stream.Read(buffer, 8), 3u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
    EXPECT_TRUE(stream.HasError());
    EXPECT_EQ(stream.GetOffset(), 3u);
}

TEST(BufferStream, ReadWithMoreDataLeftTakesOnlyWhatWasAsked)
{
    CMemBufferStream stream;
    stream.WriteFast("abcdef", 6);
    stream.SetPosition(0);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(stream.Read(buffer, 2), 2u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{'a', 'b', 0xEE, 0xEE}));
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(stream.GetOffset(), 2u);
}

// The prefix holds the length doubled, with the lowest bit telling its size. Up to 127 it is one
// even byte, 127 * 2 = 0xFE; from 128 it is four bytes, low byte first, with the bit set: 128 * 2
// + 1 = 0x101 and 1000 * 2 + 1 = 0x7D1.
TEST(BufferStream, LengthBlockPrefixes)
{
    struct Case {
        size_t size;
        std::vector<uint8_t> prefix;
    };
    for (const Case& c : {Case{0, {0x00}}, Case{127, {0xFE}}, Case{128, {0x01, 0x01, 0x00, 0x00}},
                          Case{1000, {0xD1, 0x07, 0x00, 0x00}}}) {
        std::vector<uint8_t> payload(c.size);
        for (size_t i = 0; i < c.size; ++i) {
            payload[i] = static_cast<uint8_t>(i * 3);
        }
        CMemBufferStream stream;
        stream.WriteLengthBlock(payload);
        std::vector<uint8_t> content = Content(stream);
        ASSERT_EQ(content.size(), c.prefix.size() + c.size);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), content.begin())) << c.size;

        stream.SetPosition(0);
        // Starts with other content to show that reading replaces the vector and does not append
        // to it.
        std::vector<uint8_t> read = {1, 2};
        // A limit of 0 means no limit, as the block of 1000 bytes shows.
        ASSERT_TRUE(stream.ReadLengthBlock(read, 0));
        EXPECT_EQ(read, payload);
        EXPECT_FALSE(stream.HasError());
    }
}

TEST(BufferStream, LengthBlockAboveTheLimitConsumesOnlyThePrefix)
{
    CMemBufferStream stream;
    stream.WriteLengthBlock(std::vector<uint8_t>(101, 7));
    stream.SetPosition(0);
    std::vector<uint8_t> read;
    EXPECT_FALSE(stream.ReadLengthBlock(read, 100));
    EXPECT_TRUE(stream.HasError());
    // A length of 101 fits the one-byte prefix, so the offset stops at 1, with the payload unread.
    EXPECT_EQ(stream.GetOffset(), 1u);
    EXPECT_TRUE(read.empty());
}

TEST(BufferStream, LengthBlockLongerThanTheDataIsRefused)
{
    // The set low bit announces a four-byte prefix with a length of 0x7FFFFFFF, while only three
    // bytes follow.
    uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    CFixedBufferStream stream(bytes, sizeof(bytes));
    std::vector<uint8_t> read;
    EXPECT_FALSE(stream.ReadLengthBlock(read, 0));
    EXPECT_TRUE(stream.HasError());
    // The claimed length must be compared with the data before the vector grows.
    EXPECT_LT(read.capacity(), 16u);

    // The low bit of 0x03 calls for four prefix bytes, but there are two.
    uint8_t cut[] = {0x03, 0x00};
    CFixedBufferStream cutPrefix(cut, sizeof(cut));
    EXPECT_FALSE(cutPrefix.ReadLengthBlock(read, 0));
    EXPECT_TRUE(cutPrefix.HasError());
}

TEST(BufferStream, FixedBlockNeitherGrowsNorOverflows)
{
    uint8_t block[6] = {1, 2, 3, 4, 0xEE, 0xEE};
    // The stream is told of four of the six bytes, so the last two act as guards against an
    // overrun.
    CFixedBufferStream stream(block, 4);
    stream.SetPosition(2);
    // Three bytes at position 2 would end at 5, past the capacity of 4. The write is dropped
    // whole: the reader below still finds 3 and 4 in place.
    stream.WriteFast("xyz", 3);
    EXPECT_TRUE(stream.HasError());
    EXPECT_EQ(block[4], 0xEE);
    EXPECT_EQ(stream.GetCapacity(), 4u);

    CFixedBufferStream reader(block, 4);
    uint8_t out[6];
    reader.ReadFast(out, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_TRUE(reader.HasError());

    CFixedBufferStream writer(block, sizeof(block), 0);
    CBitWriter bits;
    bits.Attach(writer, 100); // more than the block holds
    for (int i = 0; i < 10; ++i) {
        bits.WriteByte(0x55);
    }
    bits.Flush();
    EXPECT_TRUE(writer.HasError());
    EXPECT_EQ(writer.GetDataSize(), sizeof(block));
}

// A bit byte takes its place when its first bit is written and fills from the lowest bit, while
// whole bytes go behind it. The 0 and the seven ones make 0xFE at index 0, 'a' and 'b' follow, and
// the next three bits open a new byte at index 3.
TEST(BufferStream, BitWriterPlacesBitBytesWhereTheirFirstBitFalls)
{
    CMemBufferStream stream;
    CBitWriter writer;
    writer.Attach(stream, 16);
    writer.WriteBits(0, 1);
    writer.WriteByte('a');
    writer.WriteBits(0x7F, 7); // fills the bit byte
    writer.WriteByte('b');     // lands after it
    writer.WriteBits(0x5, 3);  // the ninth bit: a new bit byte after 'b'
    writer.Flush();
    EXPECT_EQ(Content(stream), (std::vector<uint8_t>{0xFE, 'a', 'b', 0x05}));
    EXPECT_EQ(stream.GetOffset(), 4u);

    stream.SetPosition(0);
    CByteReader reader;
    // Asks for 10 bytes where 4 are left; the reader offers only those 4.
    reader.Attach(stream, 10);
    EXPECT_EQ(reader.Remaining(), 4u);
    uint8_t bytes[6];
    reader.Read(bytes, 6);
    EXPECT_EQ(bytes[3], 0x05);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_TRUE(stream.HasError());
    // Moves the stream past the 4 bytes that existed, not the 6 that were asked for.
    reader.Finish();
    EXPECT_EQ(stream.GetOffset(), 4u);
}

TEST(BufferStream, CopyDuplicatesBufferAndPositions)
{
    CMemBufferStream original;
    original.WriteFast("hello", 5);
    original.SetPosition(2);
    CMemBufferStream copy(original);
    EXPECT_EQ(copy.GetOffset(), 2u);
    EXPECT_NE(copy.GetStart(), original.GetStart());
    // Overwrites from the copied position 2, so the result also shows that the original has a
    // buffer of its own.
    copy.WriteFast("LL", 2);
    EXPECT_EQ(Content(copy), (std::vector<uint8_t>{'h', 'e', 'L', 'L', 'o'}));
    EXPECT_EQ(Content(original), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    original = copy;
    EXPECT_EQ(Content(original), Content(copy));
    EXPECT_NE(copy.GetStart(), original.GetStart());
}

TEST(BufferStream, ClearEmptiesTheStream)
{
    CMemBufferStream stream;
    stream.WriteFast("abc", 3);
    // Data and an error are both set first, so that Clear works on a used stream.
    stream.SetError();
    stream.Clear();
    EXPECT_EQ(stream.GetDataSize(), 0u);
    EXPECT_EQ(stream.GetOffset(), 0u);
    EXPECT_EQ(stream.GetFlags(), 6);
}

TEST(BufferStream, HostileLengthBlocksNeverCrash)
{
    // The fixed seed repeats the same 3000 inputs, each of 0 to 39 bytes.
    std::mt19937 random(1109);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(random() % 40);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        CFixedBufferStream stream(bytes.data(), bytes.size());
        std::vector<uint8_t> read;
        // No limit in about two rounds of three, otherwise a limit below 50.
        size_t limit = random() % 3 ? 0 : random() % 50;
        // The loop ends because each block read consumes at least its one-byte prefix.
        while (stream.ReadLengthBlock(read, limit)) {
            EXPECT_LE(read.size(), bytes.size());
        }
        EXPECT_LE(read.size(), bytes.size());
    }
}

} // namespace
