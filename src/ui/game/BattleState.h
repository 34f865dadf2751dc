// What the battle screen shares with the game flow: the interface state stream that a saved game
// carries for the screens, and the save and load of the running game by name (quick save, quick
// load and the zone-entry autosave).
#pragma once
#include <functional>
#include <string>

class CMemoryStream;

// The screens write their state into it when the game is saved; a loaded game hands it back to
// the screen that is created next. Its version is that of the save it came from.
CMemoryStream& GetInterfaceStateStream();
// The game flow's records stream of the save games takes the place of the screens' own (null: back
// to their own).
void SetInterfaceStateStream(CMemoryStream* stream);

struct SBattleGameHooks {
    // Saves the running game into the named save; with the autosave flag it is the zone-entry save.
    std::function<bool(const std::string& save, bool autosave)> saveGame;
    // Loads the named save, with its notice.
    std::function<bool(const std::string& save)> loadGame;
    // The escape menu and the quest log over the battle screen.
    std::function<class CInterfaceScreen*(class CInterface3D*)> makeEscapeMenu;
    std::function<class CInterfaceScreen*(class CInterface3D*, const std::string& zone)> makeQuestLog;
};
SBattleGameHooks& BattleGameHooks();

bool BattleSaveGame(const std::string& save, bool autosave);
bool BattleLoadGame(const std::string& save);
