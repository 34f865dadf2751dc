// Parties deployed as hero units and collected back into their records, their items and experience.
#include <algorithm>
#include <cmath>

#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "game/players/PlayerServer.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/zone/Briefings.h"
#include "world/items/ItemDatabase.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"

namespace {

class WorldServerPartyTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        player = AddPlayer(1);
        ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
        ASSERT_NE(player->party.AddHero("", "F", "Bo"), nullptr);
        player->party.heroes[0].unitKey = 501;
        player->party.heroes[1].unitKey = 502;
    }
    std::vector<CPartyHero*> Records()
    {
        std::vector<CPartyHero*> records;
        for (CPartyHero& hero : player->party.heroes)
            records.push_back(&hero);
        return records;
    }
    CUnit* Unit(int32_t key) { return dynamic_cast<CUnit*>(server.GetUnit(key)); }
    CPlayerServer* End() { return static_cast<CPlayerServer*>(player->GetConnection()); }

    CPlayer* player = nullptr;
};

TEST_F(WorldServerPartyTest, HeroesStandInALineBehindTheEntryPoint)
{
    // Facing +y (a quarter turn about z): the line runs towards -y.
    const float facing = kPi / 2;
    const CQuaternion q{std::cos(facing / 2), 0, 0, std::sin(facing / 2)};
    server.CreateHeroes(player, Records(), {30, 30, 0}, q, nullptr);
    CUnit* first = Unit(501);
    CUnit* second = Unit(502);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(first->m_LocalPosition.x, 30.0f, 0.3f);
    EXPECT_NEAR(first->m_LocalPosition.y, 30.0f, 0.3f);
    EXPECT_NEAR(second->m_LocalPosition.x, 30.0f, 0.3f);
    EXPECT_NEAR(second->m_LocalPosition.y, 28.8f, 0.3f);
    EXPECT_STREQ(first->GetName(), "Ada");
    EXPECT_TRUE(player->OwnsUnit(501));
    // The units know their player: alarms leave them alone, and they go when the player goes.
    EXPECT_EQ(first->GetOwnerPlayer(), server.FindPlayer(1));
    server.ForgetPlayerUnits(*player);
    EXPECT_FALSE(first->HasOwner());
    EXPECT_FALSE(player->OwnsUnit(501));
    first->SetOwner(server.FindPlayer(1));
    EXPECT_TRUE(player->OwnsUnit(501));
    EXPECT_TRUE(first->inAIGrid);
    // The hero's belongings come as copies made in the world.
    ASSERT_NE(first->GetWeapon(0), nullptr);
    EXPECT_EQ(dynamic_cast<CItem*>(first->GetWeapon(0))->GetManager(), &server.itemManager);
    // The zone script puts every hero into its group.
    EXPECT_EQ(server.lastHeroScript, "WorldScript(AddObject( Heroes, GetObjectByID( \"501\" ) )"
                                     "AddObject( Heroes, GetObjectByID( \"502\" ) ))");

    // An object already holding a hero's key is replaced.
    first->SetName("old");
    server.CreateHeroes(player, Records(), {30, 30, 0}, q, nullptr);
    EXPECT_STREQ(Unit(501)->GetName(), "Ada");
    EXPECT_EQ(server.objects.size(), 2u);
}

// A party uploaded by a peer may name a prototype the game lacks: that hero stays out, the game
// goes on and the others deploy.
TEST_F(WorldServerPartyTest, AHeroOfAnUnknownPrototypeIsLeftOut)
{
    player->party.heroes[0].prototype = "";
    player->party.heroes[1].prototype = "no such prototype";
    player->party.AddHero("", "Human Hero", "Cy");
    player->party.heroes[2].unitKey = 503;
    server.DeployParty(player, nullptr, false);
    EXPECT_EQ(Unit(501), nullptr);
    EXPECT_EQ(Unit(502), nullptr);
    ASSERT_NE(Unit(503), nullptr);
    EXPECT_TRUE(player->OwnsUnit(503));
}

