// What the server tells a new game of the sample installation reaches the screens through the client
// world, as the server sends it: the items it gives show their lines in the messages, every fall of
// the leader opens the game-over box (also after a load), a unit's acknowledgement shows its line
// under the speaker's name, a quest value names the interface's quest tag, and the tutorial pages a
// zone script queues open from the battle screen.
#include "NewGameFixture.h"

#include "core/resources/TextManager.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/game/TutorialScreen.h"
#include "world/items/Item.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/DamageRecord.h"
#include "world/units/server/UnitServer.h"
#include "writers/ResWriter.h"

namespace {

class ServerMessagesTest : public NewGameFixture {
protected:
    ServerMessagesTest() : NewGameFixture(0) {}
    // The units' voices and the tutorial screen, as the game has them from its start.
    static void SetUpTestSuite()
    {
        NewGameFixture::SetUpTestSuite();
        LoadAcksDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/");
    }
    static void TearDownTestSuite() { g_acksDatabase.Clear(); }
    // The landing's own tutorial page waits for the tutorial key, as with the setting off, so that
    // the battle screen stays on top until a test turns the setting on.
    void SetUp() override
    {
        NewGameFixture::SetUp();
        m_ShowTutorial = g_settings.showTutorial;
        g_settings.showTutorial = 0;
        CInterface3D::RegisterTutorialScreen(&MakeTutorialScreen);
    }
    void TearDown() override
    {
        CInterface3D::RegisterTutorialScreen(nullptr);
        g_settings.showTutorial = m_ShowTutorial;
        NewGameFixture::TearDown();
    }
    int m_ShowTutorial = 1;

    CInterface3D& Root() { return harness.Root(); }
    static std::string Text(const char* key)
    {
        std::string text = key;
        g_worldClient.GetTextManager()->GetText(key, text);
        return text;
    }
    // Frames until the top screen is of the kind, at most the count.
    template <class Screen>
    Screen* StepUntilTop(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (auto* top = dynamic_cast<Screen*>(Root().GetTopScreen()))
                return top;
            Step();
        }
        return dynamic_cast<Screen*>(Root().GetTopScreen());
    }
    void Key(uint32_t key)
    {
        Root().OnKeyDown(key, 1, 0);
        Root().Update();
    }
    // The leader takes the blow a zone script's KillUnit deals.
    void KillOnServer(CUnit* hero) { ServerUnit(hero->GetKey())->ApplyHit(CDamageRecord(), nullptr, nullptr); }
};

TEST_F(ServerMessagesTest, ItemsTheServerGivesShowTheirLinesInTheMessages)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    std::string& log = screen->messagesPanel->logText;
    // Flag 1 gives the items crippled.
    const struct {
        int flag;
        const char* title;
    } cases[] = {{0, "combat_picked_up"}, {1, "combat_crippled"}};
    for (const auto& c : cases) {
        log.clear();
        CItem* potion = g_worldServer.CreateItemByName("healing potion");
        ASSERT_NE(potion, nullptr);
        ServerPlayer()->AddItems(std::vector<CItem*>{potion}, c.flag);
        Step();
        Step();
        CItem* received = g_worldClient.FindItem(potion->GetKey());
        ASSERT_NE(received, nullptr);
        std::string line;
        g_worldClient.GetTextManager()->FormatItemLine(*received, line);
        EXPECT_EQ(log, Text(c.title) + " " + line + "\n") << c.flag;
    }
}

// The game-over box opens at each fall of the leader: a game loaded from the box's list can be
// lost again.
TEST_F(ServerMessagesTest, EveryFallOfTheLeaderOpensTheGameOverBoxAlsoAfterALoad)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(SaveGameWithInfo("save1", false));
    for (int fall = 0; fall < 2; ++fall) {
        KillOnServer(screen->GetSelectedUnits().front());
        ASSERT_NE(StepUntilTop<CMessageBoxScreen>(200), nullptr) << "fall " << fall;
        // OK: the saved games; Enter loads the one chosen, the save before the fall.
        Key(13);
        ASSERT_NE(dynamic_cast<CSaveLoadScreen*>(Root().GetTopScreen()), nullptr);
        Key(13);
        CBattleScreen* lost = screen;
        screen = nullptr;
        for (int i = 0; i < 40 && (screen == nullptr || screen == lost || screen->GetSelectedUnits().empty()); ++i) {
            Step();
            screen = Screen();
        }
        ASSERT_NE(screen, lost);
        ASSERT_FALSE(screen->GetSelectedUnits().empty());
        EXPECT_EQ(Root().GetScreenCount(), 1);
    }
}

