// A game on the sample island played through the battle screen with the real server world, the
// in-process client world, the game flow and the interface root: a new game starts on the beach
// with its hero selected and drawn in the unit panel, the minimap showing the beach's own map; the
// hero walks to the bandit's camp, fights him with aimed blows until he falls, loots his body and
// casts his spell; the camp's quest follows the fight in the quest log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "NewGameFixture.h"
#include "ai/navigation/map/AICell.h"
#include "ai/navigation/path/AIGraph.h"
#include "core/objects/NameObjectId.h"
#include "world/objects/records/MobUnitRecord.h"
#include "PacketBytes.h"
#include "client/terrain/Terrain.h"
#include "game/players/PlayerClient.h"
#include "world/objects/statics/LeverObject.h"
#include "models/interface/I3DFigure.h"
#include "platform/FileSystem.h"
#include "render/textures/Texture.h"
#include "support/FramePatch.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/framework/ScrollText.h"
#include "core/resources/TextManager.h"
#include "world/items/ItemManager.h"
#include "world/items/SpellDatabase.h"
#include "game/players/PlayerServer.h"
#include "world/effects/EffectMoshka.h"
#include "world/effects/EffectPointLight.h"
#include "world/objects/MapObjectEffect.h"
#include "world/rules/UnitParams.h"
#include "world/items/Item.h"
#include "world/rules/DamageRecord.h"
#include "world/units/server/UnitServer.h"

namespace {

class BattleWalkthroughTest : public NewGameFixture {
protected:
    BattleWalkthroughTest() : NewGameFixture(0) {}
};

TEST_F(BattleWalkthroughTest, ANewGamesHeroStandsInTheUnitPanelOverTheBeachsMap)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u) << "the first hero is selected as he arrives";
    CUnit* hero = screen->GetSelectedUnits().front();
    ASSERT_NE(ServerUnit(hero->GetKey()), nullptr);

    // The unit panel shows the hero's figure; the minimap the beach's own map picture.
    for (int i = 0; i < 12; ++i)
        Step();
    Frame();
    EXPECT_EQ(screen->unitInfoPanel->GetSelectedUnit(), hero);
    EXPECT_TRUE(screen->unitInfoPanel->IsPortraitDrawn());
    Run("frame start.bmp");
    // The figure stands in the portrait's square, lit evenly in the warm shades of his skin over
    // the panel's blue; the map picture fills the disc on the side of the map.
    const std::vector<uint8_t> rgb = harness.FrameRgb();
    int lit = 0;
    for (int y = 20; y < 180; y += 2)
        for (int x = 60; x < 170; x += 2) {
            const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            lit += rgb[at] + rgb[at + 1] + rgb[at + 2] > 350 && rgb[at] > rgb[at + 2] + 40 ? 1 : 0;
        }
    EXPECT_GT(lit, 150) << "the hero's figure in the portrait";
    // The height ruler over the portrait: a thin gold line across it at the top of its row (a
    // man's height up from the panel's foot), not a band: down the ruler's column only a few rows
    // stand out redder than the ground eight rows above and below them.
    std::vector<int> lineRows;
    for (int y = 28; y < 200; ++y) {
        const auto red = [&](int row) { return static_cast<int>(rgb[(static_cast<size_t>(row) * 800 + 40) * 3]); };
        if (red(y) > red(y - 8) + 30 && red(y) > red(y + 8) + 30)
            lineRows.push_back(y);
    }
    ASSERT_FALSE(lineRows.empty()) << "the ruler's line";
    EXPECT_LE(lineRows.back() - lineRows.front(), 6) << lineRows.front() << " to " << lineRows.back();
    // The ruler shrinks with the figure: whatever the portrait's scale, one of its twenty rows over
    // the panel's 220 layout rows stands for about a man's height in the world. The portrait draws
    // the figure at 1 / scale at depth 9, where a view unit is 400 / (0.48157462 x 9) layout units.
    CBattleUnitInfoPanel& info = *screen->unitInfoPanel;
    ASSERT_GT(info.GetFigures().size(), 8u);
    ASSERT_NE(info.GetFigures()[8], nullptr) << "the sample's ruler figure";
    const std::string name = screen->GetUnitName(hero);
    for (float scale : {0.5f, 1.0f, 2.0f}) {
        info.SetSelectedUnit(hero, 0.0f, scale, name);
        info.Draw3D(nullptr);
        EXPECT_TRUE(info.IsRulerShown());
        const float shown = scale * CBattleUnitInfoPanel::HeightRatio(hero);
        const float row = 220.0f / 20.0f * info.GetFigures()[8]->GetScale();
        const float worldUnit = 400.0f / (0.48157462f * 9.0f) / shown;
        EXPECT_NEAR(row / worldUnit, 1.8f, 0.05f) << "portrait scale " << scale;
    }
    EXPECT_GT(PixelBrightness(harness.PixelAt(725, 50)), 90) << std::hex << harness.PixelAt(725, 50);
    // The landing lies well inside the map: its picture fills the disc to its lower left too.
    EXPECT_GT(PixelBrightness(harness.PixelAt(672, 110)), 90) << std::hex << harness.PixelAt(672, 110);
    // The hero lands at the foot of the village, and the first view shows its heart a few steps up
    // the path: the fire pit's torch (the zone's torch nearest to him), the well and the hut nearest
    // to the fire (the elder's) each stand on ground that the frame shows, above the hero and clear
    // of the portrait's and the minimap's corners. (Where a screen point shows is found by picking
    // the ground under a grid of points and taking the one nearest to the object's foot.)
    auto nearest = [&](const char* model, const CVector& to) {
        CObject3D* found = nullptr;
        float best = FLT_MAX;
        for (const auto& [key, object] : g_worldClient.objects) {
            auto* placed = dynamic_cast<CObject3D*>(object);
            if (placed == nullptr || placed->GetModelName() != model)
                continue;
            const float d = std::hypot(placed->m_LocalPosition.x - to.x, placed->m_LocalPosition.y - to.y);
            if (d < best)
                best = d, found = placed;
        }
        return found;
    };
    auto onScreen = [&](const CVector& at, float& miss) {
        std::pair<int, int> best{-1, -1};
        miss = FLT_MAX;
        for (int y = 4; y < 600; y += 8)
            for (int x = 4; x < 800; x += 8) {
                const CVector ground = g_worldClient.ScreenToTerrain(x, y);
                const float d = std::hypot(ground.x - at.x, ground.y - at.y);
                if (d < miss)
                    miss = d, best = {x, y};
            }
        return best;
    };
    float miss = 0.0f;
    const std::pair<int, int> heroAt = onScreen(hero->m_LocalPosition, miss);
    EXPECT_LT(miss, 1.0f);
    CObject3D* torch = nearest("torch", hero->m_LocalPosition);
    ASSERT_NE(torch, nullptr);
    for (CObject3D* object : {torch, nearest("well", torch->m_LocalPosition), nearest("hut", torch->m_LocalPosition)}) {
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(object->GetModelName());
        const auto [x, y] = onScreen(object->m_LocalPosition, miss);
        EXPECT_LT(miss, 1.0f) << "its foot is in the frame";
        EXPECT_LT(y, heroAt.second) << "above the hero";
        EXPECT_TRUE((x > 185 || y > 225) && (x < 615 || y > 165)) << x << " " << y;
    }
}

