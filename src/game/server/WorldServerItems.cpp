// The item services of the server world: items made by name for scripts, copies that keep their
// charge, and the items that recharge tick by tick until they are full.
#include <algorithm>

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
    (void)unit;
    // The party's copy of a hero's item follows when items carry their owner reference.
    if (item != nullptr)
        item->SetCount(item->GetCount() - 1);
}
