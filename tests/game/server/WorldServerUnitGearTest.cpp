// A server unit's armour, silence and starting values in the real server world: armour protects
// from the moment it is worn and stops when it breaks, a feeble mind keeps a unit from casting, and
// units deployed or placed in a zone start as their records say.
#include <cfloat>

#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "game/server/WorldServerFixture.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/objects/MapObjectEffect.h"
#include "world/rules/DamageRecord.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/RuleMath.h"

namespace {

// Keys in the name-id range: these units follow the full character rules, armour layers among them.
constexpr int32_t kNamedHero = 1000000501;
constexpr int32_t kNamedBandit = 1000000777;
constexpr int kFeebleMind = 32;

class WorldServerUnitGearTest : public WorldServerTest {
protected:
    static CUnitParams& Params(CUnit* unit) { return Half(unit)->GetParams(); }
    static const float* Outer(CUnit* unit, int location)
    {
        return Params(unit).bodyParts[location].layers[LAYER_OUTER].protection;
    }
    // A unit placed from a zone record of the prototype under the key, with its stored setup.
    CUnit* Place(const char* prototype, int32_t key, const CStoredParameters& setup = {})
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.objectKey = key;
        record.unitName = prototype;
        record.position = kOpen;
        record.setup = setup;
        return dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
    }
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i)
            server.WorldUpdate(false);
    }
};

