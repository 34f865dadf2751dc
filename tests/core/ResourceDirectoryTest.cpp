// Damaged archives through every reader: refused with a clear error or read safely, never a crash,
// a hang or an allocation sized by the damaged words.
#include "core/resources/ResourceDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/resources/MappedResource.h"
#include "core/resources/MappedViewResource.h"
#include "core/resources/MmioResource.h"
#include "core/base/ReportError.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Seven names make entries 0 to 6; the damage cases below rely on that count. Each entry's data is
// its name followed by " data", so the images are small enough to try every cut.
const char* const kNames[] = {"ab", "ba", "ca", "string 12", "models\\hero.mod", "a", "x.txt"};

Bytes ValidImage()
{
    CResWriter writer;
    for (const char* name : kNames)
        writer.Add(name, std::string(name) + " data");
    Bytes image;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(writer.Build(image));
    return image;
}

// Reads byte by byte, low byte first, so neither alignment nor the host's byte order matters. The
// caller must make sure that four bytes exist at the offset.
uint32_t Get32(const Bytes& image, size_t at)
{
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 | uint32_t(image[at + 3]) << 24;
}

// The inverse of Get32. It overwrites in place and never grows the image.
void Put32(Bytes& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of a field of directory entry i.
size_t Field(const Bytes& image, uint32_t entry, size_t field)
{
    // The header word at 8 is the directory offset. Within an entry, 0 holds the next index, 4 and
    // 8 describe the data, 16 is the two-byte name length and 18 the name offset. The header is
    // read from the image passed in, so damaging the word at 8 also moves later calls.
    return Get32(image, 8) + size_t(entry) * CResourceDirectory::kEntrySize + field;
}

class ResourceDirectoryTest : public ::testing::Test {
protected:
    CQuietFatalReports m_QuietReports;


    // Opens the image through every reader; returns the reports (empty text: opened). The quiet
    // streaming reader answers "refused" instead of a report.
    std::vector<std::string> OpenEverywhere(const Bytes& image)
    {
        // Each call rewrites the same file, and the write must come before the readers that open
        // it by path.
        const std::string path = m_Dir.Write("damaged.res", std::string(image.begin(), image.end()));
        std::vector<std::string> results;
        // Reduces three outcomes to one text: empty for a return of 1, "refused" for any other
        // return, and the report's own text if one is thrown. Other exceptions pass through and
        // fail the test.
        auto attempt = [&](const std::function<int()>& open) {
            try {
                results.push_back(open() == 1 ? "" : "refused");
            } catch (const CFatalReport& report) {
                results.push_back(report.what());
            }
        };
        // New readers for each call, so nothing from an earlier image can influence the result.
        CMappedResource file, attached;
        CMappedViewResource view;
        CMmioResource stream;
        // The order of these calls fixes the result indices: 0 file, 1 image in memory, 2 view, 3
        // stream. The damage test picks readers by these numbers.
        attempt([&] { return file.OpenResource(path.c_str(), false); });
        attempt([&] { return attached.Attach(image.data(), image.size()); });
        attempt([&] { return view.Open(path.c_str(), false); });
        attempt([&] { return stream.OpenArchive(path.c_str()); });
        return results;
    }

    TempDir m_Dir;
};

TEST_F(ResourceDirectoryTest, EveryCutOfAnArchiveIsRefused)
{
    const Bytes image = ValidImage();
    // Starts at length 0, so the empty archive is covered as well.
    for (size_t length = 0; length < image.size(); ++length) {
        const Bytes cut(image.begin(), image.begin() + length);
        for (const std::string& result : OpenEverywhere(cut))
            EXPECT_FALSE(result.empty()) << "length " << length;
    }
    // The uncut image must open everywhere, which shows that the refusals above came from the cut.
    for (const std::string& result : OpenEverywhere(image))
        EXPECT_EQ(result, "");
}

TEST_F(ResourceDirectoryTest, DamagedDirectoriesAreRefusedWithTheReason)
{
    // Each row damages one place and names a part of the expected report. The next index 7 is the
    // first one past the seven entries. A name offset of names size - 1 leaves a single byte for
    // the name. Values such as 0xFFFFFFF0 catch sums made in 32 bits: adding 0x20 would wrap to
    // 0x10 and seem to fit.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    } cases[] = {
        {"huge count", [](Bytes& b) { Put32(b, 4, 0xFFFFFFFF); }, "beyond the end"},
        {"count one too many", [](Bytes& b) { Put32(b, 4, Get32(b, 4) + 1); }, "beyond the end"},
        {"huge names size", [](Bytes& b) { Put32(b, 12, 0xFFFFFFF0); }, "beyond the end"},
        {"directory past the end", [](Bytes& b) { Put32(b, 8, static_cast<uint32_t>(b.size())); }, "beyond the end"},
        {"next past the entries", [](Bytes& b) { Put32(b, Field(b, 2, 0), 7); }, "chains to a missing entry"},
        {"chain to itself", [](Bytes& b) { Put32(b, Field(b, 3, 0), 3); }, "loops"},
        {"two entries in a ring",
         [](Bytes& b) {
             // Entries 0 and 5 point at each other, so a walk that only checks for an entry naming
             // itself would never end.
             Put32(b, Field(b, 0, 0), 5);
             Put32(b, Field(b, 5, 0), 0);
         },
         "loops"},
        {"name past the names", [](Bytes& b) { Put32(b, Field(b, 1, 18), Get32(b, 12) - 1); }, "name outside"},
        {"huge name length", [](Bytes& b) { b[Field(b, 4, 16)] = 0xFF, b[Field(b, 4, 17)] = 0xFF; }, "name outside"},
        {"data past the end", [](Bytes& b) { Put32(b, Field(b, 6, 4), static_cast<uint32_t>(b.size())); }, "data beyond"},
        {"data offset wraps", [](Bytes& b) { Put32(b, Field(b, 6, 8), 0xFFFFFFF0); }, "data beyond"},
    };
    for (const auto& c : cases) {
        // A new image for each row keeps the damage from adding up.
        Bytes image = ValidImage();
        c.damage(image);
        const std::vector<std::string> results = OpenEverywhere(image);
        ASSERT_EQ(results.size(), 4u);
        // A directory that cannot be read from a file is reported with the read text and nothing
        // after the file's name; an image names the reason.
        const bool unreadable = std::string(c.reason) == "beyond the end";
        // The streaming reader gives no reason and is checked separately below.
        for (size_t reader = 0; reader < 3; ++reader) {
            const std::string& result = results[reader];
            if (unreadable && reader != 1) {
                // The report has to end with the quoted file name, so a reason added after it
                // would fail here.
                const std::string tail = "damaged.res\"";
                EXPECT_NE(result.find("\nUnable to read file \""), std::string::npos) << c.what << ": " << result;
                EXPECT_TRUE(result.size() >= tail.size() && result.compare(result.size() - tail.size(), tail.size(), tail) == 0)
                    << c.what << ": " << result;
            } else {
                EXPECT_NE(result.find(c.reason), std::string::npos) << c.what << ": " << result;
            }
        }
        // The file reader's report names the method and the file whichever form the rest takes.
        EXPECT_NE(results[0].find("CMappedResource::OpenResource()\n"), std::string::npos) << c.what;
        EXPECT_NE(results[0].find("damaged.res"), std::string::npos) << c.what;
        EXPECT_EQ(results[3], "refused") << c.what;
    }
}

