// The unit as the character rules see it: its effects, halves, defence record, items and figure
// shape. The rules run on the server; a client unit answers so that they change nothing (no server
// half, so no gifts and no experience).
#include <cstdint>

#include "world/objects/MapObjectServer.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

constexpr int kMorphCount = 3;

} // namespace

float CUnit::GetEffectValue(int type) const
{
    // Effect types are bytes; no effect has a type outside them.
    if (type < 0 || type > UINT8_MAX)
        return 0.0f;
    return CMapObject::GetEffectValue(static_cast<uint8_t>(type));
}

bool CUnit::HasServerHalf() const
{
    const CMapObjectSpecific* half = GetMapHalf();
    return half != nullptr && half->GetClassId() == ClassId::CMapObjectServer;
}

void CUnit::PlayAck(int kind)
{
    if (IsServerUnit())
        m_Half->PlayAck(kind);
}

CDefenceRecord& CUnit::GetDefence()
{
    if (HasServerHalf())
        return static_cast<CMapObjectServer*>(GetMapHalf())->defence;
    return m_ScratchDefence;
}

CRuleItem* CUnit::GetWeapon()
{
    return currentWeapon >= 0 ? GetWeapon(currentWeapon) : nullptr;
}

void CUnit::GiveItems(StoredItemList list, const std::vector<std::string>& names)
{
    CUnitWorld* world = GetUnitWorld(*this);
    CUnitItemManager* manager = world != nullptr ? world->GetItemManager() : nullptr;
    if (manager == nullptr)
        return;
    for (const std::string& name : names) {
        // Held here until the unit takes its own count: an item the unit has no room for goes back
        // to the item manager when this reference drops.
        CInstanceRef<CUnitItem> item(list == StoredItemList::Spells ? manager->CreateSpellItem(name.c_str())
                                                                    : manager->CreateItemByName(name.c_str()));
        if (!item)
            continue;
        switch (list) {
        case StoredItemList::Inventory:
            AddInventoryItem(item.Get());
            break;
        case StoredItemList::Quick:
            AddQuickItem(item.Get());
            break;
        case StoredItemList::Spells:
            AddSpell(item.Get());
            break;
        case StoredItemList::Weapons:
            AddWeapon(item.Get());
            break;
        case StoredItemList::Equipment:
            EquipItem(item.Get()); // what was worn there before is let go
            break;
        }
    }
}

float CUnit::GetMorphParameter(int index) const
{
    return index >= 0 && index < kMorphCount ? baseShape[index] : 0.0f;
}

void CUnit::SetMorphParameter(int index, float value)
{
    if (index < 0 || index >= kMorphCount)
        return;
    // The shown parameters are the base shape reshaped by the shape effects lying on the unit; both
    // take the same step, so an effect's share is kept.
    const float* morph = GetMorphParameters();
    float shown[kMorphCount] = {morph[0], morph[1], morph[2]};
    shown[index] += value - baseShape[index];
    baseShape[index] = value;
    SetMorphParameters(shown[0], shown[1], shown[2]);
}
