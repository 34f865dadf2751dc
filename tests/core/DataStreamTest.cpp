/*
 * Checks the typed reads and writes of streams, mostly by comparing exact bytes and then reading
 * them back. Values go one after another at the current position, so a test that has written calls
 * Seek(0) before plain reads. A read that cannot be satisfied clears IsOk. On top of the plain
 * values stand a magic and version header, a length-prefixed block, keyed records, and a delta
 * that turns one state into another of the same size.
 */
#include "core/streams/DataStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "core/streams/StateStream.h"
#include "support/StreamBytes.h"

namespace {

TEST(DataStream, ValuesAreLittleEndianAndReadBack)
{
    CStateStream stream;
    stream.WriteUInt8(0x81);
    stream.WriteInt16(-2);
    stream.WriteUInt32(0x11223344);
    stream.WriteFloat(1.0f);
    stream.WriteString("ab");
    stream.WriteBool(true);
    // The float 1.0 is 0x3F800000, so its bytes are 00 00 80 3F; a text is stored with its closing
    // zero and a bool as one byte.
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0x81, 0xFE, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x80,
                                                   0x3F, 'a', 'b', 0, 1}));
    stream.Seek(0);
    EXPECT_EQ(stream.ReadUInt8(), 0x81);
    EXPECT_EQ(stream.ReadInt16(), -2);
    EXPECT_EQ(stream.ReadInt32(), 0x11223344);
    EXPECT_EQ(stream.ReadFloat(), 1.0f);
    char text[8];
    stream.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "ab");
    EXPECT_TRUE(stream.ReadBool());
    EXPECT_TRUE(stream.IsOk());
    // All 15 bytes are used up by now; a read past the end yields 0, and only then does the stream
    // stop being ok.
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_FALSE(stream.IsOk());
}

TEST(DataStream, ReadStringBufCutsLongTextsAndStopsAtTheEnd)
{
    CMemoryStream stream;
    stream.WriteString("abcdef");
    stream.WriteUInt8(7);
    stream.WriteString("abc");
    stream.WriteString("gh");
    stream.Seek(0);
    char text[4];
    stream.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "abc");
    // The rest of the long text is passed over: the next field reads from its own start.
    EXPECT_EQ(stream.GetPosition(), 7);
    EXPECT_EQ(stream.ReadUInt8(), 7);
    // A text that fills the buffer exactly with its zero is not cut.
    stream.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "abc");
    stream.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "gh");
    EXPECT_TRUE(stream.IsOk());

    // A long text without its zero runs into the end: the read fails rather than pretending.
    CMemoryStream open;
    open.Write("abcdef", 6);
    open.Seek(0);
    open.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(open.IsOk());

    // Here the buffer has room to spare, so it is the end of the stream that stops the read; the
    // text so far is still terminated.
    CMemoryStream unterminated;
    unterminated.Write("xy", 2);
    unterminated.Seek(0);
    char longer[16];
    unterminated.ReadStringBuf(longer, sizeof(longer));
    EXPECT_STREQ(longer, "xy");
    EXPECT_FALSE(unterminated.IsOk());
}

TEST(DataStream, FreshStreamHasTheNewestVersion)
{
    CMemoryStream stream;
    EXPECT_EQ(stream.GetVersion(), 2000000000);
    EXPECT_GE(stream.GetVersion(), 79); // a Load reading an optional field from version 79 on reads it
}

TEST(DataStream, HeaderChecksMagicAndVersionRange)
{
    CMemoryStream written;
    written.WriteHeader(0x1234, 5);
    EXPECT_EQ(written.GetVersion(), 5);
    EXPECT_EQ(StreamBytes(written), (std::vector<uint8_t>{0x34, 0x12, 0, 0, 5, 0, 0, 0}));

    struct Case {
        int32_t magic, highest, lowest;
        bool accepted;
    };
    // The written version is 5 and both limits are inclusive, so 5 to 5 and 1 to 10 are accepted.
    // The others fail on the magic, on a highest of 4 and on a lowest of 6.
    for (const Case& c : {Case{0x1234, 5, 5, true}, Case{0x1234, 10, 1, true}, Case{0x1235, 10, 1, false},
                          Case{0x1234, 4, 1, false}, Case{0x1234, 10, 6, false}}) {
        CMemoryStream reader;
        reader.CopyFrom(written);
        EXPECT_EQ(reader.ReadHeader(c.magic, c.highest, c.lowest), c.accepted);
        // A refused header must not leave the version it carried: the reader stands at
        // kCurrentVersion, not at 5.
        EXPECT_EQ(reader.GetVersion(), c.accepted ? 5 : CDataStream::kCurrentVersion);
    }
    CMemoryStream truncated;
    truncated.WriteInt32(0x1234);
    truncated.Seek(0);
    // The range admits version words from 0 up, so what gets this header refused is the missing
    // version.
    EXPECT_FALSE(truncated.ReadHeader(0x1234, 0x7FFFFFFF, 0));
}

