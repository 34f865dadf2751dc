// The zone script's effects in the server world: the sounds, lights, particle sources and
// lightnings that script commands make are effects of the world like any other, made by its effect
// manager, registered with it and sent to the players through its effect updates.
#pragma once
#include "script/ScriptEffects.h"

class CWorldServer;

class CServerScriptEffects : public CScriptEffects {
public:
    explicit CServerScriptEffects(CWorldServer& world) : m_world(world) {}

    CBaseObject* CreateEffect(ClassId classId) override;
    void RemoveEffect(int32_t key) override;
    void MoveEffect(CBaseObject* effect, const float offset[3]) override;
    // The two values are the sound's near and far distances, as a zone's sound records give them;
    // a script's sound plays once.
    void SetSound(CBaseObject* effect, const float position[3], const std::string& sound, int32_t value1,
                  int32_t value2) override;
    void GetPosition(CBaseObject* effect, float position[3]) override;
    void SetPointLight(CBaseObject* effect, const float position[3], float radius, const float colour[3]) override;
    void SetParticles(CBaseObject* effect, const float position[3], int32_t type, float size) override;
    void SetParticleSize(CBaseObject* effect, float size) override;
    void SetCarrier(CBaseObject* effect, int32_t key) override;
    void SetLightning(CBaseObject* effect, const float start[3], const float end[3], float strength) override;

private:
    CWorldServer& m_world;
};
