// The battle screen over the game's client world connected to a server world on the sample island:
// scripted mouse and key input gives the packets the server then carries out, and the screen's own
// state (selection, pause, log, a pending leave) survives a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PacketBytes.h"

#include "ai/brain/UnitBrain.h"
#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "game/server/WorldServerFixture.h"
#include "models/interface/I3DFigure.h"
#include "render/Visualizator.h"
#include "runtime/TickLength.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/ScrollText.h"
#include "ui/framework/PortraitNames.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/BattleState.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/QuestLogScreen.h"
#include "game/server/QuestDatabase.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "support/UnitWeapons.h"
#include "world/units/BattleInfo.h"
#include "world/units/server/UnitServer.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// A camera of the test's own that the client world follows while the guard lasts.
struct SCameraGuard {
    CCamera own;
    SCameraGuard() { g_worldClient.SetCamera(&own); }
    ~SCameraGuard() { g_worldClient.SetCamera(nullptr); }
};

constexpr int kScanCtrl = 0x1D;
constexpr int kScanShift = 0x2A;
// The test's key bindings: scan code 100 + n is bound to action n.
constexpr int kBoundScan = 100;

class CBoundHost : public CRecordingHost {
public:
    int GetKeyAction(int scanCode) override { return scanCode >= kBoundScan ? scanCode - kBoundScan : -1; }
};

class BattleScreenTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        // The quests a test adds to the program's one database go with it.
        m_OldQuests = g_questDatabase;
        server.brainFactory = MakeUnitBrain;
        server.drawVisibleOnly = false;
        g_tickLength = kNormalTickLength;
        client().ConnectToLocalServer(server.localConnector);
        client().GetPlayerClient()->uploadParty = 0;
        client().Segment();
        for (int i = 0; i < 4; ++i)
            Step();
        player = server.GetPlayerManager()->GetPlayers().front();
        // On the dry sand of the island's south-west corner, within the reach of the view the
        // server keeps for a player who has not been shown a place (around the map's origin).
        heroes[0] = Hero({56, 56, 0});
        heroes[1] = Hero({58, 56, 0});
        bandit = MakeUnit({66, 56, 0}, -1, "unhuma Villager");
        for (int i = 0; i < 6; ++i)
            Step();
        ASSERT_NE(client().GetObject(heroes[0]->GetKey()), nullptr);
        ASSERT_TRUE(client().GetLocalPlayer()->OwnsUnit(heroes[1]->GetKey()));
        ui = std::make_unique<CUi>(bound);
        screen = new CBattleScreen(&ui->root);
        ui->root.SetScreen(screen);
    }
    void TearDown() override
    {
        client().ReleaseGraphics();
        ui.reset();
        client().Destroy();
        client().screenRects.clear();
        GetInterfaceStateStream().SetSize(0);
        g_questDatabase = m_OldQuests;
        WorldServerTest::TearDown();
    }
    static CWorldClient& client() { return g_worldClient; }
    void Step()
    {
        server.Tick();
        while (client().HasServerUpdate())
            client().Segment();
        client().Segment();
    }
    CUnit* Hero(const CVector& at)
    {
        CUnit* unit = MakeUnit(at);
        unit->SetOwner(player);
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        half->Segment();
        CUnitAIRecord record;
        record.kind = static_cast<int32_t>(AIRecordKind::Player);
        dynamic_cast<CUnitBrain*>(half->GetBrain())->SetRecords(&record, 1);
        return unit;
    }
    CUnit* ClientUnit(CUnit* serverUnit) { return dynamic_cast<CUnit*>(client().GetObject(serverUnit->GetKey())); }
    // The last frame drew the unit over the rectangle.
    void Drawn(CUnit* serverUnit, int left, int top, int right, int bottom)
    {
        client().screenRects.push_back({0, serverUnit->GetKey(), {left, top, right, bottom}});
        // The figure itself was drawn in view over the rectangle (the test's units have no parts).
        if (CUnit* unit = ClientUnit(serverUnit)) {
            unit->SetState(unit->GetState() | 0x20u);
            unit->screenRect[0] = left, unit->screenRect[1] = top, unit->screenRect[2] = right, unit->screenRect[3] = bottom;
        }
    }
    // What the input queued for the server since the last call.
    std::vector<uint8_t> Sent()
    {
        CStateStream& out = client().GetPlayerClient()->Outgoing();
        std::vector<uint8_t> bytes(out.GetBuffer() + m_SentMark, out.GetBuffer() + out.GetSize());
        m_SentMark = out.GetSize();
        return bytes;
    }
    void Deliver()
    {
        m_SentMark = 0;
        Step();
        Step();
    }
    void Key(int action, bool down = true)
    {
        if (down)
            ui->root.OnKeyDown('A', 1, kBoundScan + action);
        else
            ui->root.OnKeyUp('A', 1, kBoundScan + action);
    }
    void Click(int x, int y)
    {
        ui->root.OnMouseMove(0, x, y);
        ui->root.OnLButtonDown(1, x, y);
        ui->root.OnLButtonUp(0, x, y);
    }

    // The root's host answers the test's key bindings.
    struct CUi : CInterfaceFixture {
        explicit CUi(CBoundHost& bound, int width = 800, int height = 600) : CInterfaceFixture(width, height)
        {
            root.Destroy();
            bound.root = &root;
            root.Create(visualizator.GetDevice(), &bound);
        }
    };
    CBoundHost bound;
    std::unique_ptr<CUi> ui;
    CBattleScreen* screen = nullptr;
    CPlayer* player = nullptr;
    CUnit* heroes[2] = {};
    CUnit* bandit = nullptr;
    int m_SentMark = 0;
    CQuestDatabase m_OldQuests;
};

