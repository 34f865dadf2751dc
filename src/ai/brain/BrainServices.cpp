/*
 * Passes the brain's orders and questions on to the server unit and gathers the facts its combat
 * options weigh. The adapter class has no fields: each call gets the server unit as an argument,
 * so one shared object serves all units. Most methods hand over directly, while a few translate
 * constants, choose an order by kind or copy values into a fact structure. GetBrainWorld finds the
 * world's side of these services through the unit's owner.
 */
#include "ai/brain/BrainServices.h"

#include "ai/perception/AIBrainView.h"
#include "world/items/Spell.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

namespace {

// The brain's none: no acknowledgement wanted.
constexpr int32_t kBrainNoAck = 255;

// The server unit's own orders and tests.
class CServerUnitActions : public CBrainUnitActions {
public:
    void OrderAttack(CUnitServer& half, CMapObject* target, int32_t location, bool flag, int32_t ack) override
    {
        // The two sides mark "no acknowledgement" differently: 255 becomes the server unit's
        // kNoAck, and other values pass unchanged.
        half.OrderAttack(target, location, flag, ack == kBrainNoAck ? CUnitServer::kNoAck : ack);
    }
    void OrderUse(CUnitServer& half, int32_t slot, CMapObject* target, bool flag) override
    {
        half.OrderUse(slot, target, flag);
    }
    void OrderUseAt(CUnitServer& half, int32_t slot, const CVector& point, bool flag) override
    {
        half.OrderUseAt(slot, point, flag);
    }
    // Gives the order that belongs to the kind and returns 1 if an interaction is then the next
    // order, otherwise 0. An unknown kind gives no order. The value matters only for kUseObject.
    int32_t OrderInteract(CUnitServer& half, CMapObject* object, int32_t kind, int32_t value, bool flag) override
    {
        switch (kind) {
        case kUseObject: half.OrderScience(object, value, flag); break;
        case kLivingUnit: half.OrderSteal(object, flag); break;
        case kOtherOwnersUnit: half.OrderTame(object, flag); break;
        case CUnitOrder::kLootKind: half.OrderLoot(object, flag); break;
        default: return 0;
        }
        return half.GetNextOrder().type == OrderType::Interact ? 1 : 0;
    }
    void PlanMoveTo(CUnitServer& half, const CVector& point, bool, bool, float limit) override
    {
        // The two flags of the interface have no effect here; only the point and the limit count.
        half.PlanRoute(point, limit);
    }
    bool IsInstantQuickItem(CUnitServer& half, int32_t slot) override { return half.IsInstantQuickItem(slot); }
    bool CanAttackTarget(CUnitServer& half, const CUnitOrder& order) override { return half.CanAttackTarget(order); }
    bool CanAttackTargetFrom(CUnitServer& half, const CUnitOrder& order, const CVector& place) override
    {
        return half.CanAttackTargetFrom(order, place);
    }
    bool HasRangedAttack(CUnitServer& half) override { return half.IsRangedFighter(); }
    // Asks the wanted posture, so a stance counts as soon as it is wanted.
    bool HasCombatStance(CUnitServer& half) override { return half.GetWantedPosture().stance != 0; }
    void SetCombatStance(CUnitServer& half, bool on) override { half.SetCombatStance(on); }
    // What the combat options weigh of the spell in a slot; false for an empty slot.
    bool GetSpellFacts(CUnitServer& half, int32_t slot, SSpellFacts& out) override
    {
        CUnit* unit = half.GetUnit();
        // The slot is checked before the lookup, because callers may pass -1 for no slot.
        if (unit == nullptr || slot < 0 || slot >= CUnit::kSpellSlots)
            return false;
        // The cast gives null for an empty slot and for a record that is not a spell; out stays
        // untouched in both cases.
        const auto* spell = dynamic_cast<const CSpell*>(unit->GetSpellRecord(slot));
        if (spell == nullptr)
            return false;
        out = SSpellFacts();
        out.prototypePosition = spell->GetPrototypeIndex();
        out.range = spell->range;
        out.targetCount = spell->targetCount;
        out.effectRadius = spell->effect.radius;
        out.effectAmount = spell->effect.amount;
        out.effectDuration = static_cast<float>(spell->effect.duration);
        out.damageKind = spell->GetDamageKind();
        out.missile = (spell->flags & CSpell::kMissile) != 0;
        return true;
    }
    void GetCombatFacts(CUnitServer& half, SCombatFacts& out) override
    {
        // Reset before the unit is checked, so without a unit the caller gets default facts and
        // not those of an earlier call.
        out = SCombatFacts();
        CUnit* unit = half.GetUnit();
        if (unit == nullptr)
            return;
        out.weaponRange = half.GetWeaponReach();
        int16_t damage[8] = {};
        half.GetDamageByKind(damage);
        // Entry 0 of the damage table is left out, so everything moves down by one:
        // weaponDamage[0] takes damage[1] and weaponDamage[6] takes damage[7].
        for (int i = 0; i < 7; ++i)
            out.weaponDamage[i] = damage[i + 1];
        // A body without a weapon of its own (kind 16) reaches with its spells only as far as
        // its natural reach.
        const CUnitParams& params = half.GetParams();
        out.bodyKind = params.naturalWeaponType;
        out.naturalRange = params.naturalReach;
        // The armour the unit wears, as the blows meet it.
        const CProtectionTail& armour = half.GetProtectionTail();
        // Shifted by one like the damage, so protection[0] is armour.values[1].
        for (int k = 0; k < 7; ++k)
            out.protection[k] = armour.values[1 + k];
        const CDefenceRecord& defence = unit->GetDefence();
        out.hitPoints = static_cast<int32_t>(defence.hitPoints);
        out.maxHitPoints = static_cast<int32_t>(defence.maxHitPoints);
        // Crippled parts heal no more: their share of the hit points is out of reach.
        out.healthyMaxHitPoints = static_cast<int32_t>(params.GetUncrippledShare(defence.maxHitPoints));
        out.unitActionState = half.GetMotionState() == MotionState::Action ? 5 : 0;
        const CUnitPrototype* prototype = unit->GetPrototype();
        // A unit without a prototype counts as size 0.
        out.sizeValue = prototype != nullptr ? prototype->size : 0.0f;
    }
};

} // namespace

CBrainUnitActions& GetServerUnitActions()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static CServerUnitActions actions;
    return actions;
}

// The result is null for a null unit and may be null for others, so callers have to check it.
CBrainWorld* GetBrainWorld(CUnit* unit)
{
    return unit != nullptr ? OwnerAs(*unit, &CManagerOwner::AsBrainWorld) : nullptr;
}
