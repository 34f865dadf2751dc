// The items a player holds outside its party's inventory (quest items, rewards) and the items whose
// charge is still rising.
#include <algorithm>

#include "game/players/Player.h"
#include "game/players/PlayerConnection.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"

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

bool CPlayer::RemoveItem(int32_t key)
{
    auto found = std::find_if(items.begin(), items.end(),
                              [key](const CInstanceRef<CItem>& item) { return item && item->GetKey() == key; });
    if (found == items.end())
        return false;
    if (m_connection)
        m_connection->OnItemRemoved(found->Get());
    items.erase(found);
    return true;
}

bool CPlayer::RemoveQuestItem(int32_t id)
{
    auto found = std::find_if(items.begin(), items.end(),
                              [id](const CInstanceRef<CItem>& item) { return item && IsQuestItem(*item, id); });
    if (found == items.end())
        return false;
    if (m_connection)
        m_connection->OnItemRemoved(found->Get());
    items.erase(found);
    return true;
}

bool CPlayer::HasQuestItem(int32_t id) const
{
    // Quest items that the units carry join this test with the units' item lists.
    return std::any_of(items.begin(), items.end(),
                       [id](const CInstanceRef<CItem>& item) { return item && IsQuestItem(*item, id); });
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

void CPlayer::DropMissingObjects()
{
    CItemManager* manager = party.GetItemManager();
    auto gone = [manager](int32_t key) {
        auto* item = manager != nullptr ? dynamic_cast<CItem*>(manager->FindInstant(key)) : nullptr;
        return item == nullptr || item->Segment() == 0;
    };
    recharging.erase(std::remove_if(recharging.begin(), recharging.end(), gone), recharging.end());
}
