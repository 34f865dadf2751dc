// The server world as the interface, the console and the client world may change it. Every
// operation forwards to the global server world; the facade keeps no state of its own.
#pragma once
#include <cstdint>
#include <string>

class CPlayer;
struct CScriptError;

class CServerAPI {
public:
    // Sets server player 0's "constr.current" through its server end (the client is told too).
    static void SetCurrentConstruction(float value);
    // Compiles the text into the immediate script machine and, when asked and it compiled, runs it
    // once; the compile error is copied out when a record is given.
    static bool RunScript(const std::string& text, bool run, CScriptError* error);
    static void SetWeather(int32_t kind, float strength);
    static float GetHour();
    // Negative hours do nothing.
    static void AdvanceTime(float hours);
    // Loads the zone afresh (and resets the game state) only when its files differ from the server
    // world's current ones.
    static void EnsureZone(const std::string& mapFile, const std::string& objectsFile);
    // Keeps x and y; a changed height moves the unit in the AI grid and marks it changed.
    static void SetUnitZ(int32_t unitId, float height);
    // 1 while the server plays a single-player game.
    static int32_t GetServerMode();
    // The server's player of that id; null when there is none.
    static CPlayer* GetPlayer(int32_t playerId);
};
