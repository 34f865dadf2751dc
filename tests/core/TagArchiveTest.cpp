#include "core/streams/TagArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/objects/FactoryRegistry.h"
#include "core/streams/MemoryStream.h"
#include "support/StreamBytes.h"

namespace {

constexpr int32_t kNodeClassId = 9101;
constexpr int32_t kLeafClassId = 9102;

int g_AliveObjects = 0;

// An object that refers to another one; the reference is plain (not counted) so that damaged
// archives that make cycles cannot keep objects alive.
class CTestNode : public CSharedObject {
public:
    CTestNode() { ++g_AliveObjects; }
    ~CTestNode() override { --g_AliveObjects; }
    void Serialize(CTagArchive& archive) override
    {
        archive.Field(1, &value, 4);
        archive.FieldString(2, name);
        if (archive.IsReading())
            next = archive.FindObject(3);
        else
            archive.FieldObject(3, next);
    }
    int32_t value = 0;
    std::string name;
    CSharedObject* next = nullptr;
};

class CTestLeaf : public CTestNode {};
class CUnregisteredNode : public CTestNode {};

CSharedObject* MakeNode() { return NewSharedObject<CTestNode>(); }
CSharedObject* MakeLeaf() { return NewSharedObject<CTestLeaf>(); }

class TagArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GetFactoryRegistry().Register(kNodeClassId, MakeNode);
        GetFactoryRegistry().Register(kLeafClassId, MakeLeaf);
    }
    void SetUp() override { g_AliveObjects = 0; }
};

TEST_F(TagArchiveTest, AnEmptyArchiveIsThreeSmallBlocks)
{
    CTagArchive archive;
    CMemoryStream stream;
    archive.Open(stream, false, 0x01020304);
    archive.Close(stream);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x02, 0x0C, 0x02, 0x08, 4, 3, 2, 1}));

    CMemoryStream copy = StreamOf(StreamBytes(stream));
    EXPECT_TRUE(archive.Open(copy, true));
    EXPECT_EQ(archive.GetVersion(), 0x01020304);
    archive.Close(copy);
    EXPECT_TRUE(archive.Open(copy, true, 7));  // any other version overrides the stored one
    EXPECT_EQ(archive.GetVersion(), 7);
    archive.Close(copy);
}

TEST_F(TagArchiveTest, LengthsUpTo127TakeOneByteAndLongerOnesFour)
{
    std::vector<uint8_t> payload(128, 0xAB);
    for (int size : {127, 128}) {
        CTagArchive archive;
        CMemoryStream stream;
        archive.Open(stream, false, 1);
        archive.Field(9, payload.data(), size);
        archive.Close(stream);
        std::vector<uint8_t> bytes = StreamBytes(stream);
        if (size == 127) {
            // block 1 of 129 bytes (4-byte length 259), then tag 9 and the length byte 254
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
                      (std::vector<uint8_t>{1, 0x03, 0x01, 0, 0, 9, 254}));
        } else {
            // field length 257 = 01 01 00 00 after the tag
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
                      (std::vector<uint8_t>{1, 0x0B, 0x01, 0, 0, 9, 0x01, 0x01, 0x00, 0x00}));
        }
        CMemoryStream copy = StreamOf(bytes);
        ASSERT_TRUE(archive.Open(copy, true));
        std::vector<uint8_t> read(size_t(size), 0);
        archive.Field(9, read.data(), size);
        EXPECT_EQ(read, std::vector<uint8_t>(payload.begin(), payload.begin() + size));
        archive.Close(copy);
    }
}

// A record with nested chunks, repeated elements, texts and a stream, written and read by one
// routine as the databases do.
struct Record {
    int32_t id = 0;
    std::string title;
    char shortName[8] = {};
    std::vector<std::pair<int32_t, std::string>> elements;
    CMemoryStream blob;

    void Serialize(CTagArchive& archive)
    {
        archive.Field(1, &id, 4);
        archive.FieldString(2, title);
        archive.FieldCString(3, shortName, sizeof(shortName));
        archive.BeginChunk(4);
        if (archive.IsReading())
            elements.resize(size_t(archive.CountChunks(1)));
        for (size_t i = 0; i < elements.size(); ++i) {
            archive.SetOccurrence(int32_t(i + 1));
            archive.BeginChunk(1);
            archive.Field(1, &elements[i].first, 4);
            archive.BeginChunk(2);  // one level deeper
            archive.FieldString(1, elements[i].second);
            archive.EndChunk();
            archive.EndChunk();
        }
        archive.EndChunk();
        archive.FieldStream(5, blob);
    }
};