TEST_F(ResourceDirectoryTest, MutatedArchivesNeverEscapeTheImage)
{
    const Bytes valid = ValidImage();
    const size_t directory = Get32(valid, 8);
    // The fixed seed gives the same sequence on each run, so a failing iteration can be repeated.
    // The standard defines this generator's output exactly, and the plain remainders keep the
    // choices independent of the library.
    std::mt19937 random(20240517);
    int opened = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        Bytes image = valid;
        const int changes = 1 + static_cast<int>(random() % 4);
        // On average a quarter of the changes fall anywhere, three eighths in the 16 header bytes
        // and three eighths between the directory and the end. A third of them write a random
        // byte; the others flip a single bit.
        for (int i = 0; i < changes; ++i) {
            // Mostly the header and the directory, where damage matters.
            const size_t at = random() % 4 == 0 ? random() % image.size()
                                                : (random() % 2 ? random() % 16 : directory + random() % (image.size() - directory));
            image[at] = random() % 3 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(image[at] ^ (1u << (random() % 8)));
        }
        // About one image in eight is also cut short, possibly to nothing.
        if (random() % 8 == 0)
            image.resize(random() % image.size());

        CMappedResource archive;
        try {
            // Refusal by return value or by report is equally acceptable; the checks below are for
            // images that still open.
            if (archive.Attach(image.data(), image.size()) != 1)
                continue;
        } catch (const CFatalReport&) {
            continue;
        }
        ++opened;
        for (const char* name : kNames) {
            uint32_t size = 0;
            const uint8_t* data = archive.GetResource(name, &size);
            // Null is a valid answer, since the damage may have hidden or renamed the entry.
            if (data != nullptr) {
                ASSERT_GE(data, image.data());
                // The returned pointer lies inside the attached image itself, so the image must
                // outlive each use of the data.
                ASSERT_LE(data + size, image.data() + image.size());
            }
        }
        CStringArray names;
        archive.ListResources(names, "*.?x?");
        // A null pattern lists every entry. The array is reused, so the count below also fails if
        // matches from the first call are left in it.
        archive.ListResources(names, nullptr);
        ASSERT_EQ(names.size(), archive.GetEntryCount());
        // Damage can change stored names, so the original names are looked up too, whether or not
        // they still exist.
        names.insert(names.end(), std::begin(kNames), std::end(kNames));
        for (const std::string& name : names)
            ASSERT_EQ(archive.FindEntry(name), archive.WalkChain(name)) << name;
    }
    // If nearly all images were refused, the checks inside the loop would prove nothing.
    EXPECT_GT(opened, 100);
}

