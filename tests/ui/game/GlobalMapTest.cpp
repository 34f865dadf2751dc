// The global map over the client world and the sample installation: the region's zones, quests and
// briefing huts with their hover texts, picking by colour on 16- and 32-bit displays, turning, the
// route search's best times, and a pinned frame of the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "models/interface/I3DFigure.h"
#include "platform/Mouse.h"
#include "platform/Window.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "runtime/KeyBindings.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MouseCursor.h"
#include "ui/game/BattleState.h"
#include "ui/game/QuestLogScreen.h"
#include "ui/game/map/GlobalMapScreen.h"
#include "uiharness/UiHarness.h"

namespace {

class GlobalMapTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // With BRANTOVELLE_FRAME_DIR naming a folder, the frames are kept there for a person to
        // look at before a checksum is pinned again.
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"); folder != nullptr && *folder != '\0') {
            std::error_code ignored;
            for (const std::string& frame : harness.Frames())
                std::filesystem::copy_file(frame, std::filesystem::path(folder) / std::filesystem::path(frame).filename(),
                                           std::filesystem::copy_options::overwrite_existing, ignored);
        }
        harness.Stop();
        g_worldClient.Destroy();
        g_mapList.Clear();
        GetInterfaceStateStream().SetSize(0);
        g_settings = m_Old;
        g_appPaths = m_OldPaths;
    }
    // The display, the client world on the installation and a party on the camp of Tamsk.
    void Start(int bits = 16)
    {
        m_Old = g_settings;
        m_OldPaths = g_appPaths;
        std::string error;
        ASSERT_TRUE(harness.Start(800, 600, out.Path(), error, bits)) << error;
        g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        g_settings.workPath = out.Path() + "/";
        g_settings.audio = 0;
        g_settings.autosave = 0;
        g_appPaths.workPath = out.Path() + "/";
        ASSERT_TRUE(g_worldClient.Create(g_settings));
        g_worldClient.InitGraphics(GetVisualizator());
        g_mapList.Load(*g_worldClient.GetTextManager());
        Party().zone = "TcampT";
        // The clouds draw their noise from the process's generator: the same clouds every run.
        GetIsaacRandom() = CIsaacRandom{};
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        // The map's clock starts from the first frame of this test.
        GetVisualizator()->frameTime = 0;
    }
    static CParty& Party() { return g_worldClient.GetLocalPlayer()->party; }
    static void Set(const char* name, float value) { Party().values.Set(name, value); }
    CGlobalMapScreen* Open()
    {
        auto* screen = new CGlobalMapScreen(&harness.Root());
        harness.Root().SetScreen(screen);
        return screen;
    }
    void Run(const std::string& text)
    {
        std::istringstream script(text);
        std::string error;
        ASSERT_TRUE(harness.RunScript(script, error)) << error;
    }
    // Where a point of the map shows, in screen pixels.
    static void At(const CGlobalMapScreen& screen, const CVector& point, int& x, int& y)
    {
        float fx = 0.0f, fy = 0.0f;
        screen.MapPointToLayout(point, fx, fy);
        x = static_cast<int>(fx);
        y = static_cast<int>(fy);
    }

    CQuietFatalReports quiet;
    CSettings m_Old;
    CAppPaths m_OldPaths;
    TempDir out;
    CUiHarness harness;
};

