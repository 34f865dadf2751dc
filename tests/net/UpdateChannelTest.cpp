/*
 * Checks the bit and byte layout that CUpdateChannel writes, and that a second channel turns it
 * back into the same values. A write yields output A, coded against the creation state in baseline
 * A, and output B, coded against the latest state in baseline B; a reader must hold the same
 * baseline and repeat the writer's calls in order. Bits fill a group byte from the lowest up: a
 * block bit of 1 means the block equals the baseline, and after a 0 each whole 4-byte word has a
 * bit of its own. End closes a write or a read and tells whether the input sufficed.
 */
#include "net/UpdateChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "support/StreamBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes one block into a channel with the given mode and ends it.
void WriteBlock(CUpdateChannel& channel, const Bytes& block, bool keepA)
{
    // With keepA false this is a full write that sets both baselines to the block. With true,
    // baseline A is left alone, so output A stays coded against the creation state while baseline
    // B moves on.
    channel.BeginWrite(keepA);
    channel.Write(block.data(), static_cast<int>(block.size()));
    channel.End();
}

// Reads one block of the given length from the input against A or B.
Bytes ReadBlock(CUpdateChannel& channel, CMemoryStream& input, size_t len, bool againstB, bool* whole = nullptr)
{
    // The 0xEE fill exposes any byte that Read leaves untouched, so a zero in a result must have
    // been written by it.
    Bytes block(len, 0xEE);
    channel.BeginRead(againstB, input);
    channel.Read(block.data(), static_cast<int>(len));
    bool ok = channel.End();
    if (whole != nullptr)
        *whole = ok;
    return block;
}

TEST(UpdateChannel, NewBlocksGoWholeWithABitPerWord)
{
    CUpdateChannel channel;
    WriteBlock(channel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
    // Bits 0 (new), 0, 0 (two words) in one group byte, then the words and the 2-byte tail.
    Bytes expected{0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A full write has no earlier state to differ from, so both outputs carry the same bytes.
    EXPECT_EQ(StreamBytes(channel.GetOutputA()), expected);
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), expected);
    EXPECT_EQ(StreamBytes(channel.GetBaselineA()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(StreamBytes(channel.GetBaselineB()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(UpdateChannel, ChangedWordsAndTailTravelUnchangedWordsCostABit)
{
    CUpdateChannel channel;
    WriteBlock(channel, {1, 2, 3, 4, 5, 6}, false);
    // First word changed, last two bytes not: bits 0, 0, then 4 new bytes and the 2 tail bytes.
    WriteBlock(channel, {9, 2, 3, 4, 5, 6}, true);
    // The tail bytes 5 and 6 equal the baseline but travel all the same: a tail has no bit of its
    // own, and the block bit 0 already says that something differs.
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0x00, 9, 2, 3, 4, 5, 6}));
    // Second word changed only: bits 0, 1 (word kept) then the 4 new bytes.
    WriteBlock(channel, {9, 2, 3, 4, 5, 6, 1, 2, 3, 4, 0, 0, 0, 0}, false);
    WriteBlock(channel, {9, 2, 3, 4, 5, 6, 1, 2, 7, 7, 7, 7, 0, 0}, true);
    // The 14 bytes are three words and a 2-byte tail. The first two words match the baseline and
    // the third goes from 3 4 0 0 to 7 7 7 7, so the bits are 0, 1, 1, 0 from the lowest up,
    // followed by the third word and the tail.
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0b0110, 7, 7, 7, 7, 0, 0}));
}

TEST(UpdateChannel, RepeatedDeltaCostsOneBitAndKeepsOutputA)
{
    CUpdateChannel channel;
    WriteBlock(channel, {1, 2, 3, 4}, false);
    // Puts two blocks into one write. The second is compared at offset 4 of the baseline, just
    // past the four bytes the creation write stored in A.
    auto writeTwoBlocks = [&](uint8_t first) {
        channel.BeginWrite(true);
        uint8_t a[4] = {first, 2, 3, 4};
        uint8_t b[2] = {7, 8};
        channel.Write(a, 4);
        channel.Write(b, 2);
        channel.End();
    };
    writeTwoBlocks(5);
    Bytes firstA = StreamBytes(channel.GetOutputA());
    writeTwoBlocks(5);
    // The first run left 5 2 3 4 7 8 in baseline B, so both blocks now match and cost a 1 each,
    // without word bits.
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0b11}));
    EXPECT_EQ(StreamBytes(channel.GetOutputA()), firstA);
    // Against A the second block lies past the creation state: coded as new, not stored.
    EXPECT_EQ(firstA, (Bytes{0b0000, 5, 2, 3, 4, 7, 8}));
    // A delta write extends B with the new block but not A. If A grew as well, a reader holding
    // only the creation state could no longer decode output A.
    EXPECT_EQ(channel.GetBaselineA().GetSize(), 4);
    EXPECT_EQ(channel.GetBaselineB().GetSize(), 6);
}

