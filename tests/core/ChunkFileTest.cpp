/*
 * Checks the chunk reader and writer against bytes assembled by hand. A chunk is a four-byte id, a
 * four-byte length that counts those eight header bytes too, and a payload that may hold further
 * chunks. Nested writers are closed by EndWrite; readers call ReadHeader to step from one sibling
 * to the next, or SkipToEnd to have OnChunk called for the children. The CChunkFile at the root
 * holds the failure state, so the tests ask it, not the chunk, whether reading went wrong.
 */
#include "core/streams/ChunkFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& bytes, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// lengthAdjust falsifies the stored length while the payload stays as given. The sum wraps in
// unsigned arithmetic, so an empty payload with -5 stores 8 - 5 = 3, a length shorter than the
// header itself.
Bytes Chunk(uint32_t id, const Bytes& payload, int32_t lengthAdjust = 0)
{
    Bytes bytes;
    Put32(bytes, id);
    Put32(bytes, static_cast<uint32_t>(payload.size() + 8 + lengthAdjust));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Collects the ids of a parent's children through the per-child hook.
class CIdCollector : public CChunk {
public:
    using CChunk::CChunk;
    // Leaves the payload unread, so the walk itself has to step over it to reach the next sibling.
    void OnChunk() override { ids.push_back(GetId()); }
    std::vector<uint32_t> ids;
};

TEST(ChunkFile, FieldsHaveTheirExactBytes)
{
    CChunkFile file;
    file.CreateInMemory("t.mob");
    CChunk field(&file);
    field.WriteStringField(0x10, "abc");
    // The array is a chunk whose payload is a count followed by one nested chunk per text, under
    // the same id as the array: 8 + 4 + 2 * 8 = 28 bytes here.
    field.WriteStringArrayField(0x20, {"", ""});
    field.WriteByteField(0x30, 7);
    EXPECT_EQ(file.GetBytes(), (Bytes{0x10, 0, 0, 0, 0x0B, 0, 0, 0, 'a', 'b', 'c',
                                      0x20, 0, 0, 0, 28, 0, 0, 0, 2, 0, 0, 0,
                                      0x20, 0, 0, 0, 8, 0, 0, 0, 0x20, 0, 0, 0, 8, 0, 0, 0,
                                      0x30, 0, 0, 0, 9, 0, 0, 0, 7}));
    EXPECT_EQ(file.GetConsumed(), 11 + 28 + 9);
}

TEST(ChunkFile, EveryFieldKindReadsBack)
{
    CChunkFile out;
    out.CreateInMemory("t.mob");
    CChunk outer(&out);
    outer.BeginWrite(0xB000);
    CChunk field(&outer);
    field.WriteIntField(1, -5);
    field.WriteFloatField(2, 2.5f);
    field.WriteByteField(3, 200);
    field.WriteVectorField(4, {1, 2, 3});
    field.WriteQuaternionField(5, {0.5f, 0.25f, 0.125f, 1.0f});
    field.WriteStringField(6, "text");
    field.WriteBytesField(7, "\x01\x02", 2);
    field.WriteStringArrayField(8, {"a", "bc"});
    // An open parent counts a child's bytes as well: 8 of header, 4 of integer and 8 raw make the
    // 20 checked below.
    int32_t before = outer.GetConsumed();
    CChunk child(&outer);
    child.BeginWrite(9);
    child.WriteInt(1);
    child.WriteRaw("12345678", 8);
    child.EndWrite();
    EXPECT_EQ(outer.GetConsumed(), before + 20);
    outer.EndWrite();

    CChunkFile in;
    in.OpenBytes("t.mob", out.GetBytes());
    CChunk block(&in);
    ASSERT_TRUE(block.ReadHeader());
    EXPECT_EQ(block.GetId(), 0xB000u);
    CChunk f(&block);
    ASSERT_TRUE(f.ReadHeader());
    EXPECT_EQ(f.ReadInt(), -5);
    ASSERT_TRUE(f.ReadHeader());
    EXPECT_EQ(f.ReadFloat(), 2.5f);
    ASSERT_TRUE(f.ReadHeader());
    EXPECT_EQ(f.ReadByte(), 200);
    ASSERT_TRUE(f.ReadHeader());
    CVector v = f.ReadVector();
    EXPECT_EQ(v.z, 3.0f);
    ASSERT_TRUE(f.ReadHeader());
    CQuaternion q = f.ReadQuaternion();
    // The first of the four values written comes back as w and the last as z.
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.z, 1.0f);
    ASSERT_TRUE(f.ReadHeader());
    EXPECT_EQ(f.ReadCString(), "text");
    ASSERT_TRUE(f.ReadHeader()); // left unread: the next header skips it
    ASSERT_TRUE(f.ReadHeader());
    std::vector<std::string> texts{"old"};
    f.ReadStringArray(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "bc"}));
    ASSERT_TRUE(f.ReadHeader());
    EXPECT_EQ(f.GetId(), 9u);
    EXPECT_EQ(f.GetLength(), 20);
    // Running out of siblings is a normal end: ReadHeader returns false, having passed over the
    // unread payload of chunk 9, and the file is not marked as failed.
    EXPECT_FALSE(f.ReadHeader());
    EXPECT_EQ(block.GetRemaining(), 0);
    EXPECT_FALSE(in.HasFailed()) << in.GetError();
}

