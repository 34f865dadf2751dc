// The item services of the server world: items made by name for scripts, copies that keep their
// charge, and the items that recharge tick by tick until they are full.
#include <algorithm>

#include "game/players/Player.h"
#include "game/server/WorldServer.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"

CItem* CWorldServer::CreateItemByName(const std::string& name)
{
    return itemManager.CreateItemByName(name);
}

CItem* CWorldServer::CreateSpellItem(const std::string& text)
{
    return itemManager.CreateSpellItem(text, &spellManager);
}

CItem* CWorldServer::DuplicateWorldItem(const CItem& item)
{
    CItem* copy = CItemOwner::DuplicateItem(item);
    if (copy == nullptr)
        return nullptr;
    copy->charge = item.charge;
    if (copy->chargeCapacity > copy->charge)
        AddRechargingItem(copy);
    return copy;
}

void CWorldServer::AddRechargingItem(CItem* item)
{
    if (item == nullptr || std::find(rechargingItems.begin(), rechargingItems.end(), item) != rechargingItems.end())
        return;
    item->AddRef();
    rechargingItems.push_back(item);
}

void CWorldServer::ConsumeItem(CUnit* unit, CItem* item)
{
    if (item == nullptr)
        return;
    // A hero's item stands for an item of its record, which is used up alike.
    auto* player = unit != nullptr ? dynamic_cast<CPlayer*>(unit->GetOwnerPlayer()) : nullptr;
    if (player != nullptr && item->ownerRef.Get() != nullptr &&
        std::any_of(player->party.heroes.begin(), player->party.heroes.end(),
                    [unit](const CPartyHero& hero) { return hero.unitKey == unit->GetKey(); }))
        if (CItemManager* items = player->party.GetItemManager())
            if (auto* original = dynamic_cast<CItem*>(items->FindInstant(item->ownerRef.Get()->key)))
                original->SetCount(original->GetCount() - 1);
    item->SetCount(item->GetCount() - 1);
}