TEST(DataStream, BlockPrefixChangesAbove30000Bytes)
{
    struct Case {
        int size;
        std::vector<uint8_t> prefix;
    };
    // The prefix is the size doubled, in two bytes up to 30000: 3 gives 6 and 30000 gives 60000 =
    // 0xEA60. Above that it takes four bytes with the lowest bit set as the mark: 30001 gives
    // 60002 + 1 = 0xEA63.
    for (const Case& c : {Case{0, {0x00, 0x00}}, Case{3, {0x06, 0x00}}, Case{30000, {0x60, 0xEA}},
                          Case{30001, {0x63, 0xEA, 0x00, 0x00}}}) {
        CMemoryStream payload;
        for (int i = 0; i < c.size; ++i) {
            payload.WriteUInt8(static_cast<uint8_t>(i * 7));
        }
        CMemoryStream stream;
        stream.WriteBlock(payload);
        std::vector<uint8_t> bytes = StreamBytes(stream);
        ASSERT_EQ(bytes.size(), c.prefix.size() + static_cast<size_t>(c.size));
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.size;

        stream.WriteUInt8(0x5A);
        stream.Seek(0);
        CStateStream target;
        // Old content that ReadBlock must replace, not append to; with size 0 the target must end
        // up empty.
        target.WriteInt32(99);
        ASSERT_TRUE(stream.ReadBlock(target));
        EXPECT_EQ(target.GetSize(), c.size);
        EXPECT_EQ(target.GetPosition(), c.size);
        EXPECT_EQ(StreamBytes(target), StreamBytes(payload));
        EXPECT_EQ(stream.ReadUInt8(), 0x5A);
    }
}

TEST(DataStream, BlockLongerThanTheRestIsRefused)
{
    // A set lowest bit in the first byte means a four-byte prefix, and 0xFFFFFFFF shifted right by
    // one is the announced size.
    CMemoryStream stream;
    // Announces 0x7FFFFFFF bytes; only two follow.
    FillStream(stream, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
    CMemoryStream target;
    EXPECT_FALSE(stream.ReadBlock(target));
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(target.GetSize(), 0);
    // The announced size must be checked against the bytes left before memory is reserved for it.
    EXPECT_LT(target.GetCapacity(), 16);
}

TEST(DataStream, KeyedRecordsAreFoundByKey)
{
    CMemoryStream stream;
    // The stored length counts the 8 bytes of key and length too, so an empty payload is written
    // with length 8.
    auto writeRecord = [&stream](int32_t key, const std::vector<uint8_t>& payload) {
        stream.WriteInt32(key);
        stream.WriteInt32(static_cast<int32_t>(payload.size()) + 8);
        stream.Write(payload.data(), static_cast<int>(payload.size()));
    };
    writeRecord(7, {1, 2, 3});
    writeRecord(-1, {});
    writeRecord(42, {9, 8});

    CMemoryStream target;
    ASSERT_TRUE(stream.FindRecordByKey(42, target));
    EXPECT_EQ(StreamBytes(target), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(target.GetPosition(), 0);
    // Record -1 lies before the record just found, so the search has to start from the front
    // whatever the position. It leaves the target at position 0, where ReadBlock leaves it at the
    // end.
    ASSERT_TRUE(stream.FindRecordByKey(-1, target));
    EXPECT_EQ(target.GetSize(), 0);
    ASSERT_TRUE(stream.FindRecordByKey(7, target));
    EXPECT_EQ(target.ReadUInt8(), 1);

    // A key that is not there empties the target, which still held record 7.
    EXPECT_FALSE(stream.FindRecordByKey(8, target));
    EXPECT_EQ(target.GetSize(), 0);

    // ReadRecord, unlike the search, takes the record at the current position and reports its key.
    stream.Seek(0);
    int32_t key = 0;
    ASSERT_TRUE(stream.ReadRecord(key, target));
    EXPECT_EQ(key, 7);
}

TEST(DataStream, DamagedRecordsFail)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The stored lengths are 7, below the 8 header bytes; 0xFFFFFFF0, which is -16 as a signed
    // value; 12, which promises 4 payload bytes where 2 follow; and 0x7FFFFFFF.
    for (const Case& c : {Case{"length below the header", {1, 0, 0, 0, 7, 0, 0, 0}},
                          Case{"negative length", {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}},
                          Case{"payload cut short", {1, 0, 0, 0, 12, 0, 0, 0, 1, 2}},
                          Case{"huge length", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}},
                          Case{"header cut short", {1, 0, 0}}}) {
        CMemoryStream stream;
        FillStream(stream, c.bytes);
        CMemoryStream target;
        int32_t key = 0;
        EXPECT_FALSE(stream.ReadRecord(key, target)) << c.what;
        // Key 1 matches in the four cases with a whole header, so the search must refuse the
        // record itself rather than miss it.
        EXPECT_FALSE(stream.FindRecordByKey(1, target)) << c.what;
        EXPECT_EQ(target.GetSize(), 0) << c.what;
    }
}