// A quest done in a fight flies the bird to the hero on the client. The bird is the client's own:
// it must not take the key the server gives its next effect, or the client refuses that effect and
// the game falls back to the main menu (as it did when the camp's quest was done and the hero cast
// his heal).
TEST_F(BattleWalkthroughTest, TheQuestBirdLeavesTheServersNextEffectKeyToTheServer)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    CUnit* hero = ServerUnit(screen->GetSelectedUnits().front()->GetKey());
    ASSERT_NE(hero, nullptr);
    // A light of the server at the hero's feet: the newest effect of the server, known to the client.
    auto lightAtHero = [&] {
        auto* light = dynamic_cast<CEffectPointLight*>(g_worldServer.effectManager.CreateEffect(ClassId::CEffectPointLight));
        EXPECT_NE(light, nullptr);
        if (light == nullptr)
            return -1;
        light->m_LocalPosition = hero->m_LocalPosition;
        light->colour = {1.0f, 0.8f, 0.4f};
        light->radius = 4.0f;
        g_worldServer.AddEffect(light);
        return light->GetKey();
    };
    const int32_t first = lightAtHero();
    for (int i = 0; i < 4; ++i)
        Step();
    ASSERT_NE(g_worldClient.GetEffectManager().FindEffect(first), nullptr);

    // The server tells the client the quest is done, as its quest flow does: the bird starts.
    auto* end = dynamic_cast<CPlayerServer*>(ServerPlayer()->GetConnection());
    ASSERT_NE(end, nullptr);
    end->SetVariable("q.Tz1T.Bandits", 2.0f);
    for (int i = 0; i < 4; ++i)
        Step();
    CEffectMoshka* bird = g_worldClient.GetQuestCreature();
    ASSERT_NE(bird, nullptr);
    EXPECT_LT(bird->GetKey(), 0) << "a client-only key";

    // The server's next effect comes to the client under its own key, and the game plays on.
    const int32_t second = lightAtHero();
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_FALSE(g_worldClient.IsConnectionLost());
    EXPECT_TRUE(dynamic_cast<CEffectPointLight*>(g_worldClient.GetEffectManager().FindEffect(second)) != nullptr);
    EXPECT_EQ(g_worldClient.GetQuestCreature(), bird);
    EXPECT_NE(bird->figure, nullptr) << "the bird flies on";
    EXPECT_FALSE(g_worldServer.zoneName.empty());
}

// Every update of the client reports where its camera looks, and the server takes that as the
// player's view point: the effects and loose objects it sends are those near it.
TEST_F(BattleWalkthroughTest, TheServerSeesThePlayerViewWhereTheClientsCameraLooks)
{
    ASSERT_NE(StartNewGame(), nullptr);
    CCamera* camera = g_worldClient.GetCamera();
    ASSERT_NE(camera, nullptr);
    // The loose objects of the zone (neither units nor static, nor quest objects, which go to every
    // player, nor magic traps, which go to none) that the client knows: exactly those near the point
    // the camera looks at.
    auto knownLoose = [&](const CVector& focus) {
        std::set<int32_t> known;
        for (const auto& [key, object] : g_worldServer.dynamicNonUnits) {
            if (g_worldServer.questObjects.count(key) != 0 || std::string(object->GetClassName()) == "CMagicTrapObject")
                continue;
            const bool near = std::hypot(object->m_LocalPosition.x - focus.x, object->m_LocalPosition.y - focus.y) <
                              CWorldServer::kNearDistance;
            EXPECT_EQ(g_worldClient.GetObject(key) != nullptr, near) << key << " " << object->GetClassName();
            if (near)
                known.insert(key);
        }
        return known;
    };
    const std::set<int32_t> atLanding = knownLoose(camera->GetFocusPoint());
    CTerrain& terrain = *g_worldClient.GetTerrain();
    camera->SetLookAt({terrain.GetWidth() * 0.75f, terrain.GetHeightExtent() * 0.6f, 0.0f});
    for (int i = 0; i < 4; ++i)
        Step();
    const CVector focus = camera->GetFocusPoint();
    ASSERT_GT(focus.x, 1.0f);
    EXPECT_FLOAT_EQ(ServerEnd()->viewPoint.x, focus.x);
    EXPECT_FLOAT_EQ(ServerEnd()->viewPoint.y, focus.y);
    EXPECT_NE(knownLoose(focus), atLanding) << "the view moved over other loose objects";
}

// The icon columns show the hero's own things: his sword's figure slanted over the weapons strip,
// the heal spell's card and the follow and science cards, each showing
// its picture through its cell of the canvas its panel paints into.
TEST_F(BattleWalkthroughTest, TheIconColumnsShowTheHerosOwnFiguresAndPictures)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 12; ++i)
        Step();
    Frame();
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    struct SSlotCase {
        CInterfaceElement* panel;
        size_t figure;
        const char* name;
        CTexture* canvas;
        float u, v;
    };
    const SSlotCase cases[] = {
        {screen->weaponsPanel, 0, "initwesw1weapon", screen->canvases[0], 0.0f, 0.5f},
        {screen->spellsPanel, 0, "initqi1item", screen->canvases[1], 0.5f, 0.25f},
        {screen->skillsPanel, 0, "initqi1item", screen->canvases[1], 0.0f, 0.25f},
        {screen->skillsPanel, 1, "initqi1item", screen->canvases[1], 0.0f, 0.5f},
    };
    for (const SSlotCase& c : cases) {
        ASSERT_GT(c.panel->GetFigures().size(), c.figure) << c.name;
        CI3DFigure* figure = c.panel->GetFigures()[c.figure];
        EXPECT_STREQ(figure->GetName(), c.name);
        ASSERT_NE(c.canvas, nullptr);
        EXPECT_EQ(figure->m_Texture, c.canvas) << c.name;
        EXPECT_FLOAT_EQ(figure->m_TexOffsetU, c.u) << c.name;
        EXPECT_FLOAT_EQ(figure->m_TexOffsetV, c.v) << c.name;
    }
    // The looks take the figures' own scales: the current weapon 0.65, a plain spell 1.0.
    EXPECT_FLOAT_EQ(screen->weaponsPanel->GetFigures()[0]->GetScale(), 0.65f);
    EXPECT_FLOAT_EQ(screen->spellsPanel->GetFigures()[0]->GetScale(), 1.0f);

    Run("frame icons.bmp");
    const auto count = [this](int x0, int y0, int x1, int y1, const auto& test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t rgb = harness.PixelAt(x, y);
                n += test(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)) ? 1 : 0;
            }
        return n;
    };
    // The heal spell's green cross at the bottom of the spells column.
    EXPECT_GT(count(762, 472, 798, 508, [](int r, int g, int b) { return g > 120 && g > r + 60 && g > b + 40; }), 40);
    // The sword's steel (grey) and its brass guard over the raised weapons slot.
    EXPECT_GT(count(80, 495, 120, 600, [](int r, int g, int b) { return r > 110 && std::abs(r - g) < 20 && std::abs(g - b) < 25; }), 40);
}