TEST_F(BattleScreenTest, ScriptedInputSendsTheOrdersAndTheServerCarriesThemOut)
{
    ASSERT_EQ(screen->GetParty().size(), 2u);
    Drawn(heroes[0], 100, 100, 140, 180);
    Drawn(heroes[1], 200, 100, 240, 180);
    Drawn(bandit, 500, 100, 540, 180);
    for (CUnit* unit : {heroes[0], heroes[1], bandit})
        ClientUnit(unit)->SetState(ClientUnit(unit)->GetState() | CBattleScreen::kPickableBit);
    const int32_t a = heroes[0]->GetKey(), b = heroes[1]->GetKey(), enemy = bandit->GetKey();

    // Nothing selected: a click on the ground sends nothing.
    client().defaultPoint = {62, 60, 0};
    Click(400, 400);
    EXPECT_TRUE(Sent().empty());

    // select1, then a click on the ground: packet 48 for that one unit.
    Key(55);
    EXPECT_EQ(screen->GetSelectedUnits(), std::vector<CUnit*>{ClientUnit(heroes[0])});
    EXPECT_TRUE(Sent().empty());
    Click(400, 400);
    EXPECT_EQ(Sent(), SBytes().U8(48).I32(1).I32(a).I32(0).F32(62).F32(60).F32(0).bytes);
    Deliver();
    EXPECT_EQ(Half(heroes[0])->GetCurrentOrder().type, OrderType::Move);

    // Ctrl on the ground: an attack-move, packet 58.
    ui->root.OnKeyDown(0, 1, kScanCtrl);
    Click(400, 400);
    ui->root.OnKeyUp(0, 1, kScanCtrl);
    EXPECT_EQ(Sent(), SBytes().U8(58).I32(1).I32(a).I32(0).F32(62).F32(60).F32(0).bytes);

    // Holding cs_head and clicking the villager: packet 49 aimed at the head (code 0).
    Key(17);
    Click(520, 140);
    Key(17, false);
    EXPECT_EQ(Sent(), SBytes().U8(49).I32(1).I32(a).I32(0).I32(0).I32(enemy).bytes);

    // A band over both heroes (drawn from below right: the unit information panel takes presses
    // in the top-left corner) selects what their drawn parts show: these heroes have no figure, so
    // the band takes none of them and the selection stays. Shift with select2 adds the second; run
    // (action 26) sends one packet 53 each.
    ui->root.OnMouseMove(0, 250, 190);
    ui->root.OnLButtonDown(1, 250, 190);
    ui->root.OnMouseMove(1, 90, 90);
    EXPECT_TRUE(screen->IsBandShown());
    ui->root.OnLButtonUp(0, 90, 90);
    EXPECT_EQ(screen->GetSelectedUnits(), std::vector<CUnit*>{ClientUnit(heroes[0])});
    ui->root.OnKeyDown(0, 1, kScanShift);
    Key(56);
    ui->root.OnKeyUp(0, 1, kScanShift);
    EXPECT_EQ(screen->GetSelectedUnits().size(), 2u);
    Key(26);
    EXPECT_EQ(Sent(), SBytes().U8(53).I32(a).U8(3).U8(53).I32(b).U8(3).bytes);
    EXPECT_EQ(screen->movementPanel->GetMode(), 3);
    // Swarm: none swarms yet (flag 1 is the default command flag: all swarm), so it goes off.
    Key(27);
    EXPECT_EQ(Sent(), SBytes().U8(59).I32(a).U8(0).U8(59).I32(b).U8(0).bytes);
    // Shift with select2 toggles the second hero off.
    ui->root.OnKeyDown(0, 1, kScanShift);
    Key(56);
    ui->root.OnKeyUp(0, 1, kScanShift);
    EXPECT_EQ(screen->GetSelectedUnits(), std::vector<CUnit*>{ClientUnit(heroes[0])});
    // Pause asks the server (packet 16); speed keys do nothing but change the tick length.
    Key(1);
    EXPECT_EQ(Sent(), SBytes().U8(16).U8(1).bytes);
    Key(3);
    EXPECT_EQ(g_tickLength, kFastTickLength);
    EXPECT_EQ(ui->root.battleValues[2], 1);
    Key(2);
    EXPECT_EQ(g_tickLength, kNormalTickLength);
    Deliver();
    EXPECT_TRUE(server.paused);
    EXPECT_EQ(heroes[0]->wantedMovementMode, 3);
    EXPECT_EQ(heroes[1]->commandFlag, 0);
    // While the client world is paused the speed keys do nothing.
    ASSERT_TRUE(client().paused);
    Key(3);
    EXPECT_EQ(g_tickLength, kNormalTickLength);
}

TEST_F(BattleScreenTest, MovesIntoAnExitAskToLeaveOnceThePartyStandsInIt)
{
    SZoneExit exit;
    exit.zoneName = "hills";
    const float area[4] = {60, 58, 64, 62};
    std::copy(area, area + 4, exit.removeRect);
    client().zoneStart.exits = {exit};
    // The party's hero records, as the party data of a started game gives them.
    for (CUnit* hero : heroes)
        client().GetLocalPlayer()->party.heroes.emplace_back().unitKey = hero->GetKey();
    client().defaultPoint = {62, 60, 0};
    screen->SelectPartyUnit(0);
    screen->IssueMoveOrder({62, 60, 0}, false, false);
    EXPECT_TRUE(screen->leavePending);
    EXPECT_EQ(screen->leaveExit, 0);
    screen->Tick();
    EXPECT_EQ(ui->root.GetScreenCount(), 1) << "not yet: the party is not in the exit";

    // A zone already entered ("z.hills" 1) sends the move but never asks.
    client().GetLocalPlayer()->party.values.Set("z.hills", 1.0f);
    screen->IssueMoveOrder({62, 60, 0}, false, false);
    EXPECT_FALSE(screen->leavePending);
    client().GetLocalPlayer()->party.values.Set("z.hills", 0.0f);

    screen->IssueMoveOrder({62, 60, 0}, false, false);
    for (CUnit* hero : heroes)
        ClientUnit(hero)->m_LocalPosition = {62, 60, 0};
    screen->Tick();
    EXPECT_EQ(ui->root.GetScreenCount(), 2);
    EXPECT_FALSE(screen->leavePending);
}