TEST(DataStream, DeltaOfEqualStatesIsRunsOfSame)
{
    CMemoryStream oldState, newState;
    std::vector<uint8_t> bytes(600, 0x33);
    FillStream(oldState, bytes);
    FillStream(newState, bytes);
    CMemoryStream delta;
    delta.WriteDelta(oldState, newState);
    // A run's count fits one byte, so 600 equal bytes split into 255 + 255 + 90, with a count of 0
    // changed bytes after the full runs and a 0 at the end.
    EXPECT_EQ(StreamBytes(delta), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00, 0x5A, 0x00}));

    delta.Seek(0);
    CMemoryStream rebuilt;
    EXPECT_TRUE(rebuilt.ApplyDelta(oldState, delta));
    EXPECT_EQ(StreamBytes(rebuilt), bytes);
}

TEST(DataStream, DeltaCarriesChangedRuns)
{
    std::vector<uint8_t> before = {1, 2, 3, 4, 5};
    std::vector<uint8_t> after = {9, 2, 3, 7, 8};
    CMemoryStream oldState, newState, delta;
    FillStream(oldState, before);
    FillStream(newState, after);
    delta.WriteDelta(oldState, newState);
    // same 0, changed 1 (9), same 2, changed 2 (7 8), terminator
    EXPECT_EQ(StreamBytes(delta), (std::vector<uint8_t>{0, 1, 9, 2, 2, 7, 8, 0}));

    CMemoryStream differentSize;
    FillStream(differentSize, {1, 2});
    CMemoryStream nothing;
    // The format has no way to express a change of size: WriteDelta writes nothing at all, not
    // even a terminator.
    nothing.WriteDelta(oldState, differentSize);
    EXPECT_EQ(nothing.GetSize(), 0);
}

TEST(DataStream, DeltaRoundTripsRandomStates)
{
    // A fixed seed makes the rounds the same on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(17);
    for (int round = 0; round < 50; ++round) {
        size_t size = random() % 2000;
        std::vector<uint8_t> before(size), after(size);
        // A rate near 0 gives long equal runs and one near 99 long changed runs, so both kinds can
        // outgrow a one-byte count.
        int changeRate = static_cast<int>(random() % 100);
        for (size_t i = 0; i < size; ++i) {
            before[i] = static_cast<uint8_t>(random());
            after[i] = static_cast<int>(random() % 100) < changeRate ? static_cast<uint8_t>(random()) : before[i];
        }
        CMemoryStream oldState, newState, delta, rebuilt;
        FillStream(oldState, before);
        FillStream(newState, after);
        delta.WriteDelta(oldState, newState);
        delta.Seek(0);
        ASSERT_TRUE(rebuilt.ApplyDelta(oldState, delta));
        ASSERT_EQ(StreamBytes(rebuilt), after) << round;
        // The reader must also take the closing zero, or data stored behind a delta would be
        // misread.
        EXPECT_EQ(delta.GetPosition(), delta.GetSize());
    }
}

TEST(DataStream, CopyFromAppendsTheWholeSource)
{
    CMemoryStream source;
    for (int i = 0; i < 3000; ++i) {
        source.WriteUInt8(static_cast<uint8_t>(i));
    }
    CMemoryStream target;
    target.WriteUInt8(0xAA);
    // The qualified call runs the base class's copy even where CMemoryStream has its own. It takes
    // the source from its start, though writing left the source at its end, and appends behind the
    // 0xAA.
    target.CDataStream::CopyFrom(source);
    ASSERT_EQ(target.GetSize(), 3001);
    EXPECT_EQ(target.GetBuffer()[0], 0xAA);
    EXPECT_EQ(target.GetBuffer()[3000], static_cast<uint8_t>(2999));
}

// Random and mutated input to every reader: each ends with a result, never a crash or a hang.
TEST(DataStream, HostileBytesNeverCrashTheReaders)
{
    std::mt19937 random(1104);
    CMemoryStream valid;
    // Four whole records with payloads of 0, 3, 6 and 9 bytes, 50 bytes in all, are the starting
    // point for the mutated rounds.
    for (int key = 0; key < 4; ++key) {
        valid.WriteInt32(key);
        valid.WriteInt32(8 + key * 3);
        for (int i = 0; i < key * 3; ++i) {
            valid.WriteUInt8(static_cast<uint8_t>(i));
        }
    }
    std::vector<uint8_t> seed = StreamBytes(valid);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes;
        if (round % 2) {
            bytes = seed;
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            bytes.resize(random() % 64);
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
        }
        CMemoryStream stream, target, oldState;
        FillStream(stream, bytes);
        stream.FindRecordByKey(static_cast<int32_t>(random() % 5), target);
        EXPECT_LE(target.GetSize(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        stream.ReadBlock(target);
        EXPECT_LE(target.GetSize(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        FillStream(oldState, std::vector<uint8_t>(random() % 300, 1));
        target.Reset();
        target.ApplyDelta(oldState, stream);
        // A delta cannot grow a state beyond the old one's size, whatever its counts claim.
        EXPECT_LE(target.GetSize(), oldState.GetSize());
        stream.Seek(0);
        char text[9];
        stream.ReadStringBuf(text, sizeof(text));
        EXPECT_LT(std::strlen(text), sizeof(text));
        stream.Seek(0);
        stream.ReadHeader(1, 2, 0);
        stream.Seek(0);
        stream.ReadBits(32);
    }
}

} // namespace