// A quick item shows its own figure too: the healing potion that the player put into the hero's
// first quick slot (as the camp's inventory does with the hero record; a new game's hero brings no
// quick item of his own) stands as its round flask in the rightmost quick slot, its red draught
// painted into the first quick cell of canvas 0.
TEST_F(BattleWalkthroughTest, TheQuickItemsBlockShowsThePotionsOwnFlask)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    CUnit* hero = screen->GetSelectedUnits().front();
    CPlayer* player = g_worldClient.GetLocalPlayer();
    ASSERT_NE(player, nullptr);
    CPartyHero* record = player->party.FindHero(hero->GetKey());
    ASSERT_NE(record, nullptr);
    CItem* potion = player->party.GetItemManager()->CreateItemByName(std::string("healing potion"));
    ASSERT_NE(potion, nullptr);
    ASSERT_NE(record->AddQuickItem(potion), nullptr);
    screen->RefreshPanels();
    for (int i = 0; i < 12; ++i)
        Step();
    Frame();

    ASSERT_EQ(screen->quickItemsPanel->GetFigures().size(), 1u);
    CI3DFigure* flask = screen->quickItemsPanel->GetFigures()[0];
    EXPECT_STREQ(flask->GetName(), "initqi2item");
    EXPECT_EQ(flask->m_Texture, screen->canvases[0]);
    EXPECT_FLOAT_EQ(flask->m_TexOffsetU, 0.5f);
    EXPECT_FLOAT_EQ(flask->m_TexOffsetV, 0.25f);
    EXPECT_FLOAT_EQ(flask->GetScale(), 0.55f);

    Run("frame quick.bmp");
    int red = 0;
    for (int y = 555; y < 595; ++y)
        for (int x = 675; x < 715; ++x) {
            const uint32_t p = harness.PixelAt(x, y);
            const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
            red += r > 120 && r > g + 70 && r > b + 60 ? 1 : 0;
        }
    EXPECT_GT(red, 60) << "the potion's red draught in the rightmost quick slot";
}

// The zone's entry as the game saves it: the client world's tenth segment asks the interface for
// its autosave, and the battle screen saves "savea" once and has the camera follow the hero.
class BattleAutosaveTest : public NewGameFixture {
protected:
    BattleAutosaveTest() : NewGameFixture(1) {}
    void SetUp() override
    {
        NewGameFixture::SetUp();
        BattleGameHooks().saveGame = [](const std::string& save, bool autosave) { return SaveGameWithInfo(save, autosave); };
    }
    void TearDown() override
    {
        BattleGameHooks().saveGame = nullptr;
        NewGameFixture::TearDown();
    }
};

TEST_F(BattleAutosaveTest, TheZonesEntrySavesTheGameAndTheCameraFollowsTheHero)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    const std::string save = g_appPaths.workPath + "saves/savea";
    for (int i = 0; i < 12; ++i)
        Step();
    ASSERT_TRUE(platform::DirectoryExists(save)) << "saved on the entry";
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    EXPECT_EQ(g_camera.targetKey, screen->GetSelectedUnits().front()->GetKey());

    // Only once: a later segment saves nothing more.
    std::filesystem::remove_all(save);
    for (int i = 0; i < 12; ++i)
        Step();
    EXPECT_FALSE(platform::DirectoryExists(save));
}

// The game's default key bindings (config\\keyboard.ini of the installation), by scan code.
constexpr int kKeyTrack = 0x14;   // T: camera_track
constexpr int kKeyAimBody = 0x2D; // X: cs_body
constexpr int kKeySpell1 = 0x02;  // 1: spell1
constexpr int32_t kBanditKey = 3002;
constexpr int32_t kArcherKey = 3003;
constexpr int kKeyQuestLog = 0x24; // J: obj

