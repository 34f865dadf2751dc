// An item's save, read by each item class: the item then serves as the game would use it (saved
// again, copied, named, valued).
#include "FuzzItems.h"
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "world/items/Item.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"

namespace {

// Loads the same bytes as the save of one new item of each listed type, then puts each item
// through saving, valuing, naming and copying. The items of one run share a workshop, and so its
// spell manager, where a spell is created before the first load. The seeds are saves of items
// created by name in a workshop prepared the same way.
constexpr ItemType kTypes[] = {ItemType::Weapon, ItemType::Armor, ItemType::Quick,
                               ItemType::Loot,   ItemType::Spell, ItemType::Quest};

void Use(CItem& item, CSpellManager& spells)
{
    CMemoryStream saved;
    item.Save(saved);
    item.GetValue();
    item.GetFigureName();
    item.GetPictureName();
    item.GetTextureName();
    item.GetInterfaceFigureName();
    item.GetRequiredCharge();
    item.GetPrototypeKind();
    item.GetSpellRecord();
    STextItemKeys keys;
    item.GetTextKeys(keys);
    // The copy is made with the workshop's own spell manager, and a null result just skips the
    // comparison.
    if (CItem* copy = item.Duplicate(&spells))
        copy->IsSame(item);
}

void Run(const uint8_t* data, size_t size)
{
    FuzzLoadItemDatabases();
    CItemWorkshop workshop;
    CSpellManager& spells = *workshop.GetSpellManager();
    // A spell that a saved key may name.
    spells.CreateSpell("heal");
    for (ItemType type : kTypes) {
        CItem* item = workshop.GetItemManager()->CreateItem(static_cast<int32_t>(type), 0, 0, -1);
        if (item == nullptr)
            continue;
        // Each type gets its own stream, so its load starts at the first byte of the input and not
        // where the previous item stopped reading.
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        item->Load(stream);
        Use(*item, spells);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    FuzzLoadItemDatabases();
    CItemWorkshop workshop;
    workshop.GetSpellManager()->CreateSpell("heal");
    for (const char* name : {"short sword.iron", "helmet.iron", "wand.oak [heal]", "gold ring", "spell container [heal]"}) {
        CItem* item = workshop.GetItemManager()->CreateItemByName(std::string(name));
        if (item == nullptr)
            continue;
        CMemoryStream stream;
        item->Save(stream);
        std::string seed = name;
        // Spaces, dots and brackets each become one dash, so "wand.oak [heal]" gives the seed name
        // "wand-oak--heal-".
        for (char& c : seed)
            if (c == ' ' || c == '.' || c == '[' || c == ']')
                c = '-';
        seeds.Add(seed, FuzzStreamBytes(stream));
    }
}

const CFuzzTarget target("ItemSave", Run, Seeds);

} // namespace