TEST_F(GlobalMapTest, EntriesFollowTheVariables)
{
    Start();
    // The beach is known and done, the hills known; the hut's briefing waits; quests of the beach.
    Set("z.Tz1T", 2.0f);
    Set("z.Tz2T", 1.0f);
    Set("z.TbriefT", 2.0f);
    Set("q.Tz1T.OldKey", 1.0f);
    Set("q.Tz1T.Done", 2.0f);        // completed: no marker
    Set("q.Tz1T.OldKey.door", 1.0f); // a sub-objective: no marker
    Set("q.Tz1Tx.Other", 1.0f);      // another zone's name that begins alike
    Set("q.Tz2T.Wolves", 1.0f);
    Set("gtime", 30.5f);
    CGlobalMapScreen* screen = Open();
    ASSERT_EQ(screen->GetZones().size(), 2u);
    EXPECT_EQ(screen->GetZones()[0].name, "Tz1T");
    EXPECT_EQ(screen->GetZones()[0].state, 2);
    EXPECT_EQ(screen->GetZones()[0].title, "The landing beach");
    EXPECT_EQ(screen->GetZones()[1].state, 1);
    ASSERT_EQ(screen->GetQuests().size(), 2u);
    EXPECT_EQ(screen->GetQuests()[0].questName, "OldKey");
    EXPECT_EQ(screen->GetQuests()[0].title, "The Old Key");
    EXPECT_FLOAT_EQ(screen->GetQuests()[0].position.x, -0.2f);
    EXPECT_FLOAT_EQ(screen->GetQuests()[0].position.y, -1.9f);
    EXPECT_EQ(screen->GetQuests()[1].zoneEntry, 1);
    ASSERT_EQ(screen->GetBriefs().size(), 1u);
    EXPECT_EQ(screen->GetBriefs()[0].name, "TbriefT");
    EXPECT_EQ(screen->GetBriefs()[0].title, "The elder's hut");
    EXPECT_EQ(screen->GetZones()[0].briefIndex, 0) << "a completed zone leads on to its briefing";
    EXPECT_FLOAT_EQ(screen->GetPartyPosition().x, 0.4f);
    EXPECT_EQ(screen->GetTolviTitleText(), "Tamskh");
    EXPECT_EQ(screen->GetDayText(), "Day  2,  6:30");
    EXPECT_TRUE(screen->HasBriefRedirect());
    EXPECT_STREQ(screen->GetTutorialName(), "global_map");
    // Markers, then the clouds, hover panel, title box and buttons: 3 + 5 + 10 figures.
    EXPECT_EQ(screen->GetFigures().size(), 18u);
    EXPECT_EQ(screen->GetHotRegions().size(), 4u);
}

TEST_F(GlobalMapTest, ABriefWithoutItsVariableAndABarredCampShowNothing)
{
    Start();
    Set("z.Tz1T", 2.0f);
    Set("z.TbriefT", 1.0f);
    Set("i.nocamp", 1.0f);
    CGlobalMapScreen* screen = Open();
    EXPECT_TRUE(screen->GetBriefs().empty());
    EXPECT_TRUE(screen->IsCampBarred());
    EXPECT_STREQ(screen->GetTutorialName(), "global_map_nocamp");
    const int base = screen->BaseFigure();
    EXPECT_EQ(screen->GetFigures()[static_cast<size_t>(base + 7)]->m_Visible, 0);
    // Its place does nothing: the party stays.
    Run("click 60 555\n");
    EXPECT_EQ(g_worldClient.GetLocalPlayer()->mode, 0);
}

// The zones are told apart by the picture rendered in their grey levels, on either display.
class GlobalMapPickTest : public GlobalMapTest, public ::testing::WithParamInterface<int> {};

