// Keep away from danger: flee from threats, keep a ranged fighter at its distance, hide in cover,
// and make cowards run from players' units.
#pragma once
#include "ai/brain/Motivation.h"
#include "core/math/Vector.h"

class CUnit;

class CFearMotivation : public CReactionMotivation {
public:
    // Stream versions from which the coward flag and, below, the retreat fields are present; Load
    // skips them in older data.
    static constexpr int32_t kCowardVersion = 83;
    static constexpr int32_t kRetreatVersion = 112;
    static constexpr int32_t kKeepDistancePower = 15000;
    static constexpr int32_t kEnemyPower = 3000;
    static constexpr int32_t kHidingPower = 350;

    explicit CFearMotivation(bool coward) : m_Coward(coward ? 1 : 0) {}

    // Also clears the coward flag, whatever the constructor was given.
    void Reset() override { *this = CFearMotivation(false); }
    CMotivation* Clone() const override { return new CFearMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override;
    void Activate(CUnitBrain& brain) override;
    void Deactivate(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Fear; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    float GetFleeDistance() const { return m_FleeDistance; }
    float GetStepSpread() const { return m_StepSpread; }
    bool IsCoward() const { return m_Coward != 0; }
    bool IsRetreatPending() const { return m_RetreatPending != 0.0f; }
    const CVector& GetRetreatPoint() const { return m_Retreat; }

private:
    // Copies this class's own fields one by one. Reset, Load and the copy constructor rely on it,
    // so a new field must be added here or Clone and Load will lose it.
    CFearMotivation& operator=(const CFearMotivation& other)
    {
        m_FleeDistance = other.m_FleeDistance;
        m_StepSpread = other.m_StepSpread;
        m_Hiding = other.m_Hiding;
        m_Retreat = other.m_Retreat;
        m_RetreatPending = other.m_RetreatPending;
        m_Coward = other.m_Coward;
        return *this;
    }
    // The base part is copied by its own constructor, the fields by the assignment above.
    CFearMotivation(const CFearMotivation& other) : CReactionMotivation(other) { *this = other; }
    bool KeepDistance(CUnitBrain& brain, CUnit* enemy);

    // How near a threat may come before the unit flees; it grows with distant attention targets
    // and drifts back to 10.
    float m_FleeDistance = 10.0f;
    // Half the width of the random scatter around a flight point.
    float m_StepSpread = 3.0f;
    // An x of -1313 means no hiding place.
    CVector m_Hiding{-1313.0f, 0.0f, 0.0f};
    // The retreat point's x and y (z unused).
    CVector m_Retreat;
    // Used as a flag: nonzero while m_Retreat waits for Update.
    float m_RetreatPending = 0.0f;
    uint8_t m_Coward = 0;
};
