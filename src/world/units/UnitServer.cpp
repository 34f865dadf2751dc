/*
 * Keeps a server unit's parameters and goal, and passes equipment, weapon and health changes on to
 * the unit, marking channels where needed. Init drops the unit link, so a unit must be attached
 * afterwards.
 */
#include "world/units/UnitServer.h"

#include "world/units/Unit.h"

int CUnitServer::Init()
{
    CUnitSpecific::Init();
    Clear();
    return 1;
}

void CUnitServer::Clear()
{
    m_Params.Clear();
    m_Goal.Reset();
}

void CUnitServer::OnEquipmentChanged()
{
    if (m_Unit == nullptr)
        return;
    m_Params.FillNetworkSummary(m_Unit->unitSummary);
    m_Unit->SetChanged(CUnit::kChannelParams);
}

void CUnitServer::SelectWeapon(int slot)
{
    if (m_Unit == nullptr)
        return;
    // A slot outside 0 to kWeaponSlots - 1 becomes -1, no weapon.
    m_Unit->currentWeapon = slot >= 0 && slot < CUnit::kWeaponSlots ? slot : -1;
    m_Unit->SetChanged(CUnit::kChannelModes);
}

bool CUnitServer::HasLowerEquipment()
{
    return m_Unit != nullptr && m_Unit->HasEquipment(3, 6);
}

bool CUnitServer::HasUpperEquipment()
{
    return m_Unit != nullptr && m_Unit->HasEquipment(0, 2);
}

void CUnitServer::SetParams(const CUnitParams& params)
{
    m_Params = params;
    if (m_Unit != nullptr)
        m_Unit->UpdateHealth(m_Params);
}
