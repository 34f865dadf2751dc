// The items a unit carries: weapon, quick-item and spell slots, the equipment positions and the
// carried items. Every change marks channel 5 (the ids that clients see); equipment changes also
// mark channel 4, since armour changes the parameter summary.
#include <algorithm>
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

// Durabilities are compared as the processor rounds them. A value no long holds (a damaged saved
// item) is clamped first, and one that is not a number counts as worn out.
long RoundedDurability(const CUnitItem& item)
{
    float durability = item.GetDurability();
    if (std::isnan(durability))
        return 0;
    // With the default rounding mode halves go to the even number, so 0.5 gives 0 and counts as
    // broken while 0.6 gives 1 and is still usable.
    return std::lrint(std::clamp(durability, -1.0e9f, 1.0e9f));
}

// An empty slot is not broken. The limit matches EquipItem, which refuses whatever this would call
// broken.
bool IsBroken(const CInstanceRef<CUnitItem>& item)
{
    return item && RoundedDurability(*item) <= 0;
}

// The slot that already holds the item ends the scan with 1; else the first empty slot takes it.
int AddToSlots(CInstanceRef<CUnitItem>* slots, int count, CUnitItem* item)
{
    // Callers turn a null item away first, because it would compare equal to an empty slot. -1
    // means that every slot is taken by another item.
    for (int i = 0; i < count; ++i) {
        if (slots[i].Get() == item)
            return 1;
        if (!slots[i]) {
            slots[i] = item;
            return i;
        }
    }
    return -1;
}

} // namespace

int32_t CUnit::ItemId(const CInstanceRef<CUnitItem>& item)
{
    return item ? item->GetKindWord() : -1;
}

int CUnit::AddWeapon(CUnitItem* item)
{
    if (item == nullptr)
        return 0;
    int slot = AddToSlots(weapons, kWeaponSlots, item);
    SetChanged(kChannelItems);
    return slot;
}

int CUnit::AddQuickItem(CUnitItem* item)
{
    if (item == nullptr)
        return 0;
    int slot = AddToSlots(quickItems, kQuickSlots, item);
    SetChanged(kChannelItems);
    return slot;
}

int CUnit::AddSpell(CUnitItem* item)
{
    if (item == nullptr)
        return -1;
    int slot = AddToSlots(spells, kSpellSlots, item);
    SetChanged(kChannelItems);
    return slot;
}

// Leaves a gap: the other weapons keep their slot numbers, unlike in ReleaseBrokenItems, which
// closes the row.
void CUnit::RemoveWeapon(int n)
{
    if (n < 0 || n >= kWeaponSlots)
        return;
    weapons[n].Reset();
    SetChanged(kChannelItems);
}

void CUnit::RemoveQuickItem(int n)
{
    if (n < 0 || n >= kQuickSlots)
        return;
    quickItems[n].Reset();
    SetChanged(kChannelItems);
}

// Returns the item that was in the position, and with it the reference, so a caller that ignores
// the result lets go of the old item. An empty result can mean either that the position was free
// or that the item was refused.
CInstanceRef<CUnitItem> CUnit::EquipItem(CUnitItem* item)
{
    if (item == nullptr || RoundedDurability(*item) < 1)
        return {};
    int32_t position = item->GetSlot();
    if (position < 0 || position >= kEquipmentPositions)
        return {};
    CInstanceRef<CUnitItem> previous = std::move(equipment[position]);
    equipment[position] = item;
    if (m_Half != nullptr)
        m_Half->OnItemEquipped(item->GetKindWord());
    SetChanged(kChannelItems);
    SetChanged(kChannelParams);
    return previous;
}

// The position is emptied before the half is told, so the half already sees the unit without the
// item. Both channels are marked even if the position was empty.
CInstanceRef<CUnitItem> CUnit::UnequipItem(int position)
{
    if (position < 0 || position >= kEquipmentPositions)
        return {};
    CInstanceRef<CUnitItem> item = std::move(equipment[position]);
    if (item && m_Half != nullptr)
        m_Half->OnItemUnequipped(position);
    SetChanged(kChannelItems);
    SetChanged(kChannelParams);
    return item;
}

CUnitItem* CUnit::GetEquippedItem(int position) const
{
    return position >= 0 && position < kEquipmentPositions ? equipment[position].Get() : nullptr;
}

void CUnit::AddInventoryItem(CUnitItem* item)
{
    if (item == nullptr)
        return;
    m_Items.emplace_back(item);
    SetChanged(kChannelItems);
}

void CUnit::RemoveInventoryItem(int n)
{
    if (n < 0 || n >= static_cast<int>(m_Items.size()))
        return;
    // Later items move down by one, so indices a caller kept beyond n are stale afterwards.
    m_Items.erase(m_Items.begin() + n);
    SetChanged(kChannelItems);
}