TEST_F(BattleScreenTest, TheScreenStateSurvivesASaveOfTheGame)
{
    screen->SelectPartyUnit(1);
    screen->leavePending = true;
    screen->leaveExit = 2;
    screen->messagesPanel->AddLine("Hello\n");
    // The game was paused when it was saved (the pause the root keeps for it).
    ui->root.SetSavedPause(true);
    screen->SaveScreenState();
    CMemoryStream& state = GetInterfaceStateStream();
    ASSERT_GT(state.GetSize(), 0);

    // A loaded game: the new screen takes it back, and the unit is selected when it arrives.
    CAppAPI::SetServerPaused(false);
    auto* loaded = new CBattleScreen(&ui->root);
    ui->root.SetScreen(loaded);
    EXPECT_EQ(state.GetSize(), 0) << "the stream is emptied";
    EXPECT_TRUE(CAppAPI::IsServerPaused());
    CAppAPI::SetServerPaused(false);
    EXPECT_TRUE(loaded->leavePending);
    EXPECT_EQ(loaded->leaveExit, 2);
    EXPECT_EQ(loaded->messagesPanel->logText, "Hello\n");
    EXPECT_EQ(loaded->GetSelectedUnits(), std::vector<CUnit*>{ClientUnit(heroes[1])});

    // A save of version 70 carries no log and no leave.
    CMemoryStream old;
    old.WriteUInt32(1);
    old.WriteInt32(heroes[0]->GetKey());
    old.WriteFloat(2.0f);
    old.WriteUInt8(0);
    old.Seek(0);
    loaded->leavePending = false;
    ASSERT_TRUE(loaded->ReadScreenState(old, 70));
    EXPECT_EQ(loaded->GetMinimapZoom(), 2.0f);
    EXPECT_FALSE(loaded->leavePending);
    EXPECT_EQ(loaded->leaveExit, -1);
    // A count beyond the stream takes nothing.
    CMemoryStream cut;
    cut.WriteUInt32(1000);
    cut.Seek(0);
    EXPECT_FALSE(loaded->ReadScreenState(cut, 98));
    EXPECT_EQ(loaded->GetMinimapZoom(), 2.0f);
}

TEST_F(BattleScreenTest, QuestMessagesPlayOnlyTheHighestSoundOfTheFrame)
{
    struct SCase {
        const char* text;
        float value;
        int sound;
    } const cases[] = {
        {"a.b.c", 2.0f, 3},
        {"a.b.c", 3.0f, 1},
        {"a.b.c", 1.0f, 1},
    };
    for (const SCase& c : cases) {
        screen->OnQuestMessage(c.text, c.value);
        EXPECT_EQ(screen->GetQuestSound(), c.sound) << c.text << " " << c.value;
        screen->Tick();
        EXPECT_EQ(screen->GetQuestSound(), 0);
    }
    screen->OnQuestMessage("a.b.c", 1.0f);
    screen->OnQuestMessage("a.b.c", 2.0f);
    EXPECT_EQ(screen->GetQuestSound(), 3);
    EXPECT_TRUE(screen->speedPanel->HasQuestReminder());
    // A sub-objective whose quest variable is 0 is not shown in a single-player game.
    const std::string before = screen->messagesPanel->logText;
    screen->OnQuestMessage("q.island.c.d", 2.0f);
    EXPECT_EQ(screen->messagesPanel->logText, before);
}

TEST_F(BattleScreenTest, EscapeCancelsAChosenSkillBeforeItOpensTheMenu)
{
    int menus = 0;
    BattleGameHooks().makeEscapeMenu = [&menus](CInterface3D*) -> CInterfaceScreen* {
        ++menus;
        return nullptr;
    };
    screen->SelectPartyUnit(0);
    screen->skillsPanel->ChooseSkill(0);
    EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_FOLLOW);
    ui->root.OnKeyDown(27, 1, 1);
    EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_NONE);
    EXPECT_EQ(menus, 0);
    ui->root.OnKeyDown(27, 1, 1);
    EXPECT_EQ(menus, 1);
    BattleGameHooks().makeEscapeMenu = nullptr;

    // Follow: a click on the villager sends packet 57 for the selected hero.
    screen->skillsPanel->ChooseSkill(0);
    const int32_t mark = client().GetPlayerClient()->Outgoing().GetSize();
    screen->ClickWorld(client().GetObject(bandit->GetKey()), 10, 10);
    CStateStream& out = client().GetPlayerClient()->Outgoing();
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer() + mark, out.GetBuffer() + out.GetSize()),
              SBytes().U8(57).I32(heroes[0]->GetKey()).I32(bandit->GetKey()).bytes);
    EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_NONE);
}

} // namespace

