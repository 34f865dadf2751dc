// The journey over the global map, played on the sample installation with the real server world,
// the in-process client world, the game flow with the application's host and the interface root:
// leaving the beach for the camp brings up the map and keeps an automatic save; clicking the elder's
// hut lets the time of the way pass and starts the briefing zone.
#include <gtest/gtest.h>

#include <filesystem>

#include "ai/brain/UnitBrain.h"
#include "app/GameFlowHost.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "platform/FileSystem.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/BattleState.h"
#include "ui/game/FrontEndScreens.h"
#include "ui/game/map/GlobalMapScreen.h"
#include "uiharness/UiHarness.h"

namespace {

const std::string kGame = BRANTOVELLE_GAME_DIR;

class GlobalMapTravelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterPlayerFactories();
        LoadInstallationDatabases(SampleResources());
    }

    void SetUp() override
    {
        SetFatalReportsThrow(true);
        m_Old = g_settings;
        m_OldPaths = g_appPaths;
        std::filesystem::create_directories(work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob", "hut.mpr", "hut.mob"})
            std::filesystem::copy_file(kGame + "/" + name, work.File(std::string("maps/") + name));
        std::filesystem::create_directories(work.File("saves"));
        g_appPaths.workPath = work.Path() + "/";
        g_settings.resourcesPath = kGame + "/res/";
        g_settings.workPath = work.Path() + "/";
        g_settings.audio = 0;
        g_settings.autosave = 1;
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, work.Path(), error)) << error;
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        g_worldClient.InitGraphics(GetVisualizator());
        g_mapList.Load(*g_worldClient.GetTextManager());
        RegisterFrontEndScreens();
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = g_settings.workPath;
        g_worldServer.Create(settings);
        g_worldServer.brainFactory = MakeUnitBrain;
        InstallGameFlowHost();
    }
    void TearDown() override
    {
        harness.Stop();
        g_worldClient.Destroy();
        g_worldServer.Destroy();
        g_gameFlow.host = nullptr;
        g_mapList.Clear();
        GetInterfaceStateStream().SetSize(0);
        g_settings = m_Old;
        g_appPaths = m_OldPaths;
        SetFatalReportsThrow(false);
    }

    // One frame of the main loop: the server's tick, the client's segment, the pending command,
    // then the interface's update and drawing.
    void Frame()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_gameFlow.ProcessCommand();
        std::string error;
        ASSERT_TRUE(harness.Run("time 40", error)) << error;
    }
    CPlayer* ServerPlayer()
    {
        auto players = g_worldServer.GetPlayerManager()->GetPlayers();
        return players.empty() ? nullptr : players.front();
    }
    CPlayerServer* ServerEnd() { return dynamic_cast<CPlayerServer*>(ServerPlayer()->GetConnection()); }
    // The edge zone has no map of its own: the party's zone and the game mode tell where it is.
    void TravelTo(const std::string& zone, int32_t mode)
    {
        ServerEnd()->Travel(zone, 0);
        for (int i = 0; i < 8 && g_worldServer.gameMode != mode; ++i)
            Frame();
        for (int i = 0; i < 4; ++i)
            Frame();
    }

    CSettings m_Old;
    CAppPaths m_OldPaths;
    TempDir work;
    CUiHarness harness;
};

TEST_F(GlobalMapTravelTest, TheCampShowsTheMapAndTheHutIsReachedInItsTime)
{
    g_gameFlow.NewGame();
    g_gameFlow.ProcessCommand();
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    ASSERT_NE(ServerPlayer(), nullptr);
    // The beach is done and the elder waits in his hut.
    ServerEnd()->SetVariable("z.Tz1T", 2.0f);
    ServerEnd()->SetVariable("z.TbriefT", 2.0f);
    Frame();

    TravelTo("TcampT", CGameFlow::kGameEdge);
    ASSERT_EQ(g_worldServer.gameMode, CGameFlow::kGameEdge);
    ASSERT_EQ(ServerPlayer()->party.zone, "TcampT");
    auto* map = dynamic_cast<CGlobalMapScreen*>(harness.Root().GetBottomScreen());
    ASSERT_NE(map, nullptr) << "the edge zone brings up the global map";
    EXPECT_TRUE(platform::DirectoryExists(g_appPaths.workPath + "saves/saveb")) << "arriving from a zone saves";
    ASSERT_EQ(map->GetBriefs().size(), 1u);
    ASSERT_EQ(map->GetBriefs()[0].name, "TbriefT");

    const float before = ServerPlayer()->party.values.Get("gtime");
    const RECT hut = map->GetHotRegions()[CGlobalMapScreen::kButtonRegions]->GetRect();
    const int x = (hut.left + hut.right) / 2, y = (hut.top + hut.bottom) / 2;
    std::string error;
    ASSERT_TRUE(harness.Run("click " + std::to_string(x) + " " + std::to_string(y), error)) << error;
    for (int i = 0; i < 8 && g_worldServer.zoneName != "TbriefT"; ++i)
        Frame();
    EXPECT_EQ(g_worldServer.zoneName, "TbriefT");
    EXPECT_EQ(g_worldServer.gameMode, CGameFlow::kGameBriefing);
    CParty party;
    g_partyStore.LoadNamedParty(party);
    EXPECT_GE(party.values.Get("gtime") - before, 1.5f) << "the way through the beach takes an hour and a half";
    EXPECT_LT(party.values.Get("gtime") - before, 1.7f);
}

} // namespace
