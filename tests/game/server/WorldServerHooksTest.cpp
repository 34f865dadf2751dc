// The fighting hooks of the server world: what steals, traps, deaths and player orders ask of it,
// in a real server world on the sample installation with real brains.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/ZoneScript.h"
#include "world/rules/DamageRecord.h"
#include "world/objects/statics/TrapObject.h"

namespace {

// A zone script that keeps what it is given to run.
class CRecordingZoneScript : public CZoneScript {
public:
    bool LoadFile(const std::string&) override { return true; }
    void GetError(CScriptError&) const override {}
    bool Load(const std::string& text, int) override
    {
        texts.push_back(text);
        return true;
    }
    std::vector<std::string> texts;
};

// A blow over the whole body, weak enough to leave the unit alive.
CDamageRecord WholeBodyBlow(float power)
{
    CDamageRecord blow;
    for (float& amount : blow.amounts)
        amount = 0.0f;
    blow.amounts[kDamageGeneral] = 1.0f;
    blow.power = power;
    blow.attackValue = power;
    blow.armourFactor = 0.0f;
    blow.location = 6;
    return blow;
}

class WorldServerHooksTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
        server.zoneScript = &script;
    }
    CUnit* Place(const CVector& at, int32_t side, const char* prototype = "unhuma Villager")
    {
        CUnit* unit = MakeUnit(at, -1, prototype);
        if (unit == nullptr)
            return nullptr;
        unit->SetSide(side);
        // Awake, as units near a player's are.
        server.ActivateObject(unit);
        return unit;
    }
    // One advance of the world (its players, which have no ports here, stay out of it).
    void Step() { server.WorldUpdate(false); }
    // Ticks the world until the unit's order has been taken and has ended; false when it never did.
    bool RunOrder(CUnit* unit, int limit = 100)
    {
        bool taken = false;
        for (int i = 0; i < limit; ++i) {
            Step();
            const OrderType type = Half(unit)->GetCurrentOrder().type;
            taken = taken || (type != OrderType::Stop && type != OrderType::None);
            if (taken && (type == OrderType::Stop || type == OrderType::None))
                return true;
        }
        return false;
    }
    // Moves a unit through the AI's object grid, as walking does.
    void MoveTo(CUnit* unit, const CVector& at)
    {
        CAIObjectGrid& grid = server.zoneMap.Map().GetObjectGrid();
        grid.Remove(unit);
        unit->m_LocalPosition = at;
        grid.Insert(unit);
    }

    CRecordingZoneScript script;
};

} // namespace

