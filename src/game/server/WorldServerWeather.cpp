// Weather, wind and time of the server world: the pass every 64 world ticks that starts and stops
// rain and snow, raises tornadoes and strikes lightning in game zones, the time setters that keep
// every player's game time, and the zone's exits.
#include <cmath>
#include <limits>

#include <algorithm>
#include <strings.h>

#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "world/effects/EffectTornado.h"
#include "world/objects/MapObject.h"

namespace {

// Spaces out the changes of rain and snow; lives as long as the program, across zones.
int32_t g_weatherCountdown = 0;

// The next random word scaled to 0..k.
float Scaled(float k)
{
    const uint32_t w = GetIsaacRandom().Next();
    return static_cast<float>(static_cast<double>(w) * k / static_cast<double>(std::numeric_limits<uint32_t>::max()));
}

constexpr float kRainStrength = 20.0f;
constexpr float kSnowStrength = 40.0f;
constexpr int32_t kWeatherPause = 10;

} // namespace

void CWorldServer::SetWeather(int32_t kind, float strength)
{
    precipitation = kind;
    precipitationStrength = strength;
    MarkAllPlayers(CPlayer::kPendingWeather);
}

void CWorldServer::SetWeatherKind(int32_t kind)
{
    if (precipitation != 0)
        SetWeather(0, kRainStrength);
    weatherKind = kind;
}

void CWorldServer::SetWindForce(const CVector& direction, float force)
{
    CWorld::SetWind(direction, std::clamp(force, 0.0f, 1.0f));
    MarkAllPlayers(CPlayer::kPendingWind);
}

void CWorldServer::ChangeTime(const std::function<void()>& change)
{
    // Game time is brought up to the moment of the change, which every player then hears of.
    if (gameMode == kModeGameZone || gameMode == kModeBriefing)
        AdvanceGameTime(0.0f);
    change();
    MarkAllPlayers(CPlayer::kPendingTime);
    WeatherPass();
}

void CWorldServer::SetTimeOfDay(float hour)
{
    ChangeTime([this, hour] { CWorld::SetTimeOfDay(hour); });
}

void CWorldServer::SetTimeSpeed(float rate)
{
    ChangeTime([this, rate] { CWorld::SetTimeSpeed(rate); });
}

void CWorldServer::RestoreClock(float hour, float rate)
{
    // The weather pass that the time setters end with draws on the shared random generator and
    // counts the weather countdown down: run on a load, it could stop or start the saved rain and
    // strike lightning, and the loaded game would go on otherwise than the one that was saved.
    // Only what the pass derives from the saved weather is brought in line; the night factor
    // stays as saved.
    CWorld::SetHoursPerTick(rate);
    CWorld::SetTimeOfDay(hour);
    MarkAllPlayers(CPlayer::kPendingTime);
    TellObjectsOfWeather();
}

void CWorldServer::TellObjectsOfWeather()
{
    weatherSightFactor = precipitation != 0 ? 0.9f : 1.0f;
    for (auto& [key, object] : objects)
        object->OnWeatherChanged();
}

void CWorldServer::SetWorldParameter(int32_t key, float target, int32_t steps)
{
    fader.FadeTo(key, target, steps);
}

void CWorldServer::AdvanceGameTime(float hours)
{
    if (!m_playerManager)
        return;
    for (CPlayer* player : m_playerManager->GetPlayers()) {
        const int32_t elapsed = std::max(tick - player->gameTimeStamp, 0);
        player->gameTimeStamp = tick;
        const float now = player->party.values.Get("gtime");
        const float value = now + hours + static_cast<float>(elapsed) * hoursPerTick;
        if (auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection()))
            end->SetVariable("gtime", value);
        else
            player->party.values.Set("gtime", value);
    }
}

void CWorldServer::WeatherPass()
{
    nightFactor = CWorld::GetNightFactor();
    if (gameMode == kModeGameZone) {
        if (weatherKind == 3 && zoneMap.Map().IsLoaded()) {
            const CVector start{Scaled(512.0f), Scaled(512.0f), 0.0f};
            const int tile = zoneMap.Map().GetTileType(start);
            if ((tile == 1 || tile == 3) && !zoneMap.Map().IsWater(start)) {
                const float dx = Scaled(140.0f) - 70.0f;
                const float dy = Scaled(140.0f) - 70.0f;
                if (dx * dx + dy * dy > 900.0f) {
                    const CVector end{start.x + dx, start.y + dy, 0.0f};
                    if (zoneMap.Map().GetMaxRise(start, end) < 1.0f)
                        AddEffect(effectManager.CreateTornado(start, end));
                }
            }
        }
        if (weatherKind == 1 || weatherKind == 2) {
            const int32_t before = g_weatherCountdown--;
            if (before <= 1) {
                if (precipitation != 0) {
                    if (GetIsaacRandom().Next() % 31 == 0) {
                        g_weatherCountdown = kWeatherPause;
                        SetWeather(0, weatherKind == 1 ? kRainStrength : kSnowStrength);
                    }
                } else if (GetIsaacRandom().Next() % 101 == 0) {
                    g_weatherCountdown = kWeatherPause;
                    if (weatherKind == 1)
                        SetWeather(1, kRainStrength);
                    else
                        SetWeather(2, kSnowStrength);
                }
            }
        }
        if (precipitation == 1) {
            CVector ground;
            ground.x = Scaled(508.0f) + 2.0f;
            ground.y = Scaled(508.0f) + 2.0f;
            ground.z = GetHeight(ground.x, ground.y) - 5.0f;
            CVector sky;
            sky.x = Scaled(4.0f) + ground.x - 2.0f;
            sky.y = Scaled(4.0f) + ground.y - 2.0f;
            sky.z = ground.z + 40.0f;
            if (strikeLightning)
                strikeLightning(sky, ground);
        }
    }
    TellObjectsOfWeather();
    if (gameMode == kModeGameZone || gameMode == kModeBriefing)
        AdvanceGameTime(0.0f);
}

void CWorldServer::SetWeatherCountdown(int32_t value)
{
    g_weatherCountdown = value;
}

int32_t CWorldServer::GetWeatherCountdown()
{
    return g_weatherCountdown;
}

void CWorldServer::SetZoneExits(const std::vector<SZoneExit>& list)
{
    // Taken whole or not at all.
    std::vector<SZoneExit> taken;
    for (const SZoneExit& exit : list) {
        if (exit.zoneName.empty())
            continue;
        if (exit.entrance < 0 && strcasecmp(exit.zoneName.c_str(), "none") != 0) {
            ReportError("Wrong entrance number in zone exits data");
            return;
        }
        taken.push_back(exit);
    }
    zoneExits = std::move(taken);
}

bool CWorldServer::GetZoneExit(int32_t n, std::string& zone, int32_t& entrance)
{
    if (n < 0 || static_cast<size_t>(n) >= zoneExits.size())
        return false;
    zone = zoneExits[static_cast<size_t>(n)].zoneName;
    entrance = zoneExits[static_cast<size_t>(n)].entrance;
    return true;
}

float CWorldServer::GetHeight(float x, float y)
{
    if (!zoneMap.Map().IsLoaded())
        return 0.0f;
    return zoneMap.Map().GetSurfaceHeight(CVector{x, y, 0.0f});
}
