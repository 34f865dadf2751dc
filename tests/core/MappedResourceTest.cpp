/*
 * Tests reading, caching, writing back and listing entries of a resource archive. The fixture
 * builds one archive from kEntries both as a memory image and as a file, and the tests open either
 * form or derive special images from it. GetResource hands out a shared buffer that each caller
 * gives back through CloseFile, and the tests follow that count, including what the last close
 * does to a changed entry. Damaged images show that a failed open raises a fatal report and leaves
 * the archive closed.
 */
#include "core/resources/MappedResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Names chosen to share hashes ("ab"/"ba", "ac"/"bb"/"ca"), to hold folders and extensions, and to
// differ only in length.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"ab", "first"},           {"ba", "second"},        {"ac", "third"},
    {"bb", "fourth"},          {"ca", "fifth"},         {"string 12", "Hello#comment"},
    {"models\\Hero.mod", "M"}, {"models\\hero.anm", ""}, {"a", "one"},
    {"aa", "two"},             {"abc.TXT", "txt"},      {".txt", "no name"},
};

// Takes the length from size and not from a terminator, so an entry of 0 bytes gives an empty
// string.
std::string Text(const uint8_t* data, uint32_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string Upper(std::string text)
{
    // The cast to unsigned char comes first because toupper is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class MappedResourceTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the other members and destroyed after them.
    CQuietFatalReports m_QuietReports;

    // Build and Write start from the same writer, so the image and the file hold the same entries.
    // The ASSERT lines stop a test from running on a half-made archive.
    void SetUp() override
    {
        for (const auto& [name, data] : kEntries)
            m_Writer.Add(name, data);
        ASSERT_TRUE(m_Writer.Build(m_Image));
        m_Path = m_Dir.File("archive.res");
        ASSERT_TRUE(m_Writer.Write(m_Path));
    }

    std::string WriteFile(const Bytes& image, const std::string& name = "other.res")
    {
        // Built from iterators, so zero bytes inside the image are kept.
        return m_Dir.Write(name, std::string(image.begin(), image.end()));
    }

    TempDir m_Dir;
    CResWriter m_Writer;
    // Lives for the whole test, so an archive attached to these bytes never outlasts them. Tests
    // that need a damaged form change a copy.
    Bytes m_Image;
    std::string m_Path;
};

TEST_F(MappedResourceTest, FindsEveryEntryInAnyLetterCaseFromFileAndImage)
{
    CMappedResource fromFile, fromImage;
    ASSERT_EQ(fromFile.OpenResource(m_Path.c_str(), false), 1);
    ASSERT_EQ(fromImage.Attach(m_Image.data(), m_Image.size()), 1);
    for (CMappedResource* archive : {&fromFile, &fromImage}) {
        for (const auto& [name, data] : kEntries) {
            // Two archives, 12 entries and two spellings make 48 lookups.
            for (const std::string& spelling : {name, Upper(name)}) {
                // A value that no entry has, so a size left unwritten shows up, above all for
                // models\hero.anm, whose size is 0 but whose pointer must still not be null.
                uint32_t size = 12345;
                const uint8_t* bytes = archive->GetResource(spelling.c_str(), &size);
                ASSERT_NE(bytes, nullptr) << spelling;
                EXPECT_EQ(Text(bytes, size), data) << spelling;
                EXPECT_TRUE(archive->CloseFile(bytes));
            }
        }
        // Near misses: "string 1" and "string 120" are one character shorter and longer than a
        // stored name, and "models\hero" lacks only its extension.
        for (const char* missing : {"", "abd", "b", "models\\hero", "string 1", "string 120"})
            EXPECT_EQ(archive->GetResource(missing, nullptr), nullptr) << missing;
    }
}

TEST_F(MappedResourceTest, EmptyArchiveOpensAndFindsNothing)
{
    CResWriter empty;
    Bytes image;
    ASSERT_TRUE(empty.Build(image));
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource(WriteFile(image).c_str(), false), 1);
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_EQ(archive.FindEntry("ab"), -1);
    EXPECT_EQ(archive.GetResource("ab", nullptr), nullptr);
    // Filled beforehand to show that ListResources clears the list even when it has nothing to
    // add.
    CStringArray names{"stale"};
    archive.ListResources(names, nullptr);
    EXPECT_TRUE(names.empty());
}

TEST_F(MappedResourceTest, SharesBuffersByReferenceCount)
{
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource(m_Path.c_str(), false), 1);
    uint8_t* first = archive.GetResource("string 12", nullptr);
    uint8_t* second = archive.GetResource("string 12", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Another spelling of the name is another cache record with its own copy.
    uint8_t* other = archive.GetResource("STRING 12", nullptr);
    EXPECT_NE(other, first);
    EXPECT_TRUE(archive.CloseFile(first));
    EXPECT_TRUE(archive.CloseFile(first));
    // Two requests were matched by two closes, so the buffer is no longer known and a third close
    // is refused.
    EXPECT_FALSE(archive.CloseFile(first));
    EXPECT_FALSE(archive.CloseFile(nullptr));
    EXPECT_TRUE(archive.CloseFile(other));
    // Released buffers are loaded again on the next request.
    uint8_t* again = archive.GetResource("string 12", nullptr);
    ASSERT_NE(again, nullptr);
    archive.ReleaseCache();
    // ReleaseCache drops a buffer even while a caller still holds it. The old pointer is only
    // looked up here, and must not be read.
    EXPECT_FALSE(archive.CloseFile(again));
}

