// A client object as the carrier of particle systems: it keeps a count on the object and on every
// system attached to it, and answers the systems' questions from the object's placement, its test
// volume and, for units, their hand, death and movement.
#pragma once
#include <vector>

#include "effects/particles/ParticleWorld.h"

class CMapObject;
class CWorldClient;

class CObjectParticleCarrier : public IParticleCarrier {
public:
    CObjectParticleCarrier(CWorldClient& world, CMapObject& object);
    ~CObjectParticleCarrier() override;
    CObjectParticleCarrier(const CObjectParticleCarrier&) = delete;
    CObjectParticleCarrier& operator=(const CObjectParticleCarrier&) = delete;

    CPlacedObject& GetCarrierObject() override;
    void UpdateCarrierBounds() override {}
    CBoundingVolume GetCarrierVolume() override;
    bool FindCarrierPartPoint(const char* prefix, CVector& point) override;
    CVector GetCarrierHandPosition() override;
    float GetCarrierUnitRadius() override;
    void AttachParticle(CParticle& system) override;
    void DetachParticle(CParticle& system) override;
    float GetCarrierRadius() override;
    bool IsCarrierDead() override;
    int32_t GetCarrierMovementMode() override;
    CVector GetCarrierPositionAt(int32_t tick) override;

    // The object leaves the world: every system is freed where it stands.
    void DropParticles();
    CMapObject& GetObject() const { return *m_Object; }
    const std::vector<CParticle*>& GetParticles() const { return m_Particles; }

private:
    CWorldClient* m_World;
    CMapObject* m_Object;
    std::vector<CParticle*> m_Particles;
};
