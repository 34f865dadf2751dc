// A trader's catalog in a player profile: the lists it names, then a restock from them.
#include "FuzzItems.h"
#include "FuzzTarget.h"
#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "world/items/Item.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/TradeCatalog.h"

namespace {

// A catalog that loads is saved again and then asked for goods of every kind, all gathered in one
// list; one that does not load ends the run. The databases must be loaded first, because the
// catalog's entries are prototypes and records looked up in them, as Seeds shows.
void Run(const uint8_t* data, size_t size)
{
    FuzzLoadItemDatabases();
    // A fixed seed makes the rolls of a restock the same each time an input is run, so that a
    // result can be repeated.
    CrtSrand(7);
    CItemWorkshop workshop;
    CTradeCatalog catalog(&workshop);
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    if (!catalog.Load(stream))
        return;
    CMemoryStream saved;
    catalog.Save(saved);
    CTradeCatalog::ItemList goods;
    // Rolled ahead of GenerateMaterials, so that the materials are made from counts drawn for this
    // restock.
    catalog.RollMaterialCounts();
    catalog.GenerateWeapons(1, 2, goods);
    catalog.GenerateArmor(1, 2, goods);
    catalog.GenerateQuickItems(1, 2, goods);
    catalog.GenerateMaterials(1, 2, goods);
    catalog.GenerateSpellPrototypes(1, 2, goods);
    catalog.GenerateRunes(1, 2, goods);
    goods.clear();
}

void Seeds(CFuzzSeeds& seeds)
{
    FuzzLoadItemDatabases();
    // Made without a workshop, unlike the one in Run: the seeds only fill the lists and save them,
    // and no goods are generated.
    CTradeCatalog catalog;
    catalog.AddArmor(g_itemDatabase.FindArmorPrototype("boots"));
    catalog.AddWeapon(g_itemDatabase.FindWeaponPrototype("dagger"));
    catalog.AddMaterial(g_itemDatabase.FindMaterial("oak"), 1, 2);
    catalog.AddMaterial(g_itemDatabase.FindMaterial("iron"), 3, 9);
    catalog.AddSpellPrototype(g_spellDatabase.FindSpellPrototype("heal"));
    catalog.AddRune(g_spellDatabase.FindRuneRecord("fe"));
    CMemoryStream stream;
    catalog.Save(stream);
    seeds.Add("lists", FuzzStreamBytes(stream));

    // Saved untouched, this gives the shortest stream the catalog itself writes.
    CTradeCatalog empty;
    CMemoryStream emptyStream;
    empty.Save(emptyStream);
    seeds.Add("empty", FuzzStreamBytes(emptyStream));

    // Leaves most of the lists empty between filled ones, and gives its material 0 for both
    // numbers, where the first seed has 1, 2 and 3, 9.
    CTradeCatalog runes;
    runes.AddRune(g_spellDatabase.FindRuneRecord("fe"));
    runes.AddMaterial(g_itemDatabase.FindMaterial("iron"), 0, 0);
    CMemoryStream runesStream;
    runes.Save(runesStream);
    seeds.Add("rune-and-material", FuzzStreamBytes(runesStream));
}

const CFuzzTarget target("TradeCatalog", Run, Seeds);

} // namespace
