#include "world/units/UnitClientSpecific.h"

#include <algorithm>

#include "world/units/Unit.h"

int CUnitClientSpecific::Init()
{
    CUnitSpecific::Init();
    Clear();
    return 1;
}

void CUnitClientSpecific::Clear()
{
    m_Goal.Reset();
    std::fill(std::begin(m_EquipmentIds), std::end(m_EquipmentIds), -1);
    std::fill(std::begin(m_WeaponIds), std::end(m_WeaponIds), -1);
}

bool CUnitClientSpecific::SelectWeapon(int slot)
{
    if (m_Unit == nullptr)
        return false;
    // The client shows the slot the server chose; whether it holds anything is the server's call.
    m_Unit->currentWeapon = slot;
    return slot >= 0;
}

void CUnitClientSpecific::SetEquipmentIds(const int32_t* ids, int count)
{
    std::copy(ids, ids + std::min(count, kEquipmentIds), m_EquipmentIds);
}

void CUnitClientSpecific::SetWeaponIds(const int32_t* ids, int count)
{
    std::copy(ids, ids + std::min(count, kWeaponIds), m_WeaponIds);
}

// The client knows the equipment only by the ids it was sent.
bool CUnitClientSpecific::HasLowerEquipment()
{
    return std::any_of(m_EquipmentIds + 3, m_EquipmentIds + kEquipmentIds, [](int32_t id) { return id != -1; });
}

bool CUnitClientSpecific::HasUpperEquipment()
{
    return std::any_of(m_EquipmentIds, m_EquipmentIds + 3, [](int32_t id) { return id != -1; });
}

int CUnitClientSpecific::GetLevel()
{
    return m_Unit != nullptr ? CUnitParams::LevelOfExperience(static_cast<float>(m_Unit->unitSummary.experience)) : 0;
}
