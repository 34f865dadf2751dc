// A game on the sample installation as the application plays it: the real server world, the
// in-process client world with the game's camera, the game flow with the application's host and
// the interface root of the harness, over a work folder of the test's own holding the zones.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "ai/brain/UnitBrain.h"
#include "app/GameFlowHost.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/math/CrtRand.h"
#include "core/math/CrtRandState.h"
#include "core/math/IsaacRandom.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "render/Visualizator.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "support/CameraSnapshot.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/BattleState.h"
#include "ui/framework/MouseCursor.h"
#include "ui/game/FrontEndScreens.h"
#include "ui/game/QuestLogScreen.h"
#include "uiharness/UiHarness.h"
#include "world/rules/DamageRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

// The Ctrl key's scan code: spells cast at once, the camera keys turn and tilt.
inline constexpr int kKeyControl = 0x1D;

class NewGameFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterPlayerFactories();
        LoadInstallationDatabases(SampleResources());
    }

    // Automatic saves on zone changes, as the settings hold them.
    explicit NewGameFixture(int autosave) : m_Autosave(autosave) {}

    void SetUp() override
    {
        const std::string game = BRANTOVELLE_GAME_DIR;
        SetFatalReportsThrow(true);
        m_Old = g_settings;
        m_OldPaths = g_appPaths;
        // The game's draws start alike in every run (the units' looks and blows follow them), and
        // go back as they were after it.
        m_OldRandom = GetIsaacRandom();
        m_OldCrtState = CrtState();
        m_OldWeatherCountdown = CWorldServer::GetWeatherCountdown();
        SeedDraws();
        std::filesystem::create_directories(work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob", "hut.mpr", "hut.mob"})
            std::filesystem::copy_file(game + "/maps/" + name, work.File(std::string("maps/") + name));
        std::filesystem::create_directories(work.File("saves"));
        std::filesystem::create_directories(work.File("config"));
        for (const char* name : {"config/LightsTamsk.ini", "config/keyboard.ini"})
            std::filesystem::copy_file(game + "/" + name, work.File(name));
        g_appPaths.workPath = work.Path() + "/";
        g_settings.resourcesPath = game + "/res/";
        g_settings.workPath = work.Path() + "/";
        g_settings.audio = 0;
        g_settings.autosave = m_Autosave;
        // The band along the map's border starts at its default, whatever a screen shown by an
        // earlier test left it at.
        g_settings.borderFogDistance = CSettings().borderFogDistance;
        // The installation's key bindings, as the application reads them at start-up.
        LoadKeyBindings();
        // The frustum is set before the display is made, as the application sets it: the display
        // builds its projection when it is made (one made before would keep the frustum that the
        // previous test left, or the display's own on a program's first).
        constexpr float kPlayViewAngle = 0.8975979f;
        GetVisualizator()->SetCameraFrustum(g_settings.nearClipDistance, g_settings.farClipDistance, kPlayViewAngle);
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, work.Path(), error)) << error;
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        g_worldClient.InitGraphics(GetVisualizator());
        // The game's camera, as the application sets it up: the screens and the world view use it.
        m_Camera.emplace();
        g_camera.InitFromSettings(g_settings, g_settings.nearClipDistance, g_settings.farClipDistance, kPlayViewAngle);
        g_worldClient.SetCamera(&g_camera);
        // The client world reads the zone's static objects from the server world of its process.
        m_OldZoneServer = g_worldClient.zoneServer;
        g_worldClient.zoneServer = &g_worldServer;
        g_mapList.Load(*g_worldClient.GetTextManager());
        RegisterFrontEndScreens();
        CInterface3D::RegisterScreen(1, &MakeBattleScreen);
        CSettings settings;
        settings.resourcesPath = g_settings.resourcesPath;
        settings.workPath = g_settings.workPath;
        g_worldServer.Create(settings);
        g_worldServer.brainFactory = MakeUnitBrain;
        InstallGameFlowHost();
        // The pointer rests in the middle of the screen, away from the borders that scroll.
        harness.Root().SetMousePosition(400, 300);
        g_mouseCursor.x = 400, g_mouseCursor.y = 300;
    }
    void TearDown() override
    {
        // With BRANTOVELLE_FRAME_DIR naming a folder, the test's frames are kept there under the
        // test's name, for a person to look at before a checksum is pinned again.
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"); folder != nullptr && *folder != '\0') {
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::error_code ignored;
            for (const std::string& frame : harness.Frames())
                std::filesystem::copy_file(frame,
                                           std::filesystem::path(folder) / (std::string(test->name()) + "-" +
                                                                            std::filesystem::path(frame).filename().string()),
                                           std::filesystem::copy_options::overwrite_existing, ignored);
        }
        harness.Stop();
        g_worldClient.Destroy();
        // The client world outlives its destruction as the program's one object: the zone played
        // here (its exits, marked on every later minimap) goes with the game.
        g_worldClient.zoneStart = CZoneStartBlock{};
        g_worldClient.zoneName.clear();
        g_worldServer.Destroy();
        // The program's end: the game played here leaves no party for the next one.
        g_gameFlow.EndSession();
        g_worldClient.zoneServer = m_OldZoneServer;
        m_Camera.reset();
        g_gameFlow.host = nullptr;
        CInterface3D::RegisterScreen(1, nullptr);
        g_mapList.Clear();
        GetInterfaceStateStream().SetSize(0);
        CQuestLogScreen::RememberedQuest().clear();
        g_settings = m_Old;
        g_appPaths = m_OldPaths;
        GetIsaacRandom() = m_OldRandom;
        CrtSrand(m_OldCrtState);
        CWorldServer::SetWeatherCountdown(m_OldWeatherCountdown);
        SetFatalReportsThrow(false);
    }

    // The game's draws as a program's start leaves them. The weather's pace spans a program's
    // zones: each game here starts as the program's first.
    static void SeedDraws()
    {
        GetIsaacRandom() = CIsaacRandom();
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        CrtSrand(1);
        CWorldServer::SetWeatherCountdown(0);
    }

    // The main menu's new game, run until the battle screen shows the first hero selected.
    CBattleScreen* StartNewGame()
    {
        g_gameFlow.NewGame();
        g_gameFlow.ProcessCommand();
        CBattleScreen* screen = nullptr;
        // Frames without their pictures (the software renderer is slow) until the hero is there.
        for (int i = 0; i < 40 && (screen == nullptr || screen->GetSelectedUnits().empty()); ++i) {
            Step();
            screen = Screen();
        }
        return screen;
    }

    // A new game whose battle screen shows its one hero selected: the screen, the hero's key and
    // his unit in the server world.
    void StartWithTheHero(CBattleScreen*& screen, int32_t& key, CUnit*& serverHero)
    {
        screen = StartNewGame();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
        key = screen->GetSelectedUnits().front()->GetKey();
        serverHero = ServerUnit(key);
        ASSERT_NE(serverHero, nullptr);
    }

    // The party travels to the zone (the server's answer to the global map's travel), run until
    // the zone's battle screen shows the first hero selected.
    void TravelWithParty(const char* zone)
    {
        ServerEnd()->Travel(zone, 0);
        for (int i = 0; i < 12 && (g_worldServer.zoneName != zone || Screen() == nullptr ||
                                   Screen()->GetSelectedUnits().empty());
             ++i)
            Step();
    }

    // The game goes back to the main menu's scene, as the escape menu's exit orders it.
    void ExitToMainMenu()
    {
        const std::string game = BRANTOVELLE_GAME_DIR;
        for (const char* name : {"ZoneMainMenuNew.mpr", "ZoneMainMenuNew.mob"})
            std::filesystem::copy_file(game + "/maps/" + name, work.File(std::string("maps/") + name),
                                       std::filesystem::copy_options::skip_existing);
        g_gameFlow.ExitToMainMenu();
        g_gameFlow.ProcessCommand();
    }

    // The main loop's frame without its picture: the server's tick, the client's segment with the
    // camera's step, the pending command, the interface's update.
    void Step()
    {
        Tick();
        harness.Root().Update();
    }
    // The same, drawn: the screen's figures and the client objects' screen rectangles follow.
    void Frame()
    {
        Tick();
        Run("time 40");
    }
    void Tick()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_camera.Update(static_cast<float>(g_tickLength) / 55.0f);
        g_gameFlow.ProcessCommand();
    }
    void Run(const std::string& line)
    {
        std::string error;
        ASSERT_TRUE(harness.Run(line, error)) << error;
    }
    // A key pressed on the interface root by its scan code, as the harness's "key" line presses it.
    void Key(int scan) { Run("key 0 " + std::to_string(scan)); }
    // The pointer moved to the screen point and clicked there.
    void Click(int x, int y)
    {
        Run("mouse " + std::to_string(x) + " " + std::to_string(y));
        Run("click " + std::to_string(x) + " " + std::to_string(y));
    }
    // The screen point of the world's ground nearest the goal, searched every 20 pixels over the
    // part of the screen given (edges included), where no unit stands in the way; the middle of
    // the screen when every point has a unit.
    std::pair<int, int> GroundToward(const CVector& goal, int left, int top, int right, int bottom)
    {
        std::pair<int, int> best{400, 300};
        float nearest = FLT_MAX;
        for (int y = top; y <= bottom; y += 20)
            for (int x = left; x <= right; x += 20) {
                if (g_worldClient.PickUnitAt(x, y) != nullptr)
                    continue;
                const CVector at = g_worldClient.ScreenToWorld(x, y);
                const float d = (at.x - goal.x) * (at.x - goal.x) + (at.y - goal.y) * (at.y - goal.y);
                if (d < nearest)
                    nearest = d, best = {x, y};
            }
        return best;
    }
    CBattleScreen* Screen() { return dynamic_cast<CBattleScreen*>(harness.Root().GetBottomScreen()); }
    CUnit* ServerUnit(int32_t key) { return dynamic_cast<CUnit*>(g_worldServer.GetUnit(key)); }
    CPlayer* ServerPlayer()
    {
        auto players = g_worldServer.GetPlayerManager()->GetPlayers();
        return players.empty() ? nullptr : players.front();
    }
    CPlayerServer* ServerEnd() { return dynamic_cast<CPlayerServer*>(ServerPlayer()->GetConnection()); }

    // The villagers and the party fall out: each side takes the relation to the other, as a zone
    // script's SetRelation leaves them. Returns the villager nearest to the unit (of those no
    // player owns and alive), or null.
    static CUnit* FallOutWithVillagers(int32_t relation, const CUnit& near)
    {
        constexpr int32_t kParty = 0, kVillagers = 1;
        g_worldServer.relations.SetRelation(kParty, kVillagers, relation, true);
        g_worldServer.relations.SetRelation(kVillagers, kParty, relation, true);
        const auto distance2 = [&near](const CUnit* unit) {
            const float dx = unit->m_LocalPosition.x - near.m_LocalPosition.x;
            const float dy = unit->m_LocalPosition.y - near.m_LocalPosition.y;
            return dx * dx + dy * dy;
        };
        CUnit* nearest = nullptr;
        for (const auto& [key, object] : g_worldServer.objects) {
            auto* unit = dynamic_cast<CUnit*>(object);
            if (unit == nullptr || unit->HasOwner() || unit->IsDead() || unit->side != kVillagers)
                continue;
            if (nearest == nullptr || distance2(unit) < distance2(nearest))
                nearest = unit;
        }
        return nearest;
    }

    // A piercing blow on the unit's body, dealt by the server, that no defence turns aside.
    // Returns what the unit's server half makes of it (1: a hit), or -1 without a server half.
    static int PiercingBlow(CUnit* serverUnit, CMapObject* attacker = nullptr)
    {
        auto* half = dynamic_cast<CUnitServer*>(serverUnit->GetHalf());
        if (half == nullptr)
            return -1;
        CDamageRecord blow;
        ClearDamageRecord(blow);
        blow.amounts[kDamageImpaling] = 1.0f;
        blow.attackValue = FLT_MAX;
        blow.power = 15.0f;
        blow.location = 1;
        return half->TakeHit(blow, attacker, attacker);
    }

    // Slashing blows on the unit's body, dealt by the server as a fight deals them, until its hit
    // points are at most the share of its maximum given (forty blows at the most).
    static void SlashBody(CUnit* serverUnit, float share)
    {
        auto* half = dynamic_cast<CUnitServer*>(serverUnit->GetHalf());
        ASSERT_NE(half, nullptr);
        const auto& body = serverUnit->unitSummary.bodyParts[1];
        for (int i = 0; i < 40 && body.hitPoints > body.maxHitPoints * share; ++i) {
            CDamageRecord blow;
            ClearDamageRecord(blow);
            blow.amounts[kDamageSlashing] = 3.0f;
            blow.attackValue = 1e9f;
            blow.power = 2.0f;
            blow.location = 1;
            half->TakeHit(blow, nullptr, nullptr);
        }
    }

    TempDir work;
    CUiHarness harness;

private:
    int m_Autosave = 0;
    CSettings m_Old;
    CAppPaths m_OldPaths;
    CIsaacRandom m_OldRandom;
    uint32_t m_OldCrtState = 1;
    int32_t m_OldWeatherCountdown = 0;
    std::optional<CCameraSnapshot> m_Camera;
    CWorldServer* m_OldZoneServer = nullptr;
};