TEST_F(WorldServerTest, AWholeBodyBlowHurtsAZonePlacedUnit)
{
    CUnit* unit = MakeUnit({30.0f, 30.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    // It starts whole, its body shared out over its parts.
    const float before = unit->GetDefence().hitPoints;
    EXPECT_EQ(before, unit->GetDefence().maxHitPoints);
    ASSERT_GT(before, 0.0f);
    server.DeliverDamage(*unit, WholeBodyBlow(5.0f), nullptr, nullptr);
    EXPECT_LT(unit->GetDefence().hitPoints, before);
    EXPECT_FALSE(unit->IsDead());
}

TEST_F(WorldServerHooksTest, AStealHandsTheGoodsOverOrMarksTheAttack)
{
    struct SCase {
        const char* name;
        uint8_t thiefSkill;
        uint8_t targetSkill;
        const char* target;
        bool carries;  // the target holds an item to take
        bool item;     // the thief's player gets that item
        bool goods;    // the player gets the target's goods
        bool marked;   // the target turns on the thief's side
    };
    const SCase cases[] = {
        {"takes the carried item", 50, 0, "unhuma Villager", true, true, false, false},
        {"nothing carried: the goods", 50, 0, "unhuma Bandit", false, false, true, false},
        {"caught: an attack", 0, 50, "unhuma Villager", true, false, false, true},
    };
    float x = 30.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer* player = AddPlayer(0);
        CUnit* thief = Place({x, 30.0f, 0.0f}, 0);
        CUnit* target = Place({x + 1.0f, 30.0f, 0.0f}, 1, c.target);
        x += 10.0f;
        ASSERT_NE(thief, nullptr);
        ASSERT_NE(target, nullptr);
        thief->SetOwner(player);
        Half(thief)->GetParams().useSkills[USE_SKILL_SCIENCE] = c.thiefSkill;
        Half(target)->GetParams().useSkills[USE_SKILL_SCIENCE] = c.targetSkill;
        target->SetHostileSides(0);
        if (c.carries)
            target->AddInventoryItem(server.CreateItemByName("healing potion"));
        const size_t itemsBefore = player->items.size();
        const size_t inventoryBefore = player->party.inventory.size();
        Step(); // the brains

        Half(thief)->OrderSteal(target, false);
        ASSERT_TRUE(RunOrder(thief));
        // The taken item and the looted goods both reach the player's own items.
        EXPECT_EQ(player->items.size() > itemsBefore, c.item || c.goods);
        EXPECT_EQ(player->party.inventory.size(), inventoryBefore);
        EXPECT_EQ((target->GetState() & CHoover::kLooted) != 0, c.goods) << "the goods go by the loot rules";
        EXPECT_EQ(target->IsHostileTo(*thief), c.marked);
    }
}

TEST_F(WorldServerHooksTest, GoodsGoOnlyToPlayersAndFriendsAreNotMarked)
{
    CSilentUnitOwner stranger{77}; // owns units but is no player of this world
    CUnit* thief = Place({30.0f, 30.0f, 0.0f}, 0);
    CUnit* robbed = Place({31.0f, 30.0f, 0.0f}, 1, "unhuma Bandit");
    ASSERT_NE(thief, nullptr);
    ASSERT_NE(robbed, nullptr);
    EXPECT_FALSE(server.HandOverGoods(robbed, &stranger));
    EXPECT_FALSE(robbed->GetState() & CHoover::kLooted);
    CPlayer* player = AddPlayer(0);
    EXPECT_TRUE(server.HandOverGoods(robbed, player));
    EXPECT_FALSE(server.HandOverGoods(robbed, player)) << "robbed once, nothing is left";

    // The side's own view does not change; a side that counts the attacker's side friendly
    // takes nothing amiss.
    struct SCase {
        const char* name;
        bool friendly;
        bool marked;
    };
    for (const SCase& c : {SCase{"stranger", false, true}, SCase{"friend", true, false}}) {
        SCOPED_TRACE(c.name);
        server.relations.Reset();
        if (c.friendly)
            server.relations.SetRelation(1, 0, 0, false);
        CUnit* victim = Place({33.0f, 30.0f, 0.0f}, 1);
        victim->SetHostileSides(0);
        victim->SetState(victim->GetState() & ~CUnit::kHostilityChanged);
        server.MarkAttacked(thief, victim, 10);
        EXPECT_EQ(victim->IsHostileTo(*thief), c.marked);
        EXPECT_EQ((victim->GetState() & CUnit::kHostilityChanged) != 0, c.marked);
        EXPECT_EQ(server.relations.GetRelation(1, 0), c.friendly ? SideRelation::Friendly : SideRelation::Neutral);
    }
}

TEST_F(WorldServerHooksTest, TheSideRelationsReachTheWorldsUnits)
{
    CUnit* unit = Place({30.0f, 30.0f, 0.0f}, 1);
    CUnit* other = Place({32.0f, 30.0f, 0.0f}, 2);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(other, nullptr);
    unit->SetHostileSides(0);
    server.relations.SetRelation(1, 2, 2, true);
    EXPECT_TRUE(unit->IsHostileTo(*other));
    EXPECT_FALSE(other->IsHostileTo(*unit)) << "relations are directed";
    EXPECT_FALSE(server.AreFriends(1, 2));
    server.relations.SetRelation(1, 2, 0, true);
    EXPECT_FALSE(unit->IsHostileTo(*other));
    EXPECT_TRUE(server.AreFriends(1, 2));
}

TEST_F(WorldServerHooksTest, ALaidTrapArmsAndFiresOnceAtTheUnitStandingOnIt)
{
    CUnit* layer = Place({30.0f, 30.0f, 0.0f}, 0);
    CUnit* walker = Place({40.0f, 30.0f, 0.0f}, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(walker, nullptr);
    CItem* item = server.CreateItemByName("bear trap");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetPrototypeKind(), 2);
    const int slot = layer->AddQuickItem(item);
    ASSERT_GE(slot, 0);
    layer->SetOwner(AddPlayer(0));
    Step(); // the brains
    // The player has its unit use the trap item on itself: it lays the trap where it stands.
    Half(layer)->OrderUseSelf(static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(slot)));
    CTrapObject* trap = nullptr;
    for (int i = 0; i < 20 && trap == nullptr; ++i) {
        Step();
        for (auto& [key, object] : server.objects)
            if (auto* found = dynamic_cast<CTrapObject*>(object))
                trap = found;
    }
    ASSERT_NE(trap, nullptr);
    EXPECT_FALSE(layer->quickItems[slot]) << "the item became the trap";
    EXPECT_EQ(trap->m_LocalPosition.x, layer->m_LocalPosition.x);
    EXPECT_EQ(trap->m_LocalPosition.y, layer->m_LocalPosition.y);
    EXPECT_TRUE(trap->GetState() & CMapObject::kArmed);

    EXPECT_TRUE(script.texts.empty());

    // The one who laid it stands on it: the trap goes off under it at its first tick.
    Step();
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("CreateParticleSource( 100"), std::string::npos);
    EXPECT_FALSE(trap->GetState() & CMapObject::kArmed) << "spent";
    MoveTo(layer, {35.0f, 30.0f, 0.0f});
    MoveTo(walker, {trap->m_LocalPosition.x + 0.5f, trap->m_LocalPosition.y, 0.0f});
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(script.texts.size(), 1u) << "a spent trap spares the next one";
}

