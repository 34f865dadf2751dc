// The battle screen's less travelled paths on a new game of the sample installation: the game-over
// box's way to the load list, what a zone script makes the hero say, the unit panel's page keys and
// a name that must not break the message log.
#include "NewGameFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/FlyingHitPoints.h"
#include "core/objects/NameObjectId.h"
#include "effects/particles/Particle.h"
#include "game/players/PlayerClient.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/objects/statics/LeverObject.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "core/resources/TextManager.h"
#include "runtime/KeyBindings.h"
#include "models/interface/I3DFigure.h"
#include "ui/game/OptionsScreen.h"
#include "writers/ResWriter.h"
#include "ui/framework/MessageBoxScreen.h"
#include "api/AppAPI.h"
#include "core/streams/MemoryStream.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleState.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/SaveLoadScreen.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/DamageRecord.h"
#include "world/units/UnitClientSpecific.h"

namespace {

class BattlePathsTest : public NewGameFixture {
protected:
    BattlePathsTest() : NewGameFixture(0) {}
    // The units' voices, as the game loads them at start-up.
    static void SetUpTestSuite()
    {
        NewGameFixture::SetUpTestSuite();
        LoadAcksDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/");
    }
    static void TearDownTestSuite() { g_acksDatabase.Clear(); }

    CInterface3D& Root() { return harness.Root(); }
    void Key(uint32_t key)
    {
        Root().OnKeyDown(key, 1, 0);
        Root().Update();
    }
    static CUnitClientSpecific* Voice(CUnit* unit) { return dynamic_cast<CUnitClientSpecific*>(unit->GetHalf()); }
};

TEST_F(BattlePathsTest, TheGameOverBoxOpensTheLoadListAndLeavingItEndsAtTheMenu)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    // The leader falls on the server (the blow of a zone script's KillUnit).
    ServerUnit(screen->GetSelectedUnits().front()->GetKey())->ApplyHit(CDamageRecord(), nullptr, nullptr);
    for (int i = 0; i < 200 && dynamic_cast<CMessageBoxScreen*>(Root().GetTopScreen()) == nullptr; ++i)
        Step();
    ASSERT_NE(dynamic_cast<CMessageBoxScreen*>(Root().GetTopScreen()), nullptr);

    // OK: the saved games to load, at once (no title sliding in), over the lost battle.
    Key(13);
    auto* list = dynamic_cast<CSaveLoadScreen*>(Root().GetTopScreen());
    ASSERT_NE(list, nullptr) << "the player is not left on the dead battle";
    EXPECT_FALSE(list->IsSaveMode());
    EXPECT_FALSE(list->IsSliding());
    EXPECT_EQ(Root().GetBottomScreen(), screen);
    EXPECT_EQ(g_gameFlow.command, GameCommand::None);

    // Leaving the list without a load: every screen goes and the main menu is ordered.
    Key(27);
    EXPECT_EQ(Root().GetScreenCount(), 0);
    EXPECT_EQ(g_gameFlow.command, GameCommand::MainMenu);
}

TEST_F(BattlePathsTest, AScriptsSayPlaysTheNamedPhraseAndShowsItsLine)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    ASSERT_EQ(hero->GetKey(), NameToObjectId("hero"));
    std::string& log = screen->messagesPanel->logText;
    log.clear();

    // A phrase the hero's voice does not have: no sound, no line.
    Root().OnScriptMessage("say speech\\hero\\nosuch.wav hero");
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Voice(hero)->GetAcks().empty());

    // The greeting: its sound goes to the hero's voice and its "say " line under the hero's name.
    Root().OnScriptMessage("say speech\\hero\\greet.wav hero");
    ASSERT_FALSE(Voice(hero)->GetAcks().empty());
    EXPECT_EQ(Voice(hero)->GetAcks().back().record->sound, "speech\\hero\\greet.wav");
    EXPECT_EQ(Voice(hero)->GetAcks().back().kind, 42);
    EXPECT_NE(log.find("Well met, elder.\n"), std::string::npos) << log;
    // The server's unit keeps still while its client half speaks a blocking phrase only.
    EXPECT_EQ(ServerUnit(hero->GetKey())->GetState() & CUnit::kSpeaking, 0u);

    // The blocking say holds the hero's voice while it plays.
    Voice(hero)->ClearAcks();
    Root().OnScriptMessage("say_block speech\\hero\\greet.wav hero");
    ASSERT_FALSE(Voice(hero)->GetAcks().empty());
    EXPECT_EQ(Voice(hero)->GetAcks().back().kind, 43);
    EXPECT_NE(ServerUnit(hero->GetKey())->GetState() & CUnit::kSpeaking, 0u);
}

