// What the player sees of the lights and the selection of a new game on the beach: the hero's own
// light lighting the village's huts anew as he walks past them at night, a quest object's light
// going with its object, and the highlight of a selected or band-chosen hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "NewGameFixture.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/units/server/UnitServer.h"
#include "client/terrain/Terrain.h"

namespace night_lights {

constexpr int kKeyTrack = 0x14; // T: the camera follows the selected hero

float Distance2(const CVector& a, const CVector& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

class NightLightsTest : public NewGameFixture {
protected:
    NightLightsTest() : NewGameFixture(0) {}

    // The ground nearest the goal over the middle of the screen, below the hero.
    std::pair<int, int> GroundToward(const CVector& goal) { return NewGameFixture::GroundToward(goal, 200, 240, 600, 440); }
    // The screen point whose ground lies nearest the point.
    static std::pair<int, int> OnScreen(const CVector& at)
    {
        std::pair<int, int> best{-1, -1};
        float miss = FLT_MAX;
        for (int y = 4; y < 600; y += 4)
            for (int x = 4; x < 800; x += 4) {
                const float d = Distance2(g_worldClient.ScreenToTerrain(x, y), at);
                if (d < miss)
                    miss = d, best = {x, y};
            }
        return best;
    }
    // Pixels in the square of the half size about the point that show a warm light: red strong
    // and well above blue.
    int WarmPixels(std::pair<int, int> at, int half)
    {
        int warm = 0;
        for (int y = std::max(at.second - half, 0); y < std::min(at.second + half, 600); ++y)
            for (int x = std::max(at.first - half, 0); x < std::min(at.first + half, 800); ++x) {
                const uint32_t rgb = harness.PixelAt(x, y);
                const int r = (rgb >> 16) & 0xFF, b = rgb & 0xFF;
                warm += r > 110 && r > b + 50 ? 1 : 0;
            }
        return warm;
    }
    // The materials of the unit's figure that do not show as his own light has them: their colour
    // pushed as often as the figure's, and full (red, green and blue 1.0) while it is pushed.
    static int UnlitMaterials(const CUnit& unit, int pushes)
    {
        auto* figure = dynamic_cast<CObject3DClientSpecific*>(unit.GetHalf3D());
        if (figure == nullptr)
            return -1;
        int unlit = 0;
        for (auto* group = figure->GetFirstPart(); group != nullptr; group = figure->GetNextPart()) {
            const CMaterial* m = group->material;
            const bool full = m != nullptr && m->params.diffuse[0] == 1.0f && m->params.diffuse[1] == 1.0f &&
                              m->params.diffuse[2] == 1.0f;
            unlit += m == nullptr || static_cast<int>(m->colourStack.size()) != pushes || (pushes > 0 && !full) ? 1 : 0;
        }
        return unlit;
    }
    static int MaterialCount(const CUnit& unit)
    {
        auto* figure = dynamic_cast<CObject3DClientSpecific*>(unit.GetHalf3D());
        int count = 0;
        for (auto* group = figure != nullptr ? figure->GetFirstPart() : nullptr; group != nullptr;
             group = figure->GetNextPart())
            ++count;
        return count;
    }
    // The drawn rectangle of the object in the last frame, and the summed brightness of its pixels.
    static std::array<int32_t, 4> DrawnRect(int32_t key)
    {
        std::array<int32_t, 4> rect{};
        for (const auto& drawn : g_worldClient.screenRects)
            if (drawn.key == key)
                std::copy(drawn.rect, drawn.rect + 4, rect.begin());
        return rect;
    }
    long Brightness(const std::array<int32_t, 4>& r) { return Sums(r)[3]; }
    // The summed red, green and blue of the rectangle's pixels, and the three together.
    std::array<long, 4> Sums(const std::array<int32_t, 4>& r)
    {
        std::array<long, 4> sums{};
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x) {
                const uint32_t rgb = harness.PixelAt(x, y);
                for (int c = 0; c < 3; ++c)
                    sums[static_cast<size_t>(c)] += (rgb >> (16 - 8 * c)) & 0xFF;
            }
        sums[3] = sums[0] + sums[1] + sums[2];
        return sums;
    }
};

// At night the hero's light (a moving light, flags 0x580) lights the huts he walks past in every
// drawing, not only when the lighting budget comes round to them; and it shines from where he
// stands, so that the hut he walks up to glows on his side.
TEST_F(NightLightsTest, TheHerosLightRelightsTheHutsItPassesAtNight)
{
    // The budget's own refresh waits longer than the test runs.
    g_settings.shadowLightingFreq = 1 << 30;
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    CUnit* serverHero = ServerUnit(hero->GetKey());
    ASSERT_NE(serverHero, nullptr);
    g_worldServer.SetTimeOfDay(23.0f);
    Key(kKeyTrack);
    for (int i = 0; i < 6; ++i)
        Frame();

    // The hero carries his light, and his figure was told that it is lit (operation 26): every
    // material's colour stacked once, its red, green and blue full.
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(hero->GetMapHalf());
    ASSERT_NE(half, nullptr);
    CLight* light = half->GetQuestLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetState() & 0x580u, 0x500u) << "switched on, moving";
    auto* figure = dynamic_cast<CObject3DClientSpecific*>(hero->GetHalf3D());
    ASSERT_NE(figure, nullptr);
    CFigure* body = hero->FindPartByPrefix("ll1");
    ASSERT_NE(body, nullptr);
    bool bodyLit = false;
    for (auto* group = figure->GetFirstPart(); group != nullptr; group = figure->GetNextPart()) {
        if (std::find(group->parts.begin(), group->parts.end(), body) == group->parts.end())
            continue;
        bodyLit = group->material != nullptr && group->material->colourStack.size() == 1 &&
                  group->material->params.diffuse[0] + group->material->params.diffuse[1] +
                          group->material->params.diffuse[2] == 3.0f;
    }
    EXPECT_TRUE(bodyLit) << "the body's material took the light";

