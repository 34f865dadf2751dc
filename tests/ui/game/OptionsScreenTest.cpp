// The options' conversions to and from the settings, and the key bindings with their conflicts.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/resources/TextManager.h"
#include "game/server/AppPaths.h"
#include "game/server/GameDatabase.h"
#include "game/server/GameFlow.h"
#include "net/endpoints/NetClient.h"
#include "net/Network.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "ui/framework/Controls.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/game/OptionsScreen.h"

namespace {

int ActionByName(const char* name)
{
    return FindKeyActionByName(name);
}

TEST(OptionValuesTest, ConversionsBothWays)
{
    CSettings settings;
    settings.cameraFrameSelectionSensetiveArea = 30;
    settings.toolTipTime = 1.25f;
    settings.cameraDefaultScrollPowerMouse = 1.0f;
    settings.gamma = 0.2f;
    settings.cameraFlipYAxis = -1.0f;
    settings.difficultyLevel = settings.difficulty = 1;
    COptionValues values;
    values.Load(settings);
    EXPECT_EQ(3, values.values[6]);   // rubber_select: area / 10
    EXPECT_EQ(5, values.values[20]);  // tooltip_time: seconds / 0.25
    EXPECT_EQ(50, values.values[4]);  // power_mouse: power x 50
    EXPECT_EQ(60, values.values[16]); // gamma: (value + 1) x 50
    EXPECT_EQ(0, values.values[22]);
    EXPECT_EQ(1, values.values[23]);
    EXPECT_EQ(1, values.values[25]);

    struct Case {
        int option, value;
    };
    values.values[6] = 10;
    values.values[20] = 20;
    values.values[4] = 25;
    values.values[14] = 0;
    values.values[22] = 1;
    values.values[23] = 0;
    values.values[25] = 0;
    CSettings out;
    values.Apply(out, false);
    EXPECT_EQ(100, out.cameraFrameSelectionSensetiveArea);
    EXPECT_FLOAT_EQ(5.0f, out.toolTipTime);
    for (float power : {out.cameraDefaultScrollPowerMouse, out.cameraDefaultRotatePowerMouse,
                        out.cameraDefaultPitchPowerMouse, out.cameraDefaultZoomPowerMouse})
        EXPECT_FLOAT_EQ(0.5f, power);
    EXPECT_FLOAT_EQ(-1.0f, out.brightness);
    EXPECT_FLOAT_EQ(-1.0f, out.cameraFlipXAxis);
    EXPECT_FLOAT_EQ(1.0f, out.cameraFlipYAxis);
    EXPECT_EQ(0, out.difficultyLevel);

    // A network game keeps the difficulty.
    CSettings network;
    network.difficultyLevel = 1;
    values.Apply(network, true);
    EXPECT_EQ(1, network.difficultyLevel);
    values.values[6] = 0;
    values.Apply(out, false);
    EXPECT_EQ(0, out.cameraFrameSelectionSensetiveArea);
}

TEST(OptionValuesTest, BindingReleasesTheOldKeyAndTakesTheKeyFromItsHolder)
{
    COptionValues values;
    const int pause = ActionByName("pause"), quicksave = ActionByName("quicksave");
    ASSERT_GT(pause, 0);
    ASSERT_GT(quicksave, 0);
    values.Bind(0x3F, quicksave); // F5
    values.Bind(0x19, pause);     // P
    EXPECT_EQ(quicksave, values.ConflictOf(0x3F, pause));
    EXPECT_EQ(0, values.ConflictOf(0x3F, quicksave));
    EXPECT_EQ(0, values.ConflictOf(0x20, pause));

    values.Bind(0x3F, pause);
    EXPECT_EQ(0, values.keyMap[0x19]); // pause's old key is free
    EXPECT_EQ(pause, values.keyMap[0x3F]);
    EXPECT_EQ(-1, values.KeyOf(quicksave));
    EXPECT_EQ(" |", values.KeyText(quicksave));
    EXPECT_NE(std::string::npos, values.KeyText(pause).find("  |   |"));
    // Codes outside the map change nothing.
    values.Bind(-1, pause);
    values.Bind(kKeyMapSize, pause);
    EXPECT_EQ(0x3F, values.KeyOf(pause));
}

class OptionsScreenTest : public ::testing::Test, public CInterfaceFixture {
protected:
    OptionsScreenTest() : CInterfaceFixture(800, 600) { saved = g_settings; }
    ~OptionsScreenTest() override
    {
        root.CloseAllScreens();
        root.FlushCloseAll();
        g_settings = saved;
        g_clientLink.ReleaseAndClose();
    }
    COptionsScreen* Open()
    {
        root.SetScreen(new CRecordingScreen(&root, &log, "menu"));
        auto* screen = new COptionsScreen(&root, false);
        root.PushScreen(screen, true, true);
        return screen;
    }
    void Key(uint32_t key, int scan = 0)
    {
        root.OnKeyDown(key, 1, scan);
        root.Update();
    }
    int RowOf(COptionsScreen& screen, int action)
    {
        for (int r = 0; r < kOptionRows; ++r)
            if (screen.ActionInRow(r) == action)
                return r;
        return -1;
    }