TEST(UpdateChannel, EmptyBlockIsOneBitAndReadsBackAsNothing)
{
    CUpdateChannel channel;
    channel.BeginWrite(false);
    // A block of no bytes has nothing that could differ, so its bit is 1 even in a full write into
    // an empty channel.
    channel.Write(nullptr, 0);
    channel.End();
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0x01}));
    CMemoryStream input = StreamOf(StreamBytes(channel.GetOutputB()));
    CUpdateChannel client;
    client.BeginRead(true, input);
    client.Read(nullptr, 0);
    // The bit asks for zero bytes of the baseline, so an empty baseline is enough and the read
    // counts as whole.
    EXPECT_TRUE(client.End());
    EXPECT_EQ(input.GetPosition(), 1);
}

TEST(UpdateChannel, ReadRebuildsTheBlockAndStoresItInBaselineB)
{
    CUpdateChannel server;
    CUpdateChannel client;
    Bytes creation{1, 2, 3, 4, 5, 6, 7, 8, 9};
    WriteBlock(server, creation, false);
    // The client gets its baselines by writing the creation state itself; this output is sent
    // nowhere. Both ends must start from the same bytes, or the words marked as kept would come
    // out wrong.
    WriteBlock(client, creation, false);

    Bytes changed{1, 2, 3, 4, 50, 60, 70, 80, 90};
    // Nine bytes are two words and a 1-byte tail. The first word is kept and the second sent, so
    // output A is the bits 0, 1, 0 (0x02) followed by 50 60 70 80 90.
    WriteBlock(server, changed, true);
    CMemoryStream againstA = StreamOf(StreamBytes(server.GetOutputA()));
    bool whole = false;
    EXPECT_EQ(ReadBlock(client, againstA, 9, false, &whole), changed);
    EXPECT_TRUE(whole);
    EXPECT_EQ(StreamBytes(client.GetBaselineB()), changed);
    EXPECT_EQ(StreamBytes(client.GetBaselineA()), creation);

    // Unchanged again: one bit, the block comes from baseline B.
    WriteBlock(server, changed, true);
    CMemoryStream againstB = StreamOf(StreamBytes(server.GetOutputB()));
    // The earlier read against A stored its result in baseline B, which now equals the server's,
    // so from here on the client can read output B.
    EXPECT_EQ(ReadBlock(client, againstB, 9, true, &whole), changed);
    EXPECT_TRUE(whole);
}

TEST(UpdateChannel, ReaderNeverTakesBaselineBytesItDoesNotHold)
{
    CUpdateChannel client;
    // "Unchanged" against an empty baseline, then a block whose words claim the baseline.
    for (const Bytes& block : {Bytes{0x01}, Bytes{0b010, 1, 2, 3, 4}}) {
        // From the lowest bit, 0b010 says: block changed, first word taken from the baseline,
        // second word sent as 1 2 3 4.
        CMemoryStream input = StreamOf(block);
        bool whole = true;
        Bytes read = ReadBlock(client, input, 8, true, &whole);
        EXPECT_FALSE(whole);
        EXPECT_EQ(read.size(), 8u);
        EXPECT_LE(client.GetBaselineB().GetSize(), 8);
    }
}

TEST(UpdateChannel, ShortInputReadsZerosAndIsNotWhole)
{
    CUpdateChannel client;
    // The group byte 0x00 announces a changed block with a changed word, so six bytes should
    // follow. Only two do: the word becomes 1 2 0 0 and the tail 0 0.
    CMemoryStream input = StreamOf({0x00, 1, 2});
    bool whole = true;
    EXPECT_EQ(ReadBlock(client, input, 6, true, &whole), (Bytes{1, 2, 0, 0, 0, 0}));
    EXPECT_FALSE(whole);
}