float Distance2(const CVector& a, const CVector& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

class BattleFightTest : public BattleWalkthroughTest {
protected:
    // What the input queued for the server since the last call.
    std::vector<uint8_t> Sent()
    {
        CStateStream& out = g_worldClient.GetPlayerClient()->Outgoing();
        const int from = std::min(m_Mark, out.GetSize());
        std::vector<uint8_t> bytes(out.GetBuffer() + from, out.GetBuffer() + out.GetSize());
        m_Mark = out.GetSize();
        return bytes;
    }
    void Mark() { m_Mark = g_worldClient.GetPlayerClient()->Outgoing().GetSize(); }
    // The kind word of the item the server world makes by the name.
    static int32_t KindOf(const std::string& name)
    {
        CItem* item = g_worldServer.itemManager.CreateItemByName(name);
        const int32_t kind = item != nullptr ? item->GetKindWord() : -1;
        if (item != nullptr)
            item->Release();
        return kind;
    }
    static size_t CountKind(const std::vector<CInstanceRef<CItem>>& items, int32_t kind)
    {
        return static_cast<size_t>(std::count_if(items.begin(), items.end(), [kind](const auto& item) {
            return item.Get() != nullptr && item->GetKindWord() == kind;
        }));
    }
    // The ground nearest the goal over the open middle of the screen.
    std::pair<int, int> GroundToward(const CVector& goal) { return NewGameFixture::GroundToward(goal, 60, 200, 740, 420); }
    // A point of the unit as the last frame drew it; false when it was not drawn or is hidden.
    bool DrawnAt(int32_t key, int& x, int& y)
    {
        for (const auto& drawn : g_worldClient.screenRects) {
            if (drawn.key != key || drawn.rect[2] <= drawn.rect[0])
                continue;
            // The point nearest the middle that picks the unit, not another standing before it.
            const int cx = (drawn.rect[0] + drawn.rect[2]) / 2, cy = (drawn.rect[1] + drawn.rect[3]) / 2;
            int best = -1;
            for (int py = drawn.rect[1]; py < drawn.rect[3]; py += 2)
                for (int px = drawn.rect[0]; px < drawn.rect[2]; px += 2) {
                    CMapObject* picked = g_worldClient.PickUnitAt(px, py);
                    const int d = std::abs(px - cx) + std::abs(py - cy);
                    if (picked != nullptr && picked->GetKey() == key && (best < 0 || d < best)) {
                        best = d;
                        x = px;
                        y = py;
                    }
                }
            return best >= 0;
        }
        return false;
    }
    // The log as the fight leaves it: "Done" in green after the swordsman's objective, the camp's
    // places as red crosses on the beach's map.
    void ExpectQuestLogDrawn(CQuestLogScreen& questLog)
    {
        int green = 0;
        for (int y = 268; y < 290; ++y)
            for (int x = 190; x < 250; ++x) {
                const uint32_t rgb = harness.PixelAt(x, y);
                const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
                green += g > r + 50 && g > b + 60 ? 1 : 0;
            }
        EXPECT_GT(green, 40);
        ASSERT_EQ(questLog.GetQuestPoints().size(), 2u);
        for (const auto& [x, y] : questLog.GetQuestPoints()) {
            float sx = 0, sy = 0;
            questLog.MapPoint(x, y, sx, sy);
            const uint32_t mark = harness.PixelAt(static_cast<int>(sx), static_cast<int>(sy));
            EXPECT_GT((mark >> 16) & 0xFF, 0xC0u) << std::hex << mark << " at " << x << " " << y;
            EXPECT_LT(mark & 0xFFFF, 0x2020u) << std::hex << mark << " at " << x << " " << y;
        }
    }
    // What a walk to the bandit and the fight with him sent and how it went, step by step.
    struct SFight {
        std::vector<std::vector<uint8_t>> sent; // the orders, in turn
        std::vector<std::pair<int, int>> hitPoints; // the hero's and the bandit's on the server, per step
        std::vector<std::pair<CHitPointSummary, CHitPointSummary>> hero; // the hero's on the server and the client
    };
    // A new game's selected hero (tracked by the camera) walks to the bandit by clicks on the
    // ground towards him, each one move (packet 48) to the point under the pointer, and attacks
    // him aimed at the body (X held while he is clicked: packet 49 with part 1) until one falls.
    void WalkAndFight(CBattleScreen* screen, SFight& fight)
    {
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
        const int32_t hero = screen->GetSelectedUnits().front()->GetKey();
        CUnit* serverHero = ServerUnit(hero);
        CUnit* bandit = ServerUnit(kBanditKey);
        ASSERT_NE(serverHero, nullptr);
        ASSERT_NE(bandit, nullptr);
        Key(kKeyTrack);
        // The bandit guards his camp on the knoll beyond the pond, a long walk from the beach.
        for (int leg = 0; leg < 80 && Distance2(serverHero->m_LocalPosition, bandit->m_LocalPosition) > 49.0f; ++leg) {
            Frame();
            const auto [x, y] = GroundToward(bandit->m_LocalPosition);
            const CVector point = g_worldClient.ScreenToWorld(x, y);
            Mark();
            Click(x, y);
            fight.sent.push_back(Sent());
            ASSERT_EQ(fight.sent.back(), SBytes().U8(48).I32(1).I32(hero).I32(0).F32(point.x).F32(point.y).F32(point.z).bytes);
            for (int i = 0; i < 40; ++i)
                Step();
        }
        ASSERT_LT(Distance2(serverHero->m_LocalPosition, bandit->m_LocalPosition), 49.0f) << "the hero reached the camp";
        bool attacked = false;
        for (int i = 0; i < 60 && !attacked; ++i) {
            Frame();
            int x = 0, y = 0;
            if (!DrawnAt(kBanditKey, x, y))
                continue;
            Mark();
            harness.Root().OnKeyDown(0, 1, kKeyAimBody);
            Click(x, y);
            harness.Root().OnKeyUp(0, 1, kKeyAimBody | 0xC000);
            const std::vector<uint8_t> sent = Sent();
            attacked = !sent.empty() && sent[0] == 49;
            if (attacked) {
                fight.sent.push_back(sent);
                EXPECT_EQ(sent, SBytes().U8(49).I32(1).I32(hero).I32(0).I32(1).I32(kBanditKey).bytes);
            }
        }
        ASSERT_TRUE(attacked) << "the bandit was clicked";
        auto* clientHero = dynamic_cast<CUnit*>(g_worldClient.GetObject(hero));
        ASSERT_NE(clientHero, nullptr);
        for (int i = 0; i < 3000 && !bandit->IsDead() && !serverHero->IsDead(); ++i) {
            Step();
            fight.hitPoints.emplace_back(serverHero->summary.hitPoints, bandit->summary.hitPoints);
            fight.hero.emplace_back(serverHero->summary, clientHero->summary);
        }
    }
    // Every unit the client knows holds each of its update channels as the server last wrote it:
    // the client rebuilt the server's creation state, against which the server coded the first
    // update, and read every update since.
    void ExpectUnitsAsTheServerWroteThem()
    {
        const auto bytes = [](CMemoryStream& stream) {
            return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
        };
        int units = 0;
        for (const auto& [key, object] : g_worldClient.objects) {
            auto* seen = dynamic_cast<CUnit*>(object);
            CUnit* unit = ServerUnit(key);
            if (seen == nullptr || unit == nullptr)
                continue;
            ++units;
            CUpdateState& client = seen->GetUpdateState();
            CUpdateState& server = unit->GetUpdateState();
            ASSERT_EQ(client.GetChannelCount(), server.GetChannelCount());
            for (int n = 0; n < client.GetChannelCount(); ++n)
                EXPECT_EQ(bytes(client.GetChannel(n).GetBaselineB()), bytes(server.GetChannel(n).GetBaselineB()))
                    << "unit " << key << " channel " << n;
        }
        EXPECT_GT(units, 1);
    }
    int m_Mark = 0;
};

TEST_F(BattleFightTest, TheHeroWalksToTheBanditFightsHimAndCasts)
{
    CBattleScreen* screen = StartNewGame();
    SFight fight;
    ASSERT_NO_FATAL_FAILURE(WalkAndFight(screen, fight));
    const int32_t hero = screen->GetSelectedUnits().front()->GetKey();
    CUnit* serverHero = ServerUnit(hero);
    CUnit* bandit = ServerUnit(kBanditKey);
    // The bandit strikes back: some of his blows get past the hero's defence.
    ASSERT_FALSE(serverHero->IsDead());
    const auto lowest = std::min_element(fight.hitPoints.begin(), fight.hitPoints.end());
    ASSERT_NE(lowest, fight.hitPoints.end());
    EXPECT_LT(lowest->first, fight.hitPoints.front().first) << "the bandit never wounded the hero";
    // The client's hero was hurt and healed with the server's, step by step.
    for (size_t i = 0; i < fight.hero.size(); ++i)
        ASSERT_EQ(fight.hero[i].second, fight.hero[i].first) << "step " << i << ": the server's hero has "
                                                               << fight.hero[i].first.hitPoints << ", the client's "
                                                               << fight.hero[i].second.hitPoints;
    ASSERT_TRUE(bandit->IsDead()) << "the bandit falls to the hero's blows; " << bandit->summary.hitPoints << " left";

    // The loot: a click on the body sends the body action (packet 54, 101013) for the selected
    // hero; he walks over, empties it, and the bandit's goods (his prototype's gold ring) go to
    // the player; the body leaves the world.
    const int32_t ringKind = KindOf("gold ring");
    const size_t heldBefore = CountKind(ServerPlayer()->items, ringKind);
    ASSERT_EQ(CountKind(g_worldClient.GetLocalPlayer()->items, ringKind), heldBefore);
    bool looted = false;
    for (int i = 0; i < 60 && !looted; ++i) {
        Frame();
        int x = 0, y = 0;
        if (!DrawnAt(kBanditKey, x, y))
            continue;
        Mark();
        Click(x, y);
        const std::vector<uint8_t> sent = Sent();
        looted = !sent.empty() && sent[0] == 54;
        if (looted) {
            EXPECT_EQ(sent, SBytes().U8(54).I32(1).I32(hero).I32(0).I32(101013).I32(-1).I32(kBanditKey).bytes);
        }
    }
    ASSERT_TRUE(looted) << "the body was clicked";
    for (int i = 0; i < 600 && ServerUnit(kBanditKey) != nullptr; ++i)
        Step();
    EXPECT_EQ(ServerUnit(kBanditKey), nullptr) << "the looted body leaves the world";
    EXPECT_EQ(CountKind(ServerPlayer()->items, ringKind), heldBefore + 1) << "the ring reached the player";
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(g_worldClient.GetObject(kBanditKey), nullptr);
    EXPECT_EQ(CountKind(g_worldClient.GetLocalPlayer()->items, ringKind), heldBefore + 1) << "and the client's player";

    // The blows of the fight fall by the one generator the client's sounds and sparks draw from
    // too: a hero whose wounds have closed again by now, or have nearly closed and would close
    // before the spell lands, takes one more blow, so that the heal below has a wound to close.
    if (serverHero->summary.hitPoints > serverHero->summary.maxHitPoints - 5) {
        ASSERT_EQ(PiercingBlow(serverHero), 1);
        Step();
        ASSERT_LT(serverHero->summary.hitPoints, serverHero->summary.maxHitPoints);
    }

    // The hero's spell from the spells panel, cast at once (Ctrl with spell1): the heal aims at
    // the hero himself.
    Frame();
    Mark();
    harness.Root().OnKeyDown(0, 1, kKeyControl);
    Key(kKeySpell1);
    harness.Root().OnKeyUp(0, 1, kKeyControl | 0xC000);
    EXPECT_EQ(Sent(), SBytes().U8(51).I32(0).I32(hero).I32(hero).U8(0).bytes) << "cast at the hero himself";
    // The server casts it: the spell's mana is spent and the hero's wounds close a little.
    const int16_t manaBefore = serverHero->summary.mana, woundedBefore = serverHero->summary.hitPoints;
    for (int i = 0; i < 120 && serverHero->summary.mana == manaBefore; ++i)
        Step();
    EXPECT_LT(serverHero->summary.mana, manaBefore) << "the heal was cast";
    for (int i = 0; i < 60 && serverHero->summary.hitPoints <= woundedBefore; ++i)
        Step();
    EXPECT_GT(serverHero->summary.hitPoints, woundedBefore) << "and healed the hero";

    // The camp's quest follows the fight: given as the hero drew near, the swordsman's objective
    // done, the archer's still open; the message line told of both.
    CVarMap& values = ServerPlayer()->party.values;
    EXPECT_EQ(values.Get("q.Tz1T.Bandits"), 1.0f);
    EXPECT_EQ(values.Get("q.Tz1T.Bandits.1"), 2.0f);
    EXPECT_EQ(values.Get("q.Tz1T.Bandits.2"), ServerUnit(kArcherKey) != nullptr && !ServerUnit(kArcherKey)->IsDead() ? 1.0f : 2.0f);
    const std::string& log = screen->messagesPanel->logText;
    EXPECT_NE(log.find("New quest: The Bandits' Camp"), std::string::npos) << log;
    EXPECT_NE(log.find("Task done: Defeat the swordsman"), std::string::npos) << log;
    // The quest key opens the log on the beach: the camp's quest first (the highest order),
    // selected, with its objectives' states, and its places crossed on the beach's map.
    Key(kKeyQuestLog);
    auto* questLog = dynamic_cast<CQuestLogScreen*>(harness.Root().GetTopScreen());
    ASSERT_NE(questLog, nullptr);
    EXPECT_EQ(questLog->GetQuests(), (std::vector<std::string>{"Bandits", "Tz1T"}));
    EXPECT_EQ(questLog->GetSelectedQuest(), 0);
    ASSERT_EQ(questLog->GetRows().size(), 2u);
    EXPECT_EQ(questLog->GetRows()[0], (std::pair<std::string, int>{"The Bandits' Camp", 1}));
    const std::string& details = questLog->GetDetails();
    EXPECT_NE(details.find("Defeat the swordsman \x07" "C\x74\xDC\x01 Done"), std::string::npos) << details;
    EXPECT_NE(details.find("Experience: 200"), std::string::npos) << details;
    Run("time 40");
    ExpectQuestLogDrawn(*questLog);
}

// A player who goes back to the main menu after a fight and starts a new game meets the island
// as the first new game showed it: nothing of the fight, its quest or its messages carries over,
// and the second fight goes as the first did.
TEST_F(BattleFightTest, ASecondNewGameStartsAsTheFirstAndFightsAlike)
{
    // What a new game shows of the island, the party and the player as it starts. (The zone's
    // static objects take the keys after the largest in use, and the game's hours run from the
    // zone's start: neither is compared.)
    struct SStart {
        size_t clientObjects = 0;
        std::map<int32_t, std::tuple<float, float, int, bool>> units; // place, hit points, dead
        std::vector<int32_t> party, selected;
        std::map<std::string, float> serverValues, clientValues;
        std::string log;
        // Where the server takes the player to look, which decides the loose objects it sends: the
        // landing, not where the camera of the last game looked.
        std::pair<float, float> view;
    };
    auto start = [&](CBattleScreen* screen) {
        SStart at;
        at.clientObjects = g_worldClient.objects.size();
        for (const auto& [key, object] : g_worldClient.objects)
            if (CUnit* unit = ServerUnit(key))
                at.units[key] = {unit->m_LocalPosition.x, unit->m_LocalPosition.y, unit->summary.hitPoints, unit->IsDead()};
        for (CUnit* unit : screen->GetParty())
            at.party.push_back(unit->GetKey());
        for (CUnit* unit : screen->GetSelectedUnits())
            at.selected.push_back(unit->GetKey());
        at.serverValues = ServerPlayer()->party.values.GetValues();
        at.clientValues = g_worldClient.GetLocalPlayer()->party.values.GetValues();
        at.serverValues.erase("gtime");
        at.clientValues.erase("gtime");
        at.log = screen->messagesPanel->logText;
        at.view = {ServerEnd()->viewPoint.x, ServerEnd()->viewPoint.y};
        return at;
    };
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    const SStart firstStart = start(screen);
    ASSERT_FALSE(firstStart.selected.empty());
    const auto& landed = firstStart.units.at(firstStart.selected.front());
    EXPECT_LT(std::hypot(firstStart.view.first - std::get<0>(landed), firstStart.view.second - std::get<1>(landed)), 6.0f)
        << "the player looks at the landing";
    SFight first, second;
    ASSERT_NO_FATAL_FAILURE(WalkAndFight(screen, first));
    ASSERT_TRUE(ServerUnit(kBanditKey)->IsDead());
    for (int i = 0; i < 5; ++i)
        Step();
    ASSERT_EQ(ServerPlayer()->party.values.Get("q.Tz1T.Bandits.1"), 2.0f);
    // The escape menu's exit to the main menu, then its new game.
    ExitToMainMenu();
    for (int i = 0; i < 10; ++i)
        Step();
    ASSERT_EQ(g_worldServer.gameMode, CGameFlow::kGameMainMenu);
    screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    const SStart secondStart = start(screen);
    EXPECT_EQ(secondStart.clientObjects, firstStart.clientObjects);
    EXPECT_EQ(secondStart.units, firstStart.units);
    EXPECT_EQ(secondStart.party, firstStart.party);
    EXPECT_EQ(secondStart.selected, firstStart.selected);
    EXPECT_EQ(secondStart.serverValues, firstStart.serverValues);
    EXPECT_EQ(secondStart.clientValues, firstStart.clientValues);
    EXPECT_EQ(secondStart.log, firstStart.log);
    EXPECT_EQ(secondStart.view, firstStart.view);
    // The fight itself: the same first step towards the camp, and the bandit falls again (the
    // blows that follow draw from the one generator the client's smoke and sparks draw from too,
    // so they need not fall alike).
    ASSERT_NO_FATAL_FAILURE(WalkAndFight(screen, second));
    EXPECT_EQ(second.sent.front(), first.sent.front());
    EXPECT_TRUE(ServerUnit(kBanditKey)->IsDead());
    EXPECT_FALSE(ServerUnit(firstStart.selected.front())->IsDead());
}

// A blow the server deals to the hero reaches the client's hero as the server counts it, and the
// battle screen shows it: the portrait's hit-point bar falls to the hit points left and flashes red,
// the unit panel's bar falls with it and its number is the hit points left.
TEST_F(BattleFightTest, ABlowOnTheHeroShowsOnHisPortraitAndInTheUnitPanel)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i)
        Step();
    ExpectUnitsAsTheServerWroteThem();
    CUnit* hero = screen->GetSelectedUnits().front();
    CUnit* serverHero = ServerUnit(hero->GetKey());
    ASSERT_NE(serverHero, nullptr);
    EXPECT_EQ(hero->summary, serverHero->summary);
    ASSERT_GT(hero->summary.maxHitPoints, 0);
    EXPECT_EQ(hero->summary.hitPoints, hero->summary.maxHitPoints) << "a new hero starts unhurt";
    Frame();
    const CBattlePortraitsPanel::SPortrait& portrait = screen->portraitsPanel->GetPortraits().front();
    EXPECT_EQ(portrait.hitFraction, 1.0f);
    ASSERT_EQ(screen->unitInfoPanel->GetShownUnit(), hero);
    EXPECT_EQ(screen->unitInfoPanel->GetShownBars()[0], 1.0f);

    // The bandit's blow on the hero's body.
    ASSERT_EQ(PiercingBlow(serverHero, ServerUnit(kBanditKey)), 1);
    Step();
    Frame();
    const CHitPointSummary& hp = hero->summary;
    EXPECT_EQ(hp, serverHero->summary);
    ASSERT_LT(hp.hitPoints, hp.maxHitPoints) << "the blow wounded the hero";
    ASSERT_GT(hp.hitPoints, 0);
    const float left = static_cast<float>(hp.hitPoints) / static_cast<float>(hp.maxHitPoints);
    EXPECT_FLOAT_EQ(portrait.hitFraction, left);
    EXPECT_EQ(portrait.recordedHitPoints, hp.hitPoints);
    EXPECT_GT(portrait.hurtTime, 0.0f) << "the portrait flashes red";
    EXPECT_FLOAT_EQ(screen->unitInfoPanel->GetShownBars()[0], left);
    const std::vector<std::string>& texts = screen->unitInfoPanel->GetDrawnTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::to_string(hp.hitPoints)), texts.end());
    ExpectUnitsAsTheServerWroteThem();

    // Saved wounded and loaded again, the hero shows his wound on the client.
    ASSERT_TRUE(g_gameFlow.SaveGame("wounded"));
    const CHitPointSummary saved = serverHero->summary;
    g_gameFlow.OrderLoadGame("wounded", 0);
    screen = nullptr;
    for (int i = 0; i < 40 && (screen == nullptr || screen->GetSelectedUnits().empty()); ++i) {
        Step();
        screen = Screen();
    }
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    hero = screen->GetSelectedUnits().front();
    serverHero = ServerUnit(hero->GetKey());
    ASSERT_NE(serverHero, nullptr);
    EXPECT_EQ(serverHero->summary.hitPoints, saved.hitPoints);
    Frame();
    const CHitPointSummary& loaded = hero->summary;
    ASSERT_EQ(loaded, serverHero->summary);
    ASSERT_LT(loaded.hitPoints, loaded.maxHitPoints);
    EXPECT_FLOAT_EQ(screen->portraitsPanel->GetPortraits().front().hitFraction,
                    static_cast<float>(loaded.hitPoints) / static_cast<float>(loaded.maxHitPoints));
}

