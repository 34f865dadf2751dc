/*
 * Keeps the name of the archive in force and refills the units, perks, spells and items tables
 * when the kind of game changes. SelectGameDatabase records the new name, reloads, then moves the
 * difficulty between its two settings. ReloadGameDatabases empties each table just before loading
 * it and leaves the recorded name alone.
 */
#include "game/server/GameDatabase.h"

#include <memory>

#include "game/server/AppPaths.h"
#include "runtime/Settings.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"

namespace {

const char* const kSinglePlayerDatabase = "database.res";
const char* const kNetworkDatabase = "databaseLMP.res";

std::string& CurrentDatabase()
{
    static std::string name = kSinglePlayerDatabase;
    return name;
}

void (*g_soundLister)(CStringArray& names) = nullptr;

// Every record of the previous archive goes: the table is made anew before it loads.
template <typename T>
void MakeEmpty(T& table)
{
    // The table is rebuilt at the same address, so references to the global itself stay usable,
    // but pointers to its old records do not.
    std::destroy_at(&table);
    std::construct_at(&table);
}

} // namespace

const std::string& GetGameDatabaseName()
{
    return CurrentDatabase();
}

void SetGameDatabaseSoundLister(void (*lister)(CStringArray& names))
{
    g_soundLister = lister;
}

void ReloadGameDatabases(const std::string& archiveName)
{
    const std::string archive = g_appPaths.resourcesPath + archiveName;
    MakeEmpty(g_unitsDatabase);
    LoadUnitsDatabase(g_unitsDatabase, archive);
    CStringArray soundNames;
    if (g_soundLister != nullptr)
        g_soundLister(soundNames);
    // The counts need the units already loaded, so this follows LoadUnitsDatabase.
    g_unitsDatabase.CountSounds(soundNames);
    MakeEmpty(g_perksDatabase);
    LoadPerksDatabase(g_perksDatabase, archive);
    MakeEmpty(g_spellDatabase);
    LoadSpellDatabase(g_appPaths.resourcesPath, archiveName);
    MakeEmpty(g_itemDatabase);
    LoadItemDatabase(g_appPaths.resourcesPath, archiveName);
}

void SelectGameDatabase(bool networkGame)
{
    const std::string wanted = networkGame ? kNetworkDatabase : kSinglePlayerDatabase;
    // This return also protects the stored difficulty: a second switch to network play would
    // otherwise save the 0 over it.
    if (wanted == CurrentDatabase())
        return;
    CurrentDatabase() = wanted;
    ReloadGameDatabases(wanted);
    if (networkGame) {
        g_settings.difficultyLevel = g_settings.difficulty;
        g_settings.difficulty = 0;
    } else {
        g_settings.difficulty = g_settings.difficultyLevel;
    }
}