TEST_F(WorldServerHooksTest, AUnitLaysItsTrapItemWhereItStandsOnlyWhenOrderedToUseIt)
{
    // Ordered by its brain's use order (scripts) or, for a player's unit, by the Player motivation.
    for (const bool players : {false, true}) {
        SCOPED_TRACE(players ? "a player's unit" : "an AI guard");
        for (auto& [key, object] : server.objects)
            ASSERT_EQ(dynamic_cast<CTrapObject*>(object), nullptr);
        CUnit* layer = Place({30.0f, 30.0f, 0.0f}, 0);
        ASSERT_NE(layer, nullptr);
        CItem* item = server.CreateItemByName("bear trap");
        ASSERT_NE(item, nullptr);
        const int slot = layer->AddQuickItem(item);
        ASSERT_GE(slot, 0);
        Step(); // the brains
        CUnitBrain* brain = GetUnitBrain(layer);
        ASSERT_NE(brain, nullptr);
        if (players) {
            layer->SetOwner(AddPlayer(0));
            brain->RemoveAllMotivations();
            brain->AddMotivation(new CPlayerMotivation());
        } else {
            brain->SetGuardMode(layer->m_LocalPosition, 5.0f);
        }
        auto findTrap = [&]() -> CTrapObject* {
            for (auto& [key, object] : server.objects)
                if (auto* trap = dynamic_cast<CTrapObject*>(object))
                    return trap;
            return nullptr;
        };
        // Carrying a trap lays nothing: the unit goes about its business.
        for (int i = 0; i < 60; ++i)
            Step();
        EXPECT_EQ(findTrap(), nullptr);
        ASSERT_TRUE(layer->quickItems[slot]);

        // A use of the trap item at some point lays it at the unit's feet however the unit was busy.
        const int32_t action = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(slot));
        const CVector elsewhere{layer->m_LocalPosition.x + 3.0f, layer->m_LocalPosition.y, 0.0f};
        if (players)
            brain->FindPlayerMotivation()->OrderCastAtPoint(action, elsewhere, false);
        else
            brain->OrderUseAt(action, elsewhere, 0);
        CTrapObject* trap = nullptr;
        for (int i = 0; i < 20 && trap == nullptr; ++i) {
            Step();
            trap = findTrap();
        }
        ASSERT_NE(trap, nullptr);
        EXPECT_FALSE(layer->quickItems[slot]) << "the item became the trap";
        EXPECT_EQ(trap->m_LocalPosition.x, layer->m_LocalPosition.x);
        EXPECT_EQ(trap->m_LocalPosition.y, layer->m_LocalPosition.y);
        EXPECT_EQ(trap->m_LocalPosition.z, 0.0f);
        EXPECT_TRUE(trap->GetState() & CMapObject::kArmed);
        server.RemoveObject(trap);
        server.RemoveObject(layer);
        Step();
    }
}

