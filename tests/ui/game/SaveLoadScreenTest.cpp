// The save and load screen over save folders in a temporary work folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "platform/FileSystem.h"
#include "ui/framework/Controls.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/game/SaveLoadScreen.h"

namespace {

class SaveLoadScreenTest : public ::testing::Test, public CInterfaceFixture {
protected:
    SaveLoadScreenTest() : CInterfaceFixture(800, 600)
    {
        oldWork = g_appPaths.workPath;
        g_appPaths.workPath = work.Path() + "/";
        std::filesystem::create_directories(work.Path() + "/saves");
    }
    ~SaveLoadScreenTest() override
    {
        root.CloseAllScreens();
        root.FlushCloseAll();
        g_appPaths.workPath = oldWork;
        g_gameFlow.command = GameCommand::None;
    }
    void MakeSave(const std::string& folder, int32_t time, const std::string& name)
    {
        std::filesystem::create_directories(work.Path() + "/saves/" + folder);
        SSaveEntry entry;
        entry.folder = folder;
        entry.saveTime = time;
        entry.name = name;
        entry.zone = "island";
        ASSERT_TRUE(WriteSaveInfo(g_appPaths.workPath, entry));
    }
    CSaveLoadScreen* Open(bool saveMode)
    {
        root.SetScreen(new CRecordingScreen(&root, &log, "menu"));
        auto* screen = new CSaveLoadScreen(&root, saveMode, false);
        root.PushScreen(screen, true, true);
        return screen;
    }
    void Key(uint32_t key)
    {
        root.OnKeyDown(key, 1, 0);
        root.Update();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            root.OnChar(static_cast<uint8_t>(c), 1, 0);
    }

