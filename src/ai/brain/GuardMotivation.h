// Guard a place: walk to free points within a radius of the guard point and look around there.
#pragma once
#include "ai/brain/Motivation.h"
#include "core/math/Vector.h"

class CGuardMotivation : public COrderMotivation {
public:
    static constexpr int32_t kFailureCountVersion = 102;
    // Failed searches in a row after which the guard also looks around itself.
    static constexpr int32_t kFailureLimit = 100;

    // A negative radius or stay time takes the game rule's.
    CGuardMotivation(const CVector& point, float radius, float stayTime);

    void Reset() override { m_Failures = 0; }
    CMotivation* Clone() const override { return new CGuardMotivation(*this); }
    void Update(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Guard; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    const CVector& GetPoint() const { return m_Point; }
    float GetRadius() const { return m_Radius; }
    float GetStayTime() const { return m_StayTime; }
    int32_t GetFailures() const { return m_Failures; }

private:
    CVector m_Point;
    float m_Radius;
    float m_StayTime;
    int32_t m_Failures = 0;
};
