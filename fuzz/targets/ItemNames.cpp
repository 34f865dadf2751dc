// Item and spell texts as scripts and peers send them ("short sword.iron [heal]", "fireball{a1;e1}"):
// the input is the text for both.
#include "FuzzItems.h"
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "world/items/Item.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    FuzzLoadItemDatabases();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CItemWorkshop workshop;
    if (CItem* item = workshop.GetItemManager()->CreateItemByName(text)) {
        CMemoryStream saved;
        item->Save(saved);
        item->GetValue();
    }
    if (CSpell* spell = workshop.GetSpellManager()->CreateSpell(text)) {
        CMemoryStream saved;
        spell->Save(saved);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("weapon", "short sword.iron");
    seeds.Add("wand", "wand.oak [heal]");
    seeds.Add("spell-item", "spell container [fireball{a1;e1}]");
    seeds.Add("spell", "fireball{a1;e1;fe}");
    seeds.Add("loot", "gold ring");
}

const CFuzzTarget target("ItemNames", Run, Seeds);

} // namespace
