// The game databases of an installation's "database.res", loaded into the game's globals in the
// order of the game's start-up, for tests, fuzz targets and benchmarks that play with the sample
// installation's units, items and zones. A test loads the group it needs: the groups nest, so that
// each database is loaded by one function only.
#pragma once
#include <string>

#include "game/server/QuestDatabase.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"

#ifdef BRANTOVELLE_GAME_DIR
// The resources folder of the sample installation that the build makes, ending with a separator.
inline std::string SampleResources()
{
    return std::string(BRANTOVELLE_GAME_DIR) + "/res/";
}
#endif

// Each loader takes the folder that holds "database.res", ending with a separator.

// Each takes the single-player archive unless the network games' one is named.

// What items are made of: the spells, then the items that carry them.
inline void LoadItemDatabases(const std::string& resources, const std::string& archiveName = "database.res")
{
    LoadSpellDatabase(resources, archiveName);
    LoadItemDatabase(resources, archiveName);
}

// What units are made of: perks, unit prototypes, and their items.
inline void LoadUnitDatabases(const std::string& resources, const std::string& archiveName = "database.res")
{
    const std::string archive = resources + archiveName;
    LoadPerksDatabase(g_perksDatabase, archive);
    LoadUnitsDatabase(g_unitsDatabase, archive);
    LoadItemDatabases(resources, archiveName);
}

// Everything a zone of the game plays with: the unit databases, the quests and the levers.
inline void LoadInstallationDatabases(const std::string& resources)
{
    LoadUnitDatabases(resources);
    LoadQuestDatabase(resources);
    LoadLeversDatabase(g_leversDatabase, resources + "database.res");
}
