// A game on the sample island played through the battle screen with the real server world, the
// in-process client world, the game flow and the interface root: a new game starts on the beach
// with its hero selected and drawn in the unit panel, the minimap showing the beach's own map; the
// hero walks to the bandit's camp, fights him with aimed blows until he falls, loots his body and
// casts his spell; the camp's quest follows the fight in the quest log.
#include <gtest/gtest.h>

#include <algorithm>

#include "NewGameFixture.h"
#include "PacketBytes.h"
#include "game/players/PlayerClient.h"
#include "support/FramePatch.h"
#include "ui/game/BattlePanels.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "world/items/Item.h"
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
    // the panel's blue; the map picture fills the disc on the side of the map (the camera looks at
    // the beach's south-west corner).
    const std::vector<uint8_t> rgb = harness.FrameRgb();
    int lit = 0;
    for (int y = 20; y < 180; y += 2)
        for (int x = 60; x < 170; x += 2) {
            const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            lit += rgb[at] + rgb[at + 1] + rgb[at + 2] > 350 && rgb[at] > rgb[at + 2] + 40 ? 1 : 0;
        }
    EXPECT_GT(lit, 150) << "the hero's figure in the portrait";
    EXPECT_GT(PixelBrightness(harness.PixelAt(725, 50)), 90) << std::hex << harness.PixelAt(725, 50);
    // Outside the map the panel's see-through background dims the world behind it.
    EXPECT_LT(PixelBrightness(harness.PixelAt(672, 110)), PixelBrightness(harness.PixelAt(600, 200)))
        << std::hex << harness.PixelAt(672, 110);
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
    void Key(int scan) { Run("key 0 " + std::to_string(scan)); }
    void Click(int x, int y)
    {
        Run("mouse " + std::to_string(x) + " " + std::to_string(y));
        Run("click " + std::to_string(x) + " " + std::to_string(y));
    }
    // The screen point of the world's ground nearest the goal, over the open middle of the screen
    // where no unit stands in the way.
    std::pair<int, int> GroundToward(const CVector& goal)
    {
        std::pair<int, int> best{400, 300};
        float nearest = 1e30f;
        for (int y = 200; y <= 420; y += 20)
            for (int x = 60; x <= 740; x += 20) {
                if (g_worldClient.PickUnitAt(x, y) != nullptr)
                    continue;
                const float d = Distance2(g_worldClient.ScreenToWorld(x, y), goal);
                if (d < nearest) {
                    nearest = d;
                    best = {x, y};
                }
            }
        return best;
    }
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
            EXPECT_EQ(harness.PixelAt(static_cast<int>(sx), static_cast<int>(sy)), 0xFF0000u) << x << " " << y;
        }
    }
    int m_Mark = 0;
};

TEST_F(BattleFightTest, TheHeroWalksToTheBanditFightsHimAndCasts)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    const int32_t hero = screen->GetSelectedUnits().front()->GetKey();
    CUnit* serverHero = ServerUnit(hero);
    CUnit* bandit = ServerUnit(kBanditKey);
    ASSERT_NE(serverHero, nullptr);
    ASSERT_NE(bandit, nullptr);
    Key(kKeyTrack);

    // The walk: clicks on the ground towards the bandit, who guards his camp beyond the door in the
    // ridge; each sends one move (packet 48) for the selected hero to the point under the pointer.
    for (int leg = 0; leg < 20 && Distance2(serverHero->m_LocalPosition, bandit->m_LocalPosition) > 49.0f; ++leg) {
        Frame();
        const auto [x, y] = GroundToward(bandit->m_LocalPosition);
        const CVector point = g_worldClient.ScreenToWorld(x, y);
        Mark();
        Click(x, y);
        ASSERT_EQ(Sent(), SBytes().U8(48).I32(1).I32(hero).I32(0).F32(point.x).F32(point.y).F32(point.z).bytes);
        for (int i = 0; i < 40; ++i)
            Step();
    }
    ASSERT_LT(Distance2(serverHero->m_LocalPosition, bandit->m_LocalPosition), 49.0f) << "the hero reached the camp";

    // The attack, aimed at the body: X held while the bandit is clicked gives packet 49 with part 1.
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
        if (attacked)
            EXPECT_EQ(sent, SBytes().U8(49).I32(1).I32(hero).I32(0).I32(1).I32(kBanditKey).bytes);
    }
    ASSERT_TRUE(attacked) << "the bandit was clicked";
    // The bandit guards his camp and strikes back: some of his blows get past the hero's defence.
    const int16_t fresh = serverHero->summary.hitPoints;
    int16_t lowest = fresh;
    for (int i = 0; i < 3000 && !bandit->IsDead() && !serverHero->IsDead(); ++i) {
        Step();
        lowest = std::min(lowest, serverHero->summary.hitPoints);
    }
    ASSERT_FALSE(serverHero->IsDead());
    EXPECT_LT(lowest, fresh) << "the bandit never wounded the hero";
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
        if (looted)
            EXPECT_EQ(sent, SBytes().U8(54).I32(1).I32(hero).I32(0).I32(101013).I32(-1).I32(kBanditKey).bytes);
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

    // The hero's spell from the spells panel, cast at once (Ctrl with spell1): the heal aims at
    // the hero himself.
    Frame();
    Mark();
    harness.Root().OnKeyDown(0, 1, kKeyControl);
    Key(kKeySpell1);
    harness.Root().OnKeyUp(0, 1, kKeyControl | 0xC000);
    const std::vector<uint8_t> cast = Sent();
    ASSERT_FALSE(cast.empty()) << "the spell was cast";
    if (cast[0] == 51)
        EXPECT_EQ(cast, SBytes().U8(51).I32(0).I32(hero).I32(hero).U8(0).bytes);
    else
        EXPECT_EQ(cast[0], 50);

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

// The quest log drawn over a fresh beach with the camp's quest as the fight leaves it, set through
// the player's server end as the zone script sets it: pinned.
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
    EXPECT_EQ(harness.FrameChecksum(), 0xBD64C713u) << std::hex << harness.FrameChecksum();
    ExpectQuestLogDrawn(*questLog);
}

} // namespace