TEST_F(WorldServerHooksTest, AUnitInCombatStanceStaysAwakeAfterItsIdleCountdown)
{
    // A player's hero hacks at a stone: it sees no enemy and heeds no alarm, but its attack keeps
    // it in combat stance. A villager beside it has nothing to do and drops out of the active set.
    CUnit* hero = Place({30.0f, 30.0f, 0.0f}, 0, "Human Hero");
    CUnit* bystander = Place({36.0f, 30.0f, 0.0f}, 0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(bystander, nullptr);
    CMobObjectRecord record;
    Fill(record, ObjectKind::Stone, {31.2f, 30.0f, 0.0f});
    CMapObject* stone = server.GetObject(server.CreateObjectFromRecord(record));
    ASSERT_NE(stone, nullptr);
    hero->SetOwner(AddPlayer(0));
    Step(); // the brains
    CUnitBrain* brain = GetUnitBrain(hero);
    ASSERT_NE(brain, nullptr);
    brain->RemoveAllMotivations();
    brain->AddMotivation(new CPlayerMotivation());
    brain->FindPlayerMotivation()->OrderAttack(stone, 6, false);
    for (int i = 0; i < CWorldServer::kIdleTicks + 16 + 20; ++i)
        Step();
    EXPECT_EQ(Half(hero)->GetCurrentOrder().type, OrderType::Attack);
    ASSERT_NE(Half(hero)->GetWantedPosture().stance, 0);
    EXPECT_FALSE(GetUnitBrain(hero)->HasEnemyInSight());
    EXPECT_FALSE(GetUnitBrain(hero)->WakesOnAlarm());
    EXPECT_EQ(server.activeObjects.count(hero->GetKey()), 1u);
    EXPECT_EQ(server.activeObjects.count(bystander->GetKey()), 0u);
}

TEST_F(WorldServerHooksTest, AWitnessedMurderMakesTheWitnessLookAndRegisterTheCorpse)
{
    CUnit* victim = Place({30.0f, 30.0f, 0.0f}, 1);
    CUnit* witness = Place({31.5f, 30.0f, 0.0f}, 1);
    CUnit* murderer = Place({28.5f, 30.0f, 0.0f}, 2);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(witness, nullptr);
    ASSERT_NE(murderer, nullptr);
    Step(); // the brains
    CAIBrainView* victimBrain = GetBrainView(victim);
    CAIBrainView* witnessBrain = GetBrainView(witness);
    ASSERT_NE(victimBrain, nullptr);
    ASSERT_NE(witnessBrain, nullptr);
    // The victim has the witness in view (a thorough look takes friends in too).
    constexpr uint32_t kThorough = 0x2000000;
    victim->SetState(victim->GetState() | kThorough);
    victimBrain->GetPerception().UpdateSight(victim);
    ASSERT_TRUE(victimBrain->GetPerception().IsSeen(witness));
    const CAIPerception& eyes = witnessBrain->GetPerception();
    auto knowsCorpse = [&] {
        for (const auto& ref : eyes.GetKnownCorpses())
            if (ref.Get() == victim)
                return true;
        return false;
    };
    ASSERT_FALSE(knowsCorpse());

    server.DeliverDamage(*victim, CDamageRecord(), murderer, murderer);
    ASSERT_TRUE(victim->IsDead());
    // At once, without a tick of the witness's own.
    EXPECT_TRUE(knowsCorpse());
    EXPECT_EQ(eyes.GetSuspicionLevel(), CAIPerception::kCorpseLevel) << "a friend's corpse is suspicious";
    EXPECT_FALSE(eyes.IsSeen(victim)) << "the dead are corpses, not units in view";
}

TEST_F(WorldServerTest, PlayerKnowsObjectAnswersByTheConnection)
{
    CPlayer* player = AddPlayer(0);
    CUnit* unit = MakeUnit({30.0f, 30.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection());
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(server.PlayerKnowsObject(player, unit));
    end->visible.Insert(unit);
    EXPECT_TRUE(server.PlayerKnowsObject(player, unit));
    EXPECT_FALSE(server.PlayerKnowsObject(player, nullptr));
    CSilentUnitOwner stranger{77}; // no connection of this world to judge by
    EXPECT_TRUE(server.PlayerKnowsObject(&stranger, unit));
    end->visible.Clear();
}

TEST_F(WorldServerTest, AChangedChargeRechargesAndReachesThePlayersCopy)
{
    CPlayer* player = AddPlayer(0);
    CUnit* unit = MakeUnit({30.0f, 30.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    unit->SetOwner(player);
    CItem* wand = server.CreateItemByName("wand");
    CItem* potion = server.CreateItemByName("healing potion");
    ASSERT_NE(wand, nullptr);
    ASSERT_NE(potion, nullptr);
    unit->AddQuickItem(wand);
    unit->AddInventoryItem(potion);
    // The party's copy of the wand, which the wand names by its owner reference, and wands of the
    // party under the world wand's and the potion's own keys.
    CItemManager* party = player->party.GetItemManager();
    const int32_t kind = wand->GetKindWord();
    const auto type = static_cast<int32_t>(ItemType::Quick);
    CItem* copy = party->CreateItem(type, kind >> 16, kind & 0xFFFF, wand->GetKey() + 1000);
    CItem* namesake = party->CreateItem(type, kind >> 16, kind & 0xFFFF, wand->GetKey());
    CItem* stranger = party->CreateItem(type, kind >> 16, kind & 0xFFFF, potion->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(namesake, nullptr);
    ASSERT_NE(stranger, nullptr);
    wand->ownerRef.Assign(NewSharedObject<COwnerRef>(copy->GetKey()));
    copy->charge = namesake->charge = stranger->charge = 40.0f;

    wand->charge = 12.0f;
    server.OnItemChanged(unit, wand);
    EXPECT_EQ(copy->charge, 12.0f);
    EXPECT_EQ(namesake->charge, 40.0f) << "the party numbers its items apart from the world";
    EXPECT_NE(std::find(player->recharging.begin(), player->recharging.end(), copy->GetKey()), player->recharging.end())
        << "the other end hears of it";
    EXPECT_NE(std::find(server.rechargingItems.begin(), server.rechargingItems.end(), wand), server.rechargingItems.end());

    potion->charge = 3.0f;
    server.OnItemChanged(unit, potion);
    EXPECT_EQ(stranger->charge, 40.0f) << "an item without a reference has no copy";
    // A reference to an item of another kind does not make it the copy.
    potion->ownerRef.Assign(NewSharedObject<COwnerRef>(copy->GetKey()));
    server.OnItemChanged(unit, potion);
    EXPECT_EQ(copy->charge, 12.0f);
}
