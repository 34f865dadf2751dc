// The client world's unit half (half kind 72): the presentation of a replicated unit. It keeps the
// path goal read from channel 10, from which the unit rebuilds the server's trajectory, and the item
// ids that the figure shows.
#pragma once
#include "world/motion/PathGoal.h"
#include "world/units/UnitSpecific.h"

class CUnitClientSpecific : public CUnitSpecific {
public:
    static constexpr int kEquipmentIds = 7;
    static constexpr int kWeaponIds = 4;

    static CBaseObject* Make() { return new CUnitClientSpecific; }

    int Init() override;
    void Clear() override;
    const char* GetClassName() const override { return "CUnitClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CUnitClientSpecific; }

    CPathGoal& GetPathGoal() override { return m_Goal; }
    // The level of the experience in the replicated summary.
    int GetLevel() override;
    // Stores the slot as the unit's current weapon.
    bool SelectWeapon(int slot) override;
    void OnItemEquipped(int32_t kindWord) override { (void)kindWord; }
    void OnItemUnequipped(int position) override { (void)position; }
    void SetEquipmentIds(const int32_t* ids, int count) override;
    void SetWeaponIds(const int32_t* ids, int count) override;
    bool HasLowerEquipment() override;
    bool HasUpperEquipment() override;

    const int32_t* GetEquipmentIds() const { return m_EquipmentIds; }
    const int32_t* GetWeaponIds() const { return m_WeaponIds; }

private:
    CPathGoal m_Goal;
    int32_t m_EquipmentIds[kEquipmentIds] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t m_WeaponIds[kWeaponIds] = {-1, -1, -1, -1};
};