TEST_F(TagArchiveTest, NestedRecordsRoundTrip)
{
    Record written;
    written.id = -42;
    written.title = std::string(300, 'x');  // a long field inside the root
    std::strcpy(written.shortName, "stone");
    written.elements = {{1, "first"}, {2, std::string(200, 'y')}, {3, ""}};
    written.blob.Write("\x01\x02\x00\x03", 4);
    CTagArchive archive;
    CMemoryStream stream;
    archive.Open(stream, false, 5);
    written.Serialize(archive);
    archive.Close(stream);
    EXPECT_EQ(written.blob.GetPosition(), 0);  // rewound after copying

    CMemoryStream copy = StreamOf(StreamBytes(stream));
    Record read;
    ASSERT_TRUE(archive.Open(copy, true));
    read.Serialize(archive);
    EXPECT_EQ(read.id, -42);
    EXPECT_EQ(read.title, written.title);
    EXPECT_STREQ(read.shortName, "stone");
    EXPECT_EQ(read.elements, written.elements);
    ASSERT_EQ(read.blob.GetSize(), 4);
    EXPECT_EQ(read.blob.GetPosition(), 0);
    EXPECT_EQ(std::memcmp(read.blob.GetBuffer(), "\x01\x02\x00\x03", 4), 0);

    // Missing fields and occurrences read as zeros and empty texts.
    int32_t missing = 99;
    archive.Field(77, &missing, 4);
    EXPECT_EQ(missing, 0);
    std::string text = "old";
    archive.FieldString(78, text);
    EXPECT_EQ(text, "");
    char buffer[4] = "abc";
    archive.FieldCString(78, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(archive.BeginChunk(4), 1);
    archive.SetOccurrence(4);  // only three elements
    EXPECT_EQ(archive.BeginChunk(1), 0);
    int32_t value = 5;
    archive.Field(1, &value, 4);
    EXPECT_EQ(value, 0);
    archive.EndChunk();
    archive.EndChunk();
    archive.Close(copy);
}

TEST_F(TagArchiveTest, ShortAndLongStoredFieldsAndTextsAreReadSafely)
{
    CTagArchive archive;
    CMemoryStream stream;
    archive.Open(stream, false, 1);
    int16_t small = 0x1234;
    archive.Field(1, &small, 2);
    char longText[] = "a text longer than the buffer";
    archive.FieldCString(2, longText, sizeof(longText));
    uint8_t noZero[3] = {'a', 'b', 'c'};
    archive.Field(3, noZero, 3);
    archive.Close(stream);

    CMemoryStream copy = StreamOf(StreamBytes(stream));
    ASSERT_TRUE(archive.Open(copy, true));
    int32_t wide = -1;
    archive.Field(1, &wide, 4);  // the stored two bytes, then zeros
    EXPECT_EQ(wide, 0x1234);
    char buffer[6];
    archive.FieldCString(2, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "a tex");
    std::string text;
    archive.FieldString(3, text);  // a text without its zero ends with the field
    EXPECT_EQ(text, "abc");
    archive.Close(copy);
}

TEST_F(TagArchiveTest, ObjectsAreWrittenOnceAndRecreatedThroughTheRegistry)
{
    CTestNode first;
    CTestLeaf second;
    CUnregisteredNode loose;
    first.value = 11;
    first.name = "first";
    first.next = &second;  // reached only through the first object
    second.value = 22;
    second.next = &first;
    loose.value = 33;

    CTagArchive archive;
    CMemoryStream stream;
    archive.Open(stream, false, 1);
    archive.FieldObject(1, &first);
    archive.FieldObject(2, &first);
    archive.FieldObject(3, &loose);
    archive.FieldObject(4, nullptr);
    archive.Close(stream);

    // The directory holds the objects in queue order with ids 1, 2, 3; the unregistered class is -1.
    CMemoryStream copy = StreamOf(StreamBytes(stream));
    CTagArchive reader;
    ASSERT_TRUE(reader.Open(copy, true));
    reader.Close(copy);
    {
        std::vector<uint8_t> bytes = StreamBytes(stream);
        // record block: four object fields of 6 bytes
        ASSERT_EQ(bytes[0], 1);
        ASSERT_EQ(bytes[1], 2 * 24);
        EXPECT_EQ(bytes[2 + 2], 1);   // field 1: id 1
        EXPECT_EQ(bytes[8 + 2], 1);   // field 2: the same id
        EXPECT_EQ(bytes[14 + 2], 2);  // field 3: the unregistered object is queued second
        EXPECT_EQ(bytes[20 + 2], 0);  // no object
        const size_t directory = 2 + 24;
        ASSERT_EQ(bytes[directory], 0);
        ASSERT_EQ(bytes[directory + 1], 2 * 24);
        const int32_t expected[] = {kNodeClassId, 1, -1, 2, kLeafClassId, 3};
        for (int i = 0; i < 6; ++i) {
            int32_t word;
            std::memcpy(&word, &bytes[directory + 2 + 4 * size_t(i)], 4);
            EXPECT_EQ(word, expected[i]) << i;
        }
    }

    g_AliveObjects = 0;
    ASSERT_TRUE(reader.Open(copy, true));
    EXPECT_EQ(g_AliveObjects, 2);  // nothing for the unregistered class
    CSharedObject* a = reader.FindObject(1);
    CSharedObject* b = reader.FindObject(2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(reader.FindObject(3), nullptr);
    EXPECT_EQ(reader.FindObject(4), nullptr);
    auto* node = dynamic_cast<CTestNode*>(a);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 11);
    EXPECT_EQ(node->name, "first");
    auto* leaf = dynamic_cast<CTestLeaf*>(node->next);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->value, 22);
    EXPECT_EQ(leaf->next, node);
    CSharedRef<> kept(a);  // the caller keeps the first; the leaf goes at Close
    reader.Close(copy);
    EXPECT_EQ(g_AliveObjects, 1);
    EXPECT_EQ(kept->GetCount(), 1);
    kept.Release();
    EXPECT_EQ(g_AliveObjects, 0);
}