    // The nearest hut beyond the light's reach (its range and 10 more).
    const float reach = light->limit + 10.0f;
    CMapObject* hut = nullptr;
    for (const auto& [key, object] : g_worldClient.objects)
        if (object->GetModelName() == "hut" && Distance2(hero->m_LocalPosition, object->m_LocalPosition) > reach * reach &&
            (hut == nullptr || Distance2(hero->m_LocalPosition, object->m_LocalPosition) <
                                   Distance2(hero->m_LocalPosition, hut->m_LocalPosition)))
            hut = object;
    ASSERT_NE(hut, nullptr);
    Run("frame far.bmp");

    for (int leg = 0; leg < 40 && Distance2(serverHero->m_LocalPosition, hut->m_LocalPosition) > 36.0f; ++leg) {
        Frame();
        const auto [x, y] = GroundToward(hut->m_LocalPosition);
        Click(x, y);
        for (int i = 0; i < 6; ++i)
            Step();
    }
    ASSERT_LE(Distance2(serverHero->m_LocalPosition, hut->m_LocalPosition), 36.0f) << "the hero walked to the hut";
    for (int i = 0; i < 4; ++i)
        Frame();
    Run("frame near.bmp");
    // Looked at: the hero stands in a round pool of his light on the grass beside the hut; the
    // hut's thatch and its wall on his side glow straw and ochre in it, its far side stays in the
    // night's blue. The roof and walls about the hut's foot show his warm light (the grass under
    // it stays green, not warm): about 1450 such pixels, none at all while the hut kept the
    // lighting it settled with before he came.
    const std::pair<int, int> foot = OnScreen(hut->m_LocalPosition);
    EXPECT_GT(WarmPixels(foot, 70), 700) << "the hut at " << foot.first << " " << foot.second;
}

// An object of the zone's quest shows the quest's state with a light (state 1: the quest is on);
// when the object leaves the world its light leaves the ground with it.
TEST_F(NightLightsTest, AQuestObjectsLightLeavesTheGroundWithTheObject)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    CMobObjectRecord record;
    record.recordType = MobRecordType::Object;
    record.objectKind = TypeNumber(ObjectKind::Stone);
    record.modelName = "cairn";
    record.questName = "Tz1T";
    record.position = {hero->m_LocalPosition.x + 4.0f, hero->m_LocalPosition.y, 0.0f};
    const int32_t key = g_worldServer.CreateObjectFromRecord(record);
    ASSERT_GE(key, 0);
    for (int i = 0; i < 4; ++i)
        Step();
    CMapObject* cairn = g_worldClient.GetObject(key);
    ASSERT_NE(cairn, nullptr);
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(cairn->GetMapHalf());
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetQuestLight(), nullptr) << "the quest is on: its object shows its light";
    const int32_t light = half->GetQuestLight()->GetKey();
    CTerrain* terrain = g_worldClient.GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_TRUE(terrain->HasLight(light));

    g_worldServer.RemoveObject(key);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(g_worldClient.GetObject(key), nullptr);
    EXPECT_FALSE(terrain->HasLight(light)) << "the light went with its object";
}

