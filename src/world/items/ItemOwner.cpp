#include "world/items/ItemOwner.h"

#include "core/objects/BaseManager.h"

CItemOwner* GetItemOwner(const CBaseObject& object)
{
    if (auto* manager = dynamic_cast<const CBaseManager*>(&object))
        return dynamic_cast<CItemOwner*>(manager->GetOwner());
    return dynamic_cast<CItemOwner*>(object.GetOwner());
}
