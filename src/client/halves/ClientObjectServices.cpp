/*
 * Answers the questions of client objects by passing them on to the client world's managers and
 * terrain, to the item tables, or to the server world of the process. Little is kept here: the
 * quest light keys and the hit-point requests waiting to be taken. Terrain, light manager, server
 * world and item prototypes may each be absent, and the methods that look them up then do nothing
 * or give a fixed fallback. Item ids pack two indices, the prototype in the high half and the
 * material in the low half.
 */
#include "client/halves/ClientObjectServices.h"

#include "client/WorldClient.h"

#include <cmath>

#include "core/objects/BaseManager.h"
#include "client/terrain/Terrain.h"
#include "runtime/Settings.h"
#include "ai/navigation/map/AIMap.h"
#include "game/players/Player.h"
#include "game/server/WorldServer.h"
#include "render/materials/Light.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/units/Unit.h"

namespace {

// A light of the list that is switched off.
constexpr uint32_t kLightSwitchedOff = 0x80;

// The cast to unsigned comes before the shift so that the sign isn't carried down: 0x00050003
// gives 5, and -1 gives 65535 rather than a negative index.
const CArmorPrototype* ArmourOfId(int32_t itemId)
{
    // The prototype index is the id's high half.
    return g_itemDatabase.armors.Get(static_cast<int>(static_cast<uint32_t>(itemId) >> 16));
}

} // namespace

// The server world starts as the global one and can be replaced, even by null, through
// SetServerWorld; the methods that use it therefore test it each time.
CClientObjectServices::CClientObjectServices(CWorldClient& world) : m_World(world), m_Server(&g_worldServer) {}

CSoundManager* CClientObjectServices::GetSoundManager()
{
    return m_World.GetSoundManager();
}

CParticleManager* CClientObjectServices::GetParticleManager()
{
    return m_World.GetParticleManager();
}

CTextureManager* CClientObjectServices::GetTextureManager()
{
    return m_World.GetTextureManager();
}

CMaterialManager* CClientObjectServices::GetMaterialManager()
{
    return m_World.GetMaterialManager();
}

CFigureResources* CClientObjectServices::GetFigureResources()
{
    return m_World.GetFigureResources();
}

// The light comes back with a count added for the caller, who has to release it. It isn't in the
// terrain's list yet; that takes a call to AddLight. Null means there is no light manager or it
// created nothing.
CLight* CClientObjectServices::CreatePointLight()
{
    CLightManager* lights = m_World.GetLightManager();
    CLight* light = lights != nullptr ? lights->CreateInstant(static_cast<char>(LIGHT_POINT)) : nullptr;
    if (light != nullptr)
        light->AddRef();
    return light;
}

void CClientObjectServices::AddLight(CLight* light)
{
    if (CTerrain* terrain = m_World.GetTerrain())
        terrain->AddLight(light);
}

void CClientObjectServices::RemoveLight(CLight* light)
{
    if (CTerrain* terrain = m_World.GetTerrain())
        terrain->RemoveLight(light);
}

void CClientObjectServices::MoveLight(CLight* light, const CVector& delta)
{
    if (CTerrain* terrain = m_World.GetTerrain())
        terrain->MoveLight(light, delta);
}

// Appends to the list without clearing it, so a caller that wants only this point's lights passes
// an empty one. The pointers are added without a count.
void CClientObjectServices::CollectLights(const CVector& at, const CLight* excluded, std::vector<CLight*>& out)
{
    CLightManager* lights = m_World.GetLightManager();
    if (lights == nullptr)
        return;
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(lights); object != nullptr; object = walk.Next()) {
        auto* light = dynamic_cast<CLight*>(object);
        if (light == nullptr || light == excluded || light->GetLightType() != LIGHT_POINT ||
            (light->GetState() & kLightSwitchedOff) != 0)
            continue;
        const CVector d{light->lightPosition.x - at.x, light->lightPosition.y - at.y, light->lightPosition.z - at.z};
        // The stored range is squared, so the root is taken before the margin of 10 units is
        // added. With a squared range of 400 the reach is 20 + 10 = 30, and a light 25 units away
        // is taken because 625 <= 900.
        const float range = std::sqrt(light->squaredRange) + 10.0f;
        if (d.Dot(d) <= range * range)
            out.push_back(light);
    }
}