// The unit panel's effects page lists the first six of the hero's effects by their spells' titles
// and seconds, with the mark for more; its statistics page weighs a stranger's level against the
// party leader's, clamped to 25 either way.
TEST_F(BattleFightTest, TheUnitPanelListsSixEffectsAndComparesAStrangersLevel)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i)
        Step();
    CUnit* hero = screen->GetSelectedUnits().front();
    CBattleUnitInfoPanel& info = *screen->unitInfoPanel;
    ASSERT_EQ(info.GetShownUnit(), hero);
    // Heal and Fire Arrow are titled in the sample's texts; an effect of no spell of the table
    // (type 250) shows an empty title.
    const auto& spells = g_spellDatabase.prototypes;
    std::vector<uint8_t> types;
    for (const char* name : {"Heal", "Fire Arrow"})
        for (size_t i = 0; i < spells.size(); ++i)
            if (spells[i].name == name)
                types.push_back(static_cast<uint8_t>(i));
    ASSERT_EQ(types.size(), 2u);
    for (uint8_t other : {0, 1, 250, 2, 3})
        types.push_back(other);
    info.SetPage(3);
    for (size_t k = 0; k < types.size(); ++k) {
        CMapObjectEffect effect;
        effect.type = types[k];
        effect.remainingTicks = 150 * static_cast<int32_t>(k + 1);
        hero->AddEffect(effect);
        info.Draw3D(nullptr);
        const size_t listed = std::min<size_t>(k + 1, 6);
        const std::vector<std::string>& texts = info.GetDrawnTexts();
        ASSERT_EQ(texts.size(), 1 + 2 * listed) << "the name, then a title and seconds an effect";
        EXPECT_EQ(info.IsMoreMarkShown(), k == 6) << k;
        for (size_t j = 0; j < listed; ++j) {
            const std::string title = types[j] < spells.size() ? TextEntryLine("spell " + spells[types[j]].name) : "";
            EXPECT_EQ(texts[1 + 2 * j], title) << j;
            EXPECT_EQ(texts[2 + 2 * j], std::to_string(10 * (j + 1))) << j;
        }
    }
    EXPECT_EQ(info.GetDrawnTexts()[1], "Heal");
    EXPECT_EQ(info.GetDrawnTexts()[3], "Fire Arrow");

    // A stranger's level against the hero's, with the hero's experience set to give the level (read
    // from the server's world, whose units the beach's client has not all seen yet): the beach's
    // least seasoned stranger, so that the hero can stand above and below him.
    std::set<int32_t> party;
    for (CUnit* unit : screen->GetParty())
        party.insert(unit->GetKey());
    CUnit* stranger = nullptr;
    for (const auto& [key, object] : g_worldServer.objects)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && party.count(key) == 0 &&
                                                       (stranger == nullptr || unit->GetLevel() < stranger->GetLevel()))
            stranger = unit;
    ASSERT_NE(stranger, nullptr);
    const int level = stranger->GetLevel();
    // Experience as an int32 reaches level 34 at most, 1 gives level -11.
    auto experienceFor = [](int wanted) {
        int64_t high = 1;
        while (CUnitParams::LevelOfExperience(static_cast<float>(high)) < wanted && high < (int64_t{1} << 31))
            high *= 2;
        int64_t low = std::max<int64_t>(1, high / 2);
        while (low < high) {
            const int64_t middle = (low + high) / 2;
            if (CUnitParams::LevelOfExperience(static_cast<float>(middle)) < wanted)
                low = middle + 1;
            else
                high = middle;
        }
        return high;
    };
    struct SCompare {
        int heroLevel;
        std::string key;
    };
    std::vector<SCompare> cases;
    if (level >= -11 && level <= 34)
        cases.push_back({level, "consider_more0"});
    cases.push_back(level + 3 <= 34 ? SCompare{level + 3, "consider_less3"} : SCompare{level - 3, "consider_more3"});
    cases.push_back(level + 10 > 25 ? SCompare{-10, "consider_more25"} : SCompare{34, "consider_less25"});
    for (const SCompare& c : cases) {
        hero->unitSummary.experience = static_cast<int32_t>(std::min<int64_t>(experienceFor(c.heroLevel), INT32_MAX));
        ASSERT_EQ(hero->GetLevel(), c.heroLevel) << c.key;
        const std::vector<std::string> lines = info.BuildStatistics(stranger);
        ASSERT_FALSE(lines.empty());
        const std::string consider = TextOr(c.key, "");
        EXPECT_FALSE(consider.empty()) << c.key;
        EXPECT_EQ(lines.back(), TextOr("infounit_16", "") + " " + consider) << c.key;
    }
}