TEST_P(GlobalMapPickTest, ZonesArePickedByTheirColour)
{
    Start(GetParam());
    Set("z.Tz1T", 1.0f);
    Set("z.Tz2T", 0.0f);
    CGlobalMapScreen* screen = Open();
    ASSERT_EQ(screen->GetZones().size(), 2u);
    ASSERT_NE(screen->GetPickSurface(), nullptr);
    int x = 0, y = 0;
    At(*screen, {-0.5f, -1.3f, 0.0f}, x, y);
    EXPECT_EQ(screen->ZoneAt(x, y), 0);
    At(*screen, {0.9f, 1.4f, 0.0f}, x, y);
    EXPECT_EQ(screen->ZoneAt(x, y), 1);
    // Open sea and the corner of the screen belong to no zone.
    EXPECT_EQ(screen->ZoneAt(4, 4), -1);
    At(*screen, {-3.0f, 3.0f, 0.0f}, x, y);
    EXPECT_EQ(screen->ZoneAt(x, y), -1);
    // Hovering: the known beach shows its title, the unknown hills nothing.
    At(*screen, {-0.5f, -1.3f, 0.0f}, x, y);
    Run("mouse " + std::to_string(x) + " " + std::to_string(y) + "\n");
    EXPECT_EQ(screen->GetLastHovered(), "Tz1T");
    EXPECT_FLOAT_EQ(screen->GetFigures()[3]->m_Colour[1], 1.0f) << "highlighted in the region's colour";
    EXPECT_FLOAT_EQ(screen->GetFigures()[3]->m_Colour[0], 0.0f);
    At(*screen, {0.9f, 1.4f, 0.0f}, x, y);
    Run("mouse " + std::to_string(x) + " " + std::to_string(y) + "\n");
    EXPECT_EQ(screen->GetLastHovered(), "");
    // Turned half round, the beach lies where the hills were once the picture is rendered again.
    const float before = screen->GetSpinAngle();
    Run("click 760 560\n");
    EXPECT_EQ(screen->GetSpinDirection(), 0);
    harness.Root().OnLButtonDown(1, 760, 560);
    EXPECT_EQ(screen->GetSpinDirection(), -1);
    for (int i = 0; i < 8; ++i)
        Run("time 500\n");
    harness.Root().OnLButtonUp(0, 760, 560);
    EXPECT_TRUE(screen->IsRefreshRequested());
    EXPECT_NEAR(screen->GetSpinAngle() - before, -3.14159265f, 0.01f) << "a quarter turn every two seconds";
    Run("time 16\n");
    At(*screen, {0.9f, 1.4f, 0.0f}, x, y);
    EXPECT_EQ(screen->ZoneAt(x, y), 1);
    At(*screen, {-0.5f, -1.3f, 0.0f}, x, y);
    EXPECT_EQ(screen->ZoneAt(x, y), 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, GlobalMapPickTest, ::testing::Values(16, 32));

// The right button held turns the map by the mouse's own movement, 1/300 radian a layout unit
// across: the cursor stands still meanwhile, and a drag begun at the window's right edge turns on
// as the mouse goes further right, where the pointer can go no further. Moving up or down turns
// nothing.
TEST_F(GlobalMapTest, ARightDragTurnsByTheMouseEvenAtTheWindowsEdge)
{
    Start();
    platform::MouseState motion;
    platform::MouseSource source;
    source.read = [&motion] {
        const platform::MouseState state = motion;
        motion = platform::MouseState{};
        return state;
    };
    platform::SetMouseSource(source);
    platform::MouseDevice mouse;
    struct SRestore {
        ~SRestore()
        {
            g_mouseCursor.Stop();
            platform::SetMouseSource(platform::MouseSource{});
        }
    } restore;
    ASSERT_TRUE(mouse.Acquire());
    g_mouseCursor.Init(false, &mouse, 0, true);
    // The mouse moves by so many counts; the cursor's update sums them.
    auto moves = [&](int dx, int dy) {
        motion.x += dx;
        motion.y += dy;
        g_mouseCursor.Update();
    };
    platform::SetCursorPos(799, 300);
    g_mouseCursor.Update();
    CGlobalMapScreen* screen = Open();
    harness.Root().OnRButtonDown(2, 799, 300);
    EXPECT_TRUE(screen->IsDragging());
    for (int i = 0; i < 3; ++i) {
        moves(20, 0);
        harness.Root().OnMouseMove(2, 799, 300);
    }
    EXPECT_NEAR(screen->GetSpinAngle(), 60.0f / 300.0f, 1e-5f);
    moves(0, 50);
    harness.Root().OnMouseMove(2, 799, 300);
    EXPECT_NEAR(screen->GetSpinAngle(), 60.0f / 300.0f, 1e-5f);
    // Without mouse messages the screen's tick follows the mouse all the same.
    moves(-30, 0);
    Run("time 16\n");
    EXPECT_NEAR(screen->GetSpinAngle(), 30.0f / 300.0f, 1e-5f);
    harness.Root().OnRButtonUp(0, 799, 300);
    EXPECT_FALSE(screen->IsDragging());
    EXPECT_TRUE(screen->IsRefreshRequested());
    mouse.Unacquire();
}

// The best time to each entrance of a target, from the camp, as the map's exits and the zones'
// variables allow it: -1 for an exit of the camp itself, else the pass times on the way.
TEST_F(GlobalMapTest, RoutesKeepTheSmallestTimePerEntrance)
{
    Start();
    const struct {
        const char* target;
        float beach, hills, hut;
        bool found;
        std::map<int32_t, float> routes;
    } cases[] = {
        // The camp's own exits need no time, whatever lies beyond.
        {"Tz2T", 2.0f, 2.0f, 0.0f, true, {{0, -1.0f}}},
        // On through the beach itself (1.5 h) and the hills to its first entrance: quicker than
        // through the hills alone (2.5 h).
        {"Tz1T", 2.0f, 2.0f, 0.0f, true, {{0, 1.5f}, {1, -1.0f}}},
        // Hills only known, not done: they bar the way.
        {"Tz1T", 2.0f, 1.0f, 0.0f, true, {{1, -1.0f}}},
        // The hut: through the beach (1.5 h) beats through the hills and the beach (2.5 h).
        {"TbriefT", 2.0f, 2.0f, 2.0f, true, {{0, 1.5f}}},
        {"TbriefT", 1.0f, 2.0f, 2.0f, false, {}},
        {"Nowhere", 2.0f, 2.0f, 2.0f, false, {}},
    };
    Set("z.TbriefT", 2.0f);
    CGlobalMapScreen* screen = Open();
    for (const auto& c : cases) {
        Set("z.Tz1T", c.beach);
        Set("z.Tz2T", c.hills);
        screen->SearchRoutes(c.target);
        EXPECT_EQ(screen->RouteFound(), c.found) << c.target << " " << c.beach << " " << c.hills;
        EXPECT_EQ(screen->GetRoutes(), c.routes) << c.target << " " << c.beach << " " << c.hills;
    }
}

// The scan code of J, the quest log's key.
constexpr int kQuestKeyScan = 0x24;

TEST_F(GlobalMapTest, AZoneClickOpensItsQuestLogWithTheQuickestEntrance)
{
    Start();
    Set("z.Tz1T", 2.0f);
    Set("z.Tz2T", 2.0f);
    CGlobalMapScreen* screen = Open();
    int x = 0, y = 0;
    At(*screen, {-0.5f, -1.3f, 0.0f}, x, y);
    Run("click " + std::to_string(x) + " " + std::to_string(y) + "\n");
    auto* log = dynamic_cast<CQuestLogScreen*>(harness.Root().GetTopScreen());
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->GetTutorialName(), "quest_global_map");
    EXPECT_EQ(log->GetSelectedExit(), 1) << "the camp's own exit to the beach's second entrance";
    // Over the map the log is the journey's choice: the quest log's key leaves it open.
    const int oldAction = GetKeyAction(kQuestKeyScan);
    SetKeyAction(kQuestKeyScan, 4);
    Run("key 74 " + std::to_string(kQuestKeyScan) + "\ntime 16\n");
    SetKeyAction(kQuestKeyScan, oldAction);
    EXPECT_EQ(harness.Root().GetTopScreen(), log);
    // Escape goes back to the map, which renders its pick picture again.
    Run("key 27 1\ntime 16\n");
    EXPECT_EQ(harness.Root().GetTopScreen(), screen);
}

