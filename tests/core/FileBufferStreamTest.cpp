/*
 * Writes and reads real files through the buffered stream and compares the bytes with the data
 * they came from. Each test gets a folder named after the process id, which TearDown removes. The
 * cases cover a failed open, transfers smaller and larger than the stream's window, rewriting
 * bytes already passed, and making a long block contiguous in the buffer.
 */
#include "core/streams/FileBufferStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

#include "platform/FileSystem.h"

namespace {

class FileBufferStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("filebufferstream-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string PathOf(const char* name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
};

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
        // 256 is 3328 + 1, cut to 1. A block read from a wrong multiple of 256 therefore shows up.
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    }
    return bytes;
}

TEST_F(FileBufferStreamTest, MissingFileSetsTheErrorFlagAndReadsNothing)
{
    CFileBufferStream stream;
    EXPECT_FALSE(stream.Open(PathOf("missing.bin"), "rb"));
    EXPECT_TRUE(stream.HasError());
    // Filled with nonzero bytes so the test can tell that a failed read clears the output.
    uint8_t bytes[4] = {9, 9, 9, 9};
    stream.ReadFast(bytes, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(stream.GetDataSize(), 0u);
}

TEST_F(FileBufferStreamTest, WritesAndReadsThroughTheWindow)
{
    std::vector<uint8_t> data = Pattern(5000);
    {
        CFileBufferStream stream;
        ASSERT_TRUE(stream.Open(PathOf("data.bin"), "w+b"));
        // Small pieces cross the window's end; the large one goes straight to the file.
        for (size_t i = 0; i < 1500; i += 100) {
            stream.WriteFast(data.data() + i, 100);
        }
        stream.WriteFast(data.data() + 1500, 3000);
        stream.WriteFast(data.data() + 4500, 500);
        EXPECT_FALSE(stream.HasError());
    }
    // The writer's scope has ended, so its destructor must have put the last buffered bytes on
    // disk before this read.
    std::vector<uint8_t> onDisk;
    ASSERT_TRUE(platform::ReadWholeFile(PathOf("data.bin"), onDisk));
    EXPECT_EQ(onDisk, data);

    CFileBufferStream stream;
    ASSERT_TRUE(stream.Open(PathOf("data.bin"), "rb"));
    EXPECT_EQ(stream.GetDataSize(), 5000u);
    std::vector<uint8_t> read(5000);
    for (size_t i = 0; i < 1000; i += 100) {
        stream.ReadFast(read.data() + i, 100);
    }
    stream.ReadFast(read.data() + 1000, 3000);
    stream.ReadFast(read.data() + 4000, 1000);
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(read, data);
    // All 5000 bytes are consumed and the error flag is still clear; only this read past the end
    // zeroes the output and sets it.
    uint8_t past[3] = {1, 1, 1};
    stream.ReadFast(past, 3);
    EXPECT_EQ(past[2], 0);
    EXPECT_TRUE(stream.HasError());
}

TEST_F(FileBufferStreamTest, StepBackInsideTheWindowKeepsWrittenBytes)
{
    {
        CFileBufferStream stream;
        ASSERT_TRUE(stream.Open(PathOf("patch.bin"), "w+b"));
        stream.WriteFast("0123456789", 10);
        // Going back to 2 replaces only "23"; the bytes after the patch must survive Close, though
        // the position then stands at 4.
        stream.SetPosition(2);
        stream.WriteFast("ab", 2);
        stream.Close();
    }
    std::vector<uint8_t> onDisk;
    ASSERT_TRUE(platform::ReadWholeFile(PathOf("patch.bin"), onDisk));
    EXPECT_EQ(std::string(onDisk.begin(), onDisk.end()), "01ab456789");
}

TEST_F(FileBufferStreamTest, ReserveReadMakesALongBlockContiguous)
{
    std::vector<uint8_t> data = Pattern(3000);
    ASSERT_TRUE(platform::WriteFileAtomic(PathOf("long.bin"), data.data(), data.size()));
    CFileBufferStream stream;
    ASSERT_TRUE(stream.Open(PathOf("long.bin"), "rb"));
    uint8_t skip[10];
    stream.ReadFast(skip, 10);
    stream.ReserveRead(2500);
    // The 2500 bytes after the 10 skipped ones must lie in one piece from the current offset, so a
    // caller can use the pointer directly.
    ASSERT_GE(stream.GetCapacity() - stream.GetOffset(), 2500u);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 2510, stream.GetStart() + stream.GetOffset()));
    EXPECT_EQ(stream.GetBasePosition(), 10);
}

} // namespace