// Takes the first carried item; only when none is carried does it take a random filled quick slot.
// With nothing to give it returns an empty reference and marks no channel.
CInstanceRef<CUnitItem> CUnit::TakeItem()
{
    CInstanceRef<CUnitItem> taken;
    if (!m_Items.empty()) {
        taken = std::move(m_Items.front());
        m_Items.erase(m_Items.begin());
    } else {
        int filled[kQuickSlots];
        int count = 0;
        for (int i = 0; i < kQuickSlots; ++i)
            if (quickItems[i])
                filled[count++] = i;
        if (count == 0)
            return taken;
        // Drawing from the list of filled slots avoids hitting an empty one. With slots 1 and 2
        // filled, count is 2 and a draw of 7 gives index 1, which is slot 2. The zero check above
        // also keeps the modulo from dividing by zero.
        int slot = filled[GetIsaacRandom().Next() % static_cast<uint32_t>(count)];
        taken = std::move(quickItems[slot]);
    }
    SetChanged(kChannelItems);
    return taken;
}

void CUnit::ClearItems()
{
    for (auto& slot : weapons)
        slot.Reset();
    for (int position = 0; position < kEquipmentPositions; ++position) {
        if (!equipment[position])
            continue;
        // Here the half is told while the position still holds its item, the reverse of
        // UnequipItem.
        if (m_Half != nullptr)
            m_Half->OnItemUnequipped(position);
        equipment[position].Reset();
        SetChanged(kChannelItems);
        SetChanged(kChannelParams);
    }
    if (m_Half != nullptr)
        m_Half->OnEquipmentCleared();
    for (auto& slot : quickItems)
        slot.Reset();
    // The mark does not depend on whether the slot was filled, so it also covers the weapons,
    // quick items and carried items, which are cleared without marks of their own.
    for (auto& slot : spells) {
        slot.Reset();
        SetChanged(kChannelItems);
    }
    m_Items.clear();
}

// Moves worn-out equipment and weapons from the unit to its owner. Without an owner there is
// nobody to receive them, so they stay where they are.
void CUnit::ReleaseBrokenItems()
{
    if (m_Owner == nullptr)
        return;
    std::vector<CInstanceRef<CUnitItem>> collected;
    for (int position = 0; position < kEquipmentPositions; ++position) {
        if (!IsBroken(equipment[position]))
            continue;
        collected.push_back(std::move(equipment[position]));
        if (m_Half != nullptr)
            m_Half->OnItemUnequipped(position);
        SetChanged(kChannelItems);
        SetChanged(kChannelParams);
    }
    bool weaponBroke = false;
    // Runs from the last slot down because removing a weapon shifts the later ones forward. If
    // slots 1 and 3 are broken, 3 goes first; then 1 goes and the weapon from 2 moves into 1,
    // already checked.
    for (int slot = kWeaponSlots - 1; slot >= 0; --slot) {
        if (!IsBroken(weapons[slot]))
            continue;
        // The owner is told while the weapon is still in its slot and the slot numbers are still
        // the old ones.
        m_Owner->OnWeaponBroken(this, slot);
        collected.push_back(std::move(weapons[slot]));
        for (int i = slot; i + 1 < kWeaponSlots; ++i)
            weapons[i] = std::move(weapons[i + 1]);
        weapons[kWeaponSlots - 1].Reset();
        SetChanged(kChannelModes);
        weaponBroke = true;
    }
    // The shifts may have put another weapon under the selected number, so the selection is
    // dropped once, after the last move.
    if (weaponBroke && m_Half != nullptr)
        m_Half->SelectWeapon(-1);
    if (collected.empty())
        return;
    // The owner gets plain pointers. The references in collected keep the items alive during the
    // call, since the unit has already given up its own.
    std::vector<CUnitItem*> items;
    for (const auto& item : collected)
        items.push_back(item.Get());
    m_Owner->AddItems(items, 1);
    SetChanged(kChannelItems);
}

// A client unit does not read its own slots: the item comes from the owner's hero record, and
// there is none without an owner.
CUnitItem* CUnit::GetWeapon(int n)
{
    if (n < 0 || n >= kWeaponSlots)
        return nullptr;
    if (IsClientUnit())
        return m_Owner != nullptr ? m_Owner->GetHeroItem(this, HeroItemList::Weapons, n) : nullptr;
    return weapons[n].Get();
}

CUnitItem* CUnit::GetQuickItem(int n)
{
    if (n < 0 || n >= kQuickSlots)
        return nullptr;
    if (IsClientUnit())
        return m_Owner != nullptr ? m_Owner->GetHeroItem(this, HeroItemList::QuickItems, n) : nullptr;
    // A stack that has run down to zero still occupies its slot but is reported as no item.
    return quickItems[n] && quickItems[n]->GetCount() > 0 ? quickItems[n].Get() : nullptr;
}

