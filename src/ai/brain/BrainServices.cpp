#include "ai/brain/BrainServices.h"

#include "ai/brain/BrainMath.h"
#include "ai/perception/AIBrainView.h"
#include "world/units/Unit.h"

using namespace brain_math;

namespace {

class CStandInUnitActions : public CBrainUnitActions {
public:
    void OrderAttack(CUnitServer&, CMapObject*, int32_t, bool, int32_t) override {}
    void OrderUse(CUnitServer&, int32_t, CMapObject*, bool) override {}
    void OrderUseAt(CUnitServer&, int32_t, const CVector&, bool) override {}
    int32_t OrderInteract(CUnitServer&, CMapObject*, int32_t, int32_t, bool) override { return 0; }
    void PlanMoveTo(CUnitServer&, const CVector&, bool, bool, float) override {}
    bool IsInstantQuickItem(CUnitServer&, int32_t) override { return false; }
    bool CanAttackTarget(CUnitServer&, const CUnitOrder&) override { return false; }
    bool CanAttackTargetFrom(CUnitServer&, const CUnitOrder&, const CVector&) override { return false; }
    bool HasRangedAttack(CUnitServer&) override { return false; }
    int32_t GetWoundLevel(CUnitServer&) override { return 0; }
    float GetFitness(CUnitServer&) override { return 1.0f; }
    bool HasCombatStance(CUnitServer&) override { return false; }
    void SetCombatStance(CUnitServer&, bool) override {}
    bool GetSpellFacts(CUnitServer&, int32_t, SSpellFacts&) override { return false; }
    void GetCombatFacts(CUnitServer&, SCombatFacts& out) override { out = SCombatFacts(); }
};

} // namespace

CBrainUnitActions& GetStandInUnitActions()
{
    static CStandInUnitActions actions;
    return actions;
}

CBrainWorld* GetBrainWorld(CUnit* unit)
{
    return unit != nullptr ? dynamic_cast<CBrainWorld*>(unit->GetOwner()) : nullptr;
}
