// What each player sees in the sample hill country: its units and what their perception holds, shared
// with the other players and the zone's heroes; what it is sent by the rules of each game mode;
// the view through a possessed unit's eyes; the shared corpses; and who hears of a death.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/ports/LocalPort.h"
#include "game/HeroesScript.h"
#include "game/ServerFixtures.h"
#include "game/WatchingBrain.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "world/items/Spell.h"
#include "world/magic/WorldSpellCaster.h"

namespace {

class VisibilityTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        // The hills leave room beyond the units' reach (twice their sight) that the beach lacks.
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = Game() + "/res/";
        ASSERT_EQ(server.zoneMap.Map().Load((Game() + "/maps/hills.mpr").c_str()), 1);
        g_settings.resourcesPath = old;
        server.zoneMap.Map().SetLive(true);
        server.brainFactory = [](CUnitServer* half) { return std::make_unique<CWatchingBrain>(half); };
        server.zoneScript = &script;
    }
    void TearDown() override
    {
        // What the script and the test hold goes before the world destroys its objects.
        script.heroes.Clear();
        held.clear();
        WorldServerTest::TearDown();
    }
    // A player accepted through a port of its own, in the world, its zone start behind it.
    CPlayer* Connect(const CVector& view = {30, 30, 0})
    {
        std::vector<CPlayer*> before = server.GetPlayerManager()->GetPlayers();
        ports.push_back(CreateLocalPortPair(server.localConnector));
        server.Tick();
        for (CPlayer* player : server.GetPlayerManager()->GetPlayers()) {
            if (std::find(before.begin(), before.end(), player) != before.end())
                continue;
            player->pendingUpdates = 0;
            End(player)->state = CPlayerServer::kInWorld;
            End(player)->viewPoint = view;
            return player;
        }
        ADD_FAILURE() << "no player accepted";
        return nullptr;
    }
    static CPlayerServer* End(CPlayer* player) { return ServerEnd(*player); }
    CUnit* Own(CPlayer* player, const CVector& at)
    {
        CUnit* unit = MakeUnit(at);
        EXPECT_TRUE(unit->inAIGrid) << "off the map";
        unit->SetOwner(player);
        server.ActivateObject(unit);
        return unit;
    }
    // The observer's perception takes the unit in view (as when it is attacked by it).
    static void See(CUnit* observer, CUnit* unit)
    {
        CWatchingBrain* brain = WatchingBrainOf(unit);
        brain->Attack(observer);
        WatchingBrainOf(observer)->perception.ForceSee(observer, unit);
        brain->aggressionTarget = nullptr;
        brain->action = BrainAction::Idle;
        ASSERT_TRUE(WatchingBrainOf(observer)->perception.IsSeen(unit));
    }
    static std::set<CMapObject*> Sent(CPlayer* player)
    {
        std::set<CMapObject*> sent;
        for (CBaseObject* object : End(player)->described)
            sent.insert(static_cast<CMapObject*>(object));
        return sent;
    }
    static std::set<CBaseObject*> Seen(CPlayer* player)
    {
        std::vector<CBaseObject*> list;
        End(player)->visible.ToList(list);
        return {list.begin(), list.end()};
    }
    CUnit* Dead(const CVector& at)
    {
        CUnit* unit = MakeUnit(at);
        unit->dead = 1;
        return unit;
    }

    CHeroesScript script;
    std::vector<CSharedRef<CLocalPort>> ports;
    std::vector<CInstanceRef<CSpell>> held;
};

TEST_F(VisibilityTest, AUnitsSightDecidesWhatItsPlayerSees)
{
    CPlayer* player = Connect({10, 10, 0});
    CUnit* hero = Own(player, {10, 10, 0});
    const float reach = 2.0f * server.GetSightReach(*hero) + 5.0f;
    CUnit* enemy = MakeUnit({14, 10, 0});
    CUnit* bystander = MakeUnit({10, 10 + reach - 2.0f, 0});
    CUnit* far = MakeUnit({120, 120, 0});
    ASSERT_GT(std::hypot(110.0f, 110.0f), reach);
    See(hero, enemy);
    server.Tick();

    EXPECT_EQ(Seen(player), (std::set<CBaseObject*>{hero, enemy}));
    EXPECT_TRUE(End(player)->KnowsObject(enemy));
    // The units around the player's own are sent ahead of being seen; farther ones are not, even
    // next to the view point.
    EXPECT_EQ(Sent(player), (std::set<CMapObject*>{hero, enemy, bystander}));
    End(player)->viewPoint = far->m_LocalPosition;
    server.Tick();
    EXPECT_EQ(Sent(player).count(far), 0u);
    EXPECT_FALSE(End(player)->KnowsObject(far));
}