CUnitItem* CUnit::GetSpell(int n)
{
    if (n < 0 || n >= kSpellSlots)
        return nullptr;
    if (IsClientUnit())
        return m_Owner != nullptr ? m_Owner->GetHeroItem(this, HeroItemList::Spells, n) : nullptr;
    return spells[n].Get();
}

// Adds up the slots and the equipment; the carried items in m_Items are not part of the sum.
float CUnit::GetTotalWeight() const
{
    float total = 0.0f;
    auto add = [&total](const CInstanceRef<CUnitItem>* slots, int count) {
        for (int i = 0; i < count; ++i)
            if (slots[i])
                total += slots[i]->GetWeight();
    };
    add(weapons, kWeaponSlots);
    add(quickItems, kQuickSlots);
    add(spells, kSpellSlots);
    add(equipment, kEquipmentPositions);
    return total;
}

void CUnit::SendItemIds()
{
    if (m_Half == nullptr)
        return;
    int32_t ids[kEquipmentPositions];
    for (int i = 0; i < kEquipmentPositions; ++i)
        ids[i] = ItemId(equipment[i]);
    m_Half->SetEquipmentIds(ids, kEquipmentPositions);
    // The equipment buffer is reused, which requires kWeaponSlots to be no larger than
    // kEquipmentPositions.
    for (int i = 0; i < kWeaponSlots; ++i)
        ids[i] = ItemId(weapons[i]);
    m_Half->SetWeaponIds(ids, kWeaponSlots);
}

// 0 means usable, 1 a wand with too little charge, 3 an empty slot or an item of the wrong class
// or kind. A charge equal to the required one is enough.
int CUnit::CanUseQuickItem(int n)
{
    constexpr int kCannot = 3;
    // Through GetQuickItem: a client unit's quick items are those of its hero record.
    CUnitItem* item = GetQuickItem(n);
    if (item == nullptr || item->GetClassId() != ClassId::CItemQuick)
        return kCannot;
    int32_t kind = item->GetPrototypeKind();
    if (kind != CUnitItem::kWandKind && kind != CUnitItem::kSpellQuickKind)
        return kCannot;
    if (kind == CUnitItem::kWandKind && item->GetCharge() < item->GetRequiredCharge())
        return 1;
    return 0;
}

CUnitSpell* CUnit::GetSpellRecord(int n)
{
    CUnitItem* item = GetSpell(n);
    return item != nullptr ? item->GetSpellRecord() : nullptr;
}

// 0 means castable, 1 too little mana, 3 no spell in the slot, 4 blocked by antimagic. The effect
// is tested before the slot is read, so an empty slot also gives 4 while it lasts.
int CUnit::CanCastSpell(int n)
{
    constexpr uint8_t kAntimagic = 32;
    if (n < 0 || n >= kSpellSlots)
        return 3;
    if (HasEffect(kAntimagic))
        return 4;
    CUnitSpell* spell = GetSpellRecord(n);
    if (spell == nullptr)
        return 3;
    // The server half reads the exact mana from the defence record; otherwise the figure in the
    // summary has to do.
    const float mana = HasServerHalf() ? GetDefence().mana : static_cast<float>(summary.mana);
    // The unit's factor scales the cost: a cost of 8 at factor 1.5 needs 12, so 10 mana gives 1
    // and exactly 12 gives 0.
    return mana < spell->GetManaCost() * unitSummary.GetManaCostFactor() ? 1 : 0;
}

// Replaces the contents of both lists. It reads the unit's own slots rather than the hero record,
// and the pointers carry no reference, so they hold only as long as something else keeps the
// items.
void CUnit::CollectItems(std::vector<CUnitItem*>& items, std::vector<CUnitSpell*>& spellList) const
{
    items.clear();
    spellList.clear();
    auto collect = [&](CUnitItem* item) {
        if (item == nullptr)
            return;
        items.push_back(item);
        if (CUnitSpell* spell = item->GetSpellRecord())
            spellList.push_back(spell);
    };
    for (int i = 0; i < kWeaponSlots; ++i)
        collect(weapons[i].Get());
    for (int i = 0; i < kEquipmentPositions; ++i)
        collect(equipment[i].Get());
    for (int i = 0; i < kQuickSlots; ++i)
        collect(quickItems[i].Get());
    for (int i = 0; i < kSpellSlots; ++i)
        collect(spells[i].Get());
    for (const auto& item : m_Items)
        collect(item.Get());
}

// Both ends are included and neither is checked, so the caller must stay within the equipment
// positions. A range with first above last gives false.
bool CUnit::HasEquipment(int first, int last) const
{
    for (int i = first; i <= last; ++i)
        if (equipment[i])
            return true;
    return false;
}