// A block or field with its length code (one byte below 128 payload bytes, else four).
std::vector<uint8_t> Block(uint8_t tag, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes{tag};
    uint32_t code = 2 * uint32_t(payload.size());
    if (code < 256) {
        bytes.push_back(uint8_t(code));
    } else {
        code += 1;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(code >> (8 * i)));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

std::vector<uint8_t> Word(int32_t v)
{
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
}

// Directory entries of (class id, object id).
std::vector<uint8_t> Directory(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    std::vector<uint8_t> directory;
    for (auto [classId, id] : entries) {
        Append(directory, Word(classId));
        Append(directory, Word(id));
    }
    return directory;
}

// An object chunk carrying the id and an empty fields chunk: {tag 1: {field 0: id, chunk 1: {}}}.
std::vector<uint8_t> ObjectChunk(int32_t id)
{
    std::vector<uint8_t> payload = Block(0, Word(id));
    Append(payload, Block(1, {}));
    return Block(1, payload);
}

// An archive of an empty record, the directory and the object block.
std::vector<uint8_t> ArchiveOf(const std::vector<uint8_t>& directory, const std::vector<uint8_t>& objects)
{
    std::vector<uint8_t> file = Block(1, {});
    Append(file, Block(0, directory));
    Append(file, Block(2, objects));
    return file;
}

TEST_F(TagArchiveTest, UnknownClassIdsAndLongDirectoriesCreateNothingExtra)
{
    // Directory: a class without a factory, then more entries than the object block has chunks.
    std::vector<uint8_t> directory = Directory({{3, 1}, {kNodeClassId, 2}, {kNodeClassId, 3}, {kNodeClassId, 4}});
    std::vector<uint8_t> objects = ObjectChunk(1);
    Append(objects, ObjectChunk(2));
    CMemoryStream stream = StreamOf(ArchiveOf(directory, objects));
    CTagArchive archive;
    ASSERT_TRUE(archive.Open(stream, true));
    EXPECT_EQ(g_AliveObjects, 1);  // id 2 only: class 3 has no factory, ids 3 and 4 have no chunks
    archive.Close(stream);
    EXPECT_EQ(g_AliveObjects, 0);
}

TEST_F(TagArchiveTest, LyingCountsMakeNoObjectWithoutAChunkThatCarriesItsId)
{
    // A directory of many entries over many object chunks: what is made stands on chunks that
    // carry the entries' ids, never on the counts alone.
    std::vector<std::pair<int32_t, int32_t>> entries;
    for (int32_t id = 1; id <= 5000; ++id)
        entries.push_back({kNodeClassId, id});
    std::vector<uint8_t> emptyChunks;
    for (int i = 0; i < 5000; ++i)
        Append(emptyChunks, Block(1, {}));
    std::vector<uint8_t> oneIdManyTimes;
    for (int i = 0; i < 50; ++i)
        Append(oneIdManyTimes, ObjectChunk(7));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int made;
    };
    const Case cases[] = {
        {"chunks without ids", ArchiveOf(Directory(entries), emptyChunks), 0},
        {"chunks of ids the directory lacks", ArchiveOf(Directory(entries), ObjectChunk(9999)), 0},
        {"one id in every chunk", ArchiveOf(Directory(entries), oneIdManyTimes), 1},
        {"the id of no object", ArchiveOf(Directory({{kNodeClassId, 0}}), ObjectChunk(0)), 0},
        {"a directory cut inside an entry", ArchiveOf({0x95, 0x23, 0, 0, 7, 0}, ObjectChunk(7)), 0},
    };
    for (const Case& c : cases) {
        CMemoryStream stream = StreamOf(c.bytes);
        CTagArchive archive;
        ASSERT_TRUE(archive.Open(stream, true)) << c.what;
        EXPECT_EQ(g_AliveObjects, c.made) << c.what;
        // A reference field that is missing reads as no object.
        EXPECT_EQ(archive.FindObject(3), nullptr) << c.what;
        archive.Close(stream);
        EXPECT_EQ(g_AliveObjects, 0) << c.what;
    }
}