    CSettings saved;
    std::vector<std::string> log;
};

TEST_F(OptionsScreenTest, AConflictAsksFirstAndOkWritesTheMapBack)
{
    const int pause = ActionByName("pause"), quicksave = ActionByName("quicksave");
    std::fill(std::begin(g_settings.keyMap), std::end(g_settings.keyMap), int8_t{0});
    g_settings.keyMap[0x3F] = static_cast<int8_t>(quicksave);
    g_settings.keyMap[0x19] = static_cast<int8_t>(pause);
    COptionsScreen* screen = Open();
    screen->SelectGroup(3); // "game": pause and quicksave
    const int row = RowOf(*screen, pause);
    ASSERT_GE(row, 0);
    screen->SelectRow(row);

    // Enter waits for a key; the key of quicksave asks; Cancel leaves both.
    Key(13);
    EXPECT_TRUE(screen->IsWaitingForKey());
    Key(0x74, 0x3F);
    EXPECT_FALSE(screen->IsWaitingForKey());
    ASSERT_NE(nullptr, dynamic_cast<CMessageBoxScreen*>(root.GetTopScreen()));
    Key(27);
    EXPECT_EQ(screen, root.GetTopScreen());
    EXPECT_EQ(quicksave, screen->Values().keyMap[0x3F]);
    EXPECT_EQ(pause, screen->Values().keyMap[0x19]);

    // OK: quicksave loses its key, pause's old key is free.
    Key(13);
    Key(0x74, 0x3F);
    Key(13);
    EXPECT_EQ(pause, screen->Values().keyMap[0x3F]);
    EXPECT_EQ(0, screen->Values().keyMap[0x19]);
    EXPECT_EQ(quicksave, g_settings.keyMap[0x3F]); // nothing reaches the settings before OK

    // Escape while waiting only stops waiting; then Escape closes without writing.
    Key(13);
    Key(27, 1);
    EXPECT_FALSE(screen->IsWaitingForKey());
    EXPECT_EQ(screen, root.GetTopScreen());

    screen->Apply();
    EXPECT_EQ(pause, g_settings.keyMap[0x3F]);
    EXPECT_EQ(0, g_settings.keyMap[0x19]);
    Key(27);
    EXPECT_NE(screen, root.GetTopScreen());
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "menu OnChildClosed " + std::to_string(kOptionsClosed)));
}

TEST_F(OptionsScreenTest, GroupsFillTheirRows)
{
    COptionsScreen* screen = Open();
    EXPECT_EQ(0, screen->GetGroup());
    EXPECT_EQ(7, screen->OptionInRow(0)); // shadow_units
    EXPECT_EQ(16, screen->OptionInRow(12)); // gamma
    Key(34); // Page Down: the next group
    EXPECT_EQ(1, screen->GetGroup());
    EXPECT_EQ(0, screen->OptionInRow(0));
    screen->SelectGroup(99);
    EXPECT_EQ(kOptionGroupCount - 1, screen->GetGroup());
    EXPECT_EQ(ActionByName("w_text1"), screen->ActionInRow(0));
    EXPECT_EQ(18, screen->OptionInRow(11)); // show_tutorial
}

// In a network game the difficulty button shows the network game's level, not the one chosen for
// single-player games, and OK leaves the single-player choice as it was.
TEST_F(OptionsScreenTest, InANetworkGameTheDifficultyShowsTheNetworkGamesLevel)
{
    const std::string oldResources = g_appPaths.resourcesPath;
    g_appPaths.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    g_settings.difficultyLevel = g_settings.difficulty = 1; // easy, chosen on the main menu
    COptionsScreen* single = Open();
    ASSERT_NE(nullptr, single->GetButton(25));
    EXPECT_EQ(1, single->GetButton(25)->GetChoice());
    Key(27);

    // The personage screen makes the network database current; the game then has its client.
    SelectGameDatabase(true);
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    ASSERT_TRUE(g_gameFlow.IsNetworkGame());
    COptionsScreen* network = Open();
    EXPECT_EQ(0, network->GetButton(25)->GetChoice());
    Key(13); // OK
    g_clientLink.ReleaseAndClose();
    SelectGameDatabase(false);
    g_appPaths.resourcesPath = oldResources;
    EXPECT_EQ(1, g_settings.difficulty);
    EXPECT_EQ(1, g_settings.difficultyLevel);
}

// Every row and group of the options screen has its title and its tooltip in the sample's texts: a
// missing one shows its bare key.
TEST(OptionsSampleTextsTest, EveryOptionActionAndGroupHasItsTitleAndTooltip)
{
    CTextManager texts;
    texts.Init();
    ASSERT_EQ(texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res"), 1);
    std::string text;
    auto check = [&](const std::string& title, const std::string& tip) {
        EXPECT_EQ(texts.GetText(title, text), 1) << title;
        EXPECT_EQ(texts.OpenEntry(tip), 1) << tip;
        texts.CloseEntry();
    };
    for (const char* group : g_optionGroups)
        check(std::string("option_group_") + group, std::string("tip option_group_") + group);
    for (const SOptionInfo& option : g_options)
        check(std::string("option_") + option.name, std::string("tip option_") + option.name);
    for (const SKeyAction& action : g_keyActions)
        if (action.code != 0)
            check(std::string("action_") + action.name, std::string("tip action_") + action.name);
    texts.Done();
}

} // namespace