namespace {

TEST_F(BattleScreenTest, TheMessageStripKeepsTheLogWhileItShowsTheItems)
{
    CBattleMessagesPanel& panel = *screen->messagesPanel;
    panel.SetPage(1);
    screen->OnQuestMessage("q.island.Wolves", 1.0f);
    EXPECT_FALSE(panel.logText.empty()) << "the line went into the log";
    const size_t shownOnItems = screen->messageLine->GetRuns().size();
    panel.SetPage(0);
    EXPECT_GT(screen->messageLine->GetRuns().size(), shownOnItems) << "page 0 shows the log";
    EXPECT_EQ(screen->messageLine->Position(), screen->messageLine->GetRange()) << "scrolled to its end";
    // Money below 1 writes no line.
    const std::string before = panel.logText;
    panel.AddMoneyLine(0);
    EXPECT_EQ(panel.logText, before);

    // A hidden strip keeps its message line above the screen.
    ui->root.battleFlags[1] = true;
    auto* hidden = new CBattleScreen(&ui->root);
    ui->root.SetScreen(hidden);
    EXPECT_EQ(hidden->messagesPanel->GetOffset(), CBattleMessagesPanel::kExtent);
    const RECT line = hidden->messageLine->GetLayoutRect();
    EXPECT_EQ(line.top, -70);
    EXPECT_EQ(line.bottom, -6);
    ui->root.battleFlags[1] = false;
}

TEST_F(BattleScreenTest, TheMovementDialShowsMixedModesAndSetsThemAll)
{
    Key(58); // select_all
    ASSERT_EQ(screen->GetSelectedUnits().size(), 2u);
    screen->GetSelectedUnits()[0]->wantedMovementMode = 1;
    screen->GetSelectedUnits()[1]->wantedMovementMode = 2;
    screen->movementPanel->Tick();
    EXPECT_EQ(screen->movementPanel->GetMode(), -2);
    Sent();
    // A click on the walk slice (between 2 pi/8 and 3 pi/8, radius 60 from the corner).
    Click(static_cast<int>(60 * std::cos(0.98f)), 600 - static_cast<int>(60 * std::sin(0.98f)));
    const int32_t a = heroes[0]->GetKey(), b = heroes[1]->GetKey();
    EXPECT_EQ(Sent(), SBytes().U8(53).I32(a).U8(2).U8(53).I32(b).U8(2).bytes);
    EXPECT_EQ(screen->movementPanel->GetMode(), 2);
}

TEST_F(BattleScreenTest, TheSpeedDialResumesAPausedGameWithTheSpeedChosen)
{
    client().paused = true;
    Sent();
    // The fast sector: between pi/3 and pi/2, radius 60 from the bottom-right corner.
    Click(800 - static_cast<int>(60 * std::cos(1.3f)), 600 - static_cast<int>(60 * std::sin(1.3f)));
    EXPECT_EQ(Sent(), SBytes().U8(16).U8(0).bytes);
    EXPECT_TRUE(screen->speedPanel->IsFast());
    EXPECT_EQ(g_tickLength, kFastTickLength);
    client().paused = false;
    g_tickLength = kNormalTickLength;
}

TEST_F(BattleScreenTest, TheSpeedDialsPauseSectorTogglesThePauseAndANetworkGameKeepsItsSpeed)
{
    // The pause sector: between 0 and pi/6, radius 60 from the bottom-right corner.
    const int pauseX = 800 - static_cast<int>(60 * std::cos(0.26f)), pauseY = 600 - static_cast<int>(60 * std::sin(0.26f));
    const int fastX = 800 - static_cast<int>(60 * std::cos(1.3f)), fastY = 600 - static_cast<int>(60 * std::sin(1.3f));
    Sent();
    Click(pauseX, pauseY);
    EXPECT_EQ(Sent(), SBytes().U8(16).U8(1).bytes) << "a running game asks to pause";
    client().paused = true;
    Click(pauseX, pauseY);
    EXPECT_EQ(Sent(), SBytes().U8(16).U8(0).bytes) << "a paused one to go on";
    client().paused = false;
    ASSERT_NE(screen->speedPanel->GetHotRegions()[1]->GetTooltip(), nullptr);

    // In a network game the speed sectors have no tooltips and take a click without effect; the
    // pause sector works as before.
    CSharedRef<CNetClient> link(NewSharedObject<CNetClient>());
    g_clientLink = link;
    ASSERT_TRUE(g_gameFlow.IsNetworkGame());
    auto* network = new CBattleScreen(&ui->root);
    ui->root.SetScreen(network);
    screen = network;
    CBattleSpeedPanel& speed = *screen->speedPanel;
    EXPECT_NE(speed.GetHotRegions()[0]->GetTooltip(), nullptr);
    EXPECT_EQ(speed.GetHotRegions()[1]->GetTooltip(), nullptr);
    EXPECT_EQ(speed.GetHotRegions()[2]->GetTooltip(), nullptr);
    Sent();
    client().paused = true;
    Click(fastX, fastY);
    EXPECT_TRUE(Sent().empty()) << "no resume";
    EXPECT_FALSE(speed.IsFast());
    EXPECT_EQ(g_tickLength, kNormalTickLength);
    Click(pauseX, pauseY);
    EXPECT_EQ(Sent(), SBytes().U8(16).U8(0).bytes);
    client().paused = false;
    g_clientLink = CSharedRef<CNetClient>();
    link.ReleaseAndClose();
}

} // namespace

namespace {

TEST_F(BattleScreenTest, PortraitsSitCentredAndFollowSelectionOrdersAndHits)
{
    const auto& portraits = screen->portraitsPanel->GetPortraits();
    ASSERT_EQ(portraits.size(), 2u);
    EXPECT_EQ(portraits[0].left, 344);
    EXPECT_EQ(portraits[1].left, 400);
    EXPECT_EQ(portraits[0].width, 56);
    screen->SelectPartyUnit(1);
    EXPECT_FALSE(portraits[0].frameShown);
    EXPECT_TRUE(portraits[1].frameShown);
    // An order: the selected unit's portrait nods (after its delay), the other stays still.
    screen->IssueMoveOrder({62, 60, 0}, false, false);
    EXPECT_EQ(portraits[1].gesture, CBattlePortraitsPanel::kNod);
    EXPECT_LE(portraits[1].gestureTime, 0.0f);
    EXPECT_GE(portraits[1].gestureTime, -0.3f);
    EXPECT_EQ(portraits[0].gesture, 0);
    // A portrait flashes at each new low of its unit's hit points, not when it heals.
    CUnit* unit = screen->GetParty()[0];
    const int16_t full = unit->summary.hitPoints;
    unit->summary.hitPoints = static_cast<int16_t>(full - 1);
    screen->portraitsPanel->Tick();
    EXPECT_FLOAT_EQ(portraits[0].hurtTime, 1.0f);
    EXPECT_EQ(portraits[0].faceOverride, 2);
    unit->summary.hitPoints = full;
    screen->portraitsPanel->Tick();
    EXPECT_EQ(portraits[0].recordedHitPoints, full - 1) << "healing keeps the lowest value seen";
    unit->summary.hitPoints = full;
}

TEST_F(BattleScreenTest, APortraitNamesThePlayerToSendAwayWhileThePickLasts)
{
    // The kick console command without a name: the next click on a portrait picks the player.
    screen->OnNetworkModeChanged(1);
    Click(100, 550);
    EXPECT_EQ(screen->GetPlayerPick(), 1) << "a click beside the portraits keeps the pick";
    const std::vector<CUnit*> party = screen->GetParty();
    const bool selected = (party[1]->GetState() & CBattleScreen::kSelectedBit) != 0;
    Click(420, 550);
    EXPECT_EQ(screen->GetPlayerPick(), 0) << "a click on a portrait ends it";
    EXPECT_EQ((party[1]->GetState() & CBattleScreen::kSelectedBit) != 0, selected) << "and selects nobody";
    EXPECT_EQ(screen->portraitsPanel->PlayerIdAt(1), -1) << "outside a network game no player stands behind a unit";
}

TEST(PortraitNamesTest, TheHeadModelAndFacePictureComeFromTheModelBuildAndPrototype)
{
    CUnitPrototype prototype;
    prototype.face = 3;
    prototype.hair = 1;
    const SPortraitNames woman = PortraitNamesOf("unhufe", &prototype, PortraitBuildText(0.9f));
    EXPECT_EQ(woman.model, "infaunhufefa2face") << "the head is the hair number + 1, not the face";
    EXPECT_EQ(woman.picture, "facef03");
    EXPECT_EQ(woman.prefix + "me" + woman.suffix, "infaunhufeme2face");
    const SPortraitNames troll = PortraitNamesOf("unmotr", &prototype, PortraitBuildText(0.1f));
    EXPECT_EQ(troll.model, "infaunmotrth2face");
    EXPECT_EQ(troll.picture, "face03") << "no sex letter for other models";
    prototype.hair = -1;
    EXPECT_EQ(PortraitNamesOf("unhuma", &prototype, "me").model, "infaunhumame0face") << "no hair: head 0";
    EXPECT_EQ(PortraitNamesOf("unhuma", nullptr, "me").model, "infaunhumame0face");
    EXPECT_STREQ(PortraitBuildText(0.5f), "me");
}

} // namespace