// The server's acknowledgement of a unit (packet 11): the entry the unit's voice says shows its line
// under the speaker's name, and a refusal shakes the speaker's portrait.
TEST_F(ServerMessagesTest, AnAcknowledgementFromTheServerShowsTheSpeakersLine)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    std::string& log = screen->messagesPanel->logText;
    log.clear();

    dynamic_cast<CUnitServer*>(ServerUnit(hero->GetKey())->GetHalf())->PlayAck(CUnitServer::kUnreachableAck);
    Step();
    Step();
    EXPECT_EQ(log, PlainScrollText(screen->GetUnitName(hero)) + ":\nThere is no way.\n");
    EXPECT_EQ(screen->portraitsPanel->GetPortraits().front().gesture, CBattlePortraitsPanel::kShake);
}

// A quest taken on the server (the zone script's value of "q.<zone>.<quest>" raised to 1) names the
// interface's quest tag and shows its line.
TEST_F(ServerMessagesTest, AQuestTakenOnTheServerNamesTheQuestTag)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    // The zone's own quest, which its script gives at the start.
    EXPECT_EQ(Root().GetQuestTag(), "Tz1T");
    std::string& log = screen->messagesPanel->logText;
    log.clear();
    // What the zone script's GSSetVarMax sends as the heroes near the bandits' camp.
    ServerEnd()->RaiseVariable("q.Tz1T.Bandits", 1.0f);
    Step();
    Step();
    EXPECT_EQ(Root().GetQuestTag(), "Bandits");
    EXPECT_NE(log.find(Text("combat_get_quest") + " "), std::string::npos) << log;
}

// The pages a zone script queues ("tutorial <page>") open one after another from the battle screen
// while the tutorial setting is on; with it off the page waits for the tutorial key.
TEST_F(ServerMessagesTest, TutorialPagesAZoneScriptQueuesOpenFromTheBattleScreen)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CResWriter pages;
    pages.Add("tutorial ferry", std::string_view("t_ferry\n#screen\nh_ferry\n#text\nb_ferry\n"));
    pages.Add("tutorial ford", std::string_view("t_ford\n#screen\nh_ford\n#text\nb_ford\n"));
    for (const char* key : {"t_ferry", "h_ferry", "b_ferry", "t_ford", "h_ford", "b_ford"})
        pages.Add(std::string("tutor ") + key, std::string_view(key));
    ASSERT_TRUE(pages.Write(work.File("pages.res")));
    ASSERT_EQ(g_worldClient.GetTextManager()->AddArchive(work.File("pages.res")), 1);
    CPlayerManager& players = *g_worldServer.GetPlayerManager();

    g_settings.showTutorial = 1;
    players.BroadcastText("tutorial ferry");
    auto* page = StepUntilTop<CTutorialScreen>(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTitle(), "t_ferry");
    Root().OnKeyDown(27, 1, 0);
    Step();
    ASSERT_EQ(Root().GetTopScreen(), screen);

    g_settings.showTutorial = 0;
    players.BroadcastText("tutorial ford");
    Step();
    Step();
    EXPECT_EQ(Root().GetTopScreen(), screen);
    int tutorialKey = -1;
    for (int scan = 0; scan < kKeyMapSize && tutorialKey < 0; ++scan)
        if (GetKeyAction(scan) == kActionTutorialScript)
            tutorialKey = scan;
    ASSERT_GE(tutorialKey, 0) << "the installation binds the tutorial key";
    Root().OnKeyDown(9, 1, tutorialKey);
    page = dynamic_cast<CTutorialScreen*>(Root().GetTopScreen());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTitle(), "t_ford");
}

} // namespace