TEST_F(ResourceDirectoryTest, LookupAnswersWhatTheChainWalkMeetsFirst)
{
    // "Ab" and "aB" are one name: the walk from their hash meets the one added first.
    CResWriter writer;
    // Three of the five names differ only in case. Each entry's data is its own spelling, so the
    // data tells which entry was found.
    for (const char* name : {"Ab", "ba", "aB", "c", "AB"})
        writer.Add(name, name);
    Bytes image;
    ASSERT_TRUE(writer.Build(image));
    CMappedResource archive;
    ASSERT_EQ(archive.Attach(image.data(), image.size()), 1);
    uint32_t size = 0;
    const uint8_t* data = archive.GetResource("ab", &size);
    ASSERT_NE(data, nullptr);
    // The data carries no terminator that could be relied on, so the string is built from the
    // returned size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "Ab");
    for (const char* name : {"ab", "AB", "ba", "c", "d"})
        EXPECT_EQ(archive.FindEntry(name), archive.WalkChain(name)) << name;

    // Cutting a chain hides the entries behind the cut, as it does for the walk.
    const int ba = archive.FindEntry("ba");
    ASSERT_GE(ba, 0);
    Bytes cut = image;
    // Every link to the entry becomes an end of chain. The entry itself stays in the directory,
    // but no walk reaches it any longer.
    for (uint32_t i = 0; i < 5; ++i) {
        if (Get32(cut, Field(cut, i, 0)) == static_cast<uint32_t>(ba))
            Put32(cut, Field(cut, i, 0), CResourceDirectory::kEndOfChain);
    }
    // Attaching again replaces the earlier image, so a lookup must not answer from what it knew
    // about the first one.
    ASSERT_EQ(archive.Attach(cut.data(), cut.size()), 1);
    EXPECT_EQ(archive.FindEntry("ba"), -1);
    EXPECT_GE(archive.FindEntry("AB"), 0);
    for (const char* name : {"ab", "ba", "c"})
        EXPECT_EQ(archive.FindEntry(name), archive.WalkChain(name)) << name;
}

TEST_F(ResourceDirectoryTest, WriterPlacesLargeSetsOnTheirChains)
{
    // Many names with few distinct hashes: long chains that must not merge.
    CResWriter writer;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        // The digits are written ones, tens, then the rest: 1234 becomes unit_4312. The three
        // parts determine i, so all 3000 names are distinct.
        std::string name = "unit_" + std::to_string(i % 10) + std::to_string(i / 10 % 10) + std::to_string(i / 100);
        names.push_back(name);
        writer.Add(name, name);
    }
    Bytes image;
    ASSERT_TRUE(writer.Build(image));
    CMappedResource archive;
    ASSERT_EQ(archive.Attach(image.data(), image.size()), 1);
    for (const std::string& name : names) {
        uint32_t size = 0;
        const uint8_t* data = archive.GetResource(name.c_str(), &size);
        ASSERT_NE(data, nullptr) << name;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(data), size), name);
        // The fast lookup and the walk must agree on the entry, not just on the data.
        ASSERT_EQ(archive.FindEntry(name), archive.WalkChain(name));
    }
    // This is only the beginning of stored names such as unit_990, made from 99, so a prefix must
    // not count as a match.
    EXPECT_EQ(archive.FindEntry("unit_99"), -1);

    // A name must fit the 16-bit length field.
    writer.Add(std::string(70000, 'n'), "");
    // One name of 70000 characters makes the whole build fail, although the 3000 names added
    // before it are valid.
    EXPECT_FALSE(writer.Build(image));
    EXPECT_NE(writer.GetError().find("longer than 65535"), std::string::npos);
}

} // namespace
