/*
 * Decides whether a unit fights and gives the orders for it. GetPower picks an opponent into
 * m_Choice and m_Target, either from the hostile units in sight or, in defensive mode, from the
 * brain's attention target. Update then carries out m_Choice, so it depends on the latest GetPower
 * call. Activate and Deactivate switch the combat stance on and off around the fight. The save
 * data holds just the target's key and the defensive flag, because GetPower builds the choice
 * anew.
 */
#include "ai/brain/AggressionMotivation.h"

#include <vector>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

using namespace brain_math;

int32_t CAggressionMotivation::GetPower(CUnitBrain& brain)
{
    // Cleared first, so that each early return below leaves Update without a target.
    m_Choice.target = nullptr;
    if (m_Defensive)
        return GetDefensivePower(brain);
    // Returns with m_Target unchanged: an enemy that merely left sight is still known to
    // Deactivate.
    if (!brain.IsEnemyInSight())
        return kNoPower;
    CUnit* unit = brain.GetUnit();
    // One list serves every unit: the main thread runs them one after another.
    static std::vector<CUnit*> enemies;
    brain.GetPerception().CollectHostileSeen(unit, enemies);
    brain.GetCombatOptions().Choose(brain, m_Choice, enemies, unit->m_LocalPosition, false, false);
    m_Target = m_Choice.target;
    return m_Choice.target != nullptr ? kFightPower : kNoPower;
}

// Keeps one target from call to call and looks at the attention target only when it has none. A
// dead target costs one call without power before a new one is taken.
int32_t CAggressionMotivation::GetDefensivePower(CUnitBrain& brain)
{
    CUnit* unit = brain.GetUnit();
    if (m_Target && m_Target->IsDead()) {
        m_Target.Reset();
        return kNoPower;
    }
    if (!m_Target) {
        CMapObject* attention = brain.GetAttentionTarget();
        CUnit* other = AsUnit(attention);
        const bool friendly = other != nullptr && IsFriendlySide(unit, other->side);
        if (attention != nullptr && !friendly && attention != unit && !brain.GetPerception().IsIgnored(attention))
            m_Target = attention;
    }
    if (!m_Target)
        return kNoPower;
    CUnit* target = AsUnit(m_Target.Get());
    if (target != nullptr && !target->IsDead()) {
        // m_Target is kept here, so the fight can resume once perception knows the target again.
        if (!brain.GetPerception().IsKnown(unit, target))
            return kNoPower;
        // Slot -1 means a plain attack, which Update gives through OrderAttack.
        m_Choice.slot = -1;
        m_Choice.target = target;
        return kFightPower;
    }
    // Reached when the attention target was not a unit.
    m_Target.Reset();
    return kNoPower;
}

void CAggressionMotivation::Activate(CUnitBrain& brain)
{
    if (brain.GetHalf() != nullptr)
        brain.GetActions().SetCombatStance(*brain.GetHalf(), true);
    brain.StopAction();
    brain.RaiseAckLevel(6);
}

void CAggressionMotivation::Deactivate(CUnitBrain& brain)
{
    // Must come before the reset below: suspicion is kept only if the target still lives.
    if (!m_Target || m_Target->IsDead())
        brain.GetPerception().ClearSuspicion();
    m_Target.Reset();
    if (brain.GetHalf() != nullptr)
        brain.GetActions().SetCombatStance(*brain.GetHalf(), false);
    brain.RaiseAckLevel(4);
}

void CAggressionMotivation::Update(CUnitBrain& brain)
{
    if (GetIsaacRandom().Next() % 1001 == 1)
        brain.RaiseAckLevel(2);
    if (m_Choice.target == nullptr)
        return;
    brain.CallForHelp(m_Choice.target->m_LocalPosition);
    // A choice already being carried out is not ordered again.
    if (CCombatOptions::GetCurrentChoice(brain) == m_Choice)
        return;
    if (m_Choice.slot == -1) {
        brain.OrderAttack(m_Choice.target);
        return;
    }
    if (!brain.IsInstantQuickItem(m_Choice.slot))
        brain.SetActionState(BrainAction::Using);
    brain.SetActionObject(m_Choice.target);
    brain.SetActionSlot(m_Choice.slot);
    brain.OrderUse(m_Choice.slot, m_Choice.target, 0);
}

void CAggressionMotivation::OnObjectRemoved(CMapObject* object)
{
    if (m_Target.Get() == object)
        m_Target.Reset();
    // The choice holds its own target, so clearing m_Target alone would leave Update ordering
    // attacks on the removed object.
    if (m_Choice.target == object)
        m_Choice.target = nullptr;
}

bool CAggressionMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    const int32_t key = stream.ReadInt32();
    const uint8_t defensive = stream.ReadUInt8();
    // Both values are read before the members change, so a failed stream leaves them as they were.
    if (!stream.IsOk())
        return false;
    m_Target = brain.FindObject(key);
    m_Defensive = defensive;
    return true;
}

void CAggressionMotivation::Save(CDataStream& stream) const
{
    stream.WriteInt32(m_Target.GetKey());
    stream.WriteUInt8(m_Defensive);
}