namespace {

TEST_F(BattleScreenTest, AFreshEntryAutosavesAndTheGameOverBoxLeadsBackToTheMenu)
{
    // The party's hero records: the first hero is selected when the screen meets it.
    for (CUnit* hero : heroes)
        client().GetLocalPlayer()->party.heroes.emplace_back().unitKey = hero->GetKey();
    std::vector<std::string> saves;
    BattleGameHooks().saveGame = [&saves](const std::string& save, bool autosave) {
        saves.push_back(save + (autosave ? " auto" : ""));
        return true;
    };
    auto* entered = new CBattleScreen(&ui->root);
    ui->root.SetScreen(entered);
    EXPECT_TRUE(entered->IsZoneEntered());
    EXPECT_EQ(entered->GetSelectedUnits(), std::vector<CUnit*>{ClientUnit(heroes[0])});
    g_settings.autosave = 0;
    EXPECT_TRUE(entered->AutoSave());
    EXPECT_TRUE(saves.empty()) << "the setting is off";
    EXPECT_FALSE(entered->IsZoneEntered());
    auto* again = new CBattleScreen(&ui->root);
    ui->root.SetScreen(again);
    g_settings.autosave = 1;
    again->AutoSave();
    again->AutoSave();
    EXPECT_EQ(saves, std::vector<std::string>{"savea auto"}) << "once, at the entry";
    // The quick save key.
    Key(53);
    EXPECT_EQ(saves.back(), "saveq");
    BattleGameHooks().saveGame = nullptr;

    // Game over: the box, whose Cancel orders the main menu.
    again->OnGameOver(0);
    EXPECT_EQ(ui->root.GetScreenCount(), 2);
    g_gameFlow.command = GameCommand::None;
    again->OnChildClosed(CBattleScreen::kGameOverBoxBase | 2);
    EXPECT_EQ(g_gameFlow.command, GameCommand::MainMenu);
    g_gameFlow.command = GameCommand::None;
}

} // namespace

