/*
 * Forwards each action rule to the server half passed in, which holds the action's state.
 */
#include "world/units/server/combat/UnitCombatRules.h"

#include "world/units/server/UnitServer.h"

void CUnitCombatRules::BeginAction(CUnitServer& half)
{
    half.BeginAction();
}

void CUnitCombatRules::BeginSelfUse(CUnitServer& half)
{
    half.BeginSelfUse();
}

void CUnitCombatRules::StepAction(CUnitServer& half)
{
    half.StepAction();
}

bool CUnitCombatRules::CanActHere(CUnitServer& half)
{
    // The current order is tested here, not the one waiting to replace it.
    return half.CanAttackTarget(half.GetCurrentOrder());
}

bool CUnitCombatRules::IsActionStillValid(CUnitServer& half)
{
    return half.IsActionStillValid();
}

void CUnitCombatRules::StepActionState(CUnitServer& half)
{
    half.StepActionState();
}

void CUnitCombatRules::AbortAction(CUnitServer& half, bool hard)
{
    half.AbortAction(hard);
}

CUnitActionRules& GetUnitCombatRules()
{
    // Built on the first call; later calls return the same instance.
    static CUnitCombatRules rules;
    return rules;
}