TEST(UpdateChannel, RawStringsAndBitsInterleave)
{
    CUpdateChannel channel;
    channel.BeginWrite(false);
    uint8_t a = 7;
    channel.Write(&a, 1);
    channel.WriteString("ab");
    channel.Write(&a, 1);
    uint8_t raw[2] = {0xAA, 0xBB};
    channel.WriteRaw(raw, 2);
    channel.End();
    // Both bits share the group reserved before the first coded byte.
    Bytes expected{0x00, 7, 'a', 'b', 0, 7, 0xAA, 0xBB};
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), expected);
    // Only bytes given to Write enter the baseline. The string and the raw bytes leave no trace
    // there, so baseline offsets count the coded blocks alone.
    EXPECT_EQ(StreamBytes(channel.GetBaselineB()), (Bytes{7, 7}));

    CUpdateChannel client;
    CMemoryStream input = StreamOf(expected);
    client.BeginRead(true, input);
    uint8_t b = 0;
    client.Read(&b, 1);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(client.ReadString(), "ab");
    // The bit for this byte comes from the group byte fetched by the first Read, so the 7 is taken
    // directly after the string's terminator.
    client.Read(&b, 1);
    uint8_t back[2] = {};
    client.ReadRaw(back, 2);
    EXPECT_TRUE(client.End());
    EXPECT_EQ(back[1], 0xBB);
}

TEST(UpdateChannel, ReadStringBufCopiesOnlyWhatFitsWithRoomToSpare)
{
    // The size passed on must exceed the text plus its terminator: abc needs 4 bytes, so a size of
    // 5 copies it while 4 yields an empty string.
    struct Case {
        const char* text;
        int size;
        const char* expected;
    };
    for (const Case& c : {Case{"abc", 5, "abc"}, Case{"abc", 4, ""}, Case{"", 2, ""}}) {
        CMemoryStream input = StreamOf(Bytes(c.text, c.text + std::strlen(c.text) + 1));
        CUpdateChannel client;
        // The z fill proves that a refused text still gets a terminator written at the front of
        // the buffer.
        char buffer[8] = "zzzzzzz";
        client.BeginRead(true, input);
        client.ReadStringBuf(buffer, c.size);
        // A text too long for the buffer is not short input, so the read still counts as whole.
        EXPECT_TRUE(client.End());
        EXPECT_STREQ(buffer, c.expected) << c.text << " into " << c.size;
    }
    // An unterminated string ends with the input, which is then not whole.
    CMemoryStream input = StreamOf({'a', 'b'});
    CUpdateChannel client;
    client.BeginRead(true, input);
    EXPECT_EQ(client.ReadString(), "ab");
    EXPECT_FALSE(client.End());
}

TEST(UpdateChannel, BlocksHaveShortAndLongPrefixesAndALimit)
{
    CUpdateChannel channel;
    // 127 is the last length with the 1-byte prefix 2n, here 254. 128 takes four little-endian
    // bytes holding 2n + 1 = 257, that is 01 01 00 00. The lowest bit of the first byte tells the
    // two forms apart.
    for (int n : {0, 127, 128}) {
        CMemoryStream source;
        source.SetSize(n);
        channel.BeginWrite(false);
        channel.WriteBlock(source);
        channel.End();
        Bytes out = StreamBytes(channel.GetOutputB());
        if (n <= 127) {
            ASSERT_EQ(out.size(), static_cast<size_t>(n) + 1);
            EXPECT_EQ(out[0], 2 * n);
        } else {
            ASSERT_EQ(out.size(), static_cast<size_t>(n) + 4);
            EXPECT_EQ((Bytes{out[0], out[1], out[2], out[3]}), (Bytes{0x01, 0x01, 0, 0}));
        }
        CMemoryStream input = StreamOf(out);
        CMemoryStream target;
        // The old content and the position after it check that ReadBlock replaces the target and
        // rewinds it to the start.
        target.Write("old", 3);
        CUpdateChannel client;
        client.BeginRead(true, input);
        EXPECT_TRUE(client.ReadBlock(target));
        EXPECT_TRUE(client.End());
        EXPECT_EQ(target.GetSize(), n);
        EXPECT_EQ(target.GetPosition(), 0);
    }

    // 100000 bytes are accepted, 100001 refused; so is a prefix beyond the input.
    struct Case {
        // The length the prefix claims; present is the number of bytes that really follow it.
        uint32_t n;
        int present;
        bool accepted;
    };
    for (const Case& c : {Case{100000, 100000, true}, Case{100001, 100001, false}, Case{50, 49, false},
                          Case{0x7FFFFFFF, 0, false}}) {
        // The long form is used whatever the length. The largest case gives 2 x 0x7FFFFFFF + 1 =
        // 0xFFFFFFFF, which still fits 32 bits.
        uint32_t prefix = 2 * c.n + 1;
        Bytes bytes{static_cast<uint8_t>(prefix), static_cast<uint8_t>(prefix >> 8), static_cast<uint8_t>(prefix >> 16),
                    static_cast<uint8_t>(prefix >> 24)};
        bytes.resize(bytes.size() + static_cast<size_t>(c.present), 0x5A);
        CMemoryStream input = StreamOf(bytes);
        CMemoryStream target;
        target.Write("old", 3);
        CUpdateChannel client;
        client.BeginRead(true, input);
        EXPECT_EQ(client.ReadBlock(target), c.accepted) << c.n;
        client.End();
        // A refused block must leave the target as it was, with its 3 old bytes.
        EXPECT_EQ(target.GetSize(), c.accepted ? static_cast<int>(c.n) : 3) << c.n;
    }
}