TEST_F(BattlePathsTest, TheUnitPanelsPageKeysOpenTurnAndCloseIt)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CBattleUnitInfoPanel& panel = *screen->unitInfoPanel;
    // Closed, whatever the panel's last state was.
    if (panel.GetDirection() < 0.0f)
        panel.StartSlide();
    const struct {
        int action;
        float direction;
        int page;
    } steps[] = {
        {48, -1.0f, 2}, // closed: opens on its page
        {47, -1.0f, 1}, // open on another page: turns to it
        {47, 1.0f, 1},  // open on that page: closes
        {46, -1.0f, 0}, // closed again: opens on the first page
    };
    for (const auto& step : steps) {
        screen->OnActionKey(step.action);
        EXPECT_EQ(panel.GetDirection(), step.direction) << step.action;
        EXPECT_EQ(panel.GetPage(), step.page) << step.action;
        EXPECT_TRUE(panel.IsAnimating() || (step.action == 47 && step.direction < 0.0f)) << step.action;
        for (int i = 0; i < 20; ++i)
            Step();
    }
}

// A name with the text box's symbol byte (0x07) is shown plainly, and the log that holds it goes
// into the saved state and comes back out of it with the next screen.
TEST_F(BattlePathsTest, ANameWithTheSymbolByteEntersTheLogPlainly)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    hero->SetName("Ada\x07X the \x07" "F9Bold");
    Root().OnScriptMessage("say speech\\hero\\greet.wav hero");
    const std::string log = screen->messagesPanel->logText;
    EXPECT_NE(log.find("Ada X the  F9Bold:\n"), std::string::npos) << log;

    screen->SaveScreenState();
    auto* loaded = new CBattleScreen(&Root());
    EXPECT_NO_THROW(Root().SetScreen(loaded));
    EXPECT_EQ(loaded->messagesPanel->logText, log);
}

// Texts that are formats ("format_money", "key_already_mapped_msg") are formatted only when they
// take exactly what the code passes; a text of other conversions is shown as it stands.
TEST_F(BattlePathsTest, TextsWithOtherConversionsAreShownPlainly)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    // A translation whose formats went wrong, looked up before the game's own texts.
    CResWriter wrong;
    wrong.Add("string format_money", std::string_view("%d gold for %s"));
    wrong.Add("string key_already_mapped_msg", std::string_view("%s holds %d"));
    const std::string wrongPath = work.File("wrong.res");
    ASSERT_TRUE(wrong.Write(wrongPath));
    CTextManager& texts = *g_worldClient.GetTextManager();
    const std::string game = g_appPaths.resourcesPath;
    texts.RemoveArchive(game + "texts.res");
    texts.RemoveArchive(game + "textsLmp.res");
    ASSERT_EQ(texts.AddArchive(wrongPath), 1);
    texts.AddArchive(game + "texts.res");
    texts.AddArchive(game + "textsLmp.res");

    std::string& log = screen->messagesPanel->logText;
    log.clear();
    screen->messagesPanel->AddMoneyLine(25);
    EXPECT_NE(log.find("%d gold for %s"), std::string::npos) << log;

    // A key that another action holds, chosen for an action in the options.
    const int pause = FindKeyActionByName("pause"), quicksave = FindKeyActionByName("quicksave");
    std::fill(std::begin(g_settings.keyMap), std::end(g_settings.keyMap), int8_t{0});
    g_settings.keyMap[0x3F] = static_cast<int8_t>(quicksave);
    auto* options = new COptionsScreen(&Root(), false);
    Root().PushScreen(options, true, true);
    options->SelectGroup(3);
    for (int row = 0; row < kOptionRows; ++row)
        if (options->ActionInRow(row) == pause)
            options->SelectRow(row);
    Key(13);
    ASSERT_TRUE(options->IsWaitingForKey());
    Root().OnKeyDown(0x74, 1, 0x3F);
    auto* box = dynamic_cast<CMessageBoxScreen*>(Root().GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetText(), "%s holds %d");

    texts.RemoveArchive(wrongPath);
}

