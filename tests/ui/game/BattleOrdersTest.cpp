// Orders given through the interface root over the sample island: the bare world view's clicks
// pick units by their figures, the battle screen's selection outlives a zone change, and items and
// spells used at once find their targets as the prototype table aims them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NewGameFixture.h"
#include "PacketBytes.h"
#include "app/Application.h"
#include "core/objects/NameObjectId.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerServer.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/BattlePanels.h"
#include "runtime/CommandLine.h"
#include "game/server/ZoneScript.h"
#include "ui/game/WorldViewScreen.h"
#include "world/objects/MapObject.h"

namespace {

constexpr int kKeySelect1 = 0x3B; // F1: select1
constexpr int kKeySelect2 = 0x3C; // F2: select2
constexpr int kKeyItem1 = 0x1E;   // A: item1

bool Carries(const CUnit& unit, uint8_t type)
{
    for (const CMapObjectEffect& effect : unit.GetEffects())
        if (effect.type == type)
            return true;
    return false;
}

class BattleOrdersTest : public NewGameFixture {
protected:
    BattleOrdersTest() : NewGameFixture(0) {}
    // The software cursor runs, as the application starts it: its shape tells what a click does.
    void SetUp() override
    {
        NewGameFixture::SetUp();
        g_mouseCursor.Init(false, nullptr, 0, true);
    }
    void TearDown() override
    {
        g_mouseCursor.Stop();
        NewGameFixture::TearDown();
    }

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
    // The hero walks up to the unit until he stands within ten of it and sees it (the client may
    // pick it: CBattleScreen::kPickableBit), and stops there.
    void WalkUpTo(int32_t heroKey, const CUnit& hero, const CUnit& unit)
    {
        const auto near = [&] {
            const float dx = hero.m_LocalPosition.x - unit.m_LocalPosition.x, dy = hero.m_LocalPosition.y - unit.m_LocalPosition.y;
            const CMapObject* seen = g_worldClient.GetObject(unit.GetKey());
            return dx * dx + dy * dy <= 100.0f && seen != nullptr && (seen->GetState() & CBattleScreen::kPickableBit) != 0;
        };
        g_worldClient.GetPlayerClient()->SendPointOrder({heroKey}, 0, unit.m_LocalPosition);
        for (int i = 0; i < 600 && !near(); ++i)
            Step();
        ASSERT_TRUE(near());
        g_worldClient.GetPlayerClient()->SendPointOrder({heroKey}, 0, hero.m_LocalPosition);
        for (int i = 0; i < 5; ++i)
            Step();
        for (int i = 0; i < 60 && !near(); ++i)
            Step();
        ASSERT_TRUE(near()) << "he still sees it";
        Frame();
    }
    // A screen point where the client picks the unit of that key, after the last frame; (-1, -1)
    // when none.
    std::pair<int, int> PointOnUnit(int32_t key)
    {
        auto* unit = dynamic_cast<CUnit*>(g_worldClient.GetObject(key));
        if (unit == nullptr)
            return {-1, -1};
        const int32_t* r = unit->screenRect;
        const int cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
        for (int d = 0; d < 60; d += 2)
            for (int y : {cy - d, cy + d})
                for (int x : {cx - d, cx + d, cx})
                    if (x >= 0 && y >= 0 && x < 800 && y < 600 && g_worldClient.PickUnitAt(x, y) == unit)
                        return {x, y};
        return {-1, -1};
    }
    void Click(int x, int y)
    {
        Run("mouse " + std::to_string(x) + " " + std::to_string(y));
        Run("click " + std::to_string(x) + " " + std::to_string(y));
    }
    // A screen point over open ground in the middle of the screen, with no object under it.
    std::pair<int, int> OpenGround()
    {
        for (int y = 260; y <= 400; y += 10)
            for (int x = 300; x <= 500; x += 10)
                if (g_worldClient.PickUnitAt(x, y) == nullptr && g_worldClient.PickObject(x, y) == nullptr)
                    return {x, y};
        return {400, 300};
    }
    // The spell in the hero's spells, in his hero record and in his hands, as the camp leaves it;
    // his mana full for it. Returns its slot in the spells column.
    int GiveSpell(CUnit& hero, int32_t heroKey, const char* spell)
    {
        CPartyHero* record = ServerPlayer()->party.FindHero(heroKey);
        EXPECT_NE(record, nullptr);
        if (record == nullptr)
            return -1;
        EXPECT_NE(record->AddSpellItem(ServerPlayer()->party.GetItemManager()->CreateSpellItem(spell, ServerPlayer()->party.GetSpellManager())), nullptr);
        const int slot = hero.AddSpell(g_worldServer.CreateSpellItem(spell));
        hero.GetDefence().mana = hero.GetDefence().maxMana;
        ServerEnd()->SendParty();
        for (int i = 0; i < 5; ++i)
            Step();
        Run("key 0 " + std::to_string(kKeySelect1));
        return slot;
    }
    // A click on the spell's slot in the spells column chooses it.
    void ChooseSpell(CBattleScreen& screen, int slot)
    {
        ASSERT_GE(slot, 0);
        ASSERT_GT(screen.spellsPanel->GetSlotCount(), slot);
        const RECT& r = screen.spellsPanel->GetHotRegions()[static_cast<size_t>(slot)]->GetRect();
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The hero has learnt more of the sense and some of the astral magic, for the haste and the stun.
    static void TeachSenseAndAstral(CUnit& hero)
    {
        auto* half = dynamic_cast<CUnitServer*>(hero.GetHalf());
        ASSERT_NE(half, nullptr);
        ASSERT_TRUE(half->GetParams().GiveSkill(SKILL_SENSE, 5, &hero));
        ASSERT_TRUE(half->GetParams().GiveSkill(SKILL_ASTRAL, 10, &hero));
        half->RecalculateParameters(true);
    }
    // Wounds for a heal to close, deeper than the hero's own healing closes meanwhile.
    static void Wound(CUnit& hero)
    {
        for (int i = 0; i < 10 && hero.GetDefence().hitPoints > hero.GetDefence().maxHitPoints - 15.0f; ++i)
            ASSERT_EQ(PiercingBlow(&hero), 1);
    }
    int m_Mark = 0;
};

// A zone given on the command line shows the bare world view. Its world hook takes the unit whose
// figure is under the pointer: a click on the figure selects the unit, a click beside it (still
// inside the rectangle the figure was drawn in) sends the selected unit there.
TEST_F(BattleOrdersTest, TheWorldViewSelectsAUnitByItsFigureAndMovesItBesideIt)
{
    CCommandLine commandLine;
    commandLine.Parse("hut.mpr hut.mob", g_settings);
    ASSERT_EQ(StartFromCommandLine(commandLine, g_settings, g_worldServer, g_worldClient, g_gameFlow), 1);
    for (int i = 0; i < 20 && dynamic_cast<CWorldViewScreen*>(harness.Root().GetTopScreen()) == nullptr; ++i)
        Step();
    ASSERT_NE(dynamic_cast<CWorldViewScreen*>(harness.Root().GetTopScreen()), nullptr);
    // The view looks down on the hut's yard, where the elder stands.
    const int32_t elder = NameToObjectId("elder");
    int on[2] = {-1, -1}, beside[2] = {-1, -1};
    for (int frame = 0; frame < 10 && (on[0] < 0 || beside[0] < 0); ++frame) {
        Frame();
        for (const auto& drawn : g_worldClient.screenRects) {
            if (drawn.key != elder)
                continue;
            for (int y = drawn.rect[1]; y < drawn.rect[3]; ++y)
                for (int x = drawn.rect[0]; x < drawn.rect[2]; ++x) {
                    CMapObject* unit = g_worldClient.FindNextUnit(x, y);
                    if (unit != nullptr && unit->GetKey() == elder && on[0] < 0)
                        on[0] = x, on[1] = y;
                    if (unit == nullptr && beside[0] < 0)
                        beside[0] = x, beside[1] = y;
                }
        }
    }
    Run("frame worldview.bmp");
    ASSERT_GE(on[0], 0) << "the elder's figure was drawn";
    ASSERT_GE(beside[0], 0) << "his rectangle holds ground beside him";
    auto* seen = dynamic_cast<CUnit*>(g_worldClient.GetObject(elder));
    ASSERT_NE(seen, nullptr);

    // A click on the figure selects him and orders nothing.
    Mark();
    Click(on[0], on[1]);
    EXPECT_NE(seen->GetState() & 0x10u, 0u) << "the elder is selected";
    EXPECT_TRUE(Sent().empty());
    // A click beside him is a click on the ground: the selected elder is sent there.
    const CVector ground = g_worldClient.ScreenToWorld(beside[0], beside[1]);
    Click(beside[0], beside[1]);
    EXPECT_EQ(Sent(), SBytes().U8(48).I32(1).I32(elder).I32(0).F32(ground.x).F32(ground.y).F32(ground.z).bytes);
}

// The battle screen remembers in the server's hero records which heroes the player had selected:
// the party packets of a zone change bring the bytes back, and the heroes are selected again when
// they arrive in the next zone.
TEST_F(BattleOrdersTest, TheSelectedHeroIsSelectedAgainAfterAZoneChange)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    // A companion joins the party, as a zone script takes one in.
    CScriptError error;
    ASSERT_TRUE(g_worldServer.RunImmediateScript(
        "WorldScript( AddUnitToParty( 0, \"Mate\", \"Human Hero\" ) RedeployParty( 0 ) )", true, error))
        << error.message;
    for (int i = 0; i < 20 && screen->GetParty().size() < 2; ++i)
        Step();
    ASSERT_EQ(screen->GetParty().size(), 2u);
    const int32_t hero = screen->GetParty()[0]->GetKey(), mate = screen->GetParty()[1]->GetKey();
    ASSERT_EQ(mate, NameToObjectId("Mate"));
    // F2 (select2) makes the companion the only selected hero.
    Run("key 0 " + std::to_string(kKeySelect2));
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    ASSERT_EQ(screen->GetSelectedUnits().front()->GetKey(), mate);

