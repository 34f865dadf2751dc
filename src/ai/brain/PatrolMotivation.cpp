#include "ai/brain/PatrolMotivation.h"

#include <algorithm>
#include <cmath>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "ai/brain/StandingOrders.h"
#include "runtime/ConsoleStream.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

using namespace brain_math;

CVector CPatrolMotivation::CellCentre(const CVector& point)
{
    // Nearest with ties to even, as the default rounding mode gives.
    return Vec((std::nearbyint(2.0f * point.x) + 0.5f) * 0.5f, (std::nearbyint(2.0f * point.y) + 0.5f) * 0.5f,
                   0.0f);
}

void CPatrolMotivation::AddPoint(const CVector& point)
{
    CPointQuery query;
    query.point = CellCentre(point);
    m_Points.push_back(std::move(query));
}

int32_t CPatrolMotivation::GetPower(CUnitBrain& brain)
{
    if (!m_Points.empty())
        return kOrderPower;
    // A route without points is a data fault the game can live with: the unit holds its place.
    CUnit* unit = brain.GetUnit();
    UnfilteredOut() << "Unit " << (unit != nullptr ? unit->GetKey() : -1)
                    << " has no patrol points, switching to guard" << std::endl;
    if (unit != nullptr)
        AddPoint(unit->m_LocalPosition);
    return kNoPower;
}

void CPatrolMotivation::Update(CUnitBrain& brain)
{
    standing_orders::IdleTalkAndSupport(brain);
    if (m_Points.empty() || brain.GetActionState() != BrainAction::Idle)
        return;
    m_Index = m_Index + 1 >= static_cast<int32_t>(m_Points.size()) ? 0 : m_Index + 1;
    CPointQuery stop = m_Points[static_cast<size_t>(m_Index)];
    if (stop.looks.empty())
        brain.PlanLookAround(stop, Vec(), -1.0f, false);
    brain.BeginLookAround(stop);
    brain.SetLeashes(35.0f, 80.0f);
    brain.ShiftWaypoints(stop.point);
}

bool CPatrolMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    (void)brain;
    const int32_t count = stream.ReadInt32();
    // A point takes at least 16 bytes.
    if (!stream.IsOk() || count < 0 || count > CUnitBrain::kMaxSavedItems || stream.GetRemaining() < 16ll * count)
        return false;
    std::vector<CPointQuery> points(static_cast<size_t>(count));
    for (CPointQuery& point : points) {
        point.point = ReadSavedPoint(stream);
        if (!CUnitBrain::ReadLookSteps(stream, point.looks))
            return false;
    }
    const int32_t index = stream.ReadInt32();
    // The walk goes on from the point after the index: -1 starts at the first point, and an index
    // past the last point is one the game never wrote.
    if (!stream.IsOk() || index < -1 || index >= std::max<int32_t>(count, 1))
        return false;
    m_Points = std::move(points);
    m_Index = index;
    return true;
}

void CPatrolMotivation::Save(CDataStream& stream) const
{
    stream.WriteInt32(static_cast<int32_t>(m_Points.size()));
    for (const CPointQuery& point : m_Points) {
        WriteSavedPoint(stream, point.point);
        CUnitBrain::WriteLookSteps(stream, point.looks);
    }
    stream.WriteInt32(m_Index);
}
