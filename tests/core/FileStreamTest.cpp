/*
 * Writes one value of each kind to a file, reads them back in the same order and then checks
 * seeking and reading past the end. The order matters because plain values carry no tag that would
 * tell a reader what comes next. A second test covers a file that cannot be opened.
 */
#include "core/streams/FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "core/streams/MemoryStream.h"

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("filestream-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string PathOf(const char* name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
};

TEST_F(FileStreamTest, WritesAndReadsEveryValueKind)
{
    {
        CFileStream file;
        ASSERT_TRUE(file.Open(PathOf("values.bin"), "wb"));
        file.WriteHeader(0x77, 3);
        file.WriteInt32(-5);
        file.WriteFloat(2.5f);
        file.WriteString("text");
        CMemoryStream block;
        block.Write("xyz", 3);
        file.WriteBlock(block);
        file.WriteInt32(9);      // key
        // The stored length counts the key and the length field themselves, 8 bytes, plus the 2 of
        // payload.
        file.WriteInt32(8 + 2);  // record length
        file.Write("ok", 2);
        EXPECT_TRUE(file.IsOk());
    }
    CFileStream file;
    ASSERT_TRUE(file.Open(PathOf("values.bin"), "rb"));
    // Header 8, int 4, float 4, text 4 + 1, block 3 + 2 and record 10 make 36 bytes.
    EXPECT_EQ(file.GetSize(), 8 + 4 + 4 + 5 + 5 + 10);
    ASSERT_TRUE(file.ReadHeader(0x77, 3, 1));
    EXPECT_EQ(file.GetVersion(), 3);
    EXPECT_EQ(file.ReadInt32(), -5);
    EXPECT_EQ(file.ReadFloat(), 2.5f);
    char text[8];
    file.ReadStringBuf(text, sizeof(text));
    EXPECT_STREQ(text, "text");
    CMemoryStream block;
    ASSERT_TRUE(file.ReadBlock(block));
    EXPECT_EQ(block.GetSize(), 3);
    int position = file.GetPosition();
    CMemoryStream record;
    int32_t key = 0;
    ASSERT_TRUE(file.ReadRecord(key, record));
    EXPECT_EQ(key, 9);
    EXPECT_EQ(record.GetSize(), 2);
    // Back to the start of the record, so the next plain int read is its key again.
    file.Seek(position);
    EXPECT_EQ(file.GetPosition(), position);

    EXPECT_EQ(file.ReadInt32(), 9);
    file.Seek(file.GetSize() - 1);
    uint8_t bytes[4] = {1, 1, 1, 1};
    // One byte is left: the read reports 1, zeroes the rest and sets the error state, which lasts
    // until Reset, and Reset also rewinds.
    EXPECT_EQ(file.Read(bytes, 4), 1);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_FALSE(file.IsOk());
    file.Reset();
    EXPECT_TRUE(file.IsOk());
    EXPECT_EQ(file.GetPosition(), 0);
}

TEST_F(FileStreamTest, MissingFileFailsToOpenAndReadsNothing)
{
    CFileStream file;
    EXPECT_FALSE(file.Open(PathOf("missing.bin"), "rb"));
    uint8_t byte = 7;
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(file.IsOk());
    EXPECT_EQ(file.GetSize(), 0);
}

} // namespace
