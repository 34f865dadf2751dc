// The spell database ("spells.sdb"): prototypes, runes and templates, then a look-up of each.
#include "FuzzTarget.h"
#include "world/items/SpellDatabase.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CSpellDatabase database;
    std::string error;
    if (!ReadSpellDatabase(database, data, size, error))
        return;
    for (const CSpellPrototype& prototype : database.prototypes)
        database.FindPrototypeIndex(prototype.key);
    for (const CRuneRecord& rune : database.runes)
        database.FindRuneIndex(rune.Code());
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.AddDatabase("spells.sdb");
}

const CFuzzTarget target("SpellDatabase", Run, Seeds);

} // namespace