// The pause a game is saved with: the one it is in at a quick save, and the one it was in under the
// escape menu (whose own pause is not the game's) when saved from there.
TEST_F(BattlePathsTest, AGameIsSavedWithItsOwnPause)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    // The pause byte follows the selected keys and the minimap's zoom.
    const auto savedPause = [] {
        const CMemoryStream& state = GetInterfaceStateStream();
        uint32_t count = 0;
        std::memcpy(&count, state.GetBuffer(), 4);
        return state.GetBuffer()[4 + 4 * count + 4];
    };
    // The player paused the game, then quick-saves it.
    CAppAPI::SetServerPaused(true);
    ASSERT_TRUE(SaveGameWithInfo("saveq", false));
    EXPECT_TRUE(Root().GetSavedPause());
    EXPECT_EQ(savedPause(), 1);
    CAppAPI::SetServerPaused(false);
    ASSERT_TRUE(SaveGameWithInfo("saveq", false));
    EXPECT_EQ(savedPause(), 0);

    // Saved from under the escape menu, which paused the running game (the harness's host keeps
    // its own pause flag: the server is paused here as the game's host pauses it).
    Root().PushScreen(new CEscMenuScreen(&Root()), true, true);
    CAppAPI::SetServerPaused(true);
    ASSERT_TRUE(g_gameFlow.SaveGame("save1"));
    EXPECT_EQ(savedPause(), 0) << "the game ran when the menu came";
}

// A spell's tooltip in the spells column: after its title the mana it costs and its school.
TEST_F(BattlePathsTest, ASpellsTooltipShowsItsManaAndSchool)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    const auto& regions = screen->spellsPanel->GetHotRegions();
    ASSERT_FALSE(regions.empty()) << "the hero starts with his heal";
    ASSERT_NE(regions[0]->GetTooltip(), nullptr);
    const CStringArray& lines = regions[0]->GetTooltip()->GetLines();
    // The heal costs 10 mana and is of the school of the spirit (school 4).
    const auto mana = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Mana:", 0) == 0; });
    ASSERT_NE(mana, lines.end());
    EXPECT_EQ(*mana, "Mana: 10  School: Spirit");
}

// A number that floats up from the hero starts over his head as the last frame drew it, not over
// the middle of his whole figure.
TEST_F(BattlePathsTest, FlyingNumbersStartOverTheHeadAsItWasDrawn)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    Frame();
    CFigure* head = hero->FindPartByPrefix("hd");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetState() & FIGURE_DRAWN, 0u) << "the head was drawn in the frame";
    const RECT& drawn = head->GetClientSpecific()->m_ScreenRect;
    int cx = 0, cy = 0;
    ASSERT_TRUE(CFlyingHitPoints::Anchor(*hero, cx, cy));
    EXPECT_EQ(cx, (drawn.left + drawn.right) / 2);
    EXPECT_EQ(cy, (drawn.top + drawn.bottom) / 2);
    EXPECT_LT(cy, (hero->screenRect[1] + hero->screenRect[3]) / 2) << "the head is above the figure's middle";
}

// The bar under the selected save is the screen's untextured amber figure, moved with the
// selection and hidden without one.
TEST_F(BattlePathsTest, TheSaveListsHighlightBarFollowsTheSelection)
{
    ASSERT_NE(StartNewGame(), nullptr);
    auto* empty = new CSaveLoadScreen(&Root(), false, false);
    Root().PushScreen(empty, true, true);
    ASSERT_NE(empty->GetHighlight(), nullptr);
    EXPECT_EQ(empty->GetHighlight()->m_Visible, 0) << "no saves, no selection";
    Key(27);

    ASSERT_TRUE(g_gameFlow.SaveGame("save1"));
    ASSERT_TRUE(g_gameFlow.SaveGame("save2"));
    auto* list = new CSaveLoadScreen(&Root(), true, false);
    Root().PushScreen(list, true, true);
    const CI3DFigure* bar = list->GetHighlight();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_Texture, nullptr);
    EXPECT_EQ(bar->m_UniformDiffuse, 0xC8A06800u);
    EXPECT_EQ(bar->m_Visible, 1);
    float x = 0, y = 0, z = 0;
    bar->GetScreenPosition(x, y, z);
    EXPECT_NEAR(x, 239.0f, 0.01f);
    EXPECT_NEAR(y, 120.0f, 0.01f);
    EXPECT_NEAR(z, 3.0f, 0.001f);
    Key(40);
    bar->GetScreenPosition(x, y, z);
    EXPECT_NEAR(y, 144.0f, 0.01f);
}

