// The client world, the camera and the local player as the interface reaches them. Every operation
// forwards; the facade keeps no state of its own. Missing players and units answer null or 0.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/Vector.h"

class CMapObject;
class CParty;
class CPartyHero;
class CPlayerClient;

class CClientAPI {
public:
    static bool StartCameraPath(const std::string& name, int option);
    static void ShowCameraPathStart(const std::string& name);
    static bool IsCameraPathPlaying();
    static int RenderWorld();
    static void StopAllSounds(int streams);
    // Flag 8 of the terrain: its ambient loops play while it is set.
    static void ClearTerrainSoundMode();
    static void SetTerrainSoundMode();
    // Null plays the "DefaultStreamingSound" track.
    static void PlayMusic(const char* track);
    static CMapObject* GetUnit(int32_t id);
    // The client objects of the records' units leave the client world; the count that went.
    static int RemoveObjects(const std::vector<CPartyHero*>& records);
    // The party's heroes shown as client-only units of the client world (see
    // CWorldClient::CreateHeroModels); RemoveHeroModels takes them away again.
    static void CreateHeroModels(const std::vector<CPartyHero*>& records, bool equipAll);
    static int RemoveHeroModels(const std::vector<CPartyHero*>& records);
    static std::string FindString(const std::string& key);
    static std::string GetZoneName();
    static void UseZoneExit(int32_t exit);
    static void LeaveWorld(int32_t value);
    static void EnterWorld();
    // Client tick plus the frame's fraction.
    static float GetTime();
    static float GetVariable(const std::string& name);
    static void CollectVariables(const std::string& prefix, std::map<std::string, float>& out);
    static CParty* GetPlayerState();
    static CPlayerClient* GetPlayerClient();
};