// Each request goes two ways: into the queue, which grows until TakeHitPointRequests empties it,
// and straight to the client world.
void CClientObjectServices::ShowHitPoints(int32_t key, int a, int b)
{
    m_HitPoints.push_back({key, a, b});
    // The client world's flying numbers show them.
    m_World.ShowHitPoints(key, a, b);
}

// The flag is set on the server world's unit, not on a client object. A key that yields no unit
// there is ignored.
void CClientObjectServices::MarkSpeaking(int32_t key, bool speaking)
{
    CUnit* unit = m_Server != nullptr ? AsUnit(m_Server->GetObject(key)) : nullptr;
    if (unit == nullptr)
        return;
    // Only the speaking bit changes; the other state bits are written back as they were.
    unit->SetState(speaking ? unit->GetState() | CUnit::kSpeaking : unit->GetState() & ~CUnit::kSpeaking);
}

// Only shape codes 0 to 6 count as positions. An unknown item and a code outside that range both
// give -1, so callers can't tell them apart.
int CClientObjectServices::GetArmourPosition(int32_t itemId)
{
    const CArmorPrototype* armour = ArmourOfId(itemId);
    return armour != nullptr && armour->shapeCode >= 0 && armour->shapeCode <= 6 ? armour->shapeCode : -1;
}

// An id without an armour prototype counts as showing wounds, so bare skin needs no special case.
bool CClientObjectServices::ArmourShowsWounds(int32_t itemId)
{
    const CArmorPrototype* armour = ArmourOfId(itemId);
    return armour == nullptr || armour->bodyShown != 0;
}

int CClientObjectServices::ComposeUnitSkins(CMapObject& unit, const int32_t equipment[7], const int32_t weapons[4],
                                            int32_t currentWeapon, bool upper)
{
    return m_World.ComposeUnitSkins(unit, equipment, weapons, currentWeapon, upper);
}

void CClientObjectServices::ShakeCamera(const CVector& point, float length, float amplitude, float decay)
{
    m_World.AddCameraShake(point, length, amplitude, decay);
}

// The server world of the process holds the zone's AI map (the client loads the same zone there).
int CClientObjectServices::GetTileType(const CVector& point)
{
    // The AI map is asked only once the zone is loaded; until then, or without a server world, the
    // answer is -1.
    return m_Server != nullptr && m_Server->zoneLoaded ? m_Server->GetUnitAIMap()->GetTileType(point) : -1;
}

int32_t CClientObjectServices::GetLocalPlayerState()
{
    // Without a local player the answer is 0, the same as for a player whose mode is 0.
    return m_World.GetLocalPlayer() != nullptr ? m_World.GetLocalPlayer()->mode : 0;
}

// Objects fade across the same band along the border as the ground does, so that nothing stands
// out of the fog.
int CClientObjectServices::GetEdgeFade(const CVector& point)
{
    CTerrain* terrain = m_World.GetTerrain();
    // Without a loaded terrain there is no border to measure from, and the answer is a fixed 255.
    return terrain != nullptr && terrain->IsLoaded() ? terrain->GetEdgeFade(point, g_settings.borderFogDistance) : 255;
}

