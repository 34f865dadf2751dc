// Fight: attack what the unit sees (or, defensive, only what attacks it or is named to it) with
// the best of its combat options.
#pragma once
#include "ai/brain/Motivation.h"
#include "ai/perception/CombatOptions.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"

class CAggressionMotivation : public CReactionMotivation {
public:
    // Lies between the fear motivation's kEnemyPower (3000) and kKeepDistancePower (15000).
    static constexpr int32_t kFightPower = 10000;

    explicit CAggressionMotivation(bool defensive) : m_Defensive(defensive ? 1 : 0) {}

    void Reset() override
    {
        m_Target.Reset();
        m_Choice = SCombatChoice();
        // A reset motivation is no longer defensive, whatever the constructor was given.
        m_Defensive = 0;
    }
    CMotivation* Clone() const override { return new CAggressionMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override;
    void Activate(CUnitBrain& brain) override;
    void Deactivate(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Aggression; }
    void OnObjectRemoved(CMapObject* object) override;
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    CMapObject* GetTarget() const { return m_Target.Get(); }
    bool IsDefensive() const { return m_Defensive != 0; }
    const SCombatChoice& GetChoice() const { return m_Choice; }

private:
    int32_t GetDefensivePower(CUnitBrain& brain);

    // In defensive mode this can briefly be an object that is not a unit; GetDefensivePower drops
    // it in the same call.
    CInstanceRef<CMapObject> m_Target;
    // Kept as a byte because it is saved as one.
    uint8_t m_Defensive = 0;
    // Not saved. Its target is cleared at the start of each GetPower call and set again if there
    // is someone to fight.
    SCombatChoice m_Choice;
};
