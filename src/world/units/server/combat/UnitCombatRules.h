// The action rules that the server half's order and motion steps call: they carry out attacks,
// spell and item uses and interactions through the half's fighting operations. Stateless; the
// server world hands out the one instance.
#pragma once
#include "world/units/server/ServerUnitServices.h"

class CUnitCombatRules final : public CUnitActionRules {
public:
    void BeginAction(CUnitServer& half) override;
    void BeginSelfUse(CUnitServer& half) override;
    void StepAction(CUnitServer& half) override;
    bool CanActHere(CUnitServer& half) override;
    bool IsActionStillValid(CUnitServer& half) override;
    void StepActionState(CUnitServer& half) override;
    void AbortAction(CUnitServer& half, bool hard) override;
};

CUnitActionRules& GetUnitCombatRules();
