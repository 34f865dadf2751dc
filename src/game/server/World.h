// The base of the server world and the client world: tick and change counters, the pause flag,
// the time of day and its speed, the wind, the fading world parameters, the player manager and the
// local connector through which the in-process player reaches the server world.
#pragma once
#include <cstdint>
#include <memory>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"
#include "core/objects/ParamFader.h"
#include "core/ports/ConnectorHub.h"
#include "core/ports/LocalConnector.h"
#include "game/players/PlayerManager.h"

class CMapObject;

class CWorld : public CManagerOwner {
public:
    ~CWorld() override = default;
    virtual bool IsServer() const = 0;
    CWorld* GetWorld() override { return this; }

    // The object registered under the id, or null. The server world answers from its own map.
    virtual CMapObject* GetObject(int32_t id) = 0;
    // GetObject when that object is a unit, else null.
    CMapObject* GetUnit(int32_t id);

    // Time of day: hour = fmod(tick x hours per tick + hour offset, 24).
    virtual void SetTimeOfDay(float hour);
    // rate > 0: one world hour lasts 15 x rate ticks; rate < 0: the default scale; 0 stops the clock.
    virtual void SetTimeSpeed(float rate);
    // The clock's speed alone, as SetTimeSpeed sets it, leaving the hour offset as it is.
    void SetHoursPerTick(float rate);
    void GetTime(float& hour, float& rate) const;
    float GetHour() const;
    float GetNightFactor() const;
    bool IsNight() const;
    void SetWind(const CVector& direction, float force)
    {
        windDirection = direction;
        windForce = force;
    }
    void SetPaused(bool flag) { paused = flag; }
    CPlayerManager* GetPlayerManager() { return m_playerManager.get(); }

    // One world hour lasts 15 x this many ticks at the default speed when the "DefaultTimeScale"
    // setting gives no usable scale.
    static constexpr int kDefaultTimeScale = 60;

    float hourOffset = 0.0f;
    float hoursPerTick = 0.0f;
    CVector windDirection{1.0f, 0.0f, 0.0f};
    float windForce = 0.0f;
    int32_t tick = 0;          // world updates; drives the time of day
    int32_t updateCounter = 0; // the change tick: raised at the end of every server tick
    bool paused = false;
    CParamFader fader;
    // The in-process player's connection source (the server world's end of the local port pair).
    CLocalConnector localConnector;
    // The network players' connection source, between CreateConnectorHub and ReleaseConnectorHub
    // (network games); else empty.
    CSharedRef<CConnectorHub> connectorHub;
    void CreateConnectorHub();
    void ReleaseConnectorHub();

protected:
    // The part of creation that both worlds share: counters, wind, time, the player manager and the
    // random generators.
    void Create(bool server, CPlayerWorld* playerWorld);
    void Destroy();

    std::unique_ptr<CPlayerManager> m_playerManager;
};