// Unit information panel.
namespace {

TEST_F(BattleScreenTest, TheUnitInfoPanelSlidesTurnsPagesAndKeepsThemInTheRoot)
{
    CBattleUnitInfoPanel& info = *screen->unitInfoPanel;
    EXPECT_EQ(info.GetPage(), 0);
    // The third tab turns to the statistics page; the root keeps it for the next screen.
    Click(10, 145);
    EXPECT_EQ(info.GetPage(), 1);
    Click(10, 175);
    EXPECT_EQ(info.GetPage(), 2);
    // The arrow slides it out: eased over 0.3 seconds, the hot regions but the arrow's go along.
    Click(10, 15);
    EXPECT_GT(info.GetDirection(), 0.0f);
    GetVisualizator()->frameTime = 150;
    info.Tick();
    EXPECT_EQ(info.GetOffset(), 90) << "halfway: 180 x 2 x 0.5^2";
    info.Tick();
    EXPECT_EQ(info.GetOffset(), 180);
    EXPECT_FALSE(info.IsAnimating());
    EXPECT_TRUE(ui->root.battleFlags[0]);
    EXPECT_EQ(ui->root.battleValues[0], 2);
    EXPECT_EQ(info.HotRegionAt(10, 145), -1) << "the tabs left the screen";
    EXPECT_EQ(info.HotRegionAt(10, 15), 0) << "the arrow stays";
    // A page key shows the hidden panel first.
    Key(46);
    EXPECT_LT(info.GetDirection(), 0.0f);
    EXPECT_EQ(info.GetPage(), 0);
    GetVisualizator()->frameTime = 0;

    // The next battle screen opens hidden on the kept page.
    ui->root.battleValues[0] = 3;
    auto* next = new CBattleScreen(&ui->root);
    ui->root.SetScreen(next);
    EXPECT_EQ(next->unitInfoPanel->GetOffset(), 180);
    EXPECT_EQ(next->unitInfoPanel->GetPage(), 3);
    ui->root.battleFlags[0] = false;
    ui->root.battleValues[0] = 0;
}

TEST_F(BattleScreenTest, TheUnitInfoPanelDrawsTheShownUnitsBarsPartsAndStatistics)
{
    CBattleUnitInfoPanel& info = *screen->unitInfoPanel;
    screen->SelectPartyUnit(0);
    CUnit* hero = screen->GetParty()[0];
    ASSERT_EQ(info.GetSelectedUnit(), hero);
    const auto& bars = info.GetShownBars();
    hero->summary.hitPoints = 30;
    hero->summary.maxHitPoints = 60;
    hero->summary.mana = 0;
    hero->summary.maxMana = 20;
    info.Draw3D(nullptr);
    const std::string name = screen->GetUnitName(hero);
    EXPECT_EQ(info.GetDrawnTexts(), (std::vector<std::string>{name, "30", "0"}));
    EXPECT_FLOAT_EQ(bars[0], 0.5f);
    EXPECT_FLOAT_EQ(bars[1], 0.0f) << "no mana: a party unit's frame alone";
    EXPECT_TRUE(info.IsRulerShown()) << "the height ruler on the portrait page";

    // A stranger under the mouse takes the selection's place; it has no mana bar, and its
    // statistics compare its level with the party leader's.
    CUnit* stranger = ClientUnit(bandit);
    stranger->summary.hitPoints = -5;
    info.SetHoveredUnit(stranger, 0.0f, 1.0f, "Bandit");
    info.Draw3D(nullptr);
    EXPECT_EQ(info.GetDrawnTexts(), (std::vector<std::string>{"Bandit", "0"})) << "negative hit points show 0";
    EXPECT_FLOAT_EQ(bars[0], 0.0f);
    EXPECT_FLOAT_EQ(bars[1], -1.0f) << "a stranger has no mana bar";
    // The statistics' texts are checked on the sample island (BattleWalkthroughTest): here the
    // world has no texts, so only the numbers show.
    const std::vector<std::string> stats = info.BuildStatistics(stranger);
    ASSERT_GE(stats.size(), 9u);
    const std::string tail = " 0/" + std::to_string(stranger->summary.maxHitPoints);
    EXPECT_EQ(stats[0].substr(stats[0].size() - tail.size()), tail);
    char speed[64];
    std::snprintf(speed, sizeof speed, " %.1f ", 7.5 * stranger->GetModeSpeed(3));
    EXPECT_EQ(stats[2], speed) << "a stranger's speed is its running speed";

    // Body parts: a part in state 0 is skipped, a crippled one keeps its label but loses its bar.
    info.SetHoveredUnit(nullptr, 0.0f, 1.0f, "");
    info.SetPage(1);
    for (CSummaryBodyPart& part : hero->unitSummary.bodyParts)
        part = {0, 0, 0, {}, 3, 10, 10};
    hero->unitSummary.bodyParts[1].state = 0;
    hero->unitSummary.bodyParts[2].state = 1;
    hero->unitSummary.bodyParts[3].hitPoints = 2;
    info.Draw3D(nullptr);
    EXPECT_EQ(info.GetDrawnTexts().size(), 1u + 5u + 2u) << "name, five parts, two bar numbers";
    EXPECT_FLOAT_EQ(bars[2 + 1], -1.0f) << "state 0: not even a frame";
    EXPECT_FLOAT_EQ(bars[2 + 2], 0.0f) << "crippled: the frame alone";
    EXPECT_FLOAT_EQ(bars[2 + 3], 0.2f);
    EXPECT_FLOAT_EQ(bars[2 + 0], 1.0f);
    EXPECT_FALSE(info.IsRulerShown()) << "the ruler belongs to page 0";

    // A dead hovered unit is dropped by the next tick.
    info.SetHoveredUnit(stranger, 0.0f, 1.0f, "Bandit");
    stranger->dead = 1;
    info.Tick();
    EXPECT_EQ(info.GetHoveredUnit(), nullptr);
    stranger->dead = 0;
}

// The unit panel's attack lines read the unit's attack information on the client, which must
// agree with the server's: a hero's weapon and skill, and another unit's own values, scaled by the
// difficulty on the client.
TEST_F(BattleScreenTest, TheClientsAttackInformationAgreesWithTheServers)
{
    CUnit* hero = MakeUnit({60, 56, 0}, 1000000123);
    CUnit* villager = MakeUnit({62, 56, 0}, -1, "unhuma Villager");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(villager, nullptr);
    for (CUnit* unit : {hero, villager}) {
        ASSERT_TRUE(AddWeaponByName(server, unit, "dagger.iron"));
        ASSERT_TRUE(dynamic_cast<CUnitServer*>(unit->GetHalf())->SelectWeapon(0));
    }
    for (int i = 0; i < 6; ++i)
        Step();
    const int difficulty = std::clamp(g_settings.difficulty, 0, kDifficultyLevels - 1);
    for (CUnit* unit : {hero, villager}) {
        SCOPED_TRACE(unit == hero ? "hero" : "villager");
        CBattleInfo onServer, onClient;
        unit->GetHalf()->GetBattleInfo(onServer);
        ASSERT_NE(ClientUnit(unit), nullptr);
        ClientUnit(unit)->GetHalf()->GetBattleInfo(onClient);
        EXPECT_EQ(onClient.weaponType, 2) << "a dagger";
        EXPECT_EQ(onClient.weaponType, onServer.weaponType);
        EXPECT_EQ(onClient.damageKind, onServer.damageKind);
        EXPECT_FLOAT_EQ(onClient.speed, onServer.speed);
        EXPECT_FLOAT_EQ(onClient.minDamage, onServer.minDamage);
        EXPECT_FLOAT_EQ(onClient.maxDamage, onServer.maxDamage);
        const bool named = unit == hero;
        EXPECT_EQ(onClient.attack, named ? onServer.attack : static_cast<int>(onServer.attack * g_gameRules.attack[difficulty]));
        EXPECT_EQ(onClient.defence, named ? onServer.defence : static_cast<int>(onServer.defence * g_gameRules.defence[difficulty]));
    }
}

} // namespace

