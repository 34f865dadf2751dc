#include "world/units/server/UnitServer.h"

#include "world/units/Unit.h"

namespace {

// The acknowledgements a unit's player may hear from its server half: the answers 0..41 and the
// attack shout.
constexpr int kLastOwnerAck = 41;
constexpr int kAttackShoutAck = 48;

} // namespace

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

void CUnitServer::PlayAck(int kind)
{
    if ((kind < 0 || kind > kLastOwnerAck) && kind != kAttackShoutAck)
        return;
    if (m_Unit == nullptr || m_Unit->GetOwnerPlayer() == nullptr)
        return;
    m_Unit->GetOwnerPlayer()->SendUnitValue(m_Unit, kind);
}
