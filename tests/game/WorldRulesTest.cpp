// The players' world rules on the sample island: the zone's bounds for orders, the danger level and
// hero group of the status packet, the party resend of network games and the console's
// "partyresend", and the fall of a network game's lone hero.
#include <cmath>
#include <cstring>
#include <limits>

#include "ai/brain/UnitBrain.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/CombatOptions.h"
#include "runtime/ConsoleStream.h"
#include "runtime/GameRules.h"
#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "game/players/PlayerServer.h"
#include "game/server/ServerConsoleCommands.h"
#include "game/ServerFixtures.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/zone/Hoover.h"
#include "game/WatchingBrain.h"
#include "world/items/Item.h"

namespace {

class WorldRulesTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = [](CUnitServer* half) { return std::make_unique<CWatchingBrain>(half); };
        player = AddPlayer(1);
    }
    CPlayerServer* End() { return static_cast<CPlayerServer*>(player->GetConnection()); }
    CUnit* Unit(int32_t key) { return AsUnit(server.GetUnit(key)); }
    // A party of one hero, deployed in a network game with the player in the world.
    CUnit* DeployLoneHero()
    {
        server.connectionMode = CWorldServer::kConnectionHost;
        EXPECT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
        player->party.heroes[0].unitKey = 501;
        // A network game hands the player the whole party inventory.
        player->party.inventory.emplace_back(
            player->party.GetItemManager()->CreateItemByName(std::string("healing potion")));
        server.DeployParty(player, nullptr, false);
        End()->state = CPlayerServer::kInWorld;
        End()->deployed = true;
        TakeSent(player);
        return Unit(501);
    }

    CPlayer* player = nullptr;
};