// The cloud picture is the noise blended between two key frames; its blend moves on with the
// screen's clock, so the sheets change shape as well as drift.
TEST_F(GlobalMapTest, TheCloudsChangeShapeAsTimePasses)
{
    Start();
    CGlobalMapScreen* screen = Open();
    ASSERT_EQ(screen->GetTextures().size(), 5u);
    CTexture* clouds = screen->GetTextures()[4];
    ASSERT_NE(clouds, nullptr);
    ASSERT_NE(clouds->GetSurface(), nullptr);
    auto picture = [clouds] {
        std::vector<uint16_t> pixels;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        IDirectDrawSurface7* surface = clouds->GetSurface();
        if (surface->Lock(nullptr, &desc, DDLOCK_WAIT) != DD_OK)
            return pixels;
        for (int row = 0; row < 256; ++row) {
            const auto* line = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.lpSurface) + row * desc.lPitch);
            pixels.insert(pixels.end(), line, line + 256);
        }
        surface->Unlock(nullptr);
        return pixels;
    };
    Run("time 16\n");
    const std::vector<uint16_t> before = picture();
    ASSERT_EQ(before.size(), 256u * 256u);
    Run("time 500\ntime 500\n");
    const std::vector<uint16_t> later = picture();
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != later[i] ? 1 : 0;
    EXPECT_GT(changed, 1000) << "the clouds stand still";
}

