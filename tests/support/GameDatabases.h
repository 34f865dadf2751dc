// The game databases of an installation's "database.res" in the order of the game's start-up, for
// tests and benchmarks that play the sample installation's zones.
#pragma once
#include <string>

#include "game/server/QuestDatabase.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/units/rules/PerksDatabase.h"
#include "world/units/rules/UnitsDatabase.h"

// The folder holds "database.res" and ends with a separator.
inline void LoadInstallationDatabases(const std::string& resources)
{
    const std::string archive = resources + "database.res";
    LoadPerksDatabase(g_perksDatabase, archive);
    LoadQuestDatabase(resources);
    LoadUnitsDatabase(g_unitsDatabase, archive);
    LoadSpellDatabase(resources, "database.res");
    LoadItemDatabase(resources, "database.res");
    LoadLeversDatabase(g_leversDatabase, archive);
}