TEST_F(WorldRulesTest, OrderPointsMustLieInTheLoadedZone)
{
    const CAIMap& map = server.zoneMap.Map();
    const float w = static_cast<float>(map.GetWidth()) * 0.5f;
    const float h = static_cast<float>(map.GetHeight()) * 0.5f;
    ASSERT_GT(w, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        CVector point;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},           {{w - 0.01f, h - 0.01f, 40}, true}, {{w, 1, 0}, false},
        {{1, h, 0}, false},          {{-0.01f, 1, 0}, false},            {{1, -0.01f, 0}, false},
        {{nan, 1, 0}, false},        {{1, nan, 0}, false},               {{1, 1, inf}, false},
        {{-inf, 1, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server.IsPointInZone(c.point), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
    // Without a loaded zone nothing can be aimed at.
    CWorldServer empty;
    EXPECT_FALSE(empty.IsPointInZone({1, 1, 0}));
}

TEST_F(WorldRulesTest, StatusPacketCarriesTheDangerLevel)
{
    CUnit* own = MakeUnit({30, 30, 0}, 600);
    CUnit* enemy = MakeUnit({33, 30, 0}, 601);
    own->SetOwner(player);
    SetPerception(own, 3.0f);
    End()->visible.InsertList({enemy, own});
    auto status = [&]() {
        End()->SendStatus(false);
        return TakeSent(player);
    };
    auto packet = [](uint8_t danger) {
        return std::vector<uint8_t>{96,   0,    0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x58, 2, 0, 0,
                                    0x59, 2,    0,    0,    danger, 0,  0, 0, 0, 0, 0,    0};
    };
    EXPECT_EQ(status(), packet(0));
    EXPECT_EQ(End()->danger, 0);
    // An enemy about to notice one of the player's units.
    float values[5] = {3.0f, 3.0f, 1.5f, 3.0f, 3.0f};
    std::memcpy(own->perception, values, sizeof values);
    EXPECT_EQ(status(), packet(1));
    EXPECT_EQ(server.GetDangerLevel(player), 1);
    // A visible unit that takes the combat stance: a fight.
    dynamic_cast<CUnitServer*>(enemy->GetHalf())->SetCombatStance(true);
    EXPECT_EQ(status(), packet(2));
    EXPECT_EQ(server.GetDangerLevel(player), 2);
    // A dead one counts no more.
    enemy->dead = 1;
    EXPECT_EQ(status(), packet(1));
}

TEST_F(WorldRulesTest, AnEnemyAttackingAVisibleUnitMeansDanger)
{
    CUnit* own = MakeUnit({30, 30, 0}, 600);
    CUnit* enemy = MakeUnit({60, 30, 0}, 601);
    own->SetOwner(player);
    SetPerception(own, 3.0f);
    End()->visible.Insert(own);
    CWatchingBrain* attacker = WatchingBrainOf(enemy);
    attacker->Attack(own);
    // The attacked unit keeps the attacker in view.
    WatchingBrainOf(own)->perception.ForceSee(own, enemy);
    ASSERT_TRUE(WatchingBrainOf(own)->perception.IsSeen(enemy));
    const uint32_t bit = 1u << player->playerId;
    const struct {
        uint32_t sides;
        uint32_t filter;
        bool attacking;
        int32_t danger;
    } cases[] = {
        {bit, 0xFFFFFFFF, true, 2},
        {bit, 0xFFFFFFFF, false, 0}, // its aggression aims elsewhere
        {0, 0xFFFFFFFF, true, 0},    // not the player's enemy
        {bit, ~bit, true, 0},        // the player's bit filtered out
    };
    for (const auto& c : cases) {
        enemy->hostileSides = c.sides;
        enemy->hostileFilter = c.filter;
        attacker->aggressionTarget = c.attacking ? static_cast<CMapObject*>(own) : enemy;
        EXPECT_EQ(server.AssessDanger(*player, {own}), c.danger) << c.sides << " " << c.filter << " " << c.attacking;
    }
}

TEST_F(WorldRulesTest, PartyResendRunsInNetworkGameZonesOnceTheDangerIsOver)
{
    CUnit* hero = DeployLoneHero();
    ASSERT_NE(hero, nullptr);
    SetPerception(hero, 3.0f);
    ASSERT_FALSE(player->items.empty());
    const size_t held = player->items.size();
    server_fixtures::CNetLogCapture log;
    log.Take(); // what earlier tests left in the stream
    // The countdown falls in the per-player update; danger holds the resend back.
    End()->resendCountdown = 2;
    SetPerception(hero, 1.0f);
    End()->danger = 1;
    for (int i = 0; i < 3; ++i)
        server.PlayerUpdate(*player);
    EXPECT_LE(End()->resendCountdown, 0);
    EXPECT_TRUE(log.Take().empty());
    SetPerception(hero, 3.0f);
    server.PlayerUpdate(*player); // the status packet finds the danger over
    server.PlayerUpdate(*player);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Resending party of player 1"});
    EXPECT_GE(End()->resendCountdown, 900);
    // The player keeps its items; the party inventory held them only for the send.
    EXPECT_EQ(player->items.size(), held);
    EXPECT_TRUE(player->party.inventory.empty());

    // Outside game zones, or in a local game, the countdown stands still.
    for (auto [mode, connection] : {std::pair{CWorldServer::kModeBriefing, CWorldServer::kConnectionHost},
                                    std::pair{CWorldServer::kModeGameZone, 1}}) {
        server.gameMode = mode;
        server.connectionMode = connection;
        End()->resendCountdown = 5;
        server.PlayerUpdate(*player);
        EXPECT_EQ(End()->resendCountdown, 5);
    }
}

TEST_F(WorldRulesTest, ConsolePartyResendSendsPlayerZerosParty)
{
    server_fixtures::CNetLogCapture log;
    log.Take();
    // No player 0: nothing.
    ConsolePartyResend(server, {});
    EXPECT_TRUE(log.Take().empty());
    player->playerId = 0;
    DeployLoneHero();
    log.Take(); // the hero's zone is none of the map list's
    // Not in the world: nothing either.
    End()->state = CPlayerServer::kOutOfWorld;
    ConsolePartyResend(server, {});
    EXPECT_TRUE(TakeSent(player).empty());
    End()->state = CPlayerServer::kInWorld;
    ConsolePartyResend(server, {});
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Resending party of player 0"});
    const std::vector<uint8_t> sent = TakeSent(player);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 128);
}

TEST_F(WorldRulesTest, ALoneHeroFallsLeavesItsGoodsAndComesBackUnderANewKey)
{
    CUnit* fallen = DeployLoneHero();
    ASSERT_NE(fallen, nullptr);
    player->party.money = 1000;
    const size_t held = player->items.size();
    ASSERT_GT(held, 0u);
    // The fallen hero had seen a corpse.
    CUnit* villager = MakeUnit({40, 40, 0}, 700);
    villager->dead = 1;
    WatchingBrainOf(fallen)->perception.SeeCorpse(fallen, villager);
    // Experience above the hero's start, and a wound.
    CPartyHero& record = player->party.heroes[0];
    auto* half = dynamic_cast<CUnitServer*>(fallen->GetHalf());
    const float start = half->GetParams().experience + half->GetParams().pendingExperience;
    half->GetParams().AddExperienceRaw(500.0f);
    fallen->dead = 1;

    End()->OnLeaderLost();

    // A tenth of the money is lost; packet 11 tells of the fall.
    EXPECT_EQ(player->party.money, 900);
    // The hero comes back a million keys on, healed, less a tenth of what it gained.
    const int32_t newKey = 1000501;
    EXPECT_EQ(record.unitKey, newKey);
    const float total = record.params.experience + record.params.pendingExperience;
    const float gained = start + 500.0f - g_unitsDatabase.FindHeroTemplate("Human Hero")->freeExperience;
    EXPECT_NEAR(total, start + 500.0f - 0.1f * std::max(0.0f, gained), 0.01f);
    CUnit* hero = Unit(newKey);
    ASSERT_NE(hero, nullptr);
    EXPECT_FALSE(hero->IsDead());
    EXPECT_TRUE(player->OwnsUnit(newKey));
    EXPECT_EQ(End()->viewPoint.z, CWorldServer::kRespawnMark);
    EXPECT_TRUE(End()->deployed);
    // The corpse stays, without owner, holding the lost money and the held items for looting.
    ASSERT_EQ(Unit(501), fallen);
    EXPECT_FALSE(fallen->HasOwner());
    EXPECT_NE(fallen->GetState() & CHoover::kLootStored, 0u);
    ASSERT_EQ(server.storedLoot.size(), 1u);
    EXPECT_EQ(server.storedLoot[0].objectId, 501);
    EXPECT_EQ(server.storedLoot[0].money, 100);
    EXPECT_EQ(server.storedLoot[0].items.size(), held);
    // The new unit knows the corpses the fallen one knew, and the fallen one, once each.
    const auto& known = WatchingBrainOf(hero)->perception.GetKnownCorpses();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].Get(), villager);
    EXPECT_EQ(known[1].Get(), fallen);
    // The status packet's hero group shows the corpse whose goods the player may take.
    std::vector<int32_t> group;
    server.CollectHeroGroup(*player, group);
    EXPECT_EQ(group, std::vector<int32_t>{501});
    SetPerception(hero, 3.0f);
    End()->visible.Clear();
    TakeSent(player);
    End()->SendStatus(true);
    EXPECT_EQ(TakeSent(player), (std::vector<uint8_t>{96, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                      0xF5, 0x01, 0, 0}));
    // Looting it hands over the stored goods.
    CPlayer* other = AddPlayer(2);
    EXPECT_TRUE(server.LootUnit(*fallen, *other));
    EXPECT_EQ(other->party.money, 100);
    EXPECT_TRUE(server.storedLoot.empty());
}