TEST_F(WorldServerPartyTest, DeployingOutsideGameAndBriefingZonesMakesNoUnits)
{
    for (int32_t mode : {CWorldServer::kModeMainMenu, CWorldServer::kModeEdge}) {
        server.gameMode = mode;
        End()->viewPoint = {5, 5, 5};
        server.DeployParty(player, nullptr, false);
        EXPECT_TRUE(server.objects.empty()) << mode;
        EXPECT_EQ(End()->viewPoint.x, 5.0f);
    }
    // A respawned player gets its heroes but keeps its view point.
    server.gameMode = CWorldServer::kModeGameZone;
    End()->viewPoint = {5, 5, CWorldServer::kRespawnMark};
    server.tick = 40;
    server.DeployParty(player, nullptr, true);
    EXPECT_NE(Unit(501), nullptr);
    EXPECT_EQ(End()->viewPoint.x, 5.0f);
    EXPECT_EQ(player->gameTimeStamp, 40);
    EXPECT_TRUE(server.zoneScriptRunning);
}

TEST_F(WorldServerPartyTest, CollectingStoresTheHeroesAndRedeployingPutsThemBack)
{
    server.CreateHeroes(player, Records(), {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
    CUnit* ada = Unit(501);
    ASSERT_NE(ada, nullptr);
    ada->m_LocalPosition = {31.25f, 28.75f, 0.0f};
    ada->wantedMovementMode = 3;
    auto* half = dynamic_cast<CUnitServer*>(ada->GetHalf());
    half->GetParams().AddExperience(40.0f);
    const CUnitParams stored = half->GetParams();
    // The second hero died: in a single-player game its record goes, its corpse stays without owner.
    CUnit* bo = Unit(502);
    bo->dead = 1;

    CDeploymentRecord deployment;
    server.CollectParty(player, &deployment);
    EXPECT_EQ(Unit(501), nullptr);
    ASSERT_NE(Unit(502), nullptr);
    EXPECT_FALSE(Unit(502)->HasOwner());
    EXPECT_FALSE(player->OwnsUnit(502));
    ASSERT_EQ(player->party.heroes.size(), 1u);
    CPartyHero& hero = player->party.heroes[0];
    EXPECT_EQ(hero.movementMode, 3);
    EXPECT_FLOAT_EQ(hero.params.experience, stored.experience);
    EXPECT_FLOAT_EQ(hero.params.pendingExperience, stored.pendingExperience);
    ASSERT_FALSE(hero.weapons.empty());
    EXPECT_EQ(hero.weapons[0]->GetManager(), player->party.GetItemManager());
    ASSERT_EQ(deployment.size(), 1u);
    EXPECT_EQ(deployment[0].unitKey, 501);
    EXPECT_EQ(deployment[0].position.x, 31.25f);

    server.CreateHeroes(player, Records(), {30, 30, 0}, CQuaternion{1, 0, 0, 0}, &deployment);
    ASSERT_NE(Unit(501), nullptr);
    EXPECT_NEAR(Unit(501)->m_LocalPosition.x, 31.25f, 0.3f);
    EXPECT_NEAR(Unit(501)->m_LocalPosition.y, 28.75f, 0.3f);
    EXPECT_EQ(Unit(501)->wantedMovementMode, 3);
}

TEST_F(WorldServerPartyTest, NetworkGamesKeepDeadHeroesRebuiltFromTheirCorpses)
{
    server.connectionMode = CWorldServer::kConnectionHost;
    server.CreateHeroes(player, Records(), {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
    Unit(502)->dead = 1;
    server.CollectParty(player, nullptr);
    EXPECT_EQ(player->party.heroes.size(), 2u);
    EXPECT_FALSE(player->party.heroes[1].weapons.empty());
}

TEST_F(WorldServerPartyTest, QuestItemsGoToThePlayerOnlyWhereTheZoneNeedsThem)
{
    const struct {
        int32_t mode;
        const char* zone;
        bool handed;
    } cases[] = {
        {CWorldServer::kModeGameZone, "island", true},
        {CWorldServer::kModeGameZone, "ISLAND", true},
        {CWorldServer::kModeGameZone, "cave", false},
        {CWorldServer::kModeBriefing, "cave", true},
    };
    for (const auto& c : cases) {
        server.gameMode = c.mode;
        server.zoneName = c.zone;
        player->party.inventory.clear();
        player->ClearItems();
        CItem* key = player->party.GetItemManager()->CreateItemByName(std::string("old_key"));
        ASSERT_NE(key, nullptr);
        CItem* potion = player->party.GetItemManager()->CreateItemByName(std::string("healing potion"));
        player->party.inventory.emplace_back(key);
        player->party.inventory.emplace_back(potion);
        server.HandOverPartyItems(*player);
        EXPECT_EQ(player->items.size(), c.handed ? 1u : 0u) << c.zone;
        EXPECT_EQ(player->party.inventory.size(), c.handed ? 1u : 2u) << c.zone;
        EXPECT_EQ(player->party.inventory.back().Get(), potion);
    }
    // Collecting gives the handed items back to the party.
    server.gameMode = CWorldServer::kModeBriefing;
    server.zoneLoaded = false;
    server.CollectParty(player, nullptr);
    EXPECT_EQ(player->party.inventory.size(), 2u);
    EXPECT_TRUE(player->items.empty());
}

TEST_F(WorldServerPartyTest, ExperienceIsSharedAmongLivingHumanHeroes)
{
    server.CreateHeroes(player, Records(), {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
    TakeSent(player);
    auto total = [](const CUnitParams& params) { return params.experience + params.pendingExperience; };
    auto unitTotal = [&](int32_t key) {
        return total(dynamic_cast<CUnitServer*>(Unit(key)->GetHalf())->GetParams());
    };
    const float before = unitTotal(501);
    const float recordBefore = total(player->party.heroes[0].params);
    Unit(502)->dead = 1;
    server.GiveExperience(player, 30.0f);
    // The whole amount goes to the one living hero; unit and record grow alike.
    const float gained = unitTotal(501) - before;
    EXPECT_GT(gained, 0.0f);
    EXPECT_FLOAT_EQ(total(player->party.heroes[0].params) - recordBefore, gained);
    // Packet 21 with the share.
    EXPECT_EQ(TakeSent(player), (std::vector<uint8_t>{21, 0x00, 0x00, 0xF0, 0x41}));

    // No living human hero: nothing is given or sent.
    Unit(501)->dead = 1;
    server.GiveExperience(player, 30.0f);
    EXPECT_TRUE(TakeSent(player).empty());
    EXPECT_EQ(server.CountLivingHeroes(1), -1);
    EXPECT_EQ(server.CountLivingHeroes(9), 0);
}

// Only a briefing zone's deployment brings the mercenaries' briefings up to date.
TEST_F(WorldServerPartyTest, DeployingInABriefingZoneUpdatesTheMercenaryBriefings)
{
    // A hired mercenary outside the party offers its first briefing.
    const std::string value = CBriefings::BriefingValue(1, 1);
    player->party.values.Set(CBriefings::HireValue(1), 1.0f);
    for (int32_t mode : {CWorldServer::kModeGameZone, CWorldServer::kModeBriefing}) {
        server.gameMode = mode;
        player->party.values.Set(value, 0.0f);
        server.DeployParty(player, nullptr, false);
        EXPECT_EQ(player->party.values.Get(value), mode == CWorldServer::kModeBriefing ? 1.0f : 0.0f) << mode;
        server.CollectParty(player, nullptr);
    }
}

// A briefing's items reach the player's own items, as its client hears of them, and its remove
// list takes the quest item that deployment moved from the party to the player.
TEST_F(WorldServerPartyTest, BriefingsGiveAndTakeThePlayersItems)
{
    LoadQuestDatabase(Game() + "/res/");
    server.zoneName = "island";
    CItem* key = player->party.GetItemManager()->CreateItemByName(std::string("old_key"));
    ASSERT_NE(key, nullptr);
    const int32_t keyId = key->GetItemTag().value;
    player->party.inventory.emplace_back(key);
    server.HandOverPartyItems(*player);
    ASSERT_TRUE(player->HasQuestItem(keyId));

    const std::string receive = "b.OldKey receive.1";
    const std::string complete = "b.OldKey complete.1";
    player->party.values.Set(receive, 1.0f);
    player->party.values.Set(complete, 1.0f);
    server.CompleteBriefing(1, receive);
    ASSERT_EQ(player->items.size(), 2u);
    EXPECT_EQ(player->items.back()->GetPrototype()->name, "healing potion");
    EXPECT_TRUE(player->party.inventory.empty());

    server.CompleteBriefing(1, complete);
    EXPECT_FALSE(player->HasQuestItem(keyId));
    ASSERT_EQ(player->items.size(), 1u);
    EXPECT_EQ(player->items.front()->GetPrototype()->name, "healing potion");
}

// A deployed hero's wand stands for the wand of its record: a spent charge reaches that copy and
// the player's client, though the two are numbered apart.
TEST_F(WorldServerPartyTest, ADeployedHerosSpentChargeReachesItsRecordsCopy)
{
    CItemManager* items = player->party.GetItemManager();
    CItem* wand = items->CreateItemByName(std::string("wand"));
    ASSERT_NE(wand, nullptr);
    CItem* recorded = player->party.heroes[0].AddQuickItem(wand);
    ASSERT_NE(recorded, nullptr);
    // Items the world made before: its numbers and the party's part ways.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(server.CreateItemByName("healing potion"), nullptr);
    server.CreateHeroes(player, Records(), {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
    CUnit* ada = Unit(501);
    ASSERT_NE(ada, nullptr);
    auto* carried = dynamic_cast<CItem*>(ada->GetQuickItem(0));
    ASSERT_NE(carried, nullptr);
    // The party's own item under the carried wand's key, if any, is not its copy.
    CItem* namesake = dynamic_cast<CItem*>(items->FindInstant(carried->GetKey()));
    const float namesakeCharge = namesake != nullptr ? namesake->charge : 0.0f;
    ASSERT_NE(namesake, recorded);

    const float full = carried->charge;
    ASSERT_GT(full, 5.0f);
    dynamic_cast<CUnitServer*>(ada->GetHalf())->SpendItemCharge(carried, 5.0f);
    EXPECT_FLOAT_EQ(recorded->charge, full - 5.0f);
    EXPECT_NE(std::find(player->recharging.begin(), player->recharging.end(), recorded->GetKey()),
              player->recharging.end())
        << "the client hears of the copy's charge";
    if (namesake != nullptr) {
        EXPECT_EQ(namesake->charge, namesakeCharge);
    }
}

// What a corpse leaves goes to the looting player's items (which tell its client), not to the party.
TEST_F(WorldServerPartyTest, LootGoesToThePlayersItems)
{
    CUnit* corpse = MakeUnit({20, 20, 0});
    ASSERT_NE(corpse, nullptr);
    corpse->AddInventoryItem(server.CreateItemByName("healing potion"));
    ASSERT_TRUE(server.LootUnit(*corpse, *player));
    // The villager's prototype may add items of its own.
    EXPECT_TRUE(std::any_of(player->items.begin(), player->items.end(),
                            [](const auto& item) { return item->GetPrototype()->name == "healing potion"; }));
    EXPECT_TRUE(player->party.inventory.empty());
}

} // namespace
