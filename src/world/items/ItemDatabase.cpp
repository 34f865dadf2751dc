/*
 * Turns the tagged bytes of the item database into six typed tables. Each table has a reader that
 * maps tag numbers to record fields, and the five prototype readers start with the shared
 * ReadPrototype. ReadItemDatabase collects all tables in local vectors and moves them into the
 * database only when no error was reported. LoadItemDatabase applies this to the global tables
 * that items and the constructor look records up in.
 */
#include "world/items/ItemDatabase.h"

#include <algorithm>
#include <cstring>

#include "core/streams/MemoryStream.h"
#include "world/rules/TagFields.h"

CItemDatabase g_itemDatabase;

// Each table drops its name index together with its records. Pointers obtained from Get or Find
// are dead afterwards, including a prototype or material still set in an item constructor.
void CItemDatabase::Clear()
{
    materials.Clear();
    weapons.Clear();
    armors.Clear();
    quickItems.Clear();
    questItems.Clear();
    loot.Clear();
}

namespace {

void ReadMaterial(CTagArchive& a, CItemMaterial& m)
{
    m.name = ReadTagText(a, 0);
    m.materialClass = ReadTagText(a, 1);
    m.figureCode = ReadTagText(a, 2);
    m.id = ReadTagInt(a, 3);
    m.price = ReadTagFloat(a, 4);
    m.weightFactor = ReadTagFloat(a, 5);
    m.chargeBonus = ReadTagFloat(a, 6);
    m.spellSkillBonus = ReadTagInt(a, 7);
    m.durabilityFactor = ReadTagFloat(a, 8);
    // The carried fields are kept as raw bytes, without conversion to a number.
    ReadTagBytes(a, 9, m.carried9, 4);
    m.damageFactor = ReadTagFloat(a, 10);
    ReadTagFloats(a, 11, m.protectionFactors, kDamageKindCount);
    m.armorFlags = static_cast<uint32_t>(ReadTagInt(a, 12));
    m.traderMask = static_cast<uint32_t>(ReadTagInt(a, 13));
}

// Fills tags 0 to 15 only; the readers of the single kinds go on at tag 21, so a new shared field
// must not reuse a number from there on.
void ReadPrototype(CTagArchive& a, CItemPrototype& p)
{
    p.name = ReadTagText(a, 0);
    p.category = ReadTagText(a, 1);
    p.shapeCode = ReadTagInt(a, 2);
    p.materialClass = ReadTagText(a, 3);
    p.carried4 = ReadTagInt(a, 4);
    p.figureNumber = ReadTagInt(a, 5);
    p.figureVariant = ReadTagInt(a, 6);
    p.price = ReadTagFloat(a, 7);
    p.weight = ReadTagFloat(a, 8);
    p.extraValue = ReadTagFloat(a, 9);
    p.chargeCapacity = ReadTagFloat(a, 10);
    p.spellSkillLimit = ReadTagInt(a, 11);
    p.durability = ReadTagFloat(a, 12);
    p.materialAmount = static_cast<uint32_t>(ReadTagInt(a, 13));
    p.traderMask = static_cast<uint32_t>(ReadTagInt(a, 14));
    p.constructible = ReadTagByte(a, 15);
}

void ReadWeapon(CTagArchive& a, CWeaponPrototype& w)
{
    ReadPrototype(a, w);
    w.kind = ReadTagInt(a, 21);
    ReadTagBytes(a, 22, w.carried22, 8);
    w.reach = ReadTagFloat(a, 23);
    w.minDamage = ReadTagFloat(a, 24);
    w.damageRange = ReadTagFloat(a, 25);
    ReadTagFloats(a, 26, w.damage, kDamageKindCount);
    ReadTagBytes(a, 27, w.bonusBytes, 3);
    ReadTagBytes(a, 28, w.carried28, 8);
    w.firstRating = ReadTagFloat(a, 29);
    w.secondRating = ReadTagFloat(a, 30);
}

void ReadLayer(CTagArchive& a, uint8_t tag, CArmorLayer& layer)
{
    // One field holds the factor, one protection value for each damage kind and the flag word, in
    // that order. The flags are copied bit by bit because a numeric cast would destroy them: a
    // word of 1 seen as a float is about 1.4e-45, which a cast turns into 0.
    float values[1 + kDamageKindCount + 1];
    ReadTagFloats(a, tag, values, 1 + kDamageKindCount + 1);
    layer.factor = values[0];
    std::copy(values + 1, values + 1 + kDamageKindCount, layer.protection);
    // The flag word shares the field; its bits are read as they stand.
    std::memcpy(&layer.flags, &values[1 + kDamageKindCount], 4);
}

void ReadArmor(CTagArchive& a, CArmorPrototype& r)
{
    ReadPrototype(a, r);
    // Tags 21 and 22 become layers 0 and 1, the same indices under which CItemArmor keeps its two
    // protection blocks.
    ReadLayer(a, 21, r.layers[0]);
    ReadLayer(a, 22, r.layers[1]);
    r.bodyShown = ReadTagByte(a, 23);
    r.paintOrder = ReadTagInt(a, 24);
    ReadTagBytes(a, 25, r.carried25, 3);
    ReadTagBytes(a, 26, r.carried26, 8);
}

void ReadQuickItem(CTagArchive& a, CQuickItemPrototype& q)
{
    ReadPrototype(a, q);
    q.kind = ReadTagInt(a, 21);
    q.useValue = ReadTagInt(a, 22);
    q.carried23 = ReadTagInt(a, 23);
    q.carried24 = ReadTagInt(a, 24);
    q.spellText = ReadTagText(a, 25);
    ReadTagBytes(a, 26, q.useSkillBonus, 3);
    ReadTagBytes(a, 27, q.carried27, 8);
}

void ReadQuestItem(CTagArchive& a, CQuestItemPrototype& q, bool& ok)
{
    ReadPrototype(a, q);
    q.questItemKey = ReadTagInt(a, 21);
    // The read stands left of && so that it still runs after an earlier record has failed; the
    // other way round, later zone lists would be skipped. Once false, ok stays false.
    ok = ReadTagTextList(a, 22, q.zones) && ok;
}

void ReadLoot(CTagArchive& a, CLootPrototype& l)
{
    ReadPrototype(a, l);
    l.lootKind = ReadTagInt(a, 21);
    l.instructionKind = ReadTagInt(a, 22);
    // For material loot the constructor overwrites this value with the id of the material used.
    l.targetIndex = ReadTagInt(a, 23);
}

// Reads one table into a copy; a missing table chunk leaves the table as it was.
template <class Record, class Read>
bool ReadTable(CTagArchive& archive, uint8_t tag, std::vector<Record>& copy, bool& present, const char* what,
               std::string& error, Read read)
{
    // Success is judged by the error text, not by present: a missing table returns true with
    // present false, and reading goes on with the next one.
    present = ReadTagTable(archive, tag, copy, what, error, read);
    return error.empty();
}

} // namespace

