/*
 * Exercises a file-like reader that opens a name as a loose file if there is one and otherwise as
 * an archive entry, and then reads and seeks in either with the same calls. Opening a name
 * replaces the one before, and a failed open leaves nothing to read. Failures come back as 0 from
 * the opening calls and as -1 from Read and Seek.
 */
#include "core/resources/MmioResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

std::string ReadAll(CMmioResource& reader, int chunk)
{
    std::string out;
    char buffer[64];
    // Read gives 0 at the end and -1 on failure, so both end the loop; chunk must not exceed the
    // 64 bytes of buffer.
    for (int got; (got = reader.Read(buffer, chunk)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    return out;
}

TEST(MmioResourceTest, PrefersLooseFileToArchiveEntry)
{
    TempDir dir;
    const std::string track = dir.Path() + "/Music/Battle.mp3";
    dir.Write("Music/Battle.mp3", "loose file bytes");
    CResWriter writer;
    writer.Add("before", "xxxx");
    writer.Add(track, "archived");
    writer.Add(dir.Path() + "/music/calm.mp3", "calm track");
    writer.Add("after", "yyyy");
    const std::string archivePath = dir.File("music.res");
    ASSERT_TRUE(writer.Write(archivePath));

    CMmioResource reader;
    EXPECT_EQ(reader.Read(nullptr, 4), -1);
    EXPECT_EQ(reader.Seek(0, 0), -1);
    ASSERT_EQ(reader.OpenArchive(archivePath.c_str()), 1);

    uint32_t size = 0;
    ASSERT_EQ(reader.OpenEntry(track.c_str(), &size), 1);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(ReadAll(reader, 5), "loose file bytes");
    // The origin is 0 for the start, 1 for the current position and 2 for the end: 16 - 5 = 11.
    EXPECT_EQ(reader.Seek(-5, 2), 11);
    EXPECT_EQ(ReadAll(reader, 64), "bytes");

    // Only in the archive: reads and seeks stay inside the entry.
    ASSERT_EQ(reader.OpenEntry((dir.Path() + "/MUSIC/CALM.MP3").c_str(), &size), 1);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(ReadAll(reader, 3), "calm track");
    EXPECT_EQ(reader.Read(nullptr, 8), 0);
    EXPECT_EQ(reader.Seek(5, 0), 5);
    EXPECT_EQ(reader.Seek(-1, 1), 4);
    EXPECT_EQ(ReadAll(reader, 64), " track");
    EXPECT_EQ(reader.Seek(-4, 2), 6);
    EXPECT_EQ(reader.Seek(1, 2), -1);
    EXPECT_EQ(reader.Seek(-11, 2), -1);
    EXPECT_EQ(reader.Seek(0, 3), -1);
    // The refused seeks before this left the position at 6.
    EXPECT_EQ(reader.Seek(0, 1), 6);
    EXPECT_EQ(reader.Read(nullptr, -1), -1);

    EXPECT_EQ(reader.OpenEntry("missing.mp3", &size), 0);
    // The failed open also gave up the entry read before.
    EXPECT_EQ(reader.Read(nullptr, 4), -1);
    reader.Close();
    EXPECT_EQ(reader.OpenEntry((dir.Path() + "/music/calm.mp3").c_str(), &size), 0);
    // Without an archive, loose files still open.
    ASSERT_EQ(reader.OpenEntry(track.c_str(), &size), 1);
    EXPECT_EQ(ReadAll(reader, 64), "loose file bytes");
}

TEST(MmioResourceTest, ArchiveThatIsNotIntactIsRefusedQuietly)
{
    TempDir dir;
    CMmioResource reader;
    EXPECT_EQ(reader.OpenArchive(dir.File("none.res").c_str()), 0);
    // The length is given because the bytes include zeros, at which a plain C string would end.
    const std::string path = dir.Write("cut.res", std::string("\x3C\xE2\x9C\x01\x05\x00\x00\x00", 8));
    EXPECT_EQ(reader.OpenArchive(path.c_str()), 0);
    EXPECT_FALSE(reader.GetLoadError().empty());
    uint32_t size = 0;
    EXPECT_EQ(reader.OpenEntry("anything", &size), 0);
}

} // namespace
