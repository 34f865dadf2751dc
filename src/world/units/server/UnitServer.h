// The server world's unit half (half kind 72): the authority over a unit. It owns the unit's
// parameter record and the path whose goal the unit walks and sends in channel 10. Orders, combat,
// skills and reactions build on it.
#pragma once
#include "world/units/motion/PathGoal.h"
#include "world/units/rules/UnitParams.h"
#include "world/units/UnitSpecific.h"

class CUnitServer : public CUnitSpecific {
public:
    static CBaseObject* Make() { return new CUnitServer; }

    int Init() override;
    void Clear() override;
    const char* GetClassName() const override { return "CUnitServer"; }
    ClassId GetClassId() const override { return ClassId::CUnitServer; }

    CPathGoal& GetPathGoal() override { return m_Goal; }
    // Fills the unit's parameter summary from the record and marks channel 4.
    void OnEquipmentChanged() override;
    int GetLevel() override { return 0; }
    void SelectWeapon(int slot) override;
    void OnItemEquipped(int32_t kindWord) override { (void)kindWord; }
    void OnItemUnequipped(int position) override { (void)position; }
    bool HasLowerEquipment() override;
    bool HasUpperEquipment() override;
    void SetParams(const CUnitParams& params) override;

    // The passability class of the AI map for a movement mode.
    int32_t GetMovementClass(int32_t mode) const
    {
        (void)mode;
        return 3;
    }
    const CUnitParams& GetParams() const { return m_Params; }
    CUnitParams& GetParams() { return m_Params; }
    // Has the owning player's connection send the acknowledgement; only kinds 0..41 and 48 go, and
    // a unit without a player sends nothing.
    void PlayAck(int kind);

private:
    CUnitParams m_Params;
    CPathGoal m_Goal;
};
