/*
 * Small helpers behind the screens' texts: a key lookup passed straight on to the interface texts,
 * a trim of both ends, and a checked downcast.
 */
#include "ui/camp/inventory/InventoryTexts.h"

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "world/items/Item.h"

std::string InfoText(const std::string& key)
{
    return InterfaceText(key);
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A null item gives null as well.
const CItemLoot* AsLootItem(const CItem* item)
{
    return dynamic_cast<const CItemLoot*>(item);
}