// The messages strip's item page sums the player's like items into one line each, in the order
// their first ones come, under the money; its log page is left as it was.
TEST_F(BattleFightTest, TheMessagesItemPageSumsLikeItemsUnderTheMoney)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i)
        Step();
    CPlayer* local = g_worldClient.GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    CItemManager* manager = local->party.GetItemManager();
    ASSERT_NE(manager, nullptr);
    auto make = [&](const char* name, int count) {
        CInstanceRef<CItem> item(manager->CreateItemByName(std::string(name)));
        EXPECT_TRUE(item) << name;
        item->SetCount(count);
        return item;
    };
    local->items = {make("healing potion", 1), make("short sword.iron", 1), make("healing potion", 2)};
    local->party.money = 120;
    CBattleMessagesPanel& messages = *screen->messagesPanel;
    messages.RebuildItemSummary();

    std::string potions, sword;
    CTextManager* texts = g_worldClient.GetTextManager();
    ASSERT_NE(texts, nullptr);
    texts->FormatItemLine(*make("healing potion", 3), potions);
    texts->FormatItemLine(*make("short sword.iron", 1), sword);
    char money[64];
    std::snprintf(money, sizeof money, TextOr("format_money", "%d").c_str(), 120);
    EXPECT_EQ(messages.itemSummary, std::string(money) + "\n" + potions + "\n" + sword + "\n");
    EXPECT_NE(potions.find('3'), std::string::npos) << potions;
    EXPECT_EQ(local->items[0]->GetCount(), 1) << "the items keep their own counts";

    // The item page shows the summary's words in the message line; the log page the log's again.
    ASSERT_NE(screen->messageLine, nullptr);
    auto shownWords = [&] {
        std::string words;
        for (const auto& run : screen->messageLine->GetRuns())
            if (const auto* word = dynamic_cast<const CWordRun*>(run.get()))
                words += (words.empty() ? "" : " ") + word->word;
        return words;
    };
    auto wordsOf = [](const std::string& text) {
        std::istringstream in(text);
        std::string words, word;
        while (in >> word)
            words += (words.empty() ? "" : " ") + word;
        return words;
    };
    messages.SetPage(1);
    EXPECT_EQ(shownWords(), wordsOf(messages.itemSummary));
    messages.SetPage(0);
    EXPECT_NE(shownWords(), wordsOf(messages.itemSummary));
}

