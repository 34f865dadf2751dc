#include <gtest/gtest.h>

#include "core/resources/TextManager.h"
#include "ui/framework/Interface3D.h"

// Every text key the framework reads is in the sample texts.
TEST(InterfaceSampleTextsTest, TheFrameworksKeysAreInTheSampleTexts)
{
    CTextManager texts;
    texts.Init();
    ASSERT_EQ(texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res"), 1);
    ASSERT_EQ(texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/textsLmp.res"), 1);
    std::string text;
    for (const char* key : {"disconnect", "disconnect_msg", "show_tutorial_key", "lmp_player_connected", "lmp_trade_canceled"})
        EXPECT_EQ(texts.GetText(key, text), 1) << key;
    // Tooltips are entries of their own.
    for (const char* entry : {"tip 50100", "tip 50101", "tip 30100", "tip 30101", "tip 30102"}) {
        EXPECT_EQ(texts.OpenEntry(entry), 1) << entry;
        texts.CloseEntry();
    }
    texts.GetText("lmp_quest_taken", text);
    EXPECT_EQ(text, "Quest taken: %s");
    texts.Done();
}

// Every tooltip that the screens name by number ("tip %d") has its text in the sample: a missing one
// shows its bare key.
TEST(InterfaceSampleTextsTest, TheScreensNumberedTooltipsAreInTheSampleTexts)
{
    CTextManager texts;
    texts.Init();
    ASSERT_EQ(texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res"), 1);
    const int numbers[] = {
        // battle screen: unit panel, messages, minimap, speed dial, movement modes
        10100, 10101, 10102, 10103, 10104, 10200, 10201, 10202, 10300, 10301, 10302, 10303, 10400, 10401, 10402,
        10403, 10500, 10501, 10502, 10503, 10504, 10510, 10511,
        // camp: its buttons, accept and cancel, personage arrows, strips and their tabs
        20100, 20101, 20102, 20103, 20104, 20105, 20106, 20107, 20200, 20201, 20300, 20301, 20400, 20401, 21000,
        21001, 21002, 21003, 21004, 21005, 21100, 21101, 21102, 21103, 21104, 21105, 21200, 21201, 21202, 21203,
        21204, 21205,
        // tutorial; personage screen and its modes; connection screen
        30100, 30101, 30102, 40100, 40101, 40200, 40201, 40202, 40203, 40300, 40301, 40302, 40400, 40401, 40500,
        40501, 40502, 40600, 40601, 40610, 40611, 40612, 40613,
        // message boxes, save and load, options, quest log, global map
        50100, 50101, 60100, 60101, 60102, 60103, 70100, 70101, 80100, 80101, 80102, 80110, 80111, 80112, 80200,
        80201, 90100, 90101, 90102};
    for (const int number : numbers) {
        EXPECT_EQ(texts.OpenEntry("tip " + std::to_string(number)), 1) << number;
        texts.CloseEntry();
    }
    texts.Done();
}

