/*
 * Gives the interface, the console and the application static entry points to the global server
 * world, client world, camera, interface and settings. Variable reads go through small helpers
 * that pick a party first: the client calls take the local player's, while the application calls
 * choose by game type. Writes take another path, through the server or client end of a player's
 * connection or straight into a world object. Lookups that can come back null are tested where
 * they are used, so a call made before a player, terrain or sound manager exists falls through to
 * a neutral result. Lightning is the one operation built here: two random words become script
 * text, which the server world then receives.
 */
#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"

#include <cmath>
#include <cstdio>

#include "ai/navigation/map/AIObjectGrid.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerServer.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "ui/framework/Interface3D.h"
#include "world/objects/MapObject.h"

namespace {

// Null covers three cases alike: no player 0, no connection, or a connection of another type,
// since dynamic_cast yields null for the last two.
CPlayerServer* ServerEndOfPlayerZero()
{
    CPlayer* player = g_worldServer.GetPlayer(0);
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

// The pointer leads into the player object itself, so it must not be deleted or kept beyond that
// player's life.
CParty* LocalParty()
{
    CPlayer* player = g_worldClient.GetLocalPlayer();
    return player != nullptr ? &player->party : nullptr;
}

// The party whose values the application reads: the local one in a network game, else server
// player 0's.
CParty* ApplicationParty()
{
    // There is no fallback between the two sources: a network game without a local player yields
    // null even if server player 0 exists.
    if (g_gameFlow.IsNetworkGame())
        return LocalParty();
    CPlayer* player = g_worldServer.GetPlayer(0);
    return player != nullptr ? &player->party : nullptr;
}

void CollectFrom(const CParty* party, const std::string& prefix, std::map<std::string, float>& out)
{
    // Clearing comes before the null test, so a missing party leaves an empty map and not the
    // results of an earlier call.
    out.clear();
    if (party == nullptr)
        return;
    // Names keep their prefix in the result: "constr." finds "constr.current" under that full
    // name. A name shorter than the prefix does not match, and an empty prefix matches everything.
    for (const auto& [name, value] : party->values.GetValues())
        if (name.compare(0, prefix.size(), prefix) == 0)
            out[name] = value;
}

} // namespace

// --- CServerAPI ---

void CServerAPI::SetCurrentConstruction(float value)
{
    if (CPlayerServer* end = ServerEndOfPlayerZero())
        end->SetVariable("constr.current", value);
}

bool CServerAPI::RunScript(const std::string& text, bool run, CScriptError* error)
{
    // The local record lets callers pass null for the error. It is copied out after success too,
    // replacing whatever the caller's record held.
    CScriptError local;
    const bool compiled = g_worldServer.RunImmediateScript(text, run, local);
    if (error != nullptr)
        *error = local;
    return compiled;
}

void CServerAPI::SetWeather(int32_t kind, float strength)
{
    g_worldServer.SetWeather(kind, strength);
}

float CServerAPI::GetHour()
{
    return g_worldServer.GetHour();
}

void CServerAPI::AdvanceTime(float hours)
{
    if (hours >= 0.0f)
        g_worldServer.AdvanceGameTime(hours);
}

void CServerAPI::EnsureZone(const std::string& mapFile, const std::string& objectsFile)
{
    g_worldServer.SetZoneFiles(mapFile, objectsFile);
}

int32_t CServerAPI::GetServerMode()
{
    return g_worldServer.GetServerMode();
}

CPlayer* CServerAPI::GetPlayer(int32_t playerId)
{
    return g_worldServer.GetPlayer(playerId);
}

void CServerAPI::SetUnitZ(int32_t unitId, float height)
{
    CMapObject* unit = g_worldServer.GetUnit(unitId);
    // The comparison is exact, so setting the same height again neither touches the grid nor marks
    // the unit changed.
    if (unit == nullptr || unit->m_LocalPosition.z == height)
        return;
    // The new position is built in a copy, so the unit still stands at its old one when the grid
    // is asked to move it.
    CVector point = unit->m_LocalPosition;
    point.z = height;
    // The position is written directly only when the grid reports that it did not make the move;
    // otherwise Move is relied on to have placed the unit.
    if (!g_worldServer.zoneMap.Move(unit, point))
        unit->m_LocalPosition = point;
    unit->SetChanged(2);
}

// --- CClientAPI ---

bool CClientAPI::StartCameraPath(const std::string& name, int option)
{
    return g_camera.StartPath(name, option, GetTime());
}

void CClientAPI::ShowCameraPathStart(const std::string& name)
{
    // A result of 0 from LoadPath leaves the camera where it is.
    if (g_camera.LoadPath(name, 0) != 0)
        g_camera.GoToPathStart();
}

bool CClientAPI::IsCameraPathPlaying()
{
    return g_camera.IsPlaying();
}

int CClientAPI::RenderWorld()
{
    return g_worldClient.DrawWorld();
}

void CClientAPI::StopAllSounds(int streams)
{
    if (CSoundManager* sound = g_worldClient.GetSoundManager())
        sound->StopAllSounds(streams);
}

void CClientAPI::ClearTerrainSoundMode()
{
    if (CTerrain* terrain = g_worldClient.GetTerrain())
        terrain->StopAmbientSounds();
}

void CClientAPI::SetTerrainSoundMode()
{
    // The flag is merged into the current ones, so the terrain's other flags survive.
    if (CTerrain* terrain = g_worldClient.GetTerrain())
        terrain->SetFlags(terrain->GetFlags() | CTerrain::kAmbientSounds);
}

void CClientAPI::PlayMusic(const char* track)
{
    // Only a null pointer selects the default track; an empty string is passed on as it is.
    if (CSoundManager* sound = g_worldClient.GetSoundManager())
        sound->PlayMusic(track != nullptr ? std::string(track) : g_settings.defaultStreamingSound, EMusicSwitch::AtOnce);
}

CMapObject* CClientAPI::GetUnit(int32_t id)
{
    return g_worldClient.GetUnit(id);
}

int CClientAPI::RemoveObjects(const std::vector<CPartyHero*>& records)
{
    int count = 0;
    for (CPartyHero* hero : records) {
        // Null records and units without a client object are skipped before counting: three
        // records, one null and one without an object, give 1.
        if (hero == nullptr || g_worldClient.GetObject(hero->unitKey) == nullptr)
            continue;
        g_worldClient.RemoveObject(hero->unitKey);
        ++count;
    }
    return count;
}

void CClientAPI::CreateHeroModels(const std::vector<CPartyHero*>& records, bool equipAll)
{
    g_worldClient.CreateHeroModels(records, equipAll);
}

int CClientAPI::RemoveHeroModels(const std::vector<CPartyHero*>& records)
{
    return g_worldClient.RemoveHeroModels(records);
}

std::string CClientAPI::FindString(const std::string& key)
{
    std::string text;
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText(key, text);
    return text;
}

std::string CClientAPI::GetZoneName()
{
    const CParty* party = LocalParty();
    return party != nullptr ? party->zone : std::string();
}

void CClientAPI::UseZoneExit(int32_t exit)
{
    // A network game leaves its zones through the game flow: every exit of a hosted zone leads to
    // a zone of no map, which the server would send the party into.
    if (g_gameFlow.IsNetworkGame()) {
        g_gameFlow.LeaveNetworkZone();
        return;
    }
    // Only here does the exit number matter; the network branch above ignores it.
    if (CPlayerClient* client = GetPlayerClient())
        client->UseExit(exit);
}

void CClientAPI::LeaveWorld(int32_t value)
{
    // The flag is raised before the request goes out, so an answer handled within the call could
    // not be overwritten by setting it late.
    g_interface.serverAnswerAwaited = true;
    if (CPlayerClient* client = GetPlayerClient())
        client->LeaveWorld(value);
}

void CClientAPI::EnterWorld()
{
    g_interface.serverAnswerAwaited = true;
    if (CPlayerClient* client = GetPlayerClient())
        client->EnterWorld();
}

float CClientAPI::GetTime()
{
    // The fraction makes time advance between ticks: tick 120 with a fraction of 0.5 gives 120.5.
    // Camera paths started here take this value as their start time.
    return static_cast<float>(g_worldClient.tick) + g_worldClient.interpolationFraction;
}

float CClientAPI::GetVariable(const std::string& name)
{
    const CParty* party = LocalParty();
    return party != nullptr ? party->values.Get(name) : 0.0f;
}

void CClientAPI::CollectVariables(const std::string& prefix, std::map<std::string, float>& out)
{
    CollectFrom(LocalParty(), prefix, out);
}

CParty* CClientAPI::GetPlayerState()
{
    return LocalParty();
}

CPlayerClient* CClientAPI::GetPlayerClient()
{
    return g_worldClient.GetPlayerClient();
}

// --- CAppAPI ---

float CAppAPI::GetVariable(const std::string& name)
{
    const CParty* party = ApplicationParty();
    return party != nullptr ? party->values.Get(name) : 0.0f;
}

void CAppAPI::CollectVariables(const std::string& prefix, std::map<std::string, float>& out)
{
    CollectFrom(ApplicationParty(), prefix, out);
}

bool CAppAPI::IsServerPaused()
{
    return g_worldServer.paused;
}

void CAppAPI::SetServerPaused(bool paused)
{
    g_worldServer.SetPaused(paused);
}

void CAppAPI::SendPause(bool paused)
{
    // Unlike SetServerPaused, which acts on this process's server world, this goes through the
    // local player's client end and does nothing without one.
    if (CPlayerClient* client = g_worldClient.GetPlayerClient())
        client->SendPause(paused);
}

bool CAppAPI::IsClientPaused()
{
    return g_worldClient.paused;
}

float CAppAPI::GetBorderFogDistance()
{
    return g_settings.borderFogDistance;
}

void CAppAPI::SetBorderFogDistance(float distance)
{
    g_settings.borderFogDistance = distance;
}

CTextManager* CAppAPI::GetTextManager()
{
    return g_worldClient.GetTextManager();
}

std::string CAppAPI::LightningScript(uint32_t first, uint32_t second, float x1, float y1, float z1, float x2, float y2,
                                     float z2)
{
    char text[1024];
    // The low two bits decide: 5 & 3 is 1 and gives a bolt, 4 & 3 is 0 and gives thunder alone.
    if ((first & 3) != 0) {
        // The light sits halfway along the bolt: ends (0, 0, 10) and (4, 0, 0) put it at (2, 0,
        // 5).
        const float mx = (x1 + x2) / 2, my = (y1 + y2) / 2, mz = (z1 + z2) / 2;
        // The arguments must follow the format's order exactly: light position, sound position,
        // sound number, then both bolts' ends. The same bolt is drawn twice under ids 1 and 2 with
        // a pause between, which makes it flicker, and the light goes last so that it covers both
        // flashes. The sound number runs from 1 to 3; a second word of 7 gives 2.
        std::snprintf(text, sizeof text,
                      "WorldScript(CreatePointLight(1,%f,%f,%f,80,255,255,255 ) CreateFX( %f,%f,%f,60,150,"
                      "\"nature\\lightning\\%i.wav\""
                      " ) CreateLightning(1,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(1) Sleep(1)"
                      "CreateLightning(2,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(2) DeletePointLight(1) )",
                      mx, my, mz, x1, y1, z1, static_cast<int>(second % 3) + 1, x1, y1, z1, x2, y2, z2, x1, y1, z1,
                      x2, y2, z2);
    } else {
        // Thunder uses only the first point and picks among four sounds, so a second word of 7
        // gives 4 here.
        std::snprintf(text, sizeof text,
                      "WorldScript(CreateFX( %f,%f,%f,60,150,\"nature\\thunder\\%i.wav\" ) )", x1, y1, z1,
                      static_cast<int>(second & 3) + 1);
    }
    return text;
}

void CAppAPI::StrikeLightning(float x1, float y1, float z1, float x2, float y2, float z2)
{
    // Both words are drawn into locals because C++ does not fix the order in which call arguments
    // are evaluated. Each strike thus takes two words from the shared generator, whichever kind it
    // becomes.
    const uint32_t first = GetIsaacRandom().Next();
    const uint32_t second = GetIsaacRandom().Next();
    CScriptError error;
    g_worldServer.RunImmediateScript(LightningScript(first, second, x1, y1, z1, x2, y2, z2), false, error);
}
