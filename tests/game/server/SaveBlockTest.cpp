/*
 * Writes save blocks, checks their bytes and reads them back, for versions from 66 to 115. A block
 * opens with a type word and a version word; from version 108 a checksum follows, from 114 also a
 * flag byte, and then the body, which is compressed from version 101. Block and Read wrap the
 * writer and reader so that tests can work on plain byte vectors and damage them. The last test
 * covers ClearFolder, which empties a save folder or creates it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"
#include "support/GameLikeData.h"
#include "support/TempDir.h"

namespace {

CMemoryStream StreamOf(const std::vector<uint8_t>& bytes)
{
    CMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end; without the rewind a reader would find nothing left.
    stream.Seek(0);
    return stream;
}

std::vector<uint8_t> BytesOf(CMemoryStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The version is the caller's choice, so tests can produce old layouts and even version 65, which
// the reader refuses.
std::vector<uint8_t> Block(int32_t type, int32_t version, const std::vector<uint8_t>& payload)
{
    CMemoryStream source = StreamOf(payload);
    CMemoryStream block;
    EXPECT_TRUE(WriteSaveBlock(block, type, version, source));
    return BytesOf(block);
}

bool Read(const std::vector<uint8_t>& block, CMemoryStream& target, int32_t type = kZoneStateBlockType)
{
    CMemoryStream source = StreamOf(block);
    return ReadSaveBlock(target, type, kSaveBlockVersion, kOldestSaveBlockVersion, source);
}

// Copies instead of casting the pointer because offsets such as 13 are not aligned for a 32-bit
// read. The caller must make sure that four bytes exist at the offset.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(SaveBlockChecksum, CoversWholeWordsOnly)
{
    // Two whole little-endian words, 0x12345678 and 0xDEADBEEF, and one byte left over. Lengths
    // round down to a multiple of four, so 3 counts as 0 and 9 as 8.
    const uint8_t word[] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x55};
    EXPECT_EQ(0u, SaveBlockChecksum(word, 0));
    EXPECT_EQ(0u, SaveBlockChecksum(word, 3));
    EXPECT_EQ(0xBF258BA8u, SaveBlockChecksum(word, 4));
    // The fifth byte of a 5-byte payload does not count.
    EXPECT_EQ(0xBF258BA8u, SaveBlockChecksum(word, 5));
    EXPECT_EQ(0x0CC6C6B1u, SaveBlockChecksum(word, 8));
    EXPECT_EQ(0x0CC6C6B1u, SaveBlockChecksum(word, 9));
}

TEST(SaveBlock, WrittenAsVersion115WithChecksumFlagAndCompressedBody)
{
    const std::vector<uint8_t> payload = GameLikeData(3000, 7);
    const std::vector<uint8_t> block = Block(kScenarioBlockType, kSaveBlockVersion, payload);
    // The header alone takes 13 bytes: type 4, version 4, checksum 4 and flag 1.
    ASSERT_GT(block.size(), 13u);
    EXPECT_EQ(0xDEADu, U32(block, 0));
    EXPECT_EQ(115u, U32(block, 4));
    // The checksum is taken over the payload before compression, not over the stored body.
    EXPECT_EQ(SaveBlockChecksum(payload.data(), payload.size()), U32(block, 8));
    EXPECT_EQ(1, block[12]);
    EXPECT_EQ(payload.size(), U32(block, 13)); // the codec's length word opens the body
    EXPECT_LT(block.size(), payload.size());

    CMemoryStream target;
    ASSERT_TRUE(Read(block, target, kScenarioBlockType));
    EXPECT_EQ(payload, BytesOf(target));
    // The reader leaves the target rewound and stamped with the block's version, ready for its
    // consumer.
    EXPECT_EQ(0, target.GetPosition());
    EXPECT_EQ(115, target.GetVersion());
}

TEST(SaveBlock, EveryAcceptedVersionReadsInItsLayout)
{
    const std::vector<uint8_t> payload = GameLikeData(500, 3);
    struct Case {
        int32_t version;
        size_t bodyOffset; // where the body starts
        bool compressed;
    };
    // The versions sit on both sides of each layout change: compression starts between 100 and
    // 101, the checksum moves the body from 8 to 12 between 107 and 108, and the flag moves it to
    // 13 between 113 and 114.
    for (Case c : {Case{66, 8, false}, Case{100, 8, false}, Case{101, 8, true}, Case{107, 8, true},
                   Case{108, 12, true}, Case{113, 12, true}, Case{114, 13, true},
                   Case{115, 13, true}}) {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> block = Block(kZoneStateBlockType, c.version, payload);
        if (c.compressed)
            EXPECT_EQ(payload.size(), U32(block, c.bodyOffset));
        else
            EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.end()), payload);
        CMemoryStream target;
        ASSERT_TRUE(Read(block, target));
        EXPECT_EQ(payload, BytesOf(target));
        EXPECT_EQ(c.version, target.GetVersion());
    }
}

TEST(SaveBlock, UncompressedBlockIsReadWithoutChecksumTest)
{
    // A hand-made version-114 block with flag 0 and a checksum that matches nothing.
    std::vector<uint8_t> block = {0x02, 0x01, 0, 0, 114, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 'a', 'b', 'c'};
    // The body starts at offset 13 and comes back as it stands, since flag 0 means neither
    // decompression nor a checksum comparison.
    CMemoryStream target;
    ASSERT_TRUE(Read(block, target));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c'}), BytesOf(target));
    // The target still holds "abc" here, so size 0 shows that reading an empty payload replaces
    // the old content.
    const std::vector<uint8_t> empty = Block(kZoneStateBlockType, 114, {});
    ASSERT_TRUE(Read(empty, target));
    EXPECT_EQ(0, target.GetSize());
}

TEST(SaveBlock, DamagedBlocksAreRefusedAndLeaveTheTargetAlone)
{
    const std::vector<uint8_t> payload = GameLikeData(400, 11);
    const std::vector<uint8_t> good = Block(kZoneStateBlockType, 114, payload);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(Block(kScenarioBlockType, 114, payload)); // wrong type
    bad.push_back(Block(kZoneStateBlockType, 65, payload));  // too old
    std::vector<uint8_t> newer = good;
    // Only the low byte of the version changes. The reader below is told to accept at most 114, so
    // 115 is one too new.
    newer[4] = 115;
    bad.push_back(newer);
    std::vector<uint8_t> checksum = good;
    // One flipped bit in the stored checksum; the body itself is intact.
    checksum[8] ^= 1;
    bad.push_back(checksum);
    std::vector<uint8_t> flag = good;
    flag[12] = 2;
    bad.push_back(flag);
    std::vector<uint8_t> hostileLength = good;
    // Sets the codec's length word to 0x7FFFFFFF, the largest signed 32-bit value, although the
    // payload has only 400 bytes.
    hostileLength[13] = 0xFF, hostileLength[14] = 0xFF, hostileLength[15] = 0xFF, hostileLength[16] = 0x7F;
    bad.push_back(hostileLength);
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 11)); // header cut short
    // Thirty bytes keep the whole 13-byte header but only 17 bytes of the body.
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 30)); // body cut short
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // The target gets known bytes and version 5 beforehand, so that a partial write by a
        // failing read becomes visible.
        CMemoryStream target = StreamOf({1, 2, 3});
        target.SetVersion(5);
        CMemoryStream source = StreamOf(bad[i]);
        std::string error;
        EXPECT_FALSE(ReadSaveBlock(target, kZoneStateBlockType, 114, 66, source, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), BytesOf(target));
        EXPECT_EQ(5, target.GetVersion());
    }
}

TEST(ClearFolder, CreatesTheFolderAndDeletesItsFiles)
{
    TempDir dir;
    const std::string folder = dir.Path() + "/saves/";
    platform::CreateDirectory(dir.Path() + "/saves");
    ClearFolder(folder + "current");
    EXPECT_TRUE(platform::DirectoryExists(folder + "current"));
    dir.Write("saves/current/Tz1T.sav", "x");
    dir.Write("saves/current/other.txt", "y");
    // The same folder with a trailing backslash must be accepted, and files go whatever their
    // extension.
    ClearFolder(folder + "current\\");
    EXPECT_TRUE(platform::FindFiles(folder + "current/*.*").empty());
}

} // namespace
