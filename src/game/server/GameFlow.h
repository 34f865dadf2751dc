// The controller of what the game does next: one pending command with its argument, run once per
// frame. For now it knows the main menu; games, zones and saves join it with their own work.
#pragma once
#include <string>

enum class GameCommand { None = 0, MainMenu = 1, LoadGame, NewGame, GoToZone, JoinNetworkGame, HostNetworkGame, SaveGame };

class CGameFlow {
public:
    void ProcessCommand();
    void ExitToMainMenu();
    void ResetClientEndpoint();
    bool IsNetworkGame() const { return m_networkGame; }
    // Set when a network game is hosted or joined, cleared when the game ends.
    void SetNetworkGame(bool networkGame) { m_networkGame = networkGame; }

    GameCommand pending = GameCommand::None;
    std::string argument;
    GameCommand last = GameCommand::None; // the command run most recently

private:
    bool m_networkGame = false;
};

extern CGameFlow g_gameFlow;