TEST(ChunkFile, SkipToEndVisitsEveryChildAndSkipsWhatItLeaves)
{
    Bytes payload = Chunk(1, {1, 2, 3});
    Bytes more = Chunk(2, {});
    payload.insert(payload.end(), more.begin(), more.end());
    Bytes last = Chunk(3, {9, 9});
    payload.insert(payload.end(), last.begin(), last.end());
    Bytes file = Chunk(0xB000, payload);
    Bytes tail = Chunk(0xC000, {});
    file.insert(file.end(), tail.begin(), tail.end());

    CChunkFile in;
    in.OpenBytes("t.mob", file);
    CChunk top(&in);
    ASSERT_TRUE(top.ReadHeader());
    CIdCollector children(&top);
    children.SkipToEnd();
    EXPECT_EQ(children.ids, (std::vector<uint32_t>{1, 2, 3}));
    // The walk has used up the first top-level chunk exactly, so its own object can go on to the
    // sibling behind it.
    ASSERT_TRUE(top.ReadHeader());
    EXPECT_EQ(top.GetId(), 0xC000u);
    EXPECT_FALSE(in.HasFailed());
}

TEST(ChunkFile, ScrambledTextUsesTheGameGenerator)
{
    // Seed 0: the first state is 2531011 = 0x269EC3, so the first byte is XOR-ed with 0x26.
    EXPECT_EQ(ScrambleBlock("A", 0), (Bytes{0, 0, 0, 0, 'A' ^ 0x26}));
    std::string script = "Worldscript( Print(\"hello\") )\n";
    // The stored block is the four-byte seed followed by the XOR-ed text, so the reader needs no
    // seed passed to it.
    Bytes stored = ScrambleBlock(script, 0x12345678);
    EXPECT_EQ(DescrambleBlock(stored.data(), stored.size()), script);
    EXPECT_EQ(DescrambleBlock(stored.data(), 3), "");

    CChunkFile out;
    out.CreateInMemory("t.mob");
    CChunk field(&out);
    field.WriteBytesField(0xACCEECCB, stored.data(), static_cast<int32_t>(stored.size()));
    CChunkFile in;
    in.OpenBytes("t.mob", out.GetBytes());
    CChunk back(&in);
    ASSERT_TRUE(back.ReadHeader());
    EXPECT_EQ(back.ReadScrambledString(), script);
}

// Hostile files fail with a message that names the file and the fault, and reading stops.
TEST(ChunkFile, HostileFilesAreRefused)
{
    Bytes countPayload;
    Put32(countPayload, 0x7FFFFFFF);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {"child past parent", Chunk(0xB000, Chunk(1, {1, 2, 3, 4}, 100)), "past the end of its parent"},
        {"length below header", Chunk(0xB000, Chunk(1, {}, -5)), "shorter than its header"},
        {"zero length", Chunk(0xB000, Chunk(1, {}, -8)), "shorter than its header"},
        {"truncated header", Chunk(0xB000, {1, 0, 0, 0, 9}), "header reaches past"},
        {"file cut short", Chunk(0xB000, Chunk(1, {}), 50), "past the end of its parent"},
        {"huge text count", Chunk(0xB000, Chunk(1, countPayload)), "does not fit"},
        {"value past its chunk", Chunk(0xB000, Chunk(2, {1, 2})), "past the end of its chunk"},
    };
    for (const Case& c : cases) {
        CChunkFile in;
        in.OpenBytes("zone.mob", c.bytes);
        CChunk top(&in);
        // The result is ignored because in the "file cut short" case this first header already
        // fails: its stored length is 8 + 8 + 50 = 66 in a file of 16 bytes.
        top.ReadHeader();
        struct Reader : CChunk {
            using CChunk::CChunk;
            void OnChunk() override
            {
                // Id 1 goes to the array reader to try the false count; other ids read four bytes,
                // which chunk 2 with its two-byte payload cannot supply.
                if (GetId() == 1) {
                    std::vector<std::string> texts;
                    ReadStringArray(texts);
                } else {
                    ReadInt();
                }
                ++visits;
            }
            int visits = 0;
        } reader(&top);
        reader.SkipToEnd();
        EXPECT_TRUE(in.HasFailed()) << c.name;
        EXPECT_NE(in.GetError().find("zone.mob: "), std::string::npos) << c.name;
        EXPECT_NE(in.GetError().find(c.fault), std::string::npos) << c.name << ": " << in.GetError();
        // A failure sticks: later reads give 0 and no further header is accepted, so a loop over
        // children ends.
        EXPECT_EQ(reader.ReadInt(), 0) << c.name;
        EXPECT_FALSE(reader.ReadHeader()) << c.name;
        EXPECT_LE(reader.visits, 1) << c.name;
    }
}

TEST(ChunkFile, ManyEmptyChunksEndTheWalk)
{
    // Empty chunks advance the walk by their 8 header bytes alone, 80000 bytes in total here.
    Bytes payload;
    for (int i = 0; i < 10000; ++i) {
        Bytes empty = Chunk(5, {});
        payload.insert(payload.end(), empty.begin(), empty.end());
    }
    CChunkFile in;
    in.OpenBytes("t.mob", Chunk(0xB000, payload));
    CChunk top(&in);
    ASSERT_TRUE(top.ReadHeader());
    CIdCollector children(&top);
    children.SkipToEnd();
    EXPECT_EQ(children.ids.size(), 10000u);
    EXPECT_FALSE(in.HasFailed());
}

} // namespace
