/*
 * Pins down how the in-memory stream treats position, size, capacity and single bits. Reads,
 * writes and seeks share one position, and a short read or a bad seek clears a flag for the caller
 * to check. Bits gather in an open byte that value writes go past, so bits and values have to be
 * read back in the order they were written.
 */
#include "core/streams/MemoryStream.h"

#include <gtest/gtest.h>

#include <vector>
#include "support/StreamBytes.h"

namespace {

TEST(MemoryStream, ShortReadGivesZerosAndClearsTheOkFlag)
{
    CMemoryStream stream;
    stream.Write("\x11\x22", 2);
    stream.Seek(0);
    // Filled with 0xEE so that zeros after the read prove that Read wrote them, even for the two
    // bytes it could not supply.
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(stream.Read(buffer, 4), 2);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x11, 0x22, 0, 0}));
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.Seek(10);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    stream.Reset();
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.GetCapacity(), 0);
}

TEST(MemoryStream, CapacityGrowsToTwiceTheSum)
{
    CMemoryStream stream;
    uint8_t bytes[15] = {};
    stream.Write(bytes, 10);
    EXPECT_EQ(stream.GetCapacity(), 20);
    stream.Write(bytes, 15);
    // The growth counts the old capacity, not the old size: (0 + 10) * 2 = 20, then (20 + 15) * 2
    // = 70, where the size would give 50.
    EXPECT_EQ(stream.GetCapacity(), 70);
    EXPECT_EQ(stream.GetSize(), 25);
}

TEST(MemoryStream, WritingPastAGapGetsRoom)
{
    CMemoryStream stream;
    stream.Seek(100);
    stream.WriteUInt8(5);
    EXPECT_EQ(stream.GetSize(), 101);
    EXPECT_GE(stream.GetCapacity(), 101);
    // A negative target is refused, and the position goes to 0 rather than staying at 101.
    stream.Seek(-3);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(MemoryStream, SetSizeKeepsContentAndAllocateDiscardsIt)
{
    CMemoryStream stream;
    stream.Write("abcd", 4);
    stream.SetSize(2);
    EXPECT_EQ(stream.GetSize(), 2);
    EXPECT_EQ(stream.GetPosition(), 0);
    stream.SetSize(100);
    EXPECT_EQ(stream.GetCapacity(), 100 / 2 + 100 + 16);
    // Shrinking to 2 left the old bytes in the buffer and growing to 100 carried them over, so the
    // 'd' at index 3 is still there.
    EXPECT_EQ(stream.GetBuffer()[3], 'd');

    stream.Allocate(10);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.GetCapacity(), 166); // large enough already
    CMemoryStream fresh;
    fresh.Allocate(7);
    EXPECT_EQ(fresh.GetCapacity(), 7);

    CMemoryStream copy;
    copy.WriteUInt8(9);
    copy.CopyFrom(stream);
    EXPECT_EQ(copy.GetSize(), 10);
    EXPECT_EQ(copy.GetPosition(), 0);
}

TEST(MemoryStream, BitsFillBytesFromTheLowestBitAndInterleaveWithValues)
{
    CMemoryStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.WriteBit(true);
    stream.WriteUInt8(0xAA); // lands after the open bit byte
    // The bits 1, 0, 1 gave 0x05; these five fill bits 3 to 7 with 0xF8, which makes 0xFD.
    stream.WriteBits(0x1F, 5);
    stream.WriteBits(0x3, 2); // the first byte is full: these open a new one
    stream.WriteUInt16(0xBBCC);
    stream.FlushBits();
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0xFD, 0xAA, 0x03, 0xCC, 0xBB}));

    stream.Seek(0);
    EXPECT_TRUE(stream.ReadBit());
    EXPECT_FALSE(stream.ReadBit());
    EXPECT_TRUE(stream.ReadBit());
    EXPECT_EQ(stream.ReadUInt8(), 0xAA);
    EXPECT_EQ(stream.ReadBits(5), 0x1Fu);
    EXPECT_EQ(stream.ReadBits(2), 0x3u);
    EXPECT_EQ(stream.ReadUInt16(), 0xBBCC);
    EXPECT_TRUE(stream.IsOk());
}

TEST(MemoryStream, BeginBitsStartsAFreshBitByte)
{
    CMemoryStream stream;
    stream.WriteBit(true);
    // Ends the byte after one bit; without it the three bits would share one byte, 0x07.
    stream.BeginBits();
    stream.WriteBit(true);
    stream.WriteBit(true);
    stream.Seek(stream.GetSize()); // seeking stores the open byte
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0x01, 0x03}));

    stream.Seek(0);
    EXPECT_TRUE(stream.ReadBit());
    stream.BeginReadBits();
    EXPECT_EQ(stream.ReadBits(2), 3u);
}

TEST(MemoryStream, CopiesAreDeep)
{
    CMemoryStream original;
    original.WriteInt32(1);
    CMemoryStream copy = original;
    copy.Seek(0);
    copy.WriteInt32(2);
    original.Seek(0);
    EXPECT_EQ(original.ReadInt32(), 1);
}

} // namespace