TEST_F(GlobalMapTest, TheMapFrame)
{
    Start();
    Set("z.Tz1T", 2.0f);
    Set("z.Tz2T", 1.0f);
    Set("z.TbriefT", 2.0f);
    Set("q.Tz2T.Wolves", 1.0f);
    Set("gtime", 30.5f);
    CGlobalMapScreen* screen = Open();
    int x = 0, y = 0;
    At(*screen, {0.9f, 1.4f, 0.0f}, x, y);
    Run("mouse " + std::to_string(x) + " " + std::to_string(y) + "\ntime 16\nframe globalmap.bmp\n");
    // Pinned after looking at the frame: the tilted island in open sea with islets round it, under
    // violet cloud sheets with gaps of clear sea; the hills lit green under the pointer, the party's
    // golden pin, the title and hover boxes.
    EXPECT_EQ(harness.FrameChecksum(), 0x699541EBu) << std::hex << harness.FrameChecksum();
    // The frame is read once: each pixel read of the harness converts the whole frame.
    const std::vector<uint8_t> frame = harness.FrameRgb();
    auto channels = [&frame](int px, int py, int& r, int& g, int& b) {
        const size_t at = (static_cast<size_t>(py) * 800 + static_cast<size_t>(px)) * 3;
        r = frame[at], g = frame[at + 1], b = frame[at + 2];
    };
    int r = 0, g = 0, b = 0;
    auto seaBlue = [](int r, int g, int b) { return b > r + 30 && g > r + 15 && b > g + 15; };
    auto violet = [](int r, int g, int b) { return r > g + 40 && b > g + 40; };
    // The map's square reaches past the frame's edges: there is no bare sky, only sea, and the
    // cloud sheets (violet, red-violet and blue-violet) drift over about half of it with gaps of
    // clear sea between them.
    int sea = 0, clouds = 0, samples = 0;
    for (int py = 2; py < 600; py += 8) {
        for (int px = 2; px < 800; px += 8) {
            channels(px, py, r, g, b);
            ++samples;
            sea += seaBlue(r, g, b) ? 1 : 0;
            clouds += violet(r, g, b) ? 1 : 0;
        }
    }
    EXPECT_GT(sea, samples / 20);
    EXPECT_GT(clouds, samples / 4);
    EXPECT_LT(clouds, samples * 3 / 4);
    // Beside the island, where a smaller map left the near-black sky, lies sea or cloud.
    for (const auto& p : {std::pair{60, 300}, std::pair{700, 300}}) {
        channels(p.first, p.second, r, g, b);
        EXPECT_GT(r + g + b, 270) << std::hex << harness.PixelAt(p.first, p.second);
    }
    for (const auto& p : {std::pair{760, 180}, std::pair{30, 420}}) {
        channels(p.first, p.second, r, g, b);
        EXPECT_TRUE(seaBlue(r, g, b)) << "clear sea " << std::hex << harness.PixelAt(p.first, p.second);
    }
    // A red-violet cloud over the sea in the north-west.
    channels(90, 120, r, g, b);
    EXPECT_TRUE(violet(r, g, b)) << std::hex << harness.PixelAt(90, 120);
    // An islet in the south-east, on the grey map in the tones of old paper.
    channels(780, 520, r, g, b);
    EXPECT_TRUE(r > b + 30 && g > b + 15) << std::hex << harness.PixelAt(780, 520);
    // The hovered hills in the region's green, through the clouds.
    for (const auto& p : {std::pair{350, 200}, std::pair{600, 200}}) {
        channels(p.first, p.second, r, g, b);
        EXPECT_GT(g, r + 60) << std::hex << harness.PixelAt(p.first, p.second);
        EXPECT_GT(g, b + 60) << std::hex << harness.PixelAt(p.first, p.second);
    }
    // The golden head of the party's pin over the camp.
    channels(433, 218, r, g, b);
    EXPECT_TRUE(r > 180 && r > b + 40) << std::hex << harness.PixelAt(433, 218);
    // The title box's dark ground (black at alpha 160) keeps well under half the light of the clouds
    // and sea just below the box.
    channels(90, 40, r, g, b);
    const int ground = r + g + b;
    channels(90, 95, r, g, b);
    EXPECT_LT(2 * ground, r + g + b);
    // The camp button's picture from the shared atlas: the tent's sunlit canvas.
    channels(45, 570, r, g, b);
    EXPECT_TRUE(r > 150 && r > b + 40) << std::hex << harness.PixelAt(45, 570);
}

} // namespace