// Unlike CollectLights, this clears the list first and takes lights of every type, switched off or
// not, so the caller does its own filtering. Without a sun the global direction points straight
// down; without a light manager the list stays empty. No counts are added.
void CClientObjectServices::GetShadowLights(CVector& global, std::vector<CLight*>& lights)
{
    const CLight* sun = m_World.GetSunLight();
    global = sun != nullptr ? sun->direction : CVector{0.0f, 0.0f, -1.0f};
    lights.clear();
    CLightManager* manager = m_World.GetLightManager();
    if (manager == nullptr)
        return;
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(manager); object != nullptr; object = walk.Next())
        if (auto* light = dynamic_cast<CLight*>(object))
            lights.push_back(light);
}

void CClientObjectServices::ProjectDecal(const CVector& direction, const CVector& origin, float size,
                                         const float corners[3][4], std::vector<CPositionBlock>& vertices,
                                         std::vector<CTexCoord>& texCoords, std::vector<uint16_t>& indices,
                                         bool testBridges, bool addBridges)
{
    m_World.ProjectDecal(direction, origin, size, corners, vertices, texCoords, indices, testBridges, addBridges);
}

float CClientObjectServices::GetHeightWithBridges(float x, float y)
{
    return m_World.GetHeightWithBridges(x, y);
}

int CClientObjectServices::GetArmourModel(int32_t itemId)
{
    const CArmorPrototype* armour = g_itemDatabase.armors.Get(static_cast<int>(static_cast<uint32_t>(itemId) >> 16));
    return armour != nullptr ? armour->figureNumber : -1;
}

// The key alone isn't enough: the world must hold this very object under it. A copy outside the
// world, or one whose key now belongs to another object, gets null instead of someone else's
// carrier.
IParticleCarrier* CClientObjectServices::GetParticleCarrier(CMapObject* object)
{
    // The carrier of an object in the world: the one the effects use, so that every system on the
    // object goes with it and is freed when it leaves.
    if (object == nullptr || m_World.GetObject(object->GetKey()) != object)
        return nullptr;
    return m_World.GetEffectServices().FindParticleCarrier(object->GetKey());
}

std::string CClientObjectServices::GetMaterialName(int32_t itemId)
{
    if (itemId == -1)
        return {};
    // The low half picks the material: 0x00050003 gives 3. The id -1 is turned away first, since
    // its low half would otherwise be looked up as 65535.
    const CItemMaterial* material = g_itemDatabase.materials.Get(static_cast<int>(static_cast<uint32_t>(itemId) & 0xFFFF));
    return material != nullptr ? material->name : std::string();
}

int CClientObjectServices::GetWeaponType(int32_t itemId)
{
    const CWeaponPrototype* weapon = g_itemDatabase.weapons.Get(static_cast<int>(static_cast<uint32_t>(itemId) >> 16));
    return weapon != nullptr ? weapon->shapeCode : -1;
}

// When the id has no weapon prototype the result is false and the output is left untouched.
bool CClientObjectServices::GetWeaponValues(int32_t itemId, SWeaponValues& out)
{
    const CWeaponPrototype* weapon = g_itemDatabase.weapons.Get(static_cast<int>(static_cast<uint32_t>(itemId) >> 16));
    if (weapon == nullptr)
        return false;
    out.type = weapon->shapeCode;
    // Damage kind and limits are asked for with the whole id, while the other values come from the
    // prototype, which only the high half selects.
    out.damageKind = GetWeaponDamageKind(itemId);
    out.speed = weapon->GetSpeedValue();
    out.minDamage = GetWeaponMinDamage(itemId);
    out.maxDamage = GetWeaponMaxDamage(itemId);
    out.firstStat = weapon->firstRating;
    out.secondStat = weapon->secondRating;
    out.meleeBonus = weapon->bonusBytes[0];
    out.rangedBonus = weapon->bonusBytes[1];
    return true;
}

std::vector<std::string> CClientObjectServices::GetWeaponParts(int32_t itemId)
{
    std::vector<std::string> parts;
    ListWeaponFigureParts(static_cast<int>(static_cast<uint32_t>(itemId) >> 16), parts);
    return parts;
}
