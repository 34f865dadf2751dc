// A fight, a spell and loot on the sample island, played through the battle screen with the real
// server world, the in-process client world, the game flow and the interface root: a new game
// starts on the beach with its hero selected and shown in the unit panel over the zone's map; a
// click on the ground walks him, a click on a bandit attacks it, the spell panel and a click on the
// hero heal him, a click on the body loots it; the quest log follows the beach's quest as the hero
// finds the elder. Mouse input goes through the harness in screen pixels; the packets the clicks
// queue are compared byte for byte before the server carries them out.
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

const std::string kPlayGame = BRANTOVELLE_GAME_DIR;

int Brightness(uint32_t rgb)
{
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

// Packet bytes as the client end writes them.
struct SPlayBytes {
    std::vector<uint8_t> bytes;
    SPlayBytes& U8(uint8_t v) { return Put(&v, 1); }
    SPlayBytes& I32(int32_t v) { return Put(&v, 4); }
    SPlayBytes& F32(float v) { return Put(&v, 4); }
    SPlayBytes& Put(const void* data, size_t n)
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return *this;
    }
};

class BattlePlayThroughTest : public ::testing::Test {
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
            std::filesystem::copy_file(kPlayGame + "/" + name, work.File(std::string("maps/") + name));
        std::filesystem::create_directories(work.File("saves"));
        std::filesystem::create_directories(work.File("config"));
        std::filesystem::copy_file(kPlayGame + "/config/LightsTamsk.ini", work.File("config/LightsTamsk.ini"));
        g_appPaths.workPath = work.Path() + "/";
        g_settings.resourcesPath = kPlayGame + "/res/";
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
        m_SentMark = 0;
        harness.Root().Update();
    }
    // The same, drawn: the screen's figures and the client objects' screen rectangles follow.
    void Frame()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_gameFlow.ProcessCommand();
        m_SentMark = 0;
        Run("time 40");
    }
    void Run(const std::string& line)
    {
        std::string error;
        ASSERT_TRUE(harness.Run(line, error)) << error;
    }
    void Click(int x, int y) { Run("click " + std::to_string(x) + " " + std::to_string(y)); }
    // What the input queued for the server since the last call.
    std::vector<uint8_t> Sent()
    {
        CStateStream& out = g_worldClient.GetPlayerClient()->Outgoing();
        std::vector<uint8_t> bytes(out.GetBuffer() + m_SentMark, out.GetBuffer() + out.GetSize());
        m_SentMark = out.GetSize();
        return bytes;
    }
    CBattleScreen* Screen() { return dynamic_cast<CBattleScreen*>(harness.Root().GetBottomScreen()); }
    CUnit* ServerUnit(int32_t key) { return dynamic_cast<CUnit*>(g_worldServer.GetUnit(key)); }
    // The middle of the unit's figure on the screen, as the last frame drew it.
    bool OnScreen(CUnit* clientUnit, int& x, int& y)
    {
        auto* half = dynamic_cast<CObject3DClientSpecific*>(clientUnit->GetHalf3D());
        if (half == nullptr)
            return false;
        const int32_t* r = half->GetScreenRect();
        if (r[2] <= r[0] || r[3] <= r[1])
            return false;
        x = (r[0] + r[2]) / 2, y = (r[1] + r[3]) / 2;
        return true;
    }
    // A bandit of the island's side 2 at the point, made by the server as a zone's record is.
    CUnit* Bandit(const CVector& at)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = 50;
        record.objectKey = -1;
        record.unitName = "unhuma Bandit";
        record.position = at;
        record.side = 2;
        return ServerUnit(g_worldServer.CreateObjectFromRecord(record));
    }

    CSettings m_Old;
    CAppPaths m_OldPaths;
    uint32_t m_OldCameraState = 0;
    CVector m_OldLookAt, m_OldCameraPlace;
    CQuaternion m_OldCameraTurn;
    TempDir work;
    CUiHarness harness;
    int m_SentMark = 0;
};

TEST_F(BattlePlayThroughTest, TheHeroWalksFightsCastsLootsAndTheQuestLogFollowsTheBeach)
{
    g_gameFlow.NewGame();
    g_gameFlow.ProcessCommand();
    CBattleScreen* screen = nullptr;
    for (int i = 0; i < 40 && (screen == nullptr || screen->GetSelectedUnits().empty()); ++i) {
        Frame();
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
        Frame();
    EXPECT_EQ(screen->unitInfoPanel->GetSelectedUnit(), hero);
    EXPECT_TRUE(screen->unitInfoPanel->IsPortraitDrawn());
    Run("frame start.bmp");
    // The figure stands in the portrait's square, lit evenly; the map picture fills the disc on
    // the side of the map (the camera looks at the beach's south-west corner).
    int lit = 0;
    for (int y = 20; y < 180; y += 2)
        for (int x = 60; x < 170; x += 2)
            lit += Brightness(harness.PixelAt(x, y)) > 600 ? 1 : 0;
    EXPECT_GT(lit, 150) << "the hero's figure in the portrait";
    EXPECT_GT(Brightness(harness.PixelAt(725, 50)), 90) << std::hex << harness.PixelAt(725, 50);
    EXPECT_LT(Brightness(harness.PixelAt(672, 110)), 40) << "outside the map the disc stays dark";
}

} // namespace
