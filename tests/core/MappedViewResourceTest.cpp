/*
 * Checks reading resource archives straight out of a memory-mapped file. Archives are built in
 * memory, written to a temporary folder, opened and searched by name. Lookups return pointers into
 * the map, so an archive stored as an entry can be attached in place, but it depends on the outer
 * one staying open. The failure tests separate a missing file, which just returns 0, from a
 * damaged or oversized one, which raises a fatal report.
 */
#include "core/resources/MappedViewResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/base/ReportError.h"
#include "core/resources/MappedFile.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length comes from the lookup, so the view needs no terminating zero.
std::string ViewText(const uint8_t* data, uint32_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

Bytes Build(const std::vector<std::pair<std::string, std::string>>& entries)
{
    CResWriter writer;
    for (const auto& [name, data] : entries)
        writer.Add(name, data);
    Bytes image;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns Bytes.
    EXPECT_TRUE(writer.Build(image));
    return image;
}

class MappedViewResourceTest : public ::testing::Test {
protected:
    CQuietFatalReports m_QuietReports;

    std::string WriteFile(const Bytes& image, const std::string& name)
    {
        return m_Dir.Write(name, std::string(image.begin(), image.end()));
    }

    TempDir m_Dir;
};

TEST_F(MappedViewResourceTest, HandsOutPointersIntoTheMapAndNestedArchives)
{
    const Bytes bones = Build({{"Spine", "spine bone"}, {"Head", "head bone"}});
    const Bytes outer = Build({{"hero.mod", "mesh"}, {"hero.bon", std::string(bones.begin(), bones.end())}});
    const std::string path = WriteFile(outer, "Figures.res");

    CMappedViewResource archive;
    // The platform maps files read-only.
    EXPECT_EQ(archive.Open(path.c_str(), true), 0);
    // The file was written as Figures.res, so this also shows that the path is matched without
    // regard to case.
    ASSERT_EQ(archive.Open((m_Dir.Path() + "/FIGURES.RES").c_str(), false), 1);
    uint32_t size = 0;
    const uint8_t* mesh = archive.GetResource("HERO.MOD", &size);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(ViewText(mesh, size), "mesh");
    // Nothing is copied or counted: the same pointer every time, CloseFile always true.
    EXPECT_EQ(archive.GetResource("hero.mod", nullptr), mesh);
    EXPECT_TRUE(archive.CloseFile(mesh));
    EXPECT_TRUE(archive.CloseFile(mesh));
    EXPECT_EQ(archive.GetResource("hero.anm", &size), nullptr);

    const uint8_t* bonesEntry = archive.GetResource("hero.bon", &size);
    ASSERT_NE(bonesEntry, nullptr);
    CMappedViewResource nested;
    ASSERT_EQ(nested.Attach(bonesEntry, size), 1);
    const uint8_t* head = nested.GetResource("head", &size);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(ViewText(head, size), "head bone");
    // The nested pointer is no lower than the start of the outer entry, as it must be if Attach
    // works on the mapped bytes in place.
    EXPECT_GE(head, bonesEntry);

    archive.Close();
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetResource("hero.mod", nullptr), nullptr);
}

TEST_F(MappedViewResourceTest, MissingFileIsQuietBrokenArchiveIsFatal)
{
    CMappedViewResource archive;
    const int reports = GetReportCount();
    EXPECT_EQ(archive.Open(m_Dir.File("none.res").c_str(), false), 0);
    EXPECT_EQ(GetReportCount(), reports);

    Bytes image = Build({{"a", "b"}});
    // Flipping every bit of the first byte makes it differ from the valid one, whatever that was.
    image[0] ^= 0xFF;
    const std::string path = WriteFile(image, "bad.res");
    try {
        archive.Open(path.c_str(), false);
        // Reached only if Open did not throw; FAIL then leaves the test at once.
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        // The view is attached as an image is, and reported so.
        EXPECT_EQ(std::string(report.what()), "Wrong format resource\n");
    }
    EXPECT_FALSE(archive.IsOpen());
    try {
        archive.Attach(image.data(), image.size());
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Wrong format resource\n");
    }
}

} // namespace

TEST_F(MappedViewResourceTest, AFileAboveTwoGigabytesIsReportedBeforeItIsMapped)
{
    TempDir dir;
    const std::string path = dir.File("huge.res");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 0x80000001 is 2147483649, one byte more than 2 GiB.
    ASSERT_EQ(ftruncate(fd, 0x80000001), 0); // sparse: no disk space is taken
    close(fd);
    CMappedFile file;
    try {
        file.Open(path.c_str(), false);
        FAIL() << "a file above 2 GiB is fatal";
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "CMappedFile::Open().\nToo large file to map.\n");
    }
    EXPECT_FALSE(file.IsOpen());
    // The same object is used again after the failed Open, which must have left it closed.
    EXPECT_EQ(file.Open(dir.File("missing.res").c_str(), false), 0); // quiet
    EXPECT_EQ(file.Open(dir.Path().c_str(), false), 0);              // a folder is no file either
}
