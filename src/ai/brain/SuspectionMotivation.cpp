/*
 * Sends the unit to the perception's suspicion point and lets the motivation's own power run down
 * while it searches there. GetPower copies point and level, and Activate and Update walk the unit
 * through GoTo. GetPower has to run before Activate, because it brings m_Point up to date.
 */
#include "ai/brain/SuspectionMotivation.h"

#include <algorithm>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

using namespace brain_math;

namespace {

constexpr int32_t kSearchStep = 5;
constexpr int32_t kFailedOrderStep = 50;
constexpr float kSearchRadius = 5.0f;

} // namespace

int32_t CSuspectionMotivation::GetPower(CUnitBrain& brain)
{
    CAIPerception& perception = brain.GetPerception();
    CMapObject* attention = brain.GetAttentionTarget();
    if (attention != nullptr) {
        CUnit* other = AsUnit(attention);
        // A friendly unit raises no suspicion; an object that is no unit does.
        if (other == nullptr || !IsFriendlySide(brain.GetUnit(), other->side))
            perception.NoteSuspicion(attention->m_LocalPosition, CAIPerception::kLostLevel,
                                     CAIPerception::kLostChange);
    }
    const CVector suspicion = perception.GetSuspicionPoint();
    if (suspicion.x != m_Point.x || suspicion.y != m_Point.y) {
        m_Point = Vec(suspicion.x, suspicion.y, 0.0f);
        m_Power = perception.GetSuspicionLevel();
    } else {
        // At the same point a faded power cannot climb back: 40 against a level of 60 stays 40,
        // against 30 it drops to 30.
        m_Power = std::min(m_Power, perception.GetSuspicionLevel());
    }
    return m_Power;
}

void CSuspectionMotivation::GoTo(CUnitBrain& brain, const CVector& place)
{
    CPointQuery stop;
    stop.point = place;
    brain.PlanLookAround(stop, Vec(), -1.0f, false);
    brain.BeginLookAround(stop);
}

void CSuspectionMotivation::Activate(CUnitBrain& brain)
{
    if (brain.GetHalf() != nullptr)
        brain.GetActions().SetCombatStance(*brain.GetHalf(), true);
    GoTo(brain, m_Point);
    brain.RaiseAckLevel(5);
}

void CSuspectionMotivation::Deactivate(CUnitBrain& brain)
{
    if (brain.GetHalf() != nullptr)
        brain.GetActions().SetCombatStance(*brain.GetHalf(), false);
    brain.RaiseAckLevel(3);
}

void CSuspectionMotivation::Update(CUnitBrain& brain)
{
    const CVector& stop = brain.GetStopPoint().point;
    const float sx = stop.x - m_Point.x;
    const float sy = stop.y - m_Point.y;
    // The order under way already leads within about 0.45 units of the point (0.2 is squared), so
    // it is left running.
    if (brain.GetActionState() != BrainAction::Idle && sx * sx + sy * sy <= 0.2f) {
        CUnit* unit = brain.GetUnit();
        if (unit == nullptr)
            return;
        const CVector d = unit->m_LocalPosition - m_Point;
        // Costs 5 a tick near the point: 60 is down to 0 after 12 ticks, and it may go below.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= kSearchRadius * kSearchRadius)
            m_Power -= kSearchStep;
        return;
    }
    // A busy unit with a stale stop heads for the point itself; an idle one searches a free place
    // around it.
    CVector place = m_Point;
    if (brain.GetActionState() == BrainAction::Idle) {
        if (brain.GetHalf() != nullptr && brain.GetHalf()->IsRouteFailed())
            m_Power -= kFailedOrderStep;
        if (!brain.FindFreePointNear(m_Point, kSearchRadius, place)) {
            m_Power -= kSearchStep;
            return;
        }
    }
    GoTo(brain, place);
    m_Power = brain.GetPerception().GetSuspicionLevel();
}

bool CSuspectionMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    (void)brain;
    const CVector point = ReadSavedPoint(stream);
    const int32_t power = stream.ReadInt32();
    if (!stream.IsOk())
        return false;
    // Taken over after the whole read, so a short stream leaves the old values.
    m_Point = point;
    m_Power = power;
    return true;
}

void CSuspectionMotivation::Save(CDataStream& stream) const
{
    WriteSavedPoint(stream, m_Point);
    stream.WriteInt32(m_Power);
}