    TravelWithParty("Tz2T");
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 20 && screen->GetParty().size() < 2; ++i)
        Step();
    ASSERT_EQ(screen->GetParty().size(), 2u);
    std::vector<int32_t> selected;
    for (CUnit* unit : screen->GetSelectedUnits())
        selected.push_back(unit->GetKey());
    // The first hero is selected by the fresh entry; the companion by the remembered byte.
    EXPECT_EQ(selected, (std::vector<int32_t>{hero, mate}));
}

// The hero carries the sample's scroll of fire, a fire arrow aimed at units. Chosen with its key
// (A, item1) it waits for a unit, and the cursor tells where it may be read: a scroll is read by
// the hero at himself, never by a click on another unit. Used at once (Ctrl with A) it is read at
// the nearest enemy, and the server's hero wounds him with it.
TEST_F(BattleOrdersTest, TheScrollOfFireUsedAtOnceIsReadAtTheNearestEnemy)
{
    CBattleScreen* screen = nullptr;
    int32_t heroKey = -1;
    CUnit* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheHero(screen, heroKey, hero));
    // The villagers and the party fall out; the enemy is the villager nearest to the hero.
    CUnit* enemy = FallOutWithVillagers(2, *hero);
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(enemy->IsHostileTo(*hero));
    // The scroll in the hero's first quick slot, in his hero record and in his hands, as the camp
    // leaves it; the party packet brings the record to the client.
    CPartyHero* record = ServerPlayer()->party.FindHero(heroKey);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->AddQuickItem(ServerPlayer()->party.GetItemManager()->CreateItemByName(std::string("scroll of fire"))), nullptr);
    ASSERT_GE(hero->AddQuickItem(g_worldServer.CreateItemByName("scroll of fire")), 0);
    ServerEnd()->SendParty();
    ASSERT_NO_FATAL_FAILURE(WalkUpTo(heroKey, *hero, *enemy));
    // The player selects the hero again (F1, select1): the panels show what he carries now.
    Run("key 0 " + std::to_string(kKeySelect1));
    ASSERT_NE(screen->quickItemsPanel->GetFigures().size(), 0u) << "the scroll is in the quick items block";

    // Chosen, it waits for a unit: the spell cursor over the hero, spellcancel over the enemy
    // and over the ground.
    Run("key 0 " + std::to_string(kKeyItem1));
    EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_ITEM_ON_OBJECT);
    const auto cursorAt = [this](std::pair<int, int> at) {
        Run("mouse " + std::to_string(at.first) + " " + std::to_string(at.second));
        return g_mouseCursor.GetCursor();
    };
    const std::pair<int, int> onHero = PointOnUnit(heroKey), onEnemy = PointOnUnit(enemy->GetKey());
    ASSERT_GE(onHero.first, 0);
    ASSERT_GE(onEnemy.first, 0);
    EXPECT_EQ(cursorAt(onHero), 2) << "spell";
    EXPECT_EQ(cursorAt(onEnemy), 23) << "spellcancel";
    EXPECT_EQ(cursorAt(OpenGround()), 23) << "spellcancel";
    Run("key 0 " + std::to_string(kKeyItem1));
    EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_NONE);

    // Used at once: read at the enemy himself; the fire arrow flies and wounds him.
    const float before = enemy->GetDefence().hitPoints;
    Mark();
    harness.Root().OnKeyDown(0, 1, kKeyControl);
    Run("key 0 " + std::to_string(kKeyItem1));
    harness.Root().OnKeyUp(0, 1, kKeyControl | 0xC000);
    EXPECT_EQ(Sent(), SBytes().U8(51).I32(static_cast<int32_t>(0x80000000u)).I32(heroKey).I32(enemy->GetKey()).U8(0).bytes);
    for (int i = 0; i < 120 && enemy->GetDefence().hitPoints >= before; ++i)
        Step();
    EXPECT_LT(enemy->GetDefence().hitPoints, before) << "the scroll's fire arrow struck the enemy";
}

