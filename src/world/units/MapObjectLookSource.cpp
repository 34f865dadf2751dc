/*
 * Answers the appearance registry's questions about a world object by looking at the object afresh
 * on each call. Questions about items go through AsUnit and give -1 for an object that isn't a
 * unit or a position out of range; names come from the server half.
 */
#include "world/units/MapObjectLookSource.h"

#include "world/objects/MapObjectServer.h"
#include "world/units/Unit.h"

bool CMapObjectLookSource::IsUnit() const
{
    return AsUnit(&m_Object) != nullptr;
}

int32_t CMapObjectLookSource::GetEquippedItemWord(int position) const
{
    CUnit* unit = AsUnit(&m_Object);
    return unit != nullptr && position >= 0 && position < CUnit::kEquipmentPositions
               ? CUnit::ItemId(unit->equipment[position])
               : -1;
}

int32_t CMapObjectLookSource::GetWeaponWord(int slot) const
{
    CUnit* unit = AsUnit(&m_Object);
    return unit != nullptr && slot >= 0 && slot < CUnit::kWeaponSlots ? CUnit::ItemId(unit->weapons[slot]) : -1;
}

int32_t CMapObjectLookSource::GetCurrentWeapon() const
{
    CUnit* unit = AsUnit(&m_Object);
    return unit != nullptr ? unit->currentWeapon : -1;
}

std::vector<std::string> CMapObjectLookSource::GetNameList() const
{
    // The cast also yields null for a half of another class, and the list is then empty.
    auto* server = dynamic_cast<CMapObjectServer*>(m_Object.GetMapHalf());
    return server != nullptr ? server->texts : std::vector<std::string>();
}
