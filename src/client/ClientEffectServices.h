// What the effect objects ask of the client world, answered from the world's own managers, its
// terrain and light list, its objects (as carriers of particle systems) and its client-only
// figures.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "client/halves/ObjectParticleCarrier.h"
#include "world/effects/EffectClientWorld.h"

class CWorldClient;

class CClientEffectServices : public IEffectClientWorld {
public:
    explicit CClientEffectServices(CWorldClient& world) : m_World(world) {}

    CSoundManager* GetEffectSounds() override;
    CParticleManager* GetEffectParticles() override;
    CLightningManager* GetEffectLightning() override;
    CVisFogManager* GetEffectFogs() override;
    CLight* CreateEffectLight() override;
    void AddEffectLight(CLight* light) override;
    void RemoveEffectLight(CLight* light) override;
    void MoveEffectLight(CLight* light, const CVector& delta) override;
    IParticleCarrier* FindParticleCarrier(int32_t key) override;
    CMapObject* CreateClientFigure(const std::string& model, const std::string& texture,
                                   const CVector& position) override;
    void MoveClientFigure(CMapObject& figure, const CVector& position, const CVector& direction) override;
    void RemoveClientFigure(CMapObject& figure) override;
    void AddCameraShake(const CVector& point, float length, float amplitude, float decay) override;
    // By the AI map of the zone where the game runs in one process (the server world of this
    // process holds the zone the client shows); 0 where there is none.
    float GetSightVisibility(const CVector& from, const CVector& to) override;
    float GetClientTime() override;
    // The server world's tick where this process runs one, else the client world's.
    int32_t GetServerTick() override;
    void SpawnFirePrint(float x, float y, float halfSizeX, float halfSizeY, float angle, float opacity) override;

    // The object of the key leaves the client world: its particle systems are freed where they are.
    void DropCarrier(int32_t key);
    void DropCarriers();
    size_t GetCarrierCount() const { return m_Carriers.size(); }

private:
    CWorldClient& m_World;
    std::unordered_map<int32_t, std::unique_ptr<CObjectParticleCarrier>> m_Carriers;
};