// The player chooses a spell in the hero's spells column and clicks a unit: the spells that act on a
// unit are aimed at units, so the click sends the cast at the unit clicked (packet 51), and the
// server's hero lays the spell on it: the heal and the haste reach the hero himself, the fire arrow
// wounds an enemy and the stun holds him.
TEST_F(BattleOrdersTest, ASpellChosenInTheColumnAndCastAtAUnitActsOnIt)
{
    CBattleScreen* screen = nullptr;
    int32_t heroKey = -1;
    CUnit* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheHero(screen, heroKey, hero));
    struct SCase {
        const char* spell;
        bool atEnemy;
        // Whether the spell took effect on the server's unit, given its hit points before the cast.
        bool (*landed)(CUnit& unit, float before);
    };
    // The heal while the village is at peace (a wounded hero in a fight heals himself), then the
    // enemy's spells, then the haste.
    const SCase cases[] = {
        {"heal", false, [](CUnit& u, float before) { return u.GetDefence().hitPoints >= before + 10.0f; }},
        {"firearrow", true, [](CUnit& u, float before) { return u.GetDefence().hitPoints < before; }},
        {"stun", true, [](CUnit& u, float) { return Carries(u, 25); }},
        {"speed", false, [](CUnit& u, float) { return Carries(u, 33); }},
    };
    ASSERT_NO_FATAL_FAILURE(Wound(*hero));
    ASSERT_NO_FATAL_FAILURE(TeachSenseAndAstral(*hero));
    CUnit* enemy = nullptr;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.spell);
        if (c.atEnemy) {
            // The villagers and the party fall out; the hero walks up to the nearest of them.
            if (enemy == nullptr)
                enemy = FallOutWithVillagers(2, *hero);
            ASSERT_NE(enemy, nullptr);
            ASSERT_NO_FATAL_FAILURE(WalkUpTo(heroKey, *hero, *enemy));
        }
        const int slot = GiveSpell(*hero, heroKey, c.spell);

        // A click on the spell's slot chooses it: it waits for a unit.
        ASSERT_NO_FATAL_FAILURE(ChooseSpell(*screen, slot));
        EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_SPELL_ON_OBJECT);
        EXPECT_EQ(screen->actionSlot, slot);

        // A click on the unit casts it there, and the server's hero lays it on the unit.
        CUnit& target = c.atEnemy ? *enemy : *hero;
        Frame();
        const auto [x, y] = PointOnUnit(target.GetKey());
        ASSERT_GE(x, 0) << "the unit is on the screen";
        const float before = target.GetDefence().hitPoints;
        Mark();
        Click(x, y);
        EXPECT_EQ(Sent(), SBytes().U8(51).I32(slot).I32(heroKey).I32(target.GetKey()).U8(0).bytes);
        EXPECT_EQ(screen->pendingAction, BATTLE_ACTION_NONE);
        bool landed = false;
        for (int i = 0; i < 120 && !landed; ++i) {
            Step();
            landed = c.landed(target, before);
        }
        EXPECT_TRUE(landed) << "the spell acted on the unit clicked";
    }
}

