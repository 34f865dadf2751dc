#include "world/units/UnitSpecific.h"

int CUnitSpecific::Init()
{
    m_Unit = nullptr;
    return 1;
}

int CUnitSpecific::TakeHit(int, int, int)
{
    return 0;
}

void CUnitSpecific::SetEquipmentIds(const int32_t*, int) {}

void CUnitSpecific::SetWeaponIds(const int32_t*, int) {}

void CUnitSpecific::OnBodyPartHit(int, float, int) {}
