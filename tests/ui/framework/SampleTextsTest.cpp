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
    for (const char* key : {"disconnect", "disconnect_msg", "show_tutorial_key", "tip 50100", "tip 50101", "tip 30100",
                            "tip 30101", "tip 30102", "lmp_player_connected", "lmp_trade_canceled"})
        EXPECT_EQ(texts.GetText(key, text), 1) << key;
    texts.GetText("lmp_quest_taken", text);
    EXPECT_EQ(text, "Quest taken: %s");
    texts.Done();
}
