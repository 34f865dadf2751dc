// What the perception and the combat choice read of a unit's brain, and the few orders they give
// through it. The unit brain implements it; a unit without such a brain has no action, no
// aggression and no perception of its own. The server-unit operations at the end are the ones the
// target choice needs of the unit; the brain forwards them to its unit.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"

class CAIPerception;
class CCombatOptions;
class CMapObject;
class CUnit;
struct CUnitOrder;

// The brain's action states.
enum class BrainAction : int32_t {
    Idle = 0,
    Moving = 1,
    LookingAround = 2,
    Attacking = 3,
    Using = 4,
    Interacting = 5,
    Following = 6,
};

// The spell of a spell slot as the target choice rates it.
struct SSpellFacts {
    // The high 16 bits of the spell's kind word.
    int32_t prototypePosition = -1;
    float range = 0.0f;
    int32_t targetCount = 1;
    float effectRadius = 0.0f;
    float effectAmount = 0.0f;
    float effectDuration = 0.0f;
    // 0..6, the damage kind that the effect amount goes to.
    int32_t damageKind = 6;
    bool missile = false;
};

// A unit's fighting values (the unit computes them from its weapon, body and armour).
struct SCombatFacts {
    float weaponRange = 0.0f;
    int16_t weaponDamage[7] = {};
    // 16: a body without a weapon option, whose spells use the natural range.
    int32_t bodyKind = 0;
    float naturalRange = 0.0f;
    // Protection of each damage kind.
    int32_t protection[7] = {};
    int32_t hitPoints = 0;
    // The maximum hit points less the share of crippled body parts.
    int32_t healthyMaxHitPoints = 0;
    int32_t maxHitPoints = 0;
    // The unit's own action state word (5 while casting or using).
    int32_t unitActionState = 0;
    // Prototype size value (area spells spare big units).
    float sizeValue = 0.0f;
};

class CAIBrainView {
public:
    virtual ~CAIBrainView() = default;

    virtual CUnit* GetUnit() const = 0;
    virtual BrainAction GetActionState() const = 0;
    virtual CMapObject* GetActionObject() const = 0;
    // The slot of the spell or quick item in use (action state 4).
    virtual int32_t GetActionSlot() const = 0;
    // Starts an action without an order: state, object (counted by the brain) and slot.
    virtual void SetAction(BrainAction state, CMapObject* object, int32_t slot) = 0;
    virtual void OrderAttack(CMapObject* target) = 0;
    // The target of the unit's current Aggression, or null.
    virtual CMapObject* GetAggressionTarget() = 0;
    // The unit has an Aggression that attacks on sight or has a target.
    virtual bool HasActiveAggression() = 0;
    virtual bool IsEnemyInSight() const = 0;
    virtual bool IsNearRoute(const CVector& point, float radius) const = 0;
    virtual CAIPerception& GetPerception() = 0;
    virtual CCombatOptions& GetCombatOptions() = 0;

    // Of the server unit.
    virtual bool CanAttackTargetFrom(const CUnitOrder& order, const CVector& place) = 0;
    virtual void OrderUse(int32_t slot, CMapObject* target, uint8_t flag) = 0;
    virtual bool IsInstantQuickItem(int32_t slot) = 0;
    // False when the slot holds no spell.
    virtual bool GetSpellFacts(int32_t slot, SSpellFacts& out) = 0;
    virtual void GetCombatFacts(SCombatFacts& out) = 0;
};

// The brain of a unit's server half when it offers the view, else null.
CAIBrainView* GetBrainView(CUnit* unit);