TEST(UpdateChannel, PositionsQuantiseToFixedPointBlocks)
{
    CUpdateChannel channel;
    channel.BeginWrite(false);
    channel.WritePosition(0.0f, 0.0f, 0.0f);
    channel.End();
    // 1927.5 rounds to 1928 (ties to even), 10922.5 to 10922; three new 2-byte blocks.
    Bytes expected{0x00, 0x88, 0x07, 0x88, 0x07, 0xAA, 0x2A};
    EXPECT_EQ(StreamBytes(channel.GetOutputA()), expected);

    channel.BeginWrite(true);
    channel.WritePosition(0.0f, 0.0f, 0.0f);
    channel.End();
    // Each coordinate is a block of its own, so standing still costs three bits; at 2 bytes a
    // block has no word bits.
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0b111}));

    CUpdateChannel client;
    CMemoryStream input = StreamOf(expected);
    float x = 1, y = 1, z = 1;
    client.BeginRead(true, input);
    client.ReadPosition(x, y, z);
    EXPECT_TRUE(client.End());
    EXPECT_FLOAT_EQ(x, 1928.0f * (1.0f / 120.46875f) - 16.0f);
    // One step of x is 1 / 120.46875, about 0.0083, so rounding can be off by half of that, about
    // 0.0042.
    EXPECT_NEAR(x, 0.0f, 0.005f);
    EXPECT_NEAR(z, 0.0f, 0.002f);

    struct Case {
        float value;
        float scale;
        uint16_t expected;
    };
    // Quantize rounds the product and keeps 16 bits: 544 x 120.46875 is exactly 65535, 32.5 x
    // 60.234375 = 1957.6 gives 1958, and -1 x 2 wraps to 0xFFFE. 1e20 and NaN give 0.
    for (const Case& c : {Case{16.0f, 120.46875f, 1928}, Case{544.0f, 120.46875f, 0xFFFF},
                          Case{32.0f + 0.5f, 60.234375f, 1958}, Case{-1.0f, 2.0f, 0xFFFE},
                          Case{1e20f, 1.0f, 0}, Case{std::nanf(""), 1.0f, 0}})
        EXPECT_EQ(CUpdateChannel::Quantize(c.value, c.scale), c.expected) << c.value;
}

TEST(UpdateChannel, TwoDimensionalAndRangedFormsRoundTrip)
{
    CUpdateChannel channel;
    channel.BeginWrite(false);
    channel.WritePosition2D(100.25f, -31.5f);
    channel.WriteRanged(0.25f, -1.0f, 1.0f);
    channel.WriteRanged(1.0f, -1.0f, 1.0f);
    channel.End();
    // round(65535 / 2 x 1.25) = 40959.375 -> 40959 (0x9FFF); the maximum gives 0xFFFF.
    Bytes out = StreamBytes(channel.GetOutputB());
    // One group byte holds the four block bits. Then come four 2-byte blocks: x and y in bytes 1
    // to 4, the two ranged values in bytes 5 to 8.
    ASSERT_EQ(out.size(), 1u + 8u);
    EXPECT_EQ((Bytes{out[5], out[6], out[7], out[8]}), (Bytes{0xFF, 0x9F, 0xFF, 0xFF}));

    CUpdateChannel client;
    CMemoryStream input = StreamOf(out);
    float x = 0, y = 0;
    client.BeginRead(true, input);
    client.ReadPosition2D(x, y);
    float r = client.ReadRanged(-1.0f, 1.0f);
    float top = client.ReadRanged(-1.0f, 1.0f);
    EXPECT_TRUE(client.End());
    EXPECT_NEAR(x, 100.25f, 0.01f);
    EXPECT_NEAR(y, -31.5f, 0.01f);
    // A step over the range from -1 to 1 is 2 / 65535, about 0.00003, well within this tolerance.
    EXPECT_NEAR(r, 0.25f, 0.0001f);
    EXPECT_FLOAT_EQ(top, 1.0f);
}