// A selected hero shows the highlight of the selection, brighter than the same hero unselected
// (the default "SelectionType" 0 draws no marker under him); a hero that a dragged band covers shows
// the cursor's highlight before the band is let go and selects him. At night: by day the sun on
// his materials, full in his own light, leaves the lift no room to show.
TEST_F(NightLightsTest, TheSelectedAndTheBandCoveredHeroShowTheirHighlights)
{
    ASSERT_EQ(g_settings.selectionType, 0);
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    const int32_t key = hero->GetKey();
    g_worldServer.SetTimeOfDay(23.0f);
    for (int i = 0; i < 4; ++i)
        Frame();
    // The hero's drawn rectangle and the summed brightness of its pixels in the last frame.
    const auto rectOf = [&] {
        std::array<int32_t, 4> rect{};
        for (const auto& drawn : g_worldClient.screenRects)
            if (drawn.key == key)
                std::copy(drawn.rect, drawn.rect + 4, rect.begin());
        return rect;
    };
    const auto brightness = [&](const std::array<int32_t, 4>& r) {
        long sum = 0;
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x) {
                const uint32_t rgb = harness.PixelAt(x, y);
                sum += ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
            }
        return sum;
    };
    const std::array<int32_t, 4> rect = rectOf();
    ASSERT_GT(rect[2] - rect[0], 4);
    ASSERT_GT(rect[3] - rect[1], 8);
    Run("frame selected.bmp");
    const long selected = brightness(rect);

    // The server deselects everything (status byte 3): the hero shows as he is.
    ServerEnd()->SendStatusByte(3, 0);
    ServerEnd()->Send();
    Step();
    ASSERT_EQ(hero->GetState() & 0x10u, 0u);
    Frame();
    Run("frame plain.bmp");
    ASSERT_EQ(rectOf(), rect) << "the hero stood still";
    const long plain = brightness(rect);

    // A band dragged from the ground beside him across him, the button held.
    const int x0 = rect[0] - 30, y0 = rect[1] - 30, x1 = rect[2] + 30, y1 = rect[3] + 30;
    g_mouseCursor.x = x0, g_mouseCursor.y = y0;
    harness.Root().OnLButtonDown(1, x0, y0);
    g_mouseCursor.x = x1, g_mouseCursor.y = y1;
    harness.Root().OnMouseMove(1, x1, y1);
    Frame();
    Run("frame band.bmp");
    // (The band's shade lies over him: his pixels are not compared.)
    EXPECT_NE(hero->GetState() & 0x100u, 0u) << "the band's highlight";
    EXPECT_TRUE(g_worldClient.GetHighlights().Has(key, CObjectHighlights::kCursor));
    EXPECT_FALSE(g_worldClient.GetHighlights().Has(key, CObjectHighlights::kSelection));
    g_mouseCursor.x = x1, g_mouseCursor.y = y1;
    harness.Root().OnLButtonUp(0, x1, y1);
    Frame();
    EXPECT_NE(hero->GetState() & 0x10u, 0u) << "the band selected him";
    EXPECT_EQ(hero->GetState() & 0x100u, 0u);
    const long reselected = brightness(rect);

    // Looked at: the selected hero's jerkin, skin and breeches show a little lighter than the same
    // hero unselected, in the pool of his light on the beach at night; the band frame shows the
    // grey band over him. His pixels sum about 13 brighter a pixel selected than plain (his pose
    // moves the sum by some 5 either way).
    const long area = static_cast<long>(rect[2] - rect[0]) * (rect[3] - rect[1]);
    EXPECT_GT(selected, plain + area * 9) << selected << " " << plain;
    EXPECT_NEAR(static_cast<double>(reselected), static_cast<double>(selected), area * 4.0);
}