namespace {

// Whether the server's coarse path graph finds a way between the two points for the unit's class.
bool GraphFindsAWay(const CUnit* unit, const CVector& from, const CVector& to)
{
    std::vector<SBlockPos> blocks;
    return g_worldServer.zoneMap.Map().GetGraph().FindBlockPath(unit->movementClass, aimap::CellOf(from.x),
                                                                 aimap::CellOf(from.y), aimap::CellOf(to.x),
                                                                 aimap::CellOf(to.y), blocks, {});
}

} // namespace

// The gate in the ridge, as a player opens it: the hero walks up the road in legs towards it, a
// click on the gate where the frame drew it sends him to use it (packet 54, action 0), and he
// pulls it open. Until then the path graph knows no way through the ridge to the far side.
TEST_F(BattleFightTest, TheHeroOpensTheGateInTheRidgeWithAClickOnIt)
{
    constexpr int32_t kGateKey = 3100;
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    const int32_t hero = screen->GetSelectedUnits().front()->GetKey();
    CUnit* serverHero = ServerUnit(hero);
    auto* gate = dynamic_cast<CLeverObject*>(g_worldServer.GetObject(kGateKey));
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->state, 0);
    Key(kKeyTrack);
    // Up the road to a few steps short of the gate (the walk itself is the fight's test's).
    CVector below = gate->m_LocalPosition;
    below.y -= 6.0f;
    g_worldClient.GetPlayerClient()->SendPointOrder({hero}, 0, below);
    for (int i = 0; i < 4000 && Distance2(serverHero->m_LocalPosition, below) > 4.0f; ++i)
        Step();
    ASSERT_LT(Distance2(serverHero->m_LocalPosition, below), 4.0f)
        << "the hero reached the gate; he stands at " << serverHero->m_LocalPosition.x << "," << serverHero->m_LocalPosition.y;
    CVector beyond = gate->m_LocalPosition;
    beyond.y += 6.0f;
    EXPECT_FALSE(GraphFindsAWay(serverHero, below, beyond)) << "the shut gate is no way through";
    bool sent = false;
    for (int i = 0; i < 40 && !sent; ++i) {
        Frame();
        for (const auto& drawn : g_worldClient.screenRects) {
            if (drawn.key != kGateKey || drawn.rect[2] <= drawn.rect[0] || sent)
                continue;
            for (int py = drawn.rect[1]; py < drawn.rect[3] && !sent; py += 4)
                for (int px = drawn.rect[0]; px < drawn.rect[2] && !sent; px += 4) {
                    CMapObject* picked = g_worldClient.PickObject(px, py);
                    if (picked == nullptr || picked->GetKey() != kGateKey ||
                        dynamic_cast<CUnit*>(g_worldClient.PickUnitAt(px, py)) != nullptr)
                        continue;
                    Mark();
                    Click(px, py);
                    const std::vector<uint8_t> bytes = Sent();
                    sent = !bytes.empty() && bytes[0] == 54;
                    EXPECT_TRUE(sent) << "a click at " << px << "," << py << " on the gate sent "
                                      << (bytes.empty() ? -1 : bytes[0]);
                }
        }
    }
    ASSERT_TRUE(sent) << "the gate was clicked";
    for (int i = 0; i < 2000 && gate->state == 0; ++i)
        Step();
    ASSERT_EQ(gate->state, 1) << "the hero pulled the gate open; he stands at " << serverHero->m_LocalPosition.x << ","
                              << serverHero->m_LocalPosition.y;
    // The client's gate swings open over the next ticks, as the server's did.
    auto* shown = dynamic_cast<CLeverObject*>(g_worldClient.GetObject(kGateKey));
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < 200 && shown->GetMorphParameters()[1] < 1.0f; ++i)
        Step();
    EXPECT_EQ(shown->GetMorphParameters()[1], 1.0f) << "the client's gate stays shut";
    EXPECT_TRUE(GraphFindsAWay(serverHero, below, beyond)) << "the open gate is the way through";
}