TEST_F(VisibilityTest, CandidatesFollowTheGameModeAndDrawVisibleOnly)
{
    // The view point is at the hero; a scout of the player stands far off and sees an enemy there.
    CPlayer* player = Connect({10, 10, 0});
    CUnit* hero = Own(player, {10, 10, 0});
    CUnit* scout = Own(player, {120, 120, 0});
    CUnit* enemy = MakeUnit({124, 120, 0});
    See(scout, enemy);
    // An unseen unit near the view point but beyond the units' reach, hidden in briefings.
    const float reach = 2.0f * server.GetSightReach(*hero) + 5.0f;
    ASSERT_LT(reach, 90.0f);
    CUnit* stranger = MakeUnit({10, 100, 0});
    stranger->SetState(stranger->GetState() | CWorldServer::kHidden);
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stuff, {120, 10, 0});
    record.questName = "idol";
    CMapObject* idol = server.GetObject(server.CreateObjectFromRecord(record));
    ASSERT_NE(idol, nullptr);

    const struct {
        int32_t mode;
        bool visibleOnly;
        std::set<CMapObject*> sent;
    } cases[] = {
        {CWorldServer::kModeGameZone, true, {hero, scout, enemy, idol}},
        {CWorldServer::kModeGameZone, false, {hero, scout, stranger}},
        {CWorldServer::kModeBriefing, true, {hero, scout, enemy, idol}},
        {CWorldServer::kModeMainMenu, true, {hero, stranger}},
    };
    for (const auto& c : cases) {
        server.gameMode = c.mode;
        server.drawVisibleOnly = c.visibleOnly;
        server.Tick();
        EXPECT_EQ(Sent(player), c.sent) << c.mode << " " << c.visibleOnly;
    }
}

TEST_F(VisibilityTest, PlayersShareWhatTheirUnitsSeeAndTheZonesHeroes)
{
    CPlayer* first = Connect();
    CPlayer* second = Connect({100, 30, 0});
    CUnit* one = Own(first, {30, 30, 0});
    CUnit* other = Own(second, {100, 30, 0});
    CUnit* seenByOne = MakeUnit({34, 30, 0});
    CUnit* seenByOther = MakeUnit({104, 30, 0});
    CUnit* hero = MakeUnit({60, 100, 0});
    See(one, seenByOne);
    See(other, seenByOther);
    // A script's group may name a static object too, which every player has with the zone.
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stone, {60, 60, 0});
    CMapObject* rock = server.GetObject(server.CreateObjectFromRecord(record));
    server.BuildStaticBlock();
    ASSERT_EQ(server.staticObjects.count(rock->GetKey()), 1u);
    script.heroes.InsertList({hero, rock});
    server.Tick();

    const std::set<CBaseObject*> all{one, other, seenByOne, seenByOther, hero, rock};
    EXPECT_EQ(Seen(first), all);
    EXPECT_EQ(Seen(second), all);
    // What the other player's unit sees is sent as well; the static object is not sent again.
    EXPECT_EQ(Sent(first).count(seenByOther), 1u);
    EXPECT_EQ(Sent(first).count(rock), 0u);
}

