// The client world's effects: copies of the server's effects, made by the client's own effect
// manager under the server's keys (packet 80) and held by the local player's known effects.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "runtime/ConsoleStream.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "game/server/WorldServer.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "game/players/Player.h"
#include "world/effects/Effect.h"
#include "world/effects/EffectMoshka.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/Unit.h"
#include "platform/NoCase.h"

CEffect* CWorldClient::CreateEffect(int32_t classId, int32_t key)
{
    // A key in use is the server's mistake: the manager takes a key only once.
    if (key < 0)
        return nullptr;
    if (CBaseObject* held = effectManager.FindInstant(key)) {
        NetOut() << "The server describes effect " << key << " of class " << classId << ", but the client holds "
                 << held->GetClassName() << " under that key\n";
        return nullptr;
    }
    auto* effect = dynamic_cast<CEffect*>(effectManager.RegisterInstant(classId, key));
    if (effect == nullptr)
        NetOut() << "The server describes effect " << key << " of class " << classId << ", which is no effect\n";
    return effect;
}

void CWorldClient::UpdateEffects()
{
    // Only the server ends an effect (packet 82): what an effect's step answers here is not used.
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(&effectManager); object != nullptr; object = walk.Next())
        if (auto* effect = dynamic_cast<CEffect*>(object); effect != nullptr && !(effect->GetState() & CEffect::kFinished))
            effect->Segment();
}

CVector CWorldClient::GetHandPosition(CUnit& unit)
{
    return unit.GetHandPosition();
}

// The services the effects present themselves through.

CSoundManager* CClientEffectServices::GetEffectSounds()
{
    return m_World.GetSoundManager();
}

CParticleManager* CClientEffectServices::GetEffectParticles()
{
    return m_World.GetParticleManager();
}

CLightningManager* CClientEffectServices::GetEffectLightning()
{
    return m_World.GetLightningManager();
}

CVisFogManager* CClientEffectServices::GetEffectFogs()
{
    return m_World.GetVisFogManager();
}

CLight* CClientEffectServices::CreateEffectLight()
{
    return m_World.GetObjectServices().CreatePointLight();
}

void CClientEffectServices::AddEffectLight(CLight* light)
{
    m_World.GetObjectServices().AddLight(light);
}

void CClientEffectServices::RemoveEffectLight(CLight* light)
{
    m_World.GetObjectServices().RemoveLight(light);
}

void CClientEffectServices::MoveEffectLight(CLight* light, const CVector& delta)
{
    m_World.GetObjectServices().MoveLight(light, delta);
}

IParticleCarrier* CClientEffectServices::FindParticleCarrier(int32_t key)
{
    CMapObject* object = m_World.GetObject(key);
    auto found = m_Carriers.find(key);
    if (found != m_Carriers.end() && (object == nullptr || &found->second->GetObject() != object)) {
        // The key now names another object, or none: the old one's systems are freed.
        m_Carriers.erase(found);
        found = m_Carriers.end();
    }
    if (object == nullptr)
        return nullptr;
    if (found == m_Carriers.end())
        found = m_Carriers.emplace(key, std::make_unique<CObjectParticleCarrier>(m_World, *object)).first;
    return found->second.get();
}

void CClientEffectServices::DropCarrier(int32_t key)
{
    auto found = m_Carriers.find(key);
    if (found == m_Carriers.end())
        return;
    std::unique_ptr<CObjectParticleCarrier> carrier = std::move(found->second);
    m_Carriers.erase(found);
}

void CClientEffectServices::DropCarriers()
{
    auto carriers = std::move(m_Carriers);
    m_Carriers.clear();
}

CMapObject* CClientEffectServices::CreateClientFigure(const std::string& model, const std::string& texture,
                                                      const CVector& position)
{
    CMapObject* figure = m_World.CreateClientOnlyObject(TypeNumber(ObjectKind::Stuff));
    if (figure == nullptr)
        return nullptr;
    figure->m_LocalPosition = position;
    // The model is set up through the world's figures; without them (or with a model the
    // installation lacks) the object has no figure but still flies.
    if (m_World.GetFigureManager() != nullptr && figure->SetModel(model.c_str(), nullptr, false) != 0) {
        figure->SetStartAnimation(model.c_str(), nullptr);
        figure->ResetAnimation();
    }
    if (auto* half = dynamic_cast<CObject3DClientSpecific*>(figure->GetHalf3D())) {
        half->LoadTextures();
        half->SetTextures(texture.c_str(), nullptr);
    }
    m_World.AddObject(figure);
    return figure;
}

void CClientEffectServices::MoveClientFigure(CMapObject& figure, const CVector& position, const CVector& direction)
{
    m_World.MoveInObjectGrid(&figure, position);
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        figure.FaceTowards(direction);
}

void CClientEffectServices::RemoveClientFigure(CMapObject& figure)
{
    m_World.RemoveObject(figure.GetKey());
}

void CClientEffectServices::AddCameraShake(const CVector& point, float length, float amplitude, float decay)
{
    m_World.AddCameraShake(point, length, amplitude, decay);
}

