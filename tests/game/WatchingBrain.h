// A unit brain for tests that offers perception and the aggression the test gives it, and does
// nothing of its own: what its unit perceives is what the test put there.
#pragma once
#include <cstring>
#include <memory>

#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/CombatOptions.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

// A brain that offers perception and the aggression the tests give it.
class CWatchingBrain : public CUnitBrainLink, public CAIBrainView {
public:
    explicit CWatchingBrain(CUnitServer* half) : m_half(half) {}
    // Like a real brain, it lets go of what it perceives when its unit resets.
    void Reset() override
    {
        perception.Reset();
        aggressionTarget = nullptr;
    }
    void Clear() override { Reset(); }
    void Update() override {}
    CUnit* GetLeader() override { return nullptr; }
    int32_t GetState() override { return static_cast<int32_t>(action); }
    void OnObjectRemoved(CMapObject* object) override { perception.OnObjectRemoved(object); }

    CUnit* GetUnit() const override { return m_half->GetUnit(); }
    BrainAction GetActionState() const override { return action; }
    CMapObject* GetActionObject() const override { return aggressionTarget; }
    int32_t GetActionSlot() const override { return 0; }
    void SetAction(BrainAction, CMapObject*, int32_t) override {}
    void OrderAttack(CMapObject*) override {}
    CMapObject* GetAggressionTarget() override { return aggressionTarget; }
    bool HasActiveAggression() override { return aggressionTarget != nullptr; }
    bool IsEnemyInSight() const override { return false; }
    bool IsNearRoute(const CVector&, float) const override { return false; }
    CAIPerception& GetPerception() override { return perception; }
    CCombatOptions& GetCombatOptions() override { return options; }
    bool CanAttackTargetFrom(const CUnitOrder&, const CVector&) override { return false; }
    void OrderUse(int32_t, CMapObject*, uint8_t) override {}
    bool IsInstantQuickItem(int32_t) override { return false; }
    bool GetSpellFacts(int32_t, SSpellFacts&) override { return false; }
    void GetCombatFacts(SCombatFacts&) override {}

    // Attacks the target: its aggression aims at it, and the target's perception keeps it in view.
    void Attack(CUnit* target)
    {
        aggressionTarget = target;
        action = BrainAction::Attacking;
    }

    CAIPerception perception;
    CCombatOptions options;
    CMapObject* aggressionTarget = nullptr;
    BrainAction action = BrainAction::Idle;

private:
    CUnitServer* m_half;
};

inline CWatchingBrain* WatchingBrainOf(CUnit* unit)
{
    auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    return dynamic_cast<CWatchingBrain*>(half->MakeBrain());
}

// The five detection values of the unit's perception state.
inline void SetPerception(CUnit* unit, float value)
{
    for (int i = 0; i < CUnit::kPerceptionSize / 4; ++i)
        std::memcpy(unit->perception + 4 * i, &value, 4);
}
