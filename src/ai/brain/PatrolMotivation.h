// Patrol a route: walk from point to point and look around at each.
#pragma once
#include <vector>

#include "ai/brain/Motivation.h"
#include "ai/brain/UnitBrain.h"

class CPatrolMotivation : public COrderMotivation {
public:
    void Reset() override
    {
        m_Points.clear();
        m_Index = 0;
    }
    CMotivation* Clone() const override { return new CPatrolMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Patrol; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    // Appends the centre of the AI map cell under the point, without look steps.
    void AddPoint(const CVector& point);
    void AddPoint(const CPointQuery& point) { m_Points.push_back(point); }
    // The last point, or null when there is none.
    const CPointQuery* GetLastPoint() const { return m_Points.empty() ? nullptr : &m_Points.back(); }
    // The same, for the script commands that add look steps to it.
    CPointQuery* GetLastPoint() { return m_Points.empty() ? nullptr : &m_Points.back(); }
    const std::vector<CPointQuery>& GetPoints() const { return m_Points; }
    int32_t GetIndex() const { return m_Index; }

    // The centre of the AI map cell under a point (z 0).
    static CVector CellCentre(const CVector& point);

private:
    std::vector<CPointQuery> m_Points;
    int32_t m_Index = 0;
};