    std::string oldWork;
    std::vector<std::string> log;
};

TEST_F(SaveLoadScreenTest, LoadModeListsNewestFirstAndOrdersTheLoad)
{
    CSaveLoadScreen* empty = Open(false);
    EXPECT_TRUE(empty->GetEntries().empty());
    EXPECT_EQ(-1, empty->GetSelected());
    Key(13); // nothing to act on
    EXPECT_EQ(GameCommand::None, g_gameFlow.command);
    Key(27);

    MakeSave("save1", 100, "Old");
    MakeSave("save2", 300, "New");
    std::filesystem::create_directories(work.Path() + "/saves/save3"); // no description
    CSaveLoadScreen* screen = Open(false);
    ASSERT_EQ(3u, screen->GetEntries().size());
    EXPECT_EQ("save2", screen->GetEntries()[0].folder);
    EXPECT_EQ(0, screen->GetSelected());
    Key(40);
    Key(40);
    EXPECT_EQ(2, screen->GetSelected());
    Key(13); // a broken save can't be loaded
    EXPECT_EQ(GameCommand::None, g_gameFlow.command);
    Key(38);
    Key(13);
    EXPECT_EQ(GameCommand::LoadGame, g_gameFlow.command);
}

TEST_F(SaveLoadScreenTest, SaveModeNumbersTheNewLineAndEditsNames)
{
    MakeSave("save1", 100, "Old");
    MakeSave("save7", 200, "Camp at the gate");
    MakeSave("saveq", 300, "");
    CSaveLoadScreen* screen = Open(true);
    ASSERT_EQ(4u, screen->GetEntries().size());
    EXPECT_EQ("save8", screen->GetEntries()[0].folder);
    EXPECT_EQ(0, screen->GetSelected());

    // Typing into line 0 replaces its name from the first character on.
    Type("Ab");
    EXPECT_TRUE(screen->IsEdited());
    EXPECT_EQ("Ab", screen->GetEditName());
    root.OnKeyDown(8, 1, 0); // Backspace
    EXPECT_EQ("A", screen->GetEditName());

    // On another line, End first keeps the name and appends to it.
    Key(40);
    Key(40);
    ASSERT_EQ("save7", screen->GetEntries()[static_cast<size_t>(screen->GetSelected())].folder);
    EXPECT_FALSE(screen->IsEdited());
    root.OnKeyDown(35, 1, 0);
    Type("!");
    EXPECT_EQ("Camp at the gate!", screen->GetEditName());

    // A name takes no more characters once it would be too wide.
    Key(40);
    Type(std::string(80, 'W'));
    const std::string wide = screen->GetEditName();
    EXPECT_LT(wide.size(), 60u);
    EXPECT_GT(wide.size(), 5u);
    Type("W");
    EXPECT_EQ(wide, screen->GetEditName());
}

// The quick and automatic lines keep the name they show when typed into: the editing keys work on
// that name as well, without first emptying it.
TEST_F(SaveLoadScreenTest, TheEditingKeysEditTheNameOfTheQuickAndAutomaticLines)
{
    MakeSave("saveq", 300, "");
    MakeSave("savea", 200, "");
    for (int line : {1, 2}) {
        CSaveLoadScreen* screen = Open(true);
        ASSERT_EQ(3u, screen->GetEntries().size());
        for (int i = 0; i < line; ++i)
            Key(40);
        ASSERT_EQ(line, screen->GetSelected());
        // The name the line shows (empty here, without the game's texts) is kept by typing.
        std::string name = screen->GetEntries()[static_cast<size_t>(line)].name;
        Type("abcd");
        name += "abcd";
        EXPECT_EQ(name, screen->GetEditName());
        Key(8); // Backspace
        name.pop_back();
        EXPECT_EQ(name, screen->GetEditName());
        Key(37); // Left
        Key(46); // Delete: the "c" goes
        name.erase(name.size() - 1);
        EXPECT_EQ(name, screen->GetEditName());
        Key(36); // Home
        Key(46);
        name.erase(0, 1);
        EXPECT_EQ(name, screen->GetEditName());
        Key(39); // Right
        Type("_");
        name.insert(1, "_");
        EXPECT_EQ(name, screen->GetEditName());
        Key(35); // End
        Key(8);
        name.pop_back();
        EXPECT_EQ(name, screen->GetEditName());
        EXPECT_TRUE(screen->IsEdited());
        Key(27);
    }
}

// Folder numbers too great for a number count as the greatest; once it is taken, a new save takes
// the first free number rather than overwriting one.
TEST_F(SaveLoadScreenTest, HugeFolderNumbersNeitherOverflowNorOverwrite)
{
    EXPECT_EQ(SaveFolderNumber("save99999999999999999999"), kGreatestSaveNumber);
    EXPECT_EQ(SaveFolderNumber("save2147483646"), 2147483646);
    EXPECT_EQ(SaveFolderNumber("saveq"), 0);
    MakeSave("save2147483646", 100, "High");
    EXPECT_EQ(Open(true)->GetEntries()[0].folder, "save2147483647");
    Key(27);
    MakeSave("save1", 100, "One");
    MakeSave("save99999999999999999999", 200, "Huge");
    EXPECT_EQ(Open(true)->GetEntries()[0].folder, "save2");
}

TEST_F(SaveLoadScreenTest, SeventeenEntriesScroll)
{
    for (int i = 1; i <= 17; ++i)
        MakeSave("save" + std::to_string(i), 1000 - i, "Save " + std::to_string(i));
    CSaveLoadScreen* screen = Open(false);
    ASSERT_EQ(17u, screen->GetEntries().size());
    EXPECT_EQ(1, screen->GetScrollBar()->GetRange());
    Key(34); // Page Down
    EXPECT_EQ(16, screen->GetSelected());
    EXPECT_EQ(1, screen->GetScrollTop());
    Key(33);
    EXPECT_EQ(0, screen->GetSelected());
    EXPECT_EQ(0, screen->GetScrollTop());
}

TEST_F(SaveLoadScreenTest, DeleteAsksAndRemovesTheFolder)
{
    MakeSave("save1", 100, "Old");
    MakeSave("save2", 300, "New");
    CSaveLoadScreen* screen = Open(false);
    Key(40); // save1
    screen->OnLButtonDown(0, 400, 550); // the delete button
    root.Update();
    ASSERT_NE(nullptr, dynamic_cast<CMessageBoxScreen*>(root.GetTopScreen()));
    Key(27); // Cancel: kept
    EXPECT_TRUE(platform::DirectoryExists(g_appPaths.workPath + "saves\\save1"));
    screen->OnLButtonDown(0, 400, 550);
    root.Update();
    Key(13);
    EXPECT_FALSE(platform::DirectoryExists(g_appPaths.workPath + "saves\\save1"));
    ASSERT_EQ(1u, screen->GetEntries().size());
    EXPECT_EQ(0, screen->GetSelected());
}

TEST_F(SaveLoadScreenTest, ThePreviewShowsTheSavesPicture)
{
    MakeSave("save1", 100, "Pictured");
    MakeSave("save2", 50, "Without a picture");
    // A picture of pure red (5-6-5: 0xF800).
    std::vector<uint8_t> shot(kSaveShotBytes);
    for (size_t i = 0; i < shot.size(); i += 2)
        shot[i] = 0x00, shot[i + 1] = 0xF8;
    ASSERT_TRUE(WriteSaveShot(g_appPaths.workPath, "save1", shot));
    CSaveLoadScreen* screen = Open(false);
    EXPECT_TRUE(screen->IsPreviewShown());
    root.Draw2D();
    const PixelLayout layout(Screen()->Format());
    uint32_t pixel = 0;
    const int x = 500, y = 200; // inside the preview (410, 100)-(700, 320)
    std::memcpy(&pixel, Screen()->Bits() + static_cast<size_t>(y) * Screen()->Pitch() + static_cast<size_t>(x) * layout.bytes,
                static_cast<size_t>(layout.bytes));
    EXPECT_EQ(0xFF0000u, layout.ToArgb(pixel) & 0xFFFFFF);
    Key(40);
    EXPECT_FALSE(screen->IsPreviewShown());
}

TEST_F(SaveLoadScreenTest, AFailedSaveKeepsTheOlderOneAndSaysSo)
{
    MakeSave("save1", 100, "Older");
    std::vector<uint8_t> before;
    ASSERT_TRUE(platform::ReadWholeFile(g_appPaths.workPath + "saves\\save1\\info.sav", before));
    // No game runs on the local server: the game save refuses.
    const int32_t mode = g_worldServer.connectionMode;
    g_worldServer.connectionMode = 0;
    CSaveLoadScreen* screen = Open(true);
    Key(40); // save1
    Key(13);
    ASSERT_NE(nullptr, dynamic_cast<CMessageBoxScreen*>(root.GetTopScreen())); // overwrite?
    Key(13);
    auto* box = dynamic_cast<CMessageBoxScreen*>(root.GetTopScreen());
    ASSERT_NE(nullptr, box); // the failure is told
    EXPECT_NE(screen, root.GetTopScreen());
    std::vector<uint8_t> after;
    ASSERT_TRUE(platform::ReadWholeFile(g_appPaths.workPath + "saves\\save1\\info.sav", after));
    EXPECT_EQ(before, after);
    Key(13); // the box closes, and the screen with it
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "menu OnChildClosed " + std::to_string(kSaveLoadDone)));
    g_worldServer.connectionMode = mode;
}

} // namespace