// A unit that the player takes carries his light, and his figure shows in the light's full colour:
// the drawing lights every material of his figure with its colour pushed full, so the same unit
// standing in the same place at night draws brighter once he is the player's, and whiter: the
// brown of his leather and the warmth of his skin no longer tint the light.
TEST_F(NightLightsTest, AUnitThePlayerTakesIsDrawnInHisLightsFullColour)
{
    g_settings.shadowLightingFreq = 1 << 30;
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    g_worldServer.SetTimeOfDay(23.0f);
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = TypeNumber(ObjectKind::Human);
    record.unitName = "Human Hero";
    record.modelName = "Human";
    record.position = {hero->m_LocalPosition.x + 2.0f, hero->m_LocalPosition.y, 0.0f};
    CUnit* serverMate = dynamic_cast<CUnit*>(g_worldServer.GetUnit(g_worldServer.CreateObjectFromRecord(record)));
    ASSERT_NE(serverMate, nullptr);
    Key(kKeyTrack);
    for (int i = 0; i < 6; ++i)
        Frame();
    CUnit* mate = dynamic_cast<CUnit*>(g_worldClient.GetObject(serverMate->GetKey()));
    ASSERT_NE(mate, nullptr);
    EXPECT_EQ(UnlitMaterials(*mate, 0), 0) << "nobody's unit keeps his materials' own colours";
    const std::array<int32_t, 4> rect = DrawnRect(mate->GetKey());
    ASSERT_GT(rect[2] - rect[0], 4);
    ASSERT_GT(rect[3] - rect[1], 8);
    Run("frame stranger.bmp");
    const std::array<long, 4> stranger = Sums(rect);

    serverMate->SetOwner(ServerPlayer());
    for (int i = 0; i < 4; ++i)
        Frame();
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(mate->GetMapHalf());
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetQuestLight(), nullptr) << "the player's unit carries his light";
    EXPECT_EQ(UnlitMaterials(*mate, 1), 0);
    const std::array<int32_t, 4> now = DrawnRect(mate->GetKey());
    for (int i = 0; i < 4; ++i)
        ASSERT_NEAR(now[i], rect[i], 2) << "he stood still";
    Run("frame taken.bmp");
    // Looked at: in the hero's pool of light the stranger shows dark brown leather and warm skin;
    // taken, he shows pale like the hero beside him, his jerkin a light tan. His rectangle gains
    // about 107 a pixel, its blue about 30 to the red's 37; with the materials' own colours lit by
    // his new light it would gain about 82, the blue 18 to the red's 34.
    const std::array<long, 4> taken = Sums(rect);
    const long area = static_cast<long>(rect[2] - rect[0]) * (rect[3] - rect[1]);
    const long red = (taken[0] - stranger[0]) / area, blue = (taken[2] - stranger[2]) / area;
    EXPECT_GT(taken[3], stranger[3] + area * 95) << taken[3] << " " << stranger[3];
    EXPECT_GT(blue * 10, red * 7) << red << " " << blue;
}

// What joins a figure while its own light is on takes the light as the rest did: the hero's sword,
// whose metal arrives after his light (the owner comes before the gear in a unit's update), and the
// bow he takes up later, its wooden stave a material new to him.
TEST_F(NightLightsTest, WhatJoinsAHerosFigureUnderHisLightTakesItToo)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(hero->GetMapHalf());
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetQuestLight(), nullptr);
    for (int i = 0; i < 2; ++i)
        Frame();
    EXPECT_EQ(UnlitMaterials(*hero, 1), 0) << "the hero arrived with his light and his sword";

    CUnit* server = ServerUnit(hero->GetKey());
    ASSERT_NE(server, nullptr);
    const int before = MaterialCount(*hero);
    const int bow = server->AddWeapon(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("bow.yew")));
    ASSERT_GT(bow, 0);
    ASSERT_TRUE(dynamic_cast<CUnitServer*>(server->GetHalf())->SelectWeapon(bow));
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_GT(MaterialCount(*hero), before) << "the bow's stave brought a material of its own";
    EXPECT_EQ(UnlitMaterials(*hero, 1), 0);
}

} // namespace night_lights
