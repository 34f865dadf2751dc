// Walk to where something suspicious happened and search there; the search fades before the
// suspicion itself does.
#pragma once
#include "ai/brain/Motivation.h"
#include "core/math/Vector.h"

// Holds its own copy of the suspicion point and a power that fades apart from the perception's
// level. GetPower updates both, so asking for it changes state, while GetPowerValue just reads the
// stored number.
class CSuspectionMotivation : public CReactionMotivation {
public:
    void Reset() override {}
    CMotivation* Clone() const override { return new CSuspectionMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override;
    void Activate(CUnitBrain& brain) override;
    void Deactivate(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Suspection; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    const CVector& GetPoint() const { return m_Point; }
    int32_t GetPowerValue() const { return m_Power; }

private:
    void GoTo(CUnitBrain& brain, const CVector& place);

    CVector m_Point;
    // Can fall below zero while the unit searches near the point.
    int32_t m_Power = 0;
};