TEST_F(WorldServerUnitGearTest, AHeroDeployedInArmourIsProtectedAtOnceAndLosesItWhenItBreaks)
{
    CPlayer* player = AddPlayer(1);
    CPartyHero* record = player->party.AddHero("", "Human Hero", "Ada");
    ASSERT_NE(record, nullptr);
    record->unitKey = kNamedHero;
    CItem* helmet = player->party.GetItemManager()->CreateItemByName(std::string("helmet.iron"));
    ASSERT_NE(helmet, nullptr);
    ASSERT_NE(record->AddArmor(helmet), nullptr);
    // Protection the record holds from a piece on the legs that it no longer wears.
    record->params.bodyParts[4].layers[LAYER_OUTER].protection[kDamageSlashing] = 50.0f;
    record->params.bodyParts[4].layers[LAYER_OUTER].active = 3;

    server.CreateHeroes(player, {record}, kOpen, CQuaternion{1, 0, 0, 0}, nullptr);
    auto* hero = dynamic_cast<CUnit*>(server.GetUnit(kNamedHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetEquippedItem(0), nullptr);
    // The iron helmet's first vector covers the head in the outer layer; what it does not wear
    // protects nothing.
    EXPECT_FLOAT_EQ(Outer(hero, 0)[kDamageSlashing], 4.0f);
    EXPECT_TRUE(Params(hero).bodyParts[0].layers[LAYER_OUTER].IsActive());
    EXPECT_FLOAT_EQ(Outer(hero, 4)[kDamageSlashing], 0.0f);
    hero->WriteDeltaUpdate();
    const float natural = Params(hero).bodyParts[0].layers[LAYER_NATURAL].protection[kDamageSlashing];
    EXPECT_EQ(hero->unitSummary.bodyParts[0].protection[kDamageSlashing], RoundToInt(4.0f + natural))
        << "the clients see the helmet";

    // A blow through a nearly worn-out helmet breaks it: it goes back to the player, and the head
    // is bare from that blow on.
    hero->GetEquippedItem(0)->SetDurability(1.0f);
    CDamageRecord blow;
    ClearDamageRecord(blow);
    blow.amounts[kDamageSlashing] = 1.0f;
    blow.power = 20.0f;
    blow.attackValue = FLT_MAX;
    blow.location = 0;
    hero->ApplyHit(blow, nullptr, nullptr);
    EXPECT_EQ(hero->GetEquippedItem(0), nullptr);
    for (int k = 0; k < kDamageKindCount; ++k)
        EXPECT_EQ(Outer(hero, 0)[k], 0.0f) << k;
}

TEST_F(WorldServerUnitGearTest, AZoneUnitWearsItsArmourAndKeepsItsStoredValues)
{
    // The bandit's prototype dresses it in a leather jacket: its first vector on the body, its
    // second on both arms.
    CUnit* bandit = Place("unhuma Bandit", kNamedBandit);
    ASSERT_NE(bandit, nullptr);
    ASSERT_NE(bandit->GetEquippedItem(1), nullptr);
    EXPECT_FLOAT_EQ(Outer(bandit, 1)[kDamageImpaling], 3.0f);
    EXPECT_FLOAT_EQ(Outer(bandit, 1)[kDamageCrushing], 2.0f);
    EXPECT_FLOAT_EQ(Outer(bandit, 2)[kDamageImpaling], 2.0f);
    EXPECT_FLOAT_EQ(Outer(bandit, 3)[kDamageImpaling], 2.0f);
    EXPECT_FLOAT_EQ(Outer(bandit, 0)[kDamageImpaling], 0.0f);
    // A unit the game makes from its prototype starts whole, with its mana, and can walk.
    for (const CBodyPart& part : Params(bandit).bodyParts) {
        EXPECT_GT(part.maxHitPoints, 0.0f);
        EXPECT_EQ(part.hitPoints, part.maxHitPoints);
    }
    EXPECT_EQ(bandit->GetDefence().hitPoints, bandit->GetDefence().maxHitPoints);
    EXPECT_EQ(bandit->GetDefence().mana, bandit->GetDefence().maxMana);
    EXPECT_GT(bandit->GetMoveSpeed(), 0.0f);
    server.RemoveObject(bandit);

    // A full stored setup replaces the prototype's jacket with its own list, in which a steel
    // helmet is put on over an iron one: only the steel one protects.
    CStoredParameters setup;
    setup.fullSetup = 1;
    PutI32(setup.image + CStoredParameters::kHitPoints, 30);
    PutI32(setup.image + CStoredParameters::kMaxHitPoints, 40);
    PutI32(setup.image + CStoredParameters::kMana, 5);
    PutI32(setup.image + CStoredParameters::kMaxMana, 10);
    PutF32(setup.image + CStoredParameters::kMoveSpeed, 0.8f);
    PutF32(setup.image + CStoredParameters::kActionSpeed, 9.0f);
    setup.List(StoredItemList::Equipment) = {"helmet.iron", "helmet.steel"};
    bandit = Place("unhuma Bandit", kNamedBandit + 1, setup);
    ASSERT_NE(bandit, nullptr);
    EXPECT_EQ(bandit->GetEquippedItem(1), nullptr);
    for (int location : {1, 2, 3})
        EXPECT_EQ(Outer(bandit, location)[kDamageImpaling], 0.0f) << location;
    EXPECT_FLOAT_EQ(Outer(bandit, 0)[kDamageImpaling], 4.0f * 1.3f);
    // The stored speeds and hit points stand as the zone gives them.
    EXPECT_FLOAT_EQ(Params(bandit).moveSpeed, 0.8f);
    EXPECT_FLOAT_EQ(Params(bandit).actionSpeed, 9.0f);
    EXPECT_EQ(bandit->GetDefence().hitPoints, 30.0f);
    EXPECT_EQ(bandit->GetDefence().maxHitPoints, 40.0f);
    EXPECT_EQ(bandit->GetDefence().mana, 5.0f);
}

TEST_F(WorldServerUnitGearTest, AFeebleMindKeepsAUnitFromCastingUntilItLapses)
{
    struct Case {
        const char* name;
        int32_t naturalWeapon;
        bool silenced;
    };
    const Case cases[] = {
        {"a villager", -1, true},
        {"a unit whose natural weapon is magic", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUnit* victim = MakeUnit({33, 30, 0});
        ASSERT_NE(victim, nullptr);
        // A unit in play: the world ticks it, and its effects with it.
        server.ActivateObject(victim);
        if (c.naturalWeapon >= 0)
            Params(victim).naturalWeaponType = c.naturalWeapon;
        victim->AddSpell(server.CreateSpellItem("firearrow"));
        CUnitServer* half = Half(victim);
        auto useAccepted = [&] {
            half->OrderUseAt(0, {36, 30, 0}, false);
            const bool accepted = half->GetNextOrder().type == OrderType::UseAt;
            half->CancelOrder();
            return accepted;
        };
        ASSERT_TRUE(useAccepted());

        // The effect lands on the unit as a spell lays it, for 20 ticks.
        CMapObjectEffect effect;
        effect.type = kFeebleMind;
        effect.power = 16;
        effect.remainingTicks = 20;
        effect.value = 5.0f;
        victim->AddEffect(effect);
        ASSERT_TRUE(victim->HasEffect(kFeebleMind));
        EXPECT_EQ(useAccepted(), !c.silenced);

        // The world wears it off.
        Tick(25);
        ASSERT_FALSE(victim->HasEffect(kFeebleMind));
        EXPECT_TRUE(useAccepted());
        server.RemoveObject(victim);
    }
}

} // namespace