// Minimap panel.
namespace {

TEST(MinimapClipTest, APolygonIsCutToTheMapOneSideAtATime)
{
    using P = CBattleMinimapPanel::SPoint;
    struct SCase {
        const char* what;
        std::vector<P> in, out;
    };
    const SCase cases[] = {
        {"inside: unchanged", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
        {"across x = 0: the crossings replace the outside corners",
         {{-2, 1}, {2, 1}, {2, 3}, {-2, 3}},
         {{0, 1}, {2, 1}, {2, 3}, {0, 3}}},
        {"over a corner", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"a corner on the side stays", {{0, 1}, {2, 1}, {2, 2}}, {{0, 1}, {2, 1}, {2, 2}}},
        {"outside: nothing", {{11, 1}, {12, 1}, {12, 2}}, {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CBattleMinimapPanel::ClipToMap(c.in, 10, 10), c.out) << c.what;
}

TEST_F(BattleScreenTest, TheMinimapFollowsTheCameraAndMovesItOnAClick)
{
    CBattleMinimapPanel& map = *screen->minimapPanel;
    SCameraGuard guard;
    CCamera* camera = &guard.own;
    const float side = std::max(map.GetMapWidth(), map.GetMapHeight());
    EXPECT_FLOAT_EQ(map.GetMaxZoom(), 0.05f * side);
    camera->SetTargetId(-1);
    camera->lookAt = CVector{map.GetMapWidth() / 2, map.GetMapHeight() / 2, camera->lookAt.z};
    map.UpdateMapWindow();
    EXPECT_EQ(map.GetDisc().size(), 16u) << "the whole disc lies on the map at zoom 1";
    EXPECT_TRUE(map.IsUnderlayShown());

    // A click on the disc 40 layout units right of its centre: half a panel unit, at zoom 1 a
    // quarter of the map's longer side.
    Click(740, 80);
    EXPECT_FLOAT_EQ(camera->lookAt.x, map.GetMapWidth() / 2 + side / 4);
    EXPECT_FLOAT_EQ(camera->lookAt.y, map.GetMapHeight() / 2);
    EXPECT_EQ(camera->GetState() & CCamera::kAttached, 0u);

    // A camera far beyond the map's corner: no disc, and the underlay shows nothing either; a
    // click there moves nothing.
    camera->lookAt = CVector{-3 * side, -3 * side, camera->lookAt.z};
    map.UpdateMapWindow();
    EXPECT_LT(map.GetDisc().size(), 3u);
    EXPECT_FALSE(map.IsUnderlayShown());
    Click(700, 80);
    EXPECT_FLOAT_EQ(camera->lookAt.x, -3 * side) << "clicks off the map leave the camera";
    // Just past the left edge: the underlay shows the map's strip on the right of the square.
    camera->lookAt = CVector{-side / 4, map.GetMapHeight() / 2, camera->lookAt.z};
    map.UpdateMapWindow();
    EXPECT_TRUE(map.IsUnderlayShown());
    EXPECT_FLOAT_EQ(map.GetUnderlay()[0], 0.5f);

    // The zoom-in button zooms while held, never past the maximum.
    ui->root.OnMouseMove(0, 790, 115);
    ui->root.OnLButtonDown(1, 790, 115);
    EXPECT_EQ(map.GetZoomMode(), 1);
    GetVisualizator()->frameTime = 60000;
    map.Tick();
    EXPECT_FLOAT_EQ(map.GetZoom(), map.GetMaxZoom());
    GetVisualizator()->frameTime = 0;
    ui->root.OnLButtonUp(0, 790, 115);
    EXPECT_EQ(map.GetZoomMode(), 0);
    // The north key turns the camera and lights the button for half a second.
    Key(12);
    EXPECT_FLOAT_EQ(map.GetNorthLight(), 0.5f);

    // The zoom travels with the saved screen state and a saved zoom above the maximum is cut.
    screen->SaveScreenState();
    auto* next = new CBattleScreen(&ui->root);
    ui->root.SetScreen(next);
    EXPECT_FLOAT_EQ(next->minimapPanel->GetZoom(), next->minimapPanel->GetMaxZoom());
}

// The pointer's screen point is scaled to the layout before it names a map point: the same spot of
// the disc moves the camera to the same place at any resolution.
TEST_F(BattleScreenTest, AClickOnTheMinimapMovesTheCameraAlikeAtEveryResolution)
{
    SCameraGuard guard;
    CCamera* camera = &guard.own;
    struct SCase {
        int width, height;
    };
    for (const SCase& c : {SCase{800, 600}, SCase{1024, 768}, SCase{640, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ui.reset();
        ui = std::make_unique<CUi>(bound, c.width, c.height);
        screen = new CBattleScreen(&ui->root);
        ui->root.SetScreen(screen);
        CBattleMinimapPanel& map = *screen->minimapPanel;
        ASSERT_FLOAT_EQ(map.GetZoom(), 1.0f);
        const float side = std::max(map.GetMapWidth(), map.GetMapHeight());
        camera->SetTargetId(-1);
        camera->lookAt = CVector{map.GetMapWidth() / 2, map.GetMapHeight() / 2, camera->lookAt.z};
        map.UpdateMapWindow();
        // The disc's layout point (750, 75): 50 units right of its centre and 5 up, 0.625 and
        // 0.0625 panel units, at zoom 1 that share of half the map's longer side.
        Click(750 * c.width / 800, 75 * c.height / 600);
        EXPECT_FLOAT_EQ(camera->lookAt.x, map.GetMapWidth() / 2 + 0.625f * side / 2);
        EXPECT_FLOAT_EQ(camera->lookAt.y, map.GetMapHeight() / 2 + 0.0625f * side / 2);
    }
}

TEST_F(BattleScreenTest, TheMinimapDrawsTheCutDiscAndMarksTheUnitsInView)
{
    CBattleMinimapPanel& map = *screen->minimapPanel;
    SCameraGuard guard;
    CCamera* camera = &guard.own;
    camera->SetTargetId(-1);
    // The panel knows no zone here and shows the smallest map (32 units a side): the client's
    // copies of the units are put on it as they stand to each other, and the camera over the
    // first hero, near the map's lower edge: the disc is cut there.
    for (int i = 0; i < 4; ++i)
        Step();
    for (CUnit* unit : {heroes[0], heroes[1], bandit}) {
        ClientUnit(unit)->m_LocalPosition.x -= 26.0f;
        ClientUnit(unit)->m_LocalPosition.y -= 36.0f;
    }
    camera->lookAt = CVector{30, 20, camera->lookAt.z};
    map.Tick();
    ASSERT_GE(map.GetDisc().size(), 3u);
    for (const auto& p : map.GetDisc())
        EXPECT_GE(p.y, 0.0f) << "no corner below the map's edge";

    // One marker per unit in view, then the lights and the exits; the party's own are colour 0.
    const CPlayerClient* view = client().GetPlayerClient();
    ASSERT_FALSE(view->viewKeys.empty());
    const auto& markers = map.GetMarkers();
    ASSERT_GE(markers.size(), view->viewKeys.size());
    for (size_t i = 0; i < view->viewKeys.size(); ++i) {
        const int32_t key = view->viewKeys[i];
        const bool hero = key == heroes[0]->GetKey() || key == heroes[1]->GetKey();
        if (hero) {
            EXPECT_TRUE(markers[i].shown);
            EXPECT_EQ(markers[i].colour, 0) << "a party unit";
        }
        if (key == heroes[0]->GetKey()) {
            // The camera stands on the hero: the triangle's tip lies 0.07 from the panel's centre.
            const auto& tip = markers[i].corners[0];
            EXPECT_NEAR(std::hypot(tip.x, tip.y), 0.07f, 1e-4f);
        }
        if (key == bandit->GetKey()) {
            EXPECT_EQ(markers[i].colour, ClientUnit(heroes[0])->IsHostileTo(*ClientUnit(bandit)) ? 2 : 1);
        }
    }
    // Far out at the largest zoom the units leave the disc and their markers fold to a point.
    camera->lookAt = CVector{map.GetMapWidth() - 1, map.GetMapHeight() - 1, camera->lookAt.z};
    ui->root.OnLButtonDown(1, 790, 115);
    GetVisualizator()->frameTime = 60000;
    map.Tick();
    GetVisualizator()->frameTime = 0;
    ui->root.OnLButtonUp(0, 790, 115);
    for (size_t i = 0; i < view->viewKeys.size(); ++i)
        EXPECT_FALSE(map.GetMarkers()[i].shown);
}

TEST_F(BattleScreenTest, AHiddenMinimapLeavesOnlyItsButtonAndAnEdgeOnScreen)
{
    ui->root.battleFlags[2] = true;
    auto* hidden = new CBattleScreen(&ui->root);
    ui->root.SetScreen(hidden);
    CBattleMinimapPanel& map = *hidden->minimapPanel;
    EXPECT_EQ(map.GetOffset(), CBattleMinimapPanel::kExtent);
    EXPECT_EQ(map.HotRegionAt(790, 15), 0) << "the slide button stays";
    EXPECT_EQ(map.HotRegionAt(700, 80), -1);
    EXPECT_EQ(map.HotRegionAt(796, 120), 6) << "the right-most five units of the panel";
    EXPECT_EQ(map.HotRegionAt(794, 120), -1);
    // The wheel over the button zooms by 2.5^0.1 a notch; over the rest it is only taken.
    const float zoom = map.GetZoom();
    EXPECT_EQ(map.OnMouseWheel(0, 120, 790, 15), 1);
    EXPECT_NEAR(map.GetZoom(), std::min(zoom * std::pow(2.5f, 0.1f), map.GetMaxZoom()), 1e-5f);
    Key(52);
    EXPECT_LT(map.GetDirection(), 0.0f);
    ui->root.battleFlags[2] = false;
}

} // namespace

// Quest log screen.
namespace {

TEST_F(BattleScreenTest, TheQuestLogListsTheZonesQuestsByOrderAndRemembersThePick)
{
    // The landing beach of the sample map list.
    const bool listed = g_mapList.FindZone("Tz1T") != nullptr;
    if (!listed) {
        CTextManager texts;
        texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res");
        g_mapList.Load(texts);
    }
    ASSERT_NE(g_mapList.FindZone("Tz1T"), nullptr);
    client().GetLocalPlayer()->party.zone = "Tz1T";
    CVarMap& values = client().GetLocalPlayer()->party.values;
    const std::string zone = CClientAPI::GetZoneName();
    for (const auto& [name, order] : {std::pair{"logFive", 5}, {"logNine", 9}, {"logSeven", 7}}) {
        CQuestRecord record;
        record.name = name;
        record.order = order;
        record.experience = 250;
        g_questDatabase.AddQuest(record);
    }
    values.Set("q." + zone + ".logFive", 1);
    values.Set("q." + zone + ".logNine", 2);
    values.Set("q." + zone + ".logSeven", 3);
    values.Set("q." + zone + ".logSeven.camp", 1);
    values.Set("q." + zone + ".logUnknown", 1);
    values.Set("q.elsewhere.logFar", 1);
    CQuestLogScreen::RememberedQuest() = "LOGSEVEN";

    // The quest key of the battle screen opens the game's own log over it.
    Key(4);
    auto* log = dynamic_cast<CQuestLogScreen*>(ui->root.GetTopScreen());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetQuests(), (std::vector<std::string>{"logUnknown", "logNine", "logSeven", "logFive"}))
        << "unknown quests first, then by decreasing order; sub-objectives and other zones left out";
    EXPECT_EQ(log->GetSelectedQuest(), 2) << "the remembered quest, without case";
    ASSERT_EQ(log->GetRows().size(), 4u);
    EXPECT_EQ(log->GetRows()[1].second, 2);
    EXPECT_EQ(log->GetRows()[2].second, 3);
    // The zone's map shows its exits, the first to the hills at the middle of its rectangle (168, 64)
    // on the 320 x 320 map drawn 300 units wide around (580, 190); it may be taken.
    ASSERT_EQ(log->GetExitMarkers().size(), 3u);
    EXPECT_FLOAT_EQ(log->GetExitMarkers()[0].screenX, 580.0f + (168.0f - 160.0f) * 300.0f / 320.0f);
    EXPECT_FLOAT_EQ(log->GetExitMarkers()[0].screenY, 190.0f - (64.0f - 160.0f) * 300.0f / 320.0f);
    EXPECT_TRUE(log->GetExitMarkers()[0].flag);
    EXPECT_EQ(log->GetScrollBar()->GetRange(), 0) << "five rows hold four quests";
    // Page Down on the last quest keeps it; the pick is remembered for the next log.
    ui->root.OnKeyDown(34, 1, 0);
    EXPECT_EQ(log->GetSelectedQuest(), 3);
    ui->root.OnKeyDown(34, 1, 0);
    EXPECT_EQ(log->GetSelectedQuest(), 3);
    EXPECT_EQ(CQuestLogScreen::RememberedQuest(), "logFive");
    // A click on the first row picks it.
    Click(100, 40);
    EXPECT_EQ(log->GetSelectedQuest(), 0);
    EXPECT_EQ(CQuestLogScreen::RememberedQuest(), "logUnknown");
    ui->root.OnKeyDown(27, 1, 0);
    EXPECT_TRUE(ui->root.IsClosePending() || ui->root.GetTopScreen() == screen) << "Escape closes the log";
    ui->root.Update();
    ASSERT_EQ(ui->root.GetTopScreen(), screen);
    // The quest key opens the log again, and on the open log closes it.
    Key(4);
    ASSERT_NE(dynamic_cast<CQuestLogScreen*>(ui->root.GetTopScreen()), nullptr);
    Key(4);
    EXPECT_TRUE(ui->root.IsClosePending());
    ui->root.Update();
    EXPECT_EQ(ui->root.GetTopScreen(), screen) << "the quest key closes the open log";
    CQuestLogScreen::RememberedQuest().clear();

    // A zone the map list does not know closes the log as it is built.
    auto* unknown = new CQuestLogScreen(&ui->root);
    unknown->SetContext("Nowhere", false);
    ui->root.PushScreen(unknown, true, true);
    EXPECT_TRUE(unknown->GetExitMarkers().empty());
    if (!listed)
        g_mapList.Clear();
}

} // namespace