TEST_F(WorldRulesTest, TheHeroGroupIsEmptyOutsideNetworkGamesAndForLargerParties)
{
    CUnit* corpse = MakeUnit({40, 40, 0}, 700);
    corpse->dead = 1;
    server.StoreLoot(700, 5, {});
    ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
    std::vector<int32_t> group{1, 2};
    server.CollectHeroGroup(*player, group);
    EXPECT_TRUE(group.empty()); // a local game
    server.connectionMode = CWorldServer::kConnectionHost;
    server.CollectHeroGroup(*player, group);
    EXPECT_EQ(group, std::vector<int32_t>{700});
    ASSERT_NE(player->party.AddHero("", "F", "Bo"), nullptr);
    server.CollectHeroGroup(*player, group);
    EXPECT_TRUE(group.empty());
}

TEST_F(WorldRulesTest, HeroesTakePlayerOrdersAndKeepTheirLeadersInGameZones)
{
    server.brainFactory = MakeUnitBrain;
    ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
    ASSERT_NE(player->party.AddHero("", "F", "Bo"), nullptr);
    player->party.heroes[0].unitKey = 501;
    player->party.heroes[1].unitKey = 502;
    player->party.heroes[1].leaderKey = 501;
    std::vector<CPartyHero*> records{&player->party.heroes[0], &player->party.heroes[1]};
    for (int32_t mode : {CWorldServer::kModeBriefing, CWorldServer::kModeGameZone}) {
        server.gameMode = mode;
        server.CreateHeroes(player, records, {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
        // Every hero's brain is there at once, with the Player motivation.
        CPlayerMotivationLink* follower = server.FindPlayerMotivation(Unit(502));
        ASSERT_NE(follower, nullptr);
        ASSERT_NE(server.FindPlayerMotivation(Unit(501)), nullptr);
        EXPECT_EQ(follower->GetLeader(), mode == CWorldServer::kModeGameZone ? Unit(501) : nullptr) << mode;
    }
    // Collecting keeps who follows whom.
    player->party.heroes[1].leaderKey = -1;
    player->party.heroes[0].leaderKey = 77;
    server.CollectParty(player, nullptr);
    EXPECT_EQ(player->party.heroes[0].leaderKey, -1);
    EXPECT_EQ(player->party.heroes[1].leaderKey, 501);
}

class WatchedItemsTest : public server_fixtures::ServerProtocolTest {};

TEST_F(WatchedItemsTest, TheTickDropsWatchedItemsThatAreGoneUnlessPaused)
{
    Connect();
    CPlayer* player = ServerPlayer();
    player->recharging = {12345};
    server.SetPaused(true);
    Step();
    EXPECT_EQ(player->recharging, std::vector<int32_t>{12345});
    server.SetPaused(false);
    Step();
    EXPECT_TRUE(player->recharging.empty());
}

TEST_F(WorldRulesTest, HeroItemsStandForTheirRecordItems)
{
    ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
    CPartyHero& record = player->party.heroes[0];
    record.unitKey = 501;
    CItem* potion = player->party.GetItemManager()->CreateItemByName(std::string("healing potion"));
    ASSERT_NE(potion, nullptr);
    potion->SetCount(3);
    record.quickItems.emplace_back(potion);
    ASSERT_FALSE(record.weapons.empty());
    server.CreateHeroes(player, {&record}, {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
    CUnit* hero = Unit(501);
    ASSERT_NE(hero, nullptr);
    // Every copy the unit got knows the record item it was made from.
    auto* weapon = dynamic_cast<CItem*>(hero->GetWeapon(0));
    auto* quick = dynamic_cast<CItem*>(hero->GetQuickItem(0));
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(weapon->ownerRef.Get(), nullptr);
    EXPECT_EQ(weapon->ownerRef.Get()->key, record.weapons[0]->GetKey());
    EXPECT_EQ(quick->ownerRef.Get()->key, potion->GetKey());
    // Using the quick item up uses the record's item up alike.
    server.ConsumeItem(hero, quick);
    EXPECT_EQ(quick->GetCount(), 2);
    EXPECT_EQ(potion->GetCount(), 2);
    // Bringing the record up to date ties the unit's items to the new record items.
    server.UpdatePartyFromUnits(*player);
    ASSERT_EQ(record.quickItems.size(), 1u);
    EXPECT_EQ(quick->ownerRef.Get()->key, record.quickItems[0]->GetKey());
    EXPECT_EQ(weapon->ownerRef.Get()->key, record.weapons[0]->GetKey());
    // A unit of no player uses only its own item.
    hero->SetOwner(nullptr);
    server.ConsumeItem(hero, quick);
    EXPECT_EQ(quick->GetCount(), 1);
    EXPECT_EQ(record.quickItems[0]->GetCount(), 2);
}

} // namespace
