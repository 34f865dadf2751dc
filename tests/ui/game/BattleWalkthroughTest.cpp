// A game on the sample island played through the battle screen with the real server world, the
// in-process client world, the game flow and the interface root: a new game starts on the beach
// with its hero selected and drawn in the unit panel, the minimap showing the beach's own map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ai/brain/UnitBrain.h"
#include "app/GameFlowHost.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerInfo.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/FramePatch.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/BattleState.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/FrontEndScreens.h"
#include "ui/game/QuestLogScreen.h"
#include "uiharness/UiHarness.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

const std::string kWalkGame = BRANTOVELLE_GAME_DIR;

class BattleWalkthroughTest : public ::testing::Test {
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
            std::filesystem::copy_file(kWalkGame + "/" + name, work.File(std::string("maps/") + name));
        std::filesystem::create_directories(work.File("saves"));
        std::filesystem::create_directories(work.File("config"));
        std::filesystem::copy_file(kWalkGame + "/config/LightsTamsk.ini", work.File("config/LightsTamsk.ini"));
        g_appPaths.workPath = work.Path() + "/";
        g_settings.resourcesPath = kWalkGame + "/res/";
        g_settings.workPath = work.Path() + "/";
        g_settings.audio = 0;
        g_settings.autosave = 0;
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, work.Path(), error)) << error;
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        g_worldClient.InitGraphics(GetVisualizator());
        // The game's camera, as the application sets it up: the screens and the world view use it.
        m_OldCameraState = g_camera.GetState();
        m_OldLookAt = g_camera.lookAt;
        m_OldCameraPlace = g_camera.m_LocalPosition;
        m_OldCameraTurn = g_camera.m_LocalOrientation;
        constexpr float kPlayViewAngle = 0.8975979f;
        g_camera.InitFromSettings(g_settings, g_settings.nearClipDistance, g_settings.farClipDistance, kPlayViewAngle);
        GetVisualizator()->SetCameraFrustum(g_settings.nearClipDistance, g_settings.farClipDistance, kPlayViewAngle);
        g_worldClient.SetCamera(&g_camera);
        g_mapList.Load(*g_worldClient.GetTextManager());
        RegisterFrontEndScreens();
        CInterface3D::RegisterScreen(1, &MakeBattleScreen);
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
        g_camera.SetTargetId(-1);
        g_camera.SetState(m_OldCameraState);
        g_camera.lookAt = m_OldLookAt;
        g_camera.m_LocalPosition = m_OldCameraPlace;
        g_camera.m_LocalOrientation = m_OldCameraTurn;
        g_gameFlow.host = nullptr;
        CInterface3D::RegisterScreen(1, nullptr);
        g_mapList.Clear();
        GetInterfaceStateStream().SetSize(0);
        CQuestLogScreen::RememberedQuest().clear();
        g_settings = m_Old;
        g_appPaths = m_OldPaths;
        SetFatalReportsThrow(false);
    }

    // The main loop's frame without its picture: the server's tick, the client's segment, the
    // pending command, the interface's update.
    void Step()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_gameFlow.ProcessCommand();
        harness.Root().Update();
    }
    // The same, drawn: the screen's figures and the client objects' screen rectangles follow.
    void Frame()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_gameFlow.ProcessCommand();
        Run("time 40");
    }
    void Run(const std::string& line)
    {
        std::string error;
        ASSERT_TRUE(harness.Run(line, error)) << error;
    }
    CBattleScreen* Screen() { return dynamic_cast<CBattleScreen*>(harness.Root().GetBottomScreen()); }
    CUnit* ServerUnit(int32_t key) { return dynamic_cast<CUnit*>(g_worldServer.GetUnit(key)); }
    CSettings m_Old;
    CAppPaths m_OldPaths;
    uint32_t m_OldCameraState = 0;
    CVector m_OldLookAt, m_OldCameraPlace;
    CQuaternion m_OldCameraTurn;
    TempDir work;
    CUiHarness harness;
};

TEST_F(BattleWalkthroughTest, ANewGamesHeroStandsInTheUnitPanelOverTheBeachsMap)
{
    g_gameFlow.NewGame();
    g_gameFlow.ProcessCommand();
    CBattleScreen* screen = nullptr;
    // Frames without their pictures (the software renderer is slow) until the hero is there.
    for (int i = 0; i < 40 && (screen == nullptr || screen->GetSelectedUnits().empty()); ++i) {
        Step();
        screen = Screen();
    }
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u) << "the first hero is selected as he arrives";
    CUnit* hero = screen->GetSelectedUnits().front();
    const int32_t heroKey = hero->GetKey();
    CUnit* serverHero = ServerUnit(heroKey);
    ASSERT_NE(serverHero, nullptr);

    // The unit panel shows the hero's figure; the minimap the beach's own map picture.
    for (int i = 0; i < 12; ++i)
        Step();
    Frame();
    EXPECT_EQ(screen->unitInfoPanel->GetSelectedUnit(), hero);
    EXPECT_TRUE(screen->unitInfoPanel->IsPortraitDrawn());
    Run("frame start.bmp");
    // The figure stands in the portrait's square, lit evenly; the map picture fills the disc on
    // the side of the map (the camera looks at the beach's south-west corner).
    const std::vector<uint8_t> rgb = harness.FrameRgb();
    int lit = 0;
    for (int y = 20; y < 180; y += 2)
        for (int x = 60; x < 170; x += 2) {
            const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            lit += rgb[at] + rgb[at + 1] + rgb[at + 2] > 600 ? 1 : 0;
        }
    EXPECT_GT(lit, 150) << "the hero's figure in the portrait";
    EXPECT_GT(PixelBrightness(harness.PixelAt(725, 50)), 90) << std::hex << harness.PixelAt(725, 50);
    // Outside the map the panel's see-through background dims the world behind it.
    EXPECT_LT(PixelBrightness(harness.PixelAt(672, 110)), PixelBrightness(harness.PixelAt(600, 200)))
        << std::hex << harness.PixelAt(672, 110);
}

} // namespace