TEST_F(TagArchiveTest, BrokenBlocksAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"tag only", {1}},
        {"cut payload", {1, 8, 1, 2}},
        {"cut long length", {1, 1, 0}},
        {"length beyond the limit", {1, 0x03, 0x2E, 0x31, 0x01}},  // 10000001 bytes
        {"huge length", {1, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"directory only", {0, 0}},
    };
    for (const Case& c : cases) {
        CMemoryStream stream = StreamOf(c.bytes);
        CTagArchive archive;
        EXPECT_FALSE(archive.Open(stream, true)) << c.what;
        int32_t value = 7;
        archive.Field(1, &value, 4);
        EXPECT_EQ(value, 0) << c.what;
        EXPECT_EQ(archive.CountChunks(1), 0) << c.what;
        archive.Close(stream);
    }
    // A field that claims more than its chunk holds ends the walk there.
    std::vector<uint8_t> overlong{1, 2 * 6, 5, 2, 0x2A, 6, 0x03, 0x7F};
    CMemoryStream stream = StreamOf(overlong);
    CTagArchive archive;
    ASSERT_TRUE(archive.Open(stream, true));
    uint8_t first = 0;
    archive.Field(5, &first, 1);
    EXPECT_EQ(first, 0x2A);
    EXPECT_EQ(archive.CountChunks(6), 0);
    archive.Close(stream);
}

// Reads everything the round-trip record and objects hold, whatever the bytes say.
void ReadAll(CTagArchive& archive)
{
    Record record;
    record.Serialize(archive);
    for (uint8_t tag = 1; tag <= 4; ++tag)
        (void)archive.FindObject(tag);
}

TEST_F(TagArchiveTest, MutatedArchivesAreReadSafely)
{
    CTestNode node;
    CTestLeaf leaf;
    node.value = 1;
    node.name = "node";
    node.next = &leaf;
    leaf.name = std::string(150, 'z');
    Record record;
    record.id = 3;
    record.title = "title";
    std::strcpy(record.shortName, "abc");
    record.elements = {{1, "a"}, {2, std::string(140, 'b')}};
    record.blob.Write("blob", 4);
    CTagArchive writer;
    CMemoryStream stream;
    writer.Open(stream, false, 9);
    record.Serialize(writer);
    writer.FieldObject(1, &node);
    writer.FieldObject(2, &leaf);
    writer.Close(stream);
    const std::vector<uint8_t> good = StreamBytes(stream);

    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        int changes = 1 + int(random() % 6);
        for (int i = 0; i < changes; ++i) {
            size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            default: bytes[at] = uint8_t(0xFF); break;
            }
        }
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        CMemoryStream mutated = StreamOf(bytes);
        CTagArchive archive;
        archive.Open(mutated, true);
        ReadAll(archive);
        archive.Close(mutated);
        ASSERT_EQ(g_AliveObjects, 2) << "round " << round;  // only the two written above remain
    }
}

} // namespace
