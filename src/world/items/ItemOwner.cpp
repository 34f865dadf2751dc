/*
 * Finds the item owner of a manager or its instances, and duplicates items by building a new one
 * and copying the state onto it.
 */
#include "world/items/ItemOwner.h"

#include "core/objects/BaseManager.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"

CItemOwner* GetItemOwner(const CBaseObject& object)
{
    if (auto* manager = dynamic_cast<const CBaseManager*>(&object))
        return dynamic_cast<CItemOwner*>(manager->GetOwner());
    return dynamic_cast<CItemOwner*>(object.GetOwner());
}

CItem* CItemOwner::DuplicateItem(const CItem& item)
{
    CItemManager* items = GetItemManager();
    if (items == nullptr)
        return nullptr;
    CItem* copy = items->CreateItem(item.GetType(), item.GetPrototypeIndex(), item.GetMaterialIndex(), -1);
    if (copy == nullptr)
        return nullptr;
    if (item.CopyFrom(*copy, GetSpellManager()) == 0) {
        // Nothing holds the new item yet, so a reference is taken and released to dispose of it.
        copy->AddRef();
        copy->Release();
        return nullptr;
    }
    return copy;
}