TEST_F(MappedResourceTest, WritesChangedEntryBackOnlyWhenWritable)
{
    for (bool writable : {false, true}) {
        // Each pass has its own file, so the writable one cannot affect what the read-only one
        // finds.
        const std::string path = WriteFile(m_Image, writable ? "rw.res" : "ro.res");
        {
            // The inner block ends the archive's life before the file is opened again below.
            CMappedResource archive;
            ASSERT_EQ(archive.OpenResource(path.c_str(), writable), 1);
            uint32_t size = 0;
            uint8_t* bytes = archive.GetResource("ba", &size);
            ASSERT_EQ(size, 6u);
            uint8_t* shared = archive.GetResource("ba", nullptr);
            bytes[0] = 'S';
            // Two requests were made for "ba", so after this close bytes is still held and its own
            // close is the last one.
            EXPECT_TRUE(archive.CloseFile(shared));
            // ReleaseCache drops changes of other entries without writing them.
            uint8_t* dropped = archive.GetResource("ab", nullptr);
            // This entry is never closed. If ReleaseCache wrote it, the reread would give "Xirst".
            dropped[0] = 'X';
            EXPECT_TRUE(archive.CloseFile(bytes));
            archive.ReleaseCache();
        }
        CMappedResource reread;
        // A new archive has an empty cache, so what it returns comes from the file.
        ASSERT_EQ(reread.OpenResource(path.c_str(), false), 1);
        uint32_t size = 0;
        const uint8_t* bytes = reread.GetResource("ba", &size);
        EXPECT_EQ(Text(bytes, size), writable ? "Second" : "second");
        bytes = reread.GetResource("ab", &size);
        EXPECT_EQ(Text(bytes, size), "first");
    }
}

TEST_F(MappedResourceTest, ListsNamesByPattern)
{
    CResWriter writer;
    for (const char* name : {"a", "ab", "abc", "a.mp", "AB.MP", "zones\\ac.mp", "zones\\ab", ".mp", "c:\\x\\b.mp", "a.mpr"})
        writer.Add(name, "");
    Bytes image;
    ASSERT_TRUE(writer.Build(image));
    CMappedResource archive;
    ASSERT_EQ(archive.Attach(image.data(), image.size()), 1);
    CStringArray all;
    archive.ListResources(all, nullptr);
    // A null pattern lists everything, and this list also serves as the directory order for the
    // cases below.
    ASSERT_EQ(all.size(), 10u);

    const struct {
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        // Extension in any case, non-empty file name, any folder; ".mpr" is another extension.
        {"*.mp", {"a.mp", "AB.MP", "zones\\ac.mp", "c:\\x\\b.mp"}},
        // A trailing '?' may match nothing; a pattern without a dot takes every extension.
        {"a?", {"a", "ab", "a.mp", "AB.MP", "zones\\ac.mp", "zones\\ab", "a.mpr"}},
        {"a", {"a", "a.mp", "a.mpr"}},
        {"a*c", {"abc", "zones\\ac.mp"}},
        {"zones\\*", {"zones\\ac.mp", "zones\\ab"}},
        {"c:*", {"c:\\x\\b.mp"}},
        {"*.mp?", {"a.mp", "AB.MP", "zones\\ac.mp", "c:\\x\\b.mp", "a.mpr"}},
        {"q*", {}},
    };
    for (const auto& c : cases) {
        CStringArray names{"stale"};
        archive.ListResources(names, c.pattern);
        std::vector<std::string> expected;
        // Directory order is the archive's, not the order of adding.
        for (const std::string& name : all) {
            // Walks all and picks the expected names, which puts them in directory order. For
            // "a*c" that gives "abc" and "zones\ac.mp" in whichever order the archive stores them.
            if (std::find(c.expected.begin(), c.expected.end(), name) != c.expected.end())
                expected.push_back(name);
        }
        EXPECT_EQ(names, expected) << c.pattern;
        // A name in the table that the archive does not hold would be skipped by the loop above.
        // Comparing the counts makes such a slip fail.
        EXPECT_EQ(expected.size(), c.expected.size()) << c.pattern;
    }
}

TEST_F(MappedResourceTest, OpenFailuresAreFatal)
{
    // The same object is used for each attempt, so a failed open must leave it fit for another.
    CMappedResource archive;
    const std::string missing = m_Dir.File("missing.res");
    try {
        archive.OpenResource(missing.c_str(), false);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test.
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "CMappedResource::OpenResource()\nUnable to open file \"" + missing + "\"");
    }
    Bytes wrong = m_Image;
    // Byte 3 is part of what marks the format, so the file is readable but refused with the other
    // message. Attach makes the same check on memory.
    wrong[3] = 0x02;
    const std::string path = WriteFile(wrong);
    try {
        archive.OpenResource(path.c_str(), false);
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_EQ(std::string(report.what()), "Wrong format resource file \"" + path + "\"");
    }
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_THROW(archive.Attach(wrong.data(), wrong.size()), CFatalReport);
    EXPECT_FALSE(archive.IsOpen());

    // A cut header and a directory past the end are reported with the read text exactly.
    Bytes beyond = m_Image;
    // Byte 10 is the third byte of a little-endian field that starts at byte 8, so a 1 there is
    // worth 1 << 16 = 65536.
    beyond[10] = 0x01; // the directory offset grows by 64 KiB
    // The first image stops after 10 bytes, in the middle of that offset field. The second is
    // complete, but its directory would start past its end.
    for (const Bytes& unreadable : {Bytes(m_Image.begin(), m_Image.begin() + 10), beyond}) {
        const std::string cut = WriteFile(unreadable, "cut.res");
        try {
            archive.OpenResource(cut.c_str(), false);
            FAIL() << "no report";
        } catch (const CFatalReport& report) {
            EXPECT_EQ(std::string(report.what()), "CMappedResource::OpenResource()\nUnable to read file \"" + cut + "\"");
        }
        EXPECT_FALSE(archive.IsOpen());
    }
}

} // namespace
