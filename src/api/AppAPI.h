// Application-wide values and switches as the interface reads and sets them. No state of its own.
#pragma once
#include <map>
#include <string>

#include "game/server/AppPaths.h"

class CTextManager;

class CAppAPI {
public:
    // In a network game the local player's party value; otherwise server player 0's (0 without one).
    static float GetVariable(const std::string& name);
    static void CollectVariables(const std::string& prefix, std::map<std::string, float>& out);
    static bool IsServerPaused();
    static void SetServerPaused(bool paused);
    static void SendPause(bool paused);
    static bool IsClientPaused();
    static float GetBorderFogDistance();
    static void SetBorderFogDistance(float distance);
    static const std::string& GetWorkPath() { return g_appPaths.workPath; }
    static const std::string& GetCDPath() { return g_appPaths.cdromPath; }
    static CTextManager* GetTextManager();
    // Three strikes in four are a bolt with its light and sound; the fourth is thunder alone.
    static void StrikeLightning(float x1, float y1, float z1, float x2, float y2, float z2);
    // The script text of a strike, from the two random words (tests pin it).
    static std::string LightningScript(uint32_t first, uint32_t second, float x1, float y1, float z1, float x2,
                                       float y2, float z2);
};