TEST(UpdateChannel, HalfFloatsKeepEightBitsOfMantissa)
{
    // The 16 bits are a sign, 7 exponent bits with a bias of 63 and 8 mantissa bits: 1.0 has
    // exponent field 63, hence 0x3F00, and 3.0 = 1.5 x 2 gives 0x4080.
    struct Case {
        float value;
        uint16_t half;
        float back;
    };
    for (const Case& c : {Case{1.0f, 0x3F00, 1.0f}, Case{1.99999f, 0x4000, 2.0f}, Case{-0.5f, 0xBE00, -0.5f},
                          Case{0.0f, 0x0000, 0.0f}, Case{3.0f, 0x4080, 3.0f}, Case{1.00390625f, 0x3F01, 1.00390625f},
                          Case{1e30f, 0x7FFF, 0}}) {
        // 1.99999 rounds up past the largest mantissa and carries into the exponent, giving
        // 0x4000, which is 2.0. 1e30 is beyond the range and stops at 0x7FFF.
        EXPECT_EQ(CUpdateChannel::FloatToHalf(c.value), c.half) << c.value;
        // A back value of 0 beside a non-zero value means the return trip is not compared, as for
        // 1e30.
        if (c.back != 0 || c.value == 0) {
            EXPECT_EQ(CUpdateChannel::HalfToFloat(c.half), c.back) << c.value;
        }
    }
    // Below 2^-62 values come back as a tiny denormal with their sign.
    float tiny = CUpdateChannel::HalfToFloat(CUpdateChannel::FloatToHalf(-1e-30f));
    EXPECT_TRUE(std::signbit(tiny));
    EXPECT_LT(std::fabs(tiny), 1e-37f);
    // 2^-62 and just under 2^65 keep their 8 bits.
    EXPECT_EQ(CUpdateChannel::HalfToFloat(CUpdateChannel::FloatToHalf(std::ldexp(1.0f, -62))), std::ldexp(1.0f, -62));
    // 1.9921875 is 1 + 254/256, so its mantissa fits in 8 bits and the round trip can be exact.
    float big = std::ldexp(1.9921875f, 64);
    EXPECT_EQ(CUpdateChannel::HalfToFloat(CUpdateChannel::FloatToHalf(big)), big);

    CUpdateChannel channel;
    channel.BeginWrite(false);
    channel.WriteVectorHalf(1.0f, -0.5f, 3.0f);
    channel.End();
    EXPECT_EQ(StreamBytes(channel.GetOutputB()), (Bytes{0x00, 0x00, 0x3F, 0x00, 0xBE, 0x80, 0x40}));
    CMemoryStream input = StreamOf(StreamBytes(channel.GetOutputB()));
    CUpdateChannel client;
    float x = 0, y = 0, z = 0;
    client.BeginRead(true, input);
    client.ReadVectorHalf(x, y, z);
    EXPECT_TRUE(client.End());
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, -0.5f);
    EXPECT_EQ(z, 3.0f);
}

TEST(UpdateChannel, OperationsOutsideAWriteOrReadDoNothing)
{
    CUpdateChannel channel;
    uint8_t bytes[4] = {1, 2, 3, 4};
    channel.Write(bytes, 4);
    channel.WriteRaw(bytes, 4);
    EXPECT_EQ(channel.GetOutputB().GetSize(), 0);
    // A Read with nothing begun clears the buffer, so the caller gets zeros and not its old bytes.
    channel.Read(bytes, 4);
    EXPECT_EQ(bytes[0], 0);
    CMemoryStream target;
    EXPECT_FALSE(channel.ReadBlock(target));
    EXPECT_EQ(channel.ReadString(), "");
    // With nothing begun there was no input to fall short, so End gives true.
    EXPECT_TRUE(channel.End());
}

} // namespace
