/*
 * Checks the platform file layer on a real folder tree, where game paths come with backslashes and
 * in any letter case. The fixture fills a fresh folder and makes it the current directory, so the
 * relative paths given to the platform calls resolve inside it. Results are compared with names
 * spelled exactly as on disk, often through std::filesystem or the folder object. The wildcard
 * matcher is tested without the fixture, since it works on strings alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "TempFolder.h"
#include "platform/FileSystem.h"

using namespace platform;

namespace {

// Runs each test inside a fresh folder, as the game runs inside its work folder.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current directory belongs to the whole process, so TearDown must put it back for
        // later tests. TearDown runs before the fixture's members are destroyed, so the process
        // has left the folder by the time folder_ goes.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.Path());
        std::filesystem::create_directories("Res/Textures");
        // The two names differ in case on purpose: turning a request wholly into upper or lower
        // case would not find both.
        folder_.Write("Res/Textures/Grass.MMP", "grass");
        folder_.Write("Res/Textures/rock.mmp", "rock");
        folder_.Write("Res/Textures/readme.txt", "text");
        folder_.Write("Res/empty.bin", "");
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    TempFolder folder_;
    std::filesystem::path old_;
};

TEST_F(FileSystemTest, GamePathsResolveInAnyCaseWithBackslashes)
{
    // Parts that exist take the disk's spelling, and from the first missing part on the caller's
    // spelling stays, so "res\missing\File.txt" gives "Res/missing/File.txt". Single dots, doubled
    // separators and a trailing separator drop out, ".." is kept, and an empty path becomes ".".
    const struct {
        const char* game;
        const char* disk;
    } cases[] = {
        {"res\\textures\\grass.mmp", "Res/Textures/Grass.MMP"},
        {".\\RES\\TEXTURES\\GRASS.MMP", "Res/Textures/Grass.MMP"},
        {".\\res\\.\\textures\\\\Rock.MMP", "Res/Textures/rock.mmp"},
        {"res/Textures/", "Res/Textures"},
        {"res\\missing\\File.txt", "Res/missing/File.txt"},
        {"RES\\textures\\..\\EMPTY.bin", "Res/Textures/../empty.bin"},
        {".\\", "."},
        {"", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.game), c.disk) << c.game;

    EXPECT_EQ(ResolvePath(folder_.Path() + "\\RES\\textures"), folder_.Path() + "/Res/Textures");
    EXPECT_TRUE(FileExists("RES\\Textures\\GRASS.mmp"));
    EXPECT_FALSE(FileExists("res\\textures"));
    EXPECT_TRUE(DirectoryExists("res\\TEXTURES\\"));
    FILE* file = OpenFile("res\\textures\\grass.mmp", "rt");
    ASSERT_NE(file, nullptr);
    // Five bytes are read into eight zeroed ones, so the text is still terminated for the string
    // comparison.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 5u);
    std::fclose(file);
    EXPECT_STREQ(text, "grass");
}

TEST_F(FileSystemTest, FindFilesMatchesWildcardsInAnyCase)
{
    // The lists are compared in order, which ignores case: "empty.bin" comes before "Textures",
    // though plain byte order would put the capital T first. Folders are listed too, but "." and
    // ".." are not.
    EXPECT_EQ(FindFiles("res\\textures\\*.mmp"), (std::vector<std::string>{"Grass.MMP", "rock.mmp"}));
    EXPECT_EQ(FindFiles("RES\\TEXTURES\\*.*"), (std::vector<std::string>{"Grass.MMP", "readme.txt", "rock.mmp"}));
    EXPECT_EQ(FindFiles("res\\*"), (std::vector<std::string>{"empty.bin", "Textures"}));
    EXPECT_TRUE(FindFiles("res\\nothing\\*").empty());
    EXPECT_TRUE(FindFiles("res\\textures\\*.wav").empty());
}

TEST(WildcardMatch, Cases)
{
    // "*.*" matches a name without a dot, as on Windows. In "xxaxxbxxcxxc" the last star must
    // stretch past the first c to reach the end. The row of many stars has no match, and a matcher
    // that tried every split for every star would take exponential time on it.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mmp", "grass.MMP", true},
        {"*.mmp", "grass.mmp.bak", false},
        {"*.*", "README", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"*a*b*c", "xxaxxbxxcxxc", true},
        {"*a*b*c", "xxaxxbxx", false},
        {"save*.sav", "Save01.SAV", true},
        {"**?", "x", true},
        {"*****************b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(FileSystemTest, WriteFileAtomicReplacesTheFileWhole)
{
    ASSERT_TRUE(WriteFileAtomic("res\\textures\\README.TXT", "new text", 8));
    EXPECT_EQ(folder_.Read("Res/Textures/readme.txt"), "new text") << "the file on disk is replaced, not a twin";
    // A write of zero bytes must still create the file, while a missing parent folder makes the
    // write fail.
    ASSERT_TRUE(WriteFileAtomic("res\\new.bin", "", 0));
    EXPECT_TRUE(FileExists("Res\\NEW.BIN"));
    EXPECT_FALSE(WriteFileAtomic("nowhere\\new.bin", "x", 1));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Res")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 3u) << "Textures, empty.bin, new.bin and no temporary file";
}

TEST_F(FileSystemTest, ReadWholeFileKeepsToTheCap)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("RES\\textures\\rock.MMP", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "rock");
    // The cap is inclusive: "rock" has 4 bytes, so 4 passes and 3 fails. The refusal must also
    // empty the vector, which still holds the bytes of the read before.
    EXPECT_TRUE(ReadWholeFile("res\\textures\\rock.mmp", bytes, 4));
    EXPECT_FALSE(ReadWholeFile("res\\textures\\rock.mmp", bytes, 3));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadWholeFile("res\\missing", bytes));
}

TEST_F(FileSystemTest, FoldersFilesAndDiskSpace)
{
    EXPECT_TRUE(CreateDirectory("res\\Saves"));
    EXPECT_TRUE(CreateDirectory("RES\\SAVES")) << "an existing folder in another case";
    EXPECT_TRUE(std::filesystem::is_directory("Res/Saves"));
    EXPECT_FALSE(CreateDirectory("res\\a\\b")) << "the parent must exist";
    EXPECT_TRUE(DeleteFile("res\\TEXTURES\\readme.TXT"));
    EXPECT_FALSE(DeleteFile("res\\textures\\readme.txt"));

    uint64_t freeBytes = 0;
    EXPECT_TRUE(GetFreeDiskSpace(".\\", freeBytes));
    EXPECT_GT(freeBytes, 0u);
    EXPECT_FALSE(GetFreeDiskSpace("missing\\folder", freeBytes));

    // The current directory is reported with backslashes, so the expected path is converted before
    // the comparison.
    std::string expected = folder_.Path();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(GetCurrentDirectory(), expected);
}

TEST_F(FileSystemTest, MappedFileMapsWholeFilesEmptyOnesIncluded)
{
    MappedFile map;
    ASSERT_TRUE(map.Open("res\\TEXTURES\\grass.mmp"));
    ASSERT_EQ(map.Size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.Data()), map.Size()), "grass");
    // The same object is opened again without closing it first. An empty file gives size 0 but a
    // non-null pointer, so a null pointer marks a failed open and not an empty file.
    ASSERT_TRUE(map.Open("res\\Empty.bin"));
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_NE(map.Data(), nullptr);
    EXPECT_FALSE(map.Open("res\\textures"));
    EXPECT_FALSE(map.Open("res\\missing.bin"));
    EXPECT_EQ(map.Data(), nullptr);
    int error = 0;
    // The limit is inclusive here as well: the 5 bytes of "grass" are too large for 4 and are
    // mapped with 5.
    EXPECT_EQ(map.Map("res\\TEXTURES\\grass.mmp", 4, error), MappedFile::Result::TooLarge);
    EXPECT_EQ(map.Data(), nullptr);
    EXPECT_EQ(map.Map("res\\TEXTURES\\grass.mmp", 5, error), MappedFile::Result::Mapped);
}

} // namespace