// The player casts a second spell on the hero while the first one's end still plays: the hero takes
// it up when his cast ends, plays it through, and walks where the player clicks next.
TEST_F(BattleOrdersTest, ASecondSpellCastWhileTheFirstEndsIsPlayedThroughAndTheHeroWalksOn)
{
    CBattleScreen* screen = nullptr;
    int32_t heroKey = -1;
    CUnit* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheHero(screen, heroKey, hero));
    ASSERT_NO_FATAL_FAILURE(Wound(*hero));
    ASSERT_NO_FATAL_FAILURE(TeachSenseAndAstral(*hero));
    const int heal = GiveSpell(*hero, heroKey, "heal");
    const int speed = GiveSpell(*hero, heroKey, "speed");
    const float before = hero->GetDefence().hitPoints;
    for (int slot : {heal, speed}) {
        ASSERT_NO_FATAL_FAILURE(ChooseSpell(*screen, slot));
        Frame();
        const auto [x, y] = PointOnUnit(heroKey);
        ASSERT_GE(x, 0) << "the hero is on the screen";
        Click(x, y);
        // The heal lands; the haste is chosen and cast at once, while the heal's end still plays.
        for (int i = 0; i < 120 && slot == heal && hero->GetDefence().hitPoints < before + 10.0f; ++i)
            Step();
    }
    for (int i = 0; i < 120 && !Carries(*hero, 33); ++i)
        Step();
    EXPECT_GE(hero->GetDefence().hitPoints, before + 10.0f) << "the heal landed";
    EXPECT_TRUE(Carries(*hero, 33)) << "the haste landed";

    const CVector start = hero->m_LocalPosition;
    const auto [gx, gy] = OpenGround();
    Click(gx, gy);
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_GT(std::hypot(start.x - hero->m_LocalPosition.x, start.y - hero->m_LocalPosition.y), 1.0f)
        << "the hero walks where the player clicked";
}