bool ReadItemDatabase(CItemDatabase& database, const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // Everything is read before anything is taken, so a damaged entry leaves the tables whole.
    std::vector<CItemMaterial> materials;
    std::vector<CWeaponPrototype> weapons;
    std::vector<CArmorPrototype> armors;
    std::vector<CQuickItemPrototype> quickItems;
    std::vector<CQuestItemPrototype> questItems;
    std::vector<CLootPrototype> loot;
    // Slot n belongs to table tag n + 1, so present[2] tells whether the armour table, tag 3, was
    // found.
    bool present[6] = {};
    bool listsOk = true;
    // The && chain stops at the first table that reports an error, so the later ones are not read
    // and the text names the table that failed.
    const bool ok =
        ReadTable(archive, 1, materials, present[0], "material", error,
                  [&](CItemMaterial& r) { ReadMaterial(archive, r); }) &&
        ReadTable(archive, 2, weapons, present[1], "weapon", error,
                  [&](CWeaponPrototype& r) { ReadWeapon(archive, r); }) &&
        ReadTable(archive, 3, armors, present[2], "armour", error,
                  [&](CArmorPrototype& r) { ReadArmor(archive, r); }) &&
        ReadTable(archive, 4, quickItems, present[3], "quick-item", error,
                  [&](CQuickItemPrototype& r) { ReadQuickItem(archive, r); }) &&
        ReadTable(archive, 5, questItems, present[4], "quest-item", error,
                  [&](CQuestItemPrototype& r) { ReadQuestItem(archive, r, listsOk); }) &&
        ReadTable(archive, 6, loot, present[5], "loot", error,
                  [&](CLootPrototype& r) { ReadLoot(archive, r); });
    // Closed ahead of the checks below, so the failing exits pass through it too.
    archive.Close(stream);
    // The zone check speaks up only when all tables were read, so it cannot overwrite an earlier
    // and more exact message.
    if (ok && !listsOk)
        error = "quest-item prototype with too many zones";
    if (!error.empty())
        return false;
    // Assign frees the old records and rebuilds the name index, so record pointers must not be
    // kept across a reload. Since all the reading is over, nothing after this point can reject the
    // data and leave old and new tables mixed.
    if (present[0])
        database.materials.Assign(std::move(materials));
    if (present[1])
        database.weapons.Assign(std::move(weapons));
    if (present[2])
        database.armors.Assign(std::move(armors));
    if (present[3])
        database.quickItems.Assign(std::move(quickItems));
    if (present[4])
        database.questItems.Assign(std::move(questItems));
    if (present[5])
        database.loot.Assign(std::move(loot));
    return true;
}

int LoadItemDatabase(const std::string& folder, const std::string& fileName)
{
    // Folder and file name are joined as they stand, so the path separator has to be part of one
    // of them. The return value is 1 whatever the load does, so callers cannot learn of a failure
    // from it.
    LoadDatabaseEntry(folder + fileName, "items.idb", "items", [](const uint8_t* data, size_t size, std::string& error) {
        return ReadItemDatabase(g_itemDatabase, data, size, error);
    });
    return 1;
}
