// The game databases of the two kinds of game: single-player games play on "database.res",
// network games on "databaseLMP.res". A switch empties the units, perks, spells and items tables
// and loads them again from the other archive; network play runs without the difficulty level,
// which comes back afterwards.
#pragma once
#include <string>

#include "core/base/StringHelpers.h"

// Makes the network archive (true) or the single-player archive the game database; nothing when
// it is the current one already.
void SelectGameDatabase(bool networkGame);
// Empties and reloads the four tables from the archive of that name under the resources path.
void ReloadGameDatabases(const std::string& archiveName);
// The archive in force ("database.res" from the start).
const std::string& GetGameDatabaseName();
// The sound files that the unit acknowledgements choose among (the client's sound archives); the
// application installs it, and without it the counts are made over no sounds.
void SetGameDatabaseSoundLister(void (*lister)(CStringArray& names));
