/*
 * Supplies neutral defaults for unit halves: hits do no damage, battle information is zeroed, and
 * ids and body part hits are ignored.
 */
#include "world/units/UnitSpecific.h"

#include "world/units/BattleInfo.h"

int CUnitSpecific::Init()
{
    m_Unit = nullptr;
    return 1;
}

int CUnitSpecific::TakeHit(const CDamageRecord&, CMapObject*, CMapObject*)
{
    return 0;
}

void CUnitSpecific::GetBattleInfo(CBattleInfo& out)
{
    out = CBattleInfo{};
}

void CUnitSpecific::SetEquipmentIds(const int32_t*, int) {}

void CUnitSpecific::SetWeaponIds(const int32_t*, int) {}

void CUnitSpecific::OnBodyPartHit(int, float, int) {}
