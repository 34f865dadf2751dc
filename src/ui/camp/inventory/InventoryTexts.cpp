#include "ui/camp/inventory/InventoryTexts.h"

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "world/items/Item.h"

std::string InfoText(const std::string& key)
{
    std::string text = key;
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText(key, text);
    return text;
}

std::string InfoEntryLine(const std::string& entry, int n)
{
    CTextManager* texts = g_worldClient.GetTextManager();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return {};
    std::string line;
    bool found = true;
    for (int i = 0; i < n && found; ++i)
        found = texts->NextLine() != 0;
    if (found)
        texts->ReadLine(line, false);
    texts->CloseEntry();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return found ? line : std::string();
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const CItemLoot* AsLootItem(const CItem* item)
{
    return dynamic_cast<const CItemLoot*>(item);
}