// A stranger of a side that the party's side is neutral to strikes a hero who does not lead the
// party: the party's side is his enemy now for every hero, so a click on him sends the leader to
// attack him (packet 49), not to walk up to him.
TEST_F(BattleFightTest, AClickOnAStrangerWhoStruckAHeroOfThePartyAttacksHim)
{
    CBattleScreen* screen = nullptr;
    int32_t leaderKey = -1;
    CUnit* leader = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheHero(screen, leaderKey, leader));
    // The villagers and the party fall out: each side neutral to the other. The stranger is the
    // villager nearest to the leader.
    CUnit* stranger = FallOutWithVillagers(1, *leader);
    ASSERT_NE(stranger, nullptr);
    ASSERT_FALSE(leader->IsHostileTo(*stranger));
    // A second hero of the party, joined where the stranger stands.
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = TypeNumber(ObjectKind::Human);
    record.objectKey = NameToObjectId("Mate");
    record.unitName = "Human Hero";
    record.position = {stranger->m_LocalPosition.x + 1.0f, stranger->m_LocalPosition.y, 0.0f};
    auto* mate = dynamic_cast<CUnit*>(g_worldServer.GetUnit(g_worldServer.CreateObjectFromRecord(record)));
    ASSERT_NE(mate, nullptr);
    mate->SetOwner(ServerPlayer());
    // The stranger strikes him.
    dynamic_cast<CUnitServer*>(stranger->GetHalf())->OrderAttack(mate, 6, false, CUnitServer::kNoAck);
    for (int i = 0; i < 200 && !mate->IsHostileTo(*stranger); ++i)
        Step();
    ASSERT_TRUE(mate->IsHostileTo(*stranger)) << "the blow fell";
    EXPECT_TRUE(leader->IsHostileTo(*stranger)) << "the whole party turned on the stranger's side";

    // The leader walks up to the stranger until the screen shows him, then the stranger is clicked.
    g_worldClient.GetPlayerClient()->SendPointOrder({leaderKey}, 0, stranger->m_LocalPosition);
    for (int i = 0; i < 600 && Distance2(leader->m_LocalPosition, stranger->m_LocalPosition) > 36.0f; ++i)
        Step();
    bool clicked = false;
    for (int i = 0; i < 60 && !clicked; ++i) {
        Frame();
        int x = 0, y = 0;
        if (!DrawnAt(stranger->GetKey(), x, y))
            continue;
        Mark();
        Click(x, y);
        const std::vector<uint8_t> bytes = Sent();
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, SBytes().U8(49).I32(1).I32(leaderKey).I32(0).I32(6).I32(stranger->GetKey()).bytes);
        clicked = true;
    }
    EXPECT_TRUE(clicked) << "the stranger was drawn and clicked";
}

// The quest log drawn over a fresh beach with the camp's quest as the fight leaves it, set through
// the player's server end as the zone script sets it: pinned (behind it the unhurt hero's full
// hit-point bar and his hit points in the unit panel).
TEST_F(BattleFightTest, TheQuestLogShowsTheCampsQuestWithTheSwordsmanBeaten)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ServerEnd()->SetVariable("q.Tz1T.Bandits", 1.0f);
    ServerEnd()->SetVariable("q.Tz1T.Bandits.1", 2.0f);
    ServerEnd()->SetVariable("q.Tz1T.Bandits.2", 1.0f);
    for (int i = 0; i < 5; ++i)
        Step();
    Key(kKeyQuestLog);
    auto* questLog = dynamic_cast<CQuestLogScreen*>(harness.Root().GetTopScreen());
    ASSERT_NE(questLog, nullptr);
    Run("time 40");
    Run("frame questlog.bmp");
    // Pinned again after looking: the log over the grey village (the unit panel's ruler a thin line
    // behind it), the island's map (the sea round its coasts, pale sand beaches blending into the
    // meadows, the paths and the ridge across it) with the camp's two red marks on the knoll beyond
    // the pond and its three exit markers (the landing beach and the elder's door side
    // by side at the foot of the village, the east beach); the weapons strip shows the hero's own
    // sword, raised as his current weapon and
    // standing with its point up and a little to the right (hilt near (90, 565), point near
    // (120, 498)), its broad steel blade brighter than the strip beside it; the log lists the
    // camp's quest and the beach gate's, the swordsman's task done and the archer's open, over the
    // island's map with its pale beaches, green meadows and paths. (Pinned again after looking when
    // the ridge came to run from sea to sea: on the map its dark line now crosses the beaches on both
    // coasts and ends out in the water; the rest is as it was. Pinned again after looking when the
    // deployed hero came to start with full hit points and mana: behind the log the unit panel's
    // second number reads 34 where it read 30, and its bar is full; the rest is as it was. Pinned
    // again after looking when the village's fire pit came to burn until eight in the morning: its
    // light now falls faintly on the houses behind the log; the rest is as it was. Pinned again
    // after looking when the sheet came to paint the unit panel's tabs and the minimap's dim map
    // came to its own scale: behind the log the tabs show their icons and the minimap's square
    // keeps inside its frame; the rest is as it was. Pinned again after
    // looking when the human skull came to be turned so that its face lies in the middle of its skin's
    // window: the villagers' heads, faint behind the log, take other texels of their skin. Pinned again
    // after looking when the hero's own light came to shine where he stands: behind the log a round
    // pool of light lies on the ground about him (some 57000 pixels changed, all in that pool, in
    // the world behind the map panel's corner and in the unit panel's edge); the rest is as it was.
    // Pinned again after looking when a unit's own light came to show his figure in its full
    // colour: the hero, grey in the gap between the log's two panels, shows a little paler (69
    // pixels changed, all in that 10 x 32 gap about (400, 325)); the rest is as it was.
    // Pinned again after looking when the ground came to keep the clockwise culling, so that the
    // figures and the interface drawn after it no longer draw their back faces: 195 pixels changed,
    // a shade on the rims of the two round buttons at the left edge and the one at the right and a
    // few of the arrow below them; the rest is as it was (264 pixels changed over both).)
    EXPECT_EQ(harness.FrameChecksum(), 0xb5622c25u) << std::hex << harness.FrameChecksum();
    for (const auto& [x, y] : {std::pair{101, 531}, std::pair{103, 531}, std::pair{98, 537}})
        EXPECT_GT(harness.PixelAt(x, y) & 0xFF, (harness.PixelAt(140, 560) & 0xFF) + 30) << x << " " << y << " " << std::hex << harness.PixelAt(x, y);
    ExpectQuestLogDrawn(*questLog);
    // The exit markers take their picture from the boxes' sheet, as the log's buttons do.
    ASSERT_EQ(questLog->GetExitMarkers().size(), 3u);
    for (size_t i = 0; i < questLog->GetExitMarkers().size(); ++i) {
        const CI3DFigure* marker = questLog->GetExitMarkerFigure(i);
        ASSERT_NE(marker, nullptr);
        ASSERT_NE(marker->m_Texture, nullptr);
        EXPECT_EQ(marker->m_Texture->Name(), "saveload") << i;
    }
}

} // namespace
