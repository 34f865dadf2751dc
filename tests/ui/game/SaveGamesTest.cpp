// The save folders' own files and the list made of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/resources/TextManager.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "ui/game/SaveGames.h"
#include "writers/ResWriter.h"

namespace {

// Takes ints so that character literals and hex values can share one list; each is cut to its low
// eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Each test gets its own work folder with a small text archive and a saves directory. The titles
// expected in the tests come from that archive, so the texts must be loaded before a scan asks for
// names.
class SaveFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CResWriter archive;
        archive.Add("string save_quick", std::string_view("Quick save"));
        archive.Add("string save_auto_enter", std::string_view("Entering"));
        archive.Add("string save_auto_exit", std::string_view("Leaving"));
        archive.Add("string save_camp", std::string_view("Camp"));
        archive.Add("string save_day", std::string_view("Day"));
        // The title carries a line end here, while the list is expected to show "Island of Tamskh"
        // without it.
        archive.Add("zone island", std::string_view("Island of Tamskh\r\n"));
        const std::string path = work.File("texts.res");
        ASSERT_TRUE(archive.Write(path));
        texts.Init();
        ASSERT_EQ(texts.AddArchive(path), 1);
        // The slash belongs to the path: the tests append "saves" straight to workPath.
        workPath = work.Path() + "/";
        std::filesystem::create_directories(work.Path() + "/saves");
    }
    void TearDown() override { texts.Done(); }
    // Makes one save folder; a null info leaves it without a description. The entry is copied, so
    // the caller's keeps its own folder field. A failed assertion leaves only this helper, and the
    // test itself goes on.
    void MakeSave(const std::string& folder, const SSaveEntry* info)
    {
        std::filesystem::create_directories(work.Path() + "/saves/" + folder);
        if (info != nullptr) {
            SSaveEntry entry = *info;
            entry.folder = folder;
            ASSERT_TRUE(WriteSaveInfo(workPath, entry));
        }
    }

    TempDir work;
    std::string workPath;
    CTextManager texts{"english"};
};

