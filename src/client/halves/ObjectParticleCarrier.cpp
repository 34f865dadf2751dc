#include "client/halves/ObjectParticleCarrier.h"

#include <algorithm>

#include "client/WorldClient.h"
#include "effects/particles/Particle.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

CObjectParticleCarrier::CObjectParticleCarrier(CWorldClient& world, CMapObject& object)
    : m_World(&world), m_Object(&object)
{
    m_Object->AddRef();
}

CObjectParticleCarrier::~CObjectParticleCarrier()
{
    DropParticles();
    m_Object->Release();
}

CPlacedObject& CObjectParticleCarrier::GetCarrierObject()
{
    // The systems read the world placement; a client object that hangs on nothing stands where its
    // own placement puts it, and nothing else brings the world placement up to date.
    if (m_Object->GetParent() == nullptr) {
        m_Object->m_WorldPosition = m_Object->m_LocalPosition;
        m_Object->m_WorldOrientation = m_Object->m_LocalOrientation;
    }
    return *m_Object;
}

CBoundingVolume CObjectParticleCarrier::GetCarrierVolume()
{
    CBoundingVolume volume;
    const CVector& low = m_Object->boxLow;
    const CVector& high = m_Object->boxHigh;
    volume.centre = {m_Object->modelOffset.x + 0.5f * (low.x + high.x), m_Object->modelOffset.y + 0.5f * (low.y + high.y),
                     m_Object->modelOffset.z + 0.5f * (low.z + high.z)};
    volume.boxMin = {0.5f * (low.x - high.x), 0.5f * (low.y - high.y), 0.5f * (low.z - high.z)};
    volume.boxMax = {0.5f * (high.x - low.x), 0.5f * (high.y - low.y), 0.5f * (high.z - low.z)};
    volume.radius = m_Object->radius > 0.0f ? m_Object->radius : volume.boxMax.Length();
    volume.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    return volume;
}

bool CObjectParticleCarrier::FindCarrierPartPoint(const char* prefix, CVector& point)
{
    // The first figure part whose name begins with the prefix, where the figure places it.
    const CFigure* part = prefix != nullptr ? m_Object->FindPartByPrefix(prefix) : nullptr;
    if (part == nullptr)
        return false;
    point = m_Object->GetPartPosition(*part);
    return true;
}

CVector CObjectParticleCarrier::GetCarrierHandPosition()
{
    if (auto* unit = dynamic_cast<CUnit*>(m_Object))
        return unit->GetHandPosition();
    return m_Object->m_LocalPosition;
}

float CObjectParticleCarrier::GetCarrierUnitRadius()
{
    return m_Object->GetRadius();
}

void CObjectParticleCarrier::AttachParticle(CParticle& system)
{
    system.AddRef();
    m_Particles.push_back(&system);
}

void CObjectParticleCarrier::DetachParticle(CParticle& system)
{
    auto found = std::find(m_Particles.begin(), m_Particles.end(), &system);
    if (found == m_Particles.end())
        return;
    m_Particles.erase(found);
    system.Release();
}

void CObjectParticleCarrier::DropParticles()
{
    // Each system's AttachTo (null) comes back through DetachParticle.
    while (!m_Particles.empty()) {
        CParticle* system = m_Particles.back();
        system->AddRef();
        system->AttachTo(nullptr);
        if (!m_Particles.empty() && m_Particles.back() == system) {
            m_Particles.pop_back();
            system->Release();
        }
        system->Release();
    }
}

float CObjectParticleCarrier::GetCarrierRadius()
{
    return m_Object->radius;
}

bool CObjectParticleCarrier::IsCarrierDead()
{
    auto* unit = dynamic_cast<CUnit*>(m_Object);
    return unit != nullptr && unit->IsDead();
}

int32_t CObjectParticleCarrier::GetCarrierMovementMode()
{
    auto* unit = dynamic_cast<CUnit*>(m_Object);
    return unit != nullptr ? unit->movementMode : 0;
}

CVector CObjectParticleCarrier::GetCarrierPositionAt(int32_t tick)
{
    // A walking unit is where its motion puts it at the tick, on the path it was given; a dead one
    // lies where its body fell.
    if (auto* unit = dynamic_cast<CUnit*>(m_Object))
        return unit->GetPredictedPosition(tick);
    return m_Object->m_LocalPosition;
}
