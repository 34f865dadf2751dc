/*
 * Keeps a unit around a guard point by sending it, whenever idle, to a free spot within the radius
 * to look around. If no spot is found for more than kFailureLimit updates, it looks for one around
 * the unit's own position instead.
 */
#include "ai/brain/GuardMotivation.h"

#include <cmath>

#include "ai/brain/BrainMath.h"
#include "ai/brain/StandingOrders.h"
#include "ai/brain/UnitBrain.h"
#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

using namespace brain_math;

namespace {

constexpr float kNearLeashAdd = 35.0f;
constexpr float kFarLeashAdd = 80.0f;

} // namespace

// A negative radius or stay time selects the value from the game rules; zero is taken as given.
CGuardMotivation::CGuardMotivation(const CVector& point, float radius, float stayTime)
    : m_Point(point), m_Radius(radius < 0.0f ? g_gameRules.guardRadius : radius),
      m_StayTime(stayTime < 0.0f ? g_gameRules.guardStayTime : stayTime)
{
}

void CGuardMotivation::Update(CUnitBrain& brain)
{
    standing_orders::IdleTalkAndSupport(brain);
    if (brain.GetActionState() != BrainAction::Idle)
        return;
    // A radius of 10 gives leashes of 45 and 90.
    brain.SetLeashes(m_Radius + kNearLeashAdd, m_Radius + kFarLeashAdd);
    brain.ShiftWaypoints(m_Point);
    CPointQuery stop;
    if (!brain.FindFreePointNear(m_Point, m_Radius, stop.point)) {
        ++m_Failures;
        if (m_Failures <= kFailureLimit)
            return;
        if (!brain.FindFreePointNear(brain.GetUnit()->m_LocalPosition, m_Radius, stop.point))
            return;
    }
    // Reached only with a spot in hand. If the search around the unit fails too, the count stays
    // over the limit and the next idle update tries both places again.
    m_Failures = 0;
    CVector bias = stop.point - m_Point;
    if (m_Radius != 0.0f) {
        const float length = std::sqrt(bias.x * bias.x + bias.y * bias.y + bias.z * bias.z);
        // With radius 10, an offset of (6, 8, 0) has length 10 and is halved to (3, 4, 0). A zero
        // radius skips this, as it would divide by zero.
        bias = bias * (length / m_Radius * 0.5f);
    }
    const bool posture = GetIsaacRandom().Next() % 11 == 0;
    brain.PlanLookAround(stop, bias, m_StayTime, posture);
    brain.BeginLookAround(stop);
}

bool CGuardMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    (void)brain;
    const float radius = stream.ReadFloat();
    const float stay = stream.ReadFloat();
    const CVector point = ReadSavedPoint(stream);
    // Older saves carry no count and start at 0.
    const int32_t failures = stream.GetVersion() >= kFailureCountVersion ? stream.ReadInt32() : 0;
    if (!stream.IsOk())
        return false;
    m_Radius = radius;
    m_StayTime = stay;
    m_Point = point;
    m_Failures = failures;
    return true;
}

void CGuardMotivation::Save(CDataStream& stream) const
{
    stream.WriteFloat(m_Radius);
    stream.WriteFloat(m_StayTime);
    WriteSavedPoint(stream, m_Point);
    stream.WriteInt32(m_Failures);
}
