// The items a player holds outside its party's inventory (quest items, rewards) and the items whose
// charge is still rising.
#include <algorithm>

#include "game/players/Player.h"
#include "game/players/PlayerConnection.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/units/Unit.h"

namespace {

// The tag code of a quest item; its value is the quest-item id.
constexpr int32_t kQuestTag = 8;

bool IsQuestItem(const CItem& item, int32_t id)
{
    const SItemTag tag = item.GetItemTag();
    return tag.code == kQuestTag && tag.value == id;
}

} // namespace

void CPlayer::AddItems(const std::vector<CItem*>& list, int32_t flag)
{
    if (m_connection)
        m_connection->OnItemsAdded(list, flag);
    for (CItem* item : list)
        if (item != nullptr)
            items.emplace_back(item);
}

void CPlayer::ClearItems()
{
    if (m_connection)
        m_connection->OnItemsCleared();
    items.clear();
}

bool CPlayer::RemoveHeldItem(const std::function<bool(const CItem&)>& match)
{
    auto found = std::find_if(items.begin(), items.end(),
                              [&match](const CInstanceRef<CItem>& item) { return item && match(*item); });
    if (found == items.end())
        return false;
    if (m_connection)
        m_connection->OnItemRemoved(found->Get());
    items.erase(found);
    return true;
}

bool CPlayer::RemoveItem(int32_t key)
{
    return RemoveHeldItem([key](const CItem& item) { return item.GetKey() == key; });
}

bool CPlayer::RemoveQuestItem(int32_t id)
{
    return RemoveHeldItem([id](const CItem& item) { return IsQuestItem(item, id); });
}

bool CPlayer::HasQuestItem(int32_t id) const
{
    if (std::any_of(items.begin(), items.end(),
                    [id](const CInstanceRef<CItem>& item) { return item && IsQuestItem(*item, id); }))
        return true;
    // A quest item that one of the player's units carries counts as the player's.
    for (const auto& [key, object] : ownedUnits) {
        const auto* unit = dynamic_cast<const CUnit*>(object);
        if (unit == nullptr)
            continue;
        for (const CInstanceRef<CUnitItem>& carried : unit->GetInventory())
            if (const auto* item = dynamic_cast<const CItem*>(carried.Get()); item != nullptr && IsQuestItem(*item, id))
                return true;
    }
    return false;
}

void CPlayer::WatchItem(CItem* item)
{
    if (item == nullptr)
        return;
    if (std::find(recharging.begin(), recharging.end(), item->GetKey()) == recharging.end())
        recharging.push_back(item->GetKey());
    if (m_connection)
        m_connection->OnItemCharge(item);
}

bool CPlayer::UpdateItemCharge(const CItem& item)
{
    // A unit's item stands for its copy in the party through its owner reference: the party numbers
    // its items apart from the world, so the world item's own key names nothing there, or another
    // item. An item without a reference (found in the zone) has no copy to follow it.
    const COwnerRef* owner = item.ownerRef.Get();
    CItemManager* manager = party.GetItemManager();
    auto* copy = owner != nullptr && manager != nullptr ? dynamic_cast<CItem*>(manager->FindInstant(owner->key)) : nullptr;
    // A reference that names an item of another kind is not the copy.
    if (copy == nullptr || copy->GetType() != item.GetType() || copy->GetKindWord() != item.GetKindWord())
        return false;
    copy->charge = item.charge;
    WatchItem(copy);
    return true;
}

void CPlayer::DropMissingObjects()
{
    CItemManager* manager = party.GetItemManager();
    auto gone = [manager](int32_t key) {
        auto* item = manager != nullptr ? dynamic_cast<CItem*>(manager->FindInstant(key)) : nullptr;
        return item == nullptr || item->Segment() == 0;
    };
    recharging.erase(std::remove_if(recharging.begin(), recharging.end(), gone), recharging.end());
    if (m_connection)
        m_connection->BeginTick();
}