// A band drawn over the world chooses units: the unit panel describes no unit under the pointer
// meanwhile. When the one selected hero dies, nothing is chosen for him, but the unit panel still
// describes him.
TEST_F(BattlePathsTest, TheBandAndADeadHeroInTheUnitPanel)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    CBattleUnitInfoPanel& panel = *screen->unitInfoPanel;
    panel.SetHoveredUnit(hero, 0.0f, 1.0f, "Hero");
    g_settings.cameraFrameSelectionSensetiveArea = 20;
    Root().OnMouseMove(0, 400, 300);
    Root().OnLButtonDown(1, 400, 300);
    Root().OnMouseMove(1, 460, 360);
    ASSERT_TRUE(screen->IsBandShown());
    EXPECT_EQ(panel.GetHoveredUnit(), nullptr);
    Root().OnLButtonUp(0, 460, 360);

    // The hero dies (as the client world's update marks him) while the panel shows another.
    screen->SelectPartyUnit(0);
    ASSERT_EQ(screen->GetSelectedUnits(), std::vector<CUnit*>{hero});
    panel.SetSelectedUnit(nullptr, 0.0f, 1.0f, std::string());
    hero->dead = 1;
    screen->Tick();
    EXPECT_EQ(screen->weaponsPanel->GetUnit(), nullptr);
    EXPECT_EQ(panel.GetSelectedUnit(), hero);
    hero->dead = 0;
}

// An order's dots on the ground run the whole way the hero will walk, not only its first stretch:
// the gate of the camp, and the bandit who guards the camp, lie a long walk up the road from the
// landing.
TEST_F(BattlePathsTest, AnOrdersPathShowsTheWholeWayToAFarGoal)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    CUnit* hero = screen->GetSelectedUnits().front();
    auto* gate = dynamic_cast<CLeverObject*>(g_worldServer.GetObject(3100));
    CMapObject* bandit = g_worldServer.GetObject(3002);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(bandit, nullptr);
    const auto apart = [](const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    struct SCase {
        const char* what;
        CVector goal;
        // How near to the goal the dots end; 0: the dots of an attack end where the hero is
        // expected to be when the approach time is up.
        float within;
    };
    CVector belowGate = gate->m_LocalPosition;
    belowGate.y -= 6.0f;
    for (const SCase& c : {SCase{"a move below the gate", belowGate, 1.5f},
                           SCase{"an attack on the bandit", bandit->m_LocalPosition, 0.0f}}) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(apart(hero->m_LocalPosition, c.goal), 40.0f);
        Voice(hero)->SetOrderMarkers(nullptr, nullptr);
        if (c.within > 0.0f)
            g_worldClient.GetPlayerClient()->SendPointOrder({hero->GetKey()}, 0, c.goal);
        else
            g_worldClient.GetPlayerClient()->SendObjectOrder({hero->GetKey()}, bandit->GetKey(), 6, 0);
        CParticle* path = nullptr;
        for (int i = 0; i < 6 && path == nullptr; ++i) {
            Step();
            path = Voice(hero)->GetOrderPath();
        }
        ASSERT_NE(path, nullptr) << "the route's preview came";
        ASSERT_FALSE(path->GetParticles().empty());
        float nearest = 1e9f, farthest = 0.0f;
        for (const CParticleRecord* dot : path->GetParticles()) {
            nearest = std::min(nearest, apart(dot->position, c.goal));
            farthest = std::max(farthest, apart(dot->position, hero->m_LocalPosition));
        }
        // The first stretch handed to the unit is 32 cells, 16 world units.
        EXPECT_GT(farthest, 20.0f) << "the dots go on past the first stretch";
        if (c.within > 0.0f) {
            EXPECT_LT(nearest, c.within) << "the dots end at the goal";
        }
    }
}

// A body that is not a person's casts from its skeleton's hand: a wisp's spells leave its leading
// spark, half a unit out from its core and 1.3 above its feet, not the middle of its body.
TEST_F(BattlePathsTest, AWispsSpellsLeaveItsLeadingSpark)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    CUnit* hero = screen->GetSelectedUnits().front();
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = 51;
    record.unitName = "Wisp";
    record.modelName = "Wisp";
    record.position = {hero->m_LocalPosition.x + 3.0f, hero->m_LocalPosition.y, 0.0f};
    const int32_t key = g_worldServer.CreateObjectFromRecord(record);
    CUnit* wisp = nullptr;
    for (int i = 0; i < 10 && wisp == nullptr; ++i) {
        Step();
        wisp = dynamic_cast<CUnit*>(g_worldClient.GetObject(key));
    }
    ASSERT_NE(wisp, nullptr) << "the client shows the wisp";
    ASSERT_NE(wisp->GetType(), CUnit::kHumanKind);
    for (int i = 0; i < 3; ++i)
        Frame();
    const CVector hand = wisp->GetHandPosition();
    const CVector at = wisp->m_LocalPosition;
    EXPECT_NEAR(std::hypot(hand.x - at.x, hand.y - at.y), 0.5f, 0.05f) << hand.x << "," << hand.y;
    EXPECT_NEAR(hand.z - at.z, 1.3f, 0.1f);
}

} // namespace
