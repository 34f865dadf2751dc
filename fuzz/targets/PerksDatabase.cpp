// The perks database ("perks.pdb").
#include "FuzzTarget.h"
#include "world/rules/PerksDatabase.h"

namespace {

// Parses the input as a perks database and, only if that succeeds, looks up each perk by its name,
// its required perk and its record pointer, then fetches each skill definition. The lookups'
// results are dropped.
void Run(const uint8_t* data, size_t size)
{
    CPerksDatabase database;
    std::string error;
    if (!ReadPerksDatabase(database, data, size, error))
        return;
    for (int i = 0; i < database.GetPerkCount(); ++i) {
        const CPerkRecord* perk = database.GetPerk(i);
        database.FindPerkIndex(perk->name);
        database.FindPerk(perk->requiredPerk);
        database.IndexOfPerk(perk);
    }
    for (int i = 0; i < database.GetSkillCount(); ++i)
        database.GetSkillDefinition(i);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.AddDatabase("perks.pdb");
}

const CFuzzTarget target("PerksDatabase", Run, Seeds);

} // namespace