float CClientEffectServices::GetClientTime()
{
    return static_cast<float>(m_World.tick) + m_World.interpolationFraction;
}

// The server world of this process when it runs the zone the client shows (a game played in one
// process); null in a network game's client, whose server world stands idle.
static CWorldServer* ServerOfTheZone(CWorldClient& world)
{
    CWorldServer* server = world.zoneServer;
    return server != nullptr && server->zoneLoaded && server->mapFile == world.zoneStart.mapFile ? server : nullptr;
}

int32_t CClientEffectServices::GetServerTick()
{
    CWorldServer* server = ServerOfTheZone(m_World);
    return server != nullptr ? server->tick : m_World.tick;
}

float CClientEffectServices::GetSightVisibility(const CVector& from, const CVector& to)
{
    CWorldServer* server = ServerOfTheZone(m_World);
    if (server == nullptr)
        return 0.0f;
    const CAIMap& map = server->zoneMap.Map();
    return map.IsLoaded() ? map.GetVisibility(from, to) : 0.0f;
}

void CClientEffectServices::SpawnFirePrint(float x, float y, float halfSizeX, float halfSizeY, float angle,
                                           float opacity)
{
    m_World.SpawnFirePrint(x, y, halfSizeX, halfSizeY, angle, opacity);
}

CEffectMoshka* CWorldClient::StartQuestCreature(int32_t key)
{
    if (m_questCreature == nullptr) {
        // The creature exists only here: it takes a client-only key. A key drawn above the
        // server's effects would be the key the server gives its next effect, and the client
        // would refuse that effect and lose its connection.
        const int32_t own = nextClientKey;
        if (effectManager.FindInstant(own) != nullptr)
            return nullptr;
        m_questCreature = dynamic_cast<CEffectMoshka*>(
            effectManager.RegisterInstant(static_cast<int32_t>(ClassId::CEffectMoshka), own));
        if (m_questCreature == nullptr)
            return nullptr;
        --nextClientKey;
        m_questCreature->AddRef();
    }
    // Started again while it flies, it starts afresh from a new point.
    m_questCreature->Reset();
    m_questCreature->Start(key);
    return m_questCreature;
}

void CWorldClient::ReleaseQuestCreature()
{
    if (m_questCreature == nullptr)
        return;
    CEffectMoshka* creature = m_questCreature;
    m_questCreature = nullptr;
    creature->Reset();
    creature->Release();
}

CVector CWorldClient::GetCameraPosition()
{
    if (m_camera == nullptr)
        return lookAt;
    return m_camera->GetEye();
}

CMapObject* CWorldClient::CreateClientOnlyObject(int32_t kind)
{
    const int32_t key = nextClientKey;
    CMapObjectManager& manager = ObjectManager();
    if (objects.count(key) != 0 || manager.FindInstant(key) != nullptr)
        return nullptr;
    auto* object = dynamic_cast<CMapObject*>(manager.RegisterInstant(kind, key));
    if (object == nullptr)
        return nullptr;
    --nextClientKey;
    object->AddRef();
    return object;
}

// The zone's exit markers.

void CWorldClient::ReleaseExitMarkers()
{
    std::vector<CParticle*> markers = std::move(m_exitMarkers);
    m_exitMarkers.clear();
    for (CParticle* marker : markers)
        if (marker != nullptr) {
            marker->Detach();
            marker->Release();
        }
}

void CWorldClient::BuildExitMarkers()
{
    ReleaseExitMarkers();
    m_exitMarkers.assign(zoneStart.exits.size(), nullptr);
    for (size_t i = 0; i < zoneStart.exits.size(); ++i) {
        const SZoneExit& exit = zoneStart.exits[i];
        if (platform::EqualNoCase(exit.zoneName, "none") || !m_particleManager)
            continue;
        CParticle* marker = m_particleManager->CreateParticle(kExitMarkerType);
        if (marker == nullptr)
            continue;
        marker->AddRef();
        m_exitMarkers[i] = marker;
        // The exit's area is its second rectangle, turned by the exit's angle about its middle.
        const float* area = exit.removeRect;
        marker->m_LocalPosition = {(area[0] + area[2]) * 0.5f, (area[1] + area[3]) * 0.5f, 0.0f};
        marker->m_ParamD = (area[2] - area[0]) * 0.5f;
        marker->m_ParamE = (area[3] - area[1]) * 0.5f;
        marker->m_ParamF = std::cos(exit.rectAngle);
        marker->m_ParamG = std::sin(exit.rectAngle);
        for (int tick = 0; tick < kExitMarkerWarmUp; ++tick)
            marker->Segment();
    }
    UpdateExitMarkers();
}

void CWorldClient::UpdateExitMarkers()
{
    for (size_t i = 0; i < m_exitMarkers.size() && i < zoneStart.exits.size(); ++i) {
        CParticle* marker = m_exitMarkers[i];
        if (marker == nullptr)
            continue;
        const float known =
            m_localPlayer != nullptr ? m_localPlayer->party.values.Get("z." + zoneStart.exits[i].zoneName) : 0.0f;
        marker->m_Extent = known == 1.0f ? CVector{1.0f, 0.0f, 0.0f} : CVector{};
    }
}
