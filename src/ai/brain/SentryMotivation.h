// Stand sentry at a point and look around from there.
#pragma once
#include "ai/brain/Motivation.h"
#include "core/math/Vector.h"

// Keeps the one point a sentry order stands on. CUnitBrain::SetSentryMode adds it beside
// suspicion, aggression, corpse watching and fear, which compete with it by power, and Reset does
// nothing, so the point outlasts it.
class CSentryMotivation : public COrderMotivation {
public:
    explicit CSentryMotivation(const CVector& point) : m_Point(point) {}

    void Reset() override {}
    CMotivation* Clone() const override { return new CSentryMotivation(*this); }
    void Update(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Sentry; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    const CVector& GetPoint() const { return m_Point; }

private:
    CVector m_Point;
};