// A click on a weapon of the weapons strip asks the server for it (packet 52) and notes it as the
// hero's wanted weapon; the hero takes it up when he stands, and the strip raises it with him.
TEST_F(BattleOrdersTest, AWeaponClickedIsTakenUpByTheServerAndTheStripFollows)
{
    CBattleScreen* screen = nullptr;
    int32_t heroKey = -1;
    CUnit* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheHero(screen, heroKey, hero));
    // A dagger beside his sword, in his hero record and in his hands, as the camp leaves it.
    CPartyHero* record = ServerPlayer()->party.FindHero(heroKey);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->AddWeapon(ServerPlayer()->party.GetItemManager()->CreateItemByName(std::string("dagger.iron"))), nullptr);
    ASSERT_EQ(hero->AddWeapon(g_worldServer.CreateItemByName("dagger.iron")), 1);
    ServerEnd()->SendParty();
    for (int i = 0; i < 5; ++i)
        Step();
    Run("key 0 " + std::to_string(kKeySelect1));
    Frame();
    CUnit* seen = screen->GetSelectedUnits().front();
    ASSERT_EQ(screen->weaponsPanel->GetSlotCount(), 2);
    ASSERT_EQ(seen->currentWeapon, 0);
    ASSERT_EQ(screen->weaponsPanel->GetCurrentSlot(), 0);

    Mark();
    Click(140, 580);
    EXPECT_EQ(Sent(), SBytes().U8(52).I32(heroKey).U8(1).bytes);
    EXPECT_EQ(seen->wantedWeapon, 1);
    EXPECT_EQ(seen->currentWeapon, 0) << "the weapon in hand is the server's to report";
    for (int i = 0; i < 40 && hero->currentWeapon != 1; ++i)
        Step();
    ASSERT_EQ(hero->currentWeapon, 1) << "the standing hero took the dagger up";
    for (int i = 0; i < 5; ++i)
        Step();
    Frame();
    EXPECT_EQ(seen->currentWeapon, 1);
    EXPECT_EQ(screen->weaponsPanel->GetCurrentSlot(), 1) << "the strip raises the dagger";
}

} // namespace
