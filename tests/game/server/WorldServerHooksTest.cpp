// The fighting hooks of the server world: what steals, traps, deaths and player orders ask of it,
// in a real server world on the sample installation with real brains.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServerFixture.h"
#include "game/server/ZoneScript.h"
#include "world/objects/DamageRecord.h"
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

CUnitServer* Half(CUnit* unit)
{
    return dynamic_cast<CUnitServer*>(unit->GetHalf());
}

class WorldServerHooksTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        server.brainFactory = MakeUnitBrain;
        server.zoneScript = &script;
    }
    CUnit* Place(const CVector& at, int32_t side, const char* prototype = "Villager")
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

TEST_F(WorldServerHooksTest, AStealHandsTheGoodsOverAndACaughtOneMarksTheAttack)
{
    // What a steal that lands asks of the world: the robbed unit's goods for the thief's player.
    CPlayer* player = AddPlayer(0);
    CUnit* thief = Place({30.0f, 30.0f, 0.0f}, 0);
    CUnit* robbed = Place({31.0f, 30.0f, 0.0f}, 1, "Bandit");
    ASSERT_NE(thief, nullptr);
    ASSERT_NE(robbed, nullptr);
    thief->SetOwner(player);
    const size_t itemsBefore = player->party.inventory.size();
    EXPECT_TRUE(server.HandOverGoods(robbed, thief->GetOwnerPlayer()));
    EXPECT_GT(player->party.inventory.size(), itemsBefore) << "the prototype's loot";
    EXPECT_TRUE(robbed->GetState() & CHoover::kLooted);
    EXPECT_FALSE(server.HandOverGoods(robbed, player)) << "robbed once, nothing is left";
    CTestPlayerOwner stranger; // no player of this world takes goods
    CUnit* other = Place({32.0f, 30.0f, 0.0f}, 1, "Bandit");
    EXPECT_FALSE(server.HandOverGoods(other, &stranger));
    EXPECT_FALSE(other->GetState() & CHoover::kLooted);

    // A caught thief is seen as an attacker, unless the robbed side counts its side friendly.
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
        CUnit* mate = Place({34.0f, 30.0f, 0.0f}, 1);
        victim->SetHostileSides(0);
        mate->SetHostileSides(0);
        victim->SetState(victim->GetState() & ~CUnit::kHostilityChanged);
        server.MarkAttacked(thief, victim, 10);
        EXPECT_EQ(victim->IsHostileTo(*thief), c.marked);
        EXPECT_EQ((victim->GetState() & CUnit::kHostilityChanged) != 0, c.marked);
        EXPECT_FALSE(mate->IsHostileTo(*thief)) << "the side's view itself does not change";
        EXPECT_EQ(server.relations.GetRelation(1, 0), c.friendly ? SideRelation::Friendly : SideRelation::Neutral);
    }
}

TEST_F(WorldServerHooksTest, ALaidTrapArmsAndFiresOnAUnitWalkingOntoIt)
{
    CUnit* layer = Place({30.0f, 30.0f, 0.0f}, 0);
    CUnit* walker = Place({40.0f, 30.0f, 0.0f}, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(walker, nullptr);
    CItem* item = server.CreateItemByName("bear trap");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetPrototypeKind(), 2);
    ASSERT_GE(layer->AddQuickItem(item), 0);
    // The unit lays it where it stands, as its use of a trap item does.
    server.LayTrap(layer, item);
    CTrapObject* trap = nullptr;
    for (auto& [key, object] : server.objects)
        if (auto* found = dynamic_cast<CTrapObject*>(object))
            trap = found;
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->m_LocalPosition.x, layer->m_LocalPosition.x);
    EXPECT_EQ(trap->m_LocalPosition.y, layer->m_LocalPosition.y);
    EXPECT_TRUE(trap->GetState() & CMapObject::kArmed);

    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_TRUE(script.texts.empty()) << "the one who laid it stands on it";
    MoveTo(layer, {35.0f, 30.0f, 0.0f});
    Step();
    EXPECT_TRUE(script.texts.empty());

    MoveTo(walker, {trap->m_LocalPosition.x + 0.5f, trap->m_LocalPosition.y, 0.0f});
    Step();
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_NE(script.texts[0].find("CreateParticleSource( 100"), std::string::npos);
    EXPECT_FALSE(trap->GetState() & CMapObject::kArmed) << "spent";
    Step();
    EXPECT_EQ(script.texts.size(), 1u);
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
    end->visible.insert(unit);
    EXPECT_TRUE(server.PlayerKnowsObject(player, unit));
    EXPECT_FALSE(server.PlayerKnowsObject(player, nullptr));
    CTestPlayerOwner stranger; // no connection of this world to judge by
    EXPECT_TRUE(server.PlayerKnowsObject(&stranger, unit));
    end->visible.clear();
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
    // The party's copy of the wand under its key, and a wand under the potion's key.
    CItemManager* party = player->party.GetItemManager();
    const int32_t kind = wand->GetKindWord();
    const auto type = static_cast<int32_t>(ItemType::Quick);
    CItem* copy = party->CreateItem(type, kind >> 16, kind & 0xFFFF, wand->GetKey());
    CItem* stranger = party->CreateItem(type, kind >> 16, kind & 0xFFFF, potion->GetKey());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(stranger, nullptr);
    copy->charge = stranger->charge = 40.0f;

    wand->charge = 12.0f;
    server.OnItemChanged(unit, wand);
    EXPECT_EQ(copy->charge, 12.0f);
    EXPECT_NE(std::find(player->recharging.begin(), player->recharging.end(), copy->GetKey()), player->recharging.end())
        << "the other end hears of it";
    EXPECT_NE(std::find(server.rechargingItems.begin(), server.rechargingItems.end(), wand), server.rechargingItems.end());

    potion->charge = 3.0f;
    server.OnItemChanged(unit, potion);
    EXPECT_EQ(stranger->charge, 40.0f) << "a key alone does not make a copy";
}
