/*
 * Keeps a unit at one point, starting a new look-around there whenever the last has ended.
 */
#include "ai/brain/SentryMotivation.h"

#include "ai/brain/BrainMath.h"
#include "ai/brain/StandingOrders.h"
#include "ai/brain/UnitBrain.h"
#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"

using namespace brain_math;

void CSentryMotivation::Update(CUnitBrain& brain)
{
    standing_orders::IdleTalkAndSupport(brain);
    if (brain.GetActionState() != BrainAction::Idle)
        return;
    // Drawn once per look-around, not per tick: about one in 11 uses the posture and guardStayTime
    // in place of sentryStayTime.
    const bool posture = GetIsaacRandom().Next() % 11 == 0;
    CPointQuery stop;
    stop.point = m_Point;
    brain.PlanLookAround(stop, Vec(), posture ? g_gameRules.guardStayTime : g_gameRules.sentryStayTime, posture);
    brain.BeginLookAround(stop);
    brain.SetLeashes(35.0f, 80.0f);
    brain.ShiftWaypoints(m_Point);
}

bool CSentryMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    (void)brain;
    const CVector point = ReadSavedPoint(stream);
    if (!stream.IsOk())
        return false;
    // Set only after a complete read, so a short stream keeps the old point.
    m_Point = point;
    return true;
}

void CSentryMotivation::Save(CDataStream& stream) const
{
    WriteSavedPoint(stream, m_Point);
}