TEST_F(VisibilityTest, APossessedUnitsEyesShowOnlyWhatItSeesForAsLongAsThePossessionLasts)
{
    CPlayer* player = Connect();
    CPlayer* friendly = Connect();
    CUnit* mage = Own(player, {30, 30, 0});
    CUnit* companion = Own(friendly, {40, 30, 0});
    CUnit* possessed = MakeUnit({100, 30, 0});
    CUnit* spied = MakeUnit({104, 30, 0});
    CUnit* corpse = Dead({100, 34, 0});
    See(possessed, spied);
    WatchingBrainOf(possessed)->perception.SeeCorpse(possessed, corpse);

    // The possession of the sample data (its spell lasts two ticks here).
    CSpell* spell = server.spellManager.CreateSpell(std::string("possession"));
    ASSERT_NE(spell, nullptr);
    held.emplace_back(spell);
    spell->effect.duration = 2;
    CWorldSpellCaster(server).CreateMagicEffect(*spell, mage, mage->m_LocalPosition, possessed,
                                                possessed->m_LocalPosition, 0);
    ASSERT_EQ(server.magicEffects.Size(), 1u);

    const std::set<CBaseObject*> through{possessed, spied, corpse};
    const std::set<CBaseObject*> both{mage, companion};
    int possessedTicks = 0;
    for (int i = 0; i < 6; ++i) {
        const bool running = server.magicEffects.Size() == 1;
        server.Tick();
        if (End(player)->viewOverride == possessed->GetKey()) {
            ++possessedTicks;
            EXPECT_TRUE(running);
            EXPECT_EQ(Seen(player), through) << i;
            // The other player does not share the possessed view, nor the possessing player its.
            EXPECT_EQ(Seen(friendly), std::set<CBaseObject*>{companion}) << i;
        } else {
            EXPECT_EQ(End(player)->viewOverride, -1);
            EXPECT_EQ(Seen(player), both) << i;
        }
    }
    // Timer 2, 1 and 0 each show the view; the effect ends when the timer falls below 0.
    EXPECT_EQ(possessedTicks, 3);
    EXPECT_EQ(server.magicEffects.Size(), 0u);
}

TEST_F(VisibilityTest, APlayersUnitsShareTheCorpsesAnyOfThemKnows)
{
    CPlayer* player = Connect();
    CUnit* first = Own(player, {30, 30, 0});
    CUnit* second = Own(player, {60, 30, 0});
    CUnit* fallen = Dead({34, 30, 0});
    CUnit* slain = Dead({64, 30, 0});
    // The first knows one corpse twice (a witnessed death is remembered again when seen): its
    // list is as long as the shared one, yet it lacks the other corpse.
    WatchingBrainOf(first)->perception.SeeCorpse(first, fallen);
    WatchingBrainOf(first)->perception.SeeCorpse(first, fallen);
    WatchingBrainOf(second)->perception.SeeCorpse(second, slain);
    WatchingBrainOf(second)->perception.SeeCorpse(second, fallen);
    server.Tick();

    EXPECT_EQ(Seen(player), (std::set<CBaseObject*>{first, second, fallen, slain}));
    for (CUnit* unit : {first, second}) {
        const auto& known = WatchingBrainOf(unit)->perception.GetKnownCorpses();
        std::set<CMapObject*> corpses;
        for (const auto& ref : known)
            corpses.insert(ref.Get());
        EXPECT_EQ(known.size(), 2u) << unit->GetKey();
        EXPECT_EQ(corpses, (std::set<CMapObject*>{fallen, slain})) << unit->GetKey();
    }
}

TEST_F(VisibilityTest, DeathsAndAcknowledgementsReachOnlyThePlayersWhoSeeTheUnit)
{
    CPlayer* viewer = AddPlayer(1);
    CPlayer* blind = AddPlayer(2);
    CUnit* unit = MakeUnit({30, 30, 0});
    End(viewer)->visible.Insert(unit);
    const int32_t key = unit->GetKey();
    const auto bytes = [key](uint8_t id, int32_t value) {
        server_fixtures::CPacket packet;
        packet.U8(id).I32(key);
        if (id == 11)
            packet.I32(value);
        return packet.bytes;
    };
    server.ReportDeath(unit);
    EXPECT_EQ(TakeSent(viewer), bytes(67, 0));
    EXPECT_TRUE(TakeSent(blind).empty());
    server.BroadcastUnitAck(unit, 7);
    EXPECT_EQ(TakeSent(viewer), bytes(11, 7));
    EXPECT_TRUE(TakeSent(blind).empty());
}

} // namespace
