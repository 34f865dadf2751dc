#include "game/server/World.h"

#include <cmath>

#include "runtime/Settings.h"
#include "core/math/IsaacRandom.h"
#include "world/objects/MapObject.h"

void CWorld::Create(bool server, CPlayerWorld* playerWorld)
{
    paused = false;
    windDirection = {1.0f, 0.0f, 0.0f};
    windForce = 0.0f;
    tick = 0;
    updateCounter = 0;
    m_playerManager = std::make_unique<CPlayerManager>(server, playerWorld);
    m_playerManager->Create(this);
    localConnector.Reset();
    // The first world to be created starts the process's random generators; later worlds find
    // them running.
    if (!GetIsaacRandom().IsInitialized())
        GetIsaacRandom().Init();
    fader.Clear();
}

void CWorld::Destroy()
{
    if (m_playerManager)
        m_playerManager->DestroyAll();
    m_playerManager.reset();
    localConnector.Reset();
    ReleaseConnectorHub();
    // A destroyed world is as a constructed one, so that the next Create starts afresh.
    tick = 0;
    updateCounter = 0;
    paused = false;
    hourOffset = 0.0f;
    hoursPerTick = 0.0f;
    fader.Clear();
}

void CWorld::CreateConnectorHub()
{
    ReleaseConnectorHub();
    connectorHub = CSharedRef<CConnectorHub>(NewSharedObject<CConnectorHub>());
}

void CWorld::ReleaseConnectorHub()
{
    // Whoever else holds the hub is left a closed, empty one.
    connectorHub.ReleaseAndClose();
}

CMapObject* CWorld::GetUnit(int32_t id)
{
    CMapObject* object = GetObject(id);
    return object != nullptr && object->GetClassId() == ClassId::CUnit ? object : nullptr;
}

float CWorld::GetHour() const
{
    return std::fmod(static_cast<float>(tick) * hoursPerTick + hourOffset, 24.0f);
}

void CWorld::SetTimeOfDay(float hour)
{
    hourOffset = hour - std::fmod(static_cast<float>(tick) * hoursPerTick, 24.0f);
}

void CWorld::SetTimeSpeed(float rate)
{
    const float hour = GetHour();
    SetHoursPerTick(rate);
    SetTimeOfDay(hour);
}

void CWorld::SetHoursPerTick(float rate)
{
    if (rate > 0.0f)
        hoursPerTick = 1.0f / rate;
    else if (rate < 0.0f)
        // The "DefaultTimeScale" setting; a scale of 0 or less would stop or reverse the clock.
        hoursPerTick = 1.0f / static_cast<float>(g_settings.defaultTimeScale > 0 ? g_settings.defaultTimeScale
                                                                                 : kDefaultTimeScale);
    else
        hoursPerTick = 0.0f;
    hoursPerTick *= 1.0f / 15.0f;
}

void CWorld::GetTime(float& hour, float& rate) const
{
    hour = GetHour();
    // A stopped clock reports an infinite rate, as the division gives.
    rate = hoursPerTick != 0.0f ? 1.0f / (hoursPerTick * 15.0f) : INFINITY;
}

float CWorld::GetNightFactor() const
{
    float h = GetHour();
    if (h > 20.0f)
        return (h - 20.0f) * 0.25f;
    if (h < 8.0f)
        return 1.0f;
    return 0.0f;
}

bool CWorld::IsNight() const
{
    float h = GetHour();
    return h >= 22.0f || h < 6.0f;
}
