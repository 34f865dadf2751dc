// What the effect objects need of the client world to present themselves: the sound, particle,
// lightning and fog managers, the terrain's dynamic lights, the carriers of particle systems, the
// client-only figures of missiles and the camera's shakes. The client world answers it; the server
// world has no presentation and answers null to CEffectWorld::AsEffectClientWorld.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Vector.h"

class CLight;
class CLightningManager;
class CMapObject;
class CParticleManager;
class CSoundManager;
class CVisFogManager;
class IParticleCarrier;

class IEffectClientWorld {
public:
    virtual ~IEffectClientWorld() = default;
    // Any of the managers may be null while the world is being built or torn down; the effects
    // then skip what would have used it.
    virtual CSoundManager* GetEffectSounds() = 0;
    virtual CParticleManager* GetEffectParticles() = 0;
    virtual CLightningManager* GetEffectLightning() = 0;
    virtual CVisFogManager* GetEffectFogs() = 0;
    // A new point light of the world's light list, counted for the caller; null without one.
    virtual CLight* CreateEffectLight() = 0;
    // The terrain lights the ground with the lights added to it.
    virtual void AddEffectLight(CLight* light) = 0;
    virtual void RemoveEffectLight(CLight* light) = 0;
    virtual void MoveEffectLight(CLight* light, const CVector& delta) = 0;
    // The client object of the key as a carrier of particle systems; null when there is none.
    virtual IParticleCarrier* FindParticleCarrier(int32_t key) = 0;
    // A client-only map object (object kind 56) under the next client-only key, showing the model
    // with the texture at the position, added to the world and counted for the caller; null when
    // it cannot be made.
    virtual CMapObject* CreateClientFigure(const std::string& model, const std::string& texture,
                                           const CVector& position) = 0;
    // Moves the figure in the object grid and turns it to face along the direction.
    virtual void MoveClientFigure(CMapObject& figure, const CVector& position, const CVector& direction) = 0;
    virtual void RemoveClientFigure(CMapObject& figure) = 0;
    virtual void AddCameraShake(const CVector& point, float length, float amplitude, float decay) = 0;
    // How clear the line between the points is (0 to 1), by the AI map's sight; 0 where the world
    // has no AI map.
    virtual float GetSightVisibility(const CVector& from, const CVector& to) = 0;
    // The client world's tick counter plus the part of the next tick that has elapsed.
    virtual float GetClientTime() = 0;
    // The tick counter of the server world, where the process runs one (a game played in one
    // process); else the client world's own.
    virtual int32_t GetServerTick() = 0;
    // A scorch mark on the ground (the client world's fire prints): centre, half sizes, angle and
    // opacity; its life follows from the ground under it.
    virtual void SpawnFirePrint(float x, float y, float halfSizeX, float halfSizeY, float angle, float opacity) = 0;
};