TEST(SaveInfoTest, FileBytesAndOlderVersions)
{
    SSaveEntry entry;
    entry.gameTime = 26.5f;
    entry.region = "Tamsk";
    entry.zone = "island";
    entry.saveTime = 0x01020304;
    entry.name = "Gate";
    // The layout, low bytes first: four bytes of magic, the version (3), the game time as a float
    // (26.5 is 0x41D40000), region and zone each closed by a zero, the save time, then the name
    // with its zero. The zone ends at byte 25, the save time at 29 and the whole at 34.
    const std::vector<uint8_t> expected = Bytes({0x11, 0x01, 0, 0, 3, 0, 0, 0, 0x00, 0x00, 0xD4, 0x41, 'T', 'a', 'm',
                                                 's', 'k', 0, 'i', 's', 'l', 'a', 'n', 'd', 0, 0x04, 0x03, 0x02, 0x01,
                                                 'G', 'a', 't', 'e', 0});
    EXPECT_EQ(expected, WriteSaveInfoBytes(entry));

    SSaveEntry read;
    ASSERT_TRUE(ReadSaveInfoBytes(expected, read));
    EXPECT_EQ("Gate", read.name);
    EXPECT_EQ(0x01020304, read.saveTime);
    EXPECT_FLOAT_EQ(26.5f, read.gameTime);

    // Version 1 ends after the zone, version 2 after the save time.
    std::vector<uint8_t> v1(expected.begin(), expected.begin() + 25);
    // Byte 4 is the low byte of the version, so changing it alone changes the version.
    v1[4] = 1;
    SSaveEntry old;
    ASSERT_TRUE(ReadSaveInfoBytes(v1, old));
    EXPECT_EQ("island", old.zone);
    EXPECT_EQ(0, old.saveTime);
    std::vector<uint8_t> v2(expected.begin(), expected.begin() + 29);
    v2[4] = 2;
    ASSERT_TRUE(ReadSaveInfoBytes(v2, old));
    EXPECT_EQ(0x01020304, old.saveTime);
    EXPECT_EQ("", old.name);

    // Wrong magic, unknown versions and files cut inside a field are refused and change nothing.
    struct Bad {
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> magic = expected, version4 = expected, version0 = expected;
    magic[0] = 0x12;
    version4[4] = 4;
    version0[4] = 0;
    SSaveEntry kept;
    kept.zone = "kept";
    // The cuts fall inside the zone (20 bytes), inside the save time (27) and just before the
    // name's closing zero; the last case is an empty file.
    for (const auto& bytes : {magic, version4, version0, std::vector<uint8_t>(expected.begin(), expected.begin() + 20),
                              std::vector<uint8_t>(expected.begin(), expected.begin() + 27),
                              std::vector<uint8_t>(expected.begin(), expected.end() - 1), std::vector<uint8_t>()}) {
        EXPECT_FALSE(ReadSaveInfoBytes(bytes, kept));
        EXPECT_EQ("kept", kept.zone);
    }
}

TEST_F(SaveFoldersTest, ListNumbersNamesAndOrder)
{
    SSaveEntry older, newer, quick, named;
    older.zone = "island";
    older.saveTime = 1000;
    newer.zone = "nowhere";
    newer.saveTime = 3000;
    quick.zone = "island";
    quick.saveTime = 2000;
    named.zone = "island";
    named.saveTime = 500;
    named.name = "Before the gate";
    MakeSave("save1", &older);
    MakeSave("save7", &newer);
    MakeSave("SaveQ", &quick);
    MakeSave("save3", &named);
    MakeSave("save2", nullptr); // no description: listed, broken
    std::filesystem::create_directories(work.Path() + "/saves/other");
    std::filesystem::create_directories(work.Path() + "/saves/savex");
    { std::ofstream(work.Path() + "/saves/save9"); } // a file, not a folder

    // Starts at a value the scan must replace. The 7 comes from save7: the plain file save9 does
    // not count, nor do the folders with a letter for a number.
    int greatest = -1;
    const std::vector<SSaveEntry> list = ScanSaves(workPath, &texts, greatest);
    EXPECT_EQ(7, greatest); // the next save is save8
    std::vector<std::string> folders, names;
    for (const SSaveEntry& e : list)
        folders.push_back(e.folder), names.push_back(e.name);
    // Newest first; the camp title for a zone without a title; the typed name wins.
    EXPECT_EQ((std::vector<std::string>{"save7", "SaveQ", "save1", "save3", "save2", "savex"}), folders);
    // Both folders without a description come after the dated ones, whose save times run 3000,
    // 2000, 1000, 500. The folder "other" is left out altogether.
    EXPECT_EQ((std::vector<std::string>{"Camp", "Quick save", "Island of Tamskh", "Before the gate", "Error Save",
                                        "Error Save"}),
              names);
    EXPECT_TRUE(list[4].broken);
    EXPECT_FALSE(list[0].broken);

    // The display name of an automatic save follows from the folder's last letter in either case,
    // with no folder on disk.
    SSaveEntry entering, leaving;
    entering.folder = "savea";
    leaving.folder = "SAVEB";
    EXPECT_EQ("Entering", SaveDisplayName(entering, &texts));
    EXPECT_EQ("Leaving", SaveDisplayName(leaving, &texts));
    // 26.5 hours are one full day and 2.5 hours; days count from 1, so this is day 2 at 2:30.
    EXPECT_EQ("Day  2,  2:30", FormatGameDay(26.5f, &texts));
    EXPECT_EQ("Day  1,  0:00", FormatGameDay(0.0f, &texts));

    // This work folder has no saves directory at all: the scan gives an empty list and still sets
    // the number to 0.
    int none = -1;
    TempDir empty;
    EXPECT_TRUE(ScanSaves(empty.Path() + "/", &texts, none).empty());
    EXPECT_EQ(0, none);
}

TEST_F(SaveFoldersTest, OverwriteAndDelete)
{
    SSaveEntry entry;
    entry.zone = "island";
    entry.saveTime = 10;
    MakeSave("saveq", &entry);
    std::vector<uint8_t> shot(kSaveShotBytes, 0x5A);
    ASSERT_TRUE(WriteSaveShot(workPath, "saveq", shot));
    // A picture of any size but the full one is refused; ten bytes stand for that here.
    EXPECT_FALSE(WriteSaveShot(workPath, "saveq", std::vector<uint8_t>(10)));

    // Overwriting a quick save keeps its folder and shows the typed name.
    entry.folder = "saveq";
    entry.name = "Typed";
    entry.saveTime = 20;
    ASSERT_TRUE(WriteSaveInfo(workPath, entry));
    int greatest = 0;
    std::vector<SSaveEntry> list = ScanSaves(workPath, &texts, greatest);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Typed", list[0].name);

    // Names that are not save folders never reach the disk.
    for (const char* bad : {"..", "save1/../..", "save1\\..\\..", "other", "save 1", ""})
        EXPECT_FALSE(DeleteSaveFolder(workPath, bad)) << bad;
    // The folder was made as "saveq": deleting finds it whatever the case of the name.
    EXPECT_TRUE(DeleteSaveFolder(workPath, "SAVEQ"));
    EXPECT_FALSE(platform::DirectoryExists(workPath + "saves\\saveq"));
    EXPECT_TRUE(ScanSaves(workPath, &texts, greatest).empty());
}

} // namespace
