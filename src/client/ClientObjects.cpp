// The client's map objects: what the server describes in packet 64 is made by the client's own
// map-object manager, from the class id the server names, with the halves of the client world.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "runtime/ConsoleStream.h"
#include "client/Camera.h"
#include "core/objects/NameObjectId.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "world/rules/UnitsDatabase.h"
#include "core/objects/ClientSpecificManager.h"
#include "core/objects/HalfKind.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "game/server/AppPaths.h"
#include "models/manager/FigureManager.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/SceneModelUnit.h"
#include "world/units/Unit.h"
#include "platform/FileSystem.h"
#include "world/units/UnitClientSpecific.h"

namespace {

// Model names come from the server and become a path: letters, digits, '_' and '-' only.
bool IsSceneModelName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

std::string SceneOfModel(const std::string& model)
{
    return "scenes\\" + model + ".amf";
}

// The kind of a unit the server describes: packet 64 names only the class, so the prototype's base
// record says whether it is a human (whose hair, skins, bow arrow and mouth follow the human rules),
// a creature or another unit; a model that has a whole scene makes a scene unit.
int32_t UnitKindOfLook(const CObjectLook& look)
{
    if (IsSceneModelName(look.model) && platform::FileExists(SceneOfModel(look.model)))
        return TypeNumber(ObjectKind::FakeUnit);
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(look.prototypeIndex);
    const CUnitBaseRecord* base = prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
    const int32_t kind = base != nullptr ? base->objectKind : kUnknownUnitKind;
    switch (static_cast<ObjectKind>(kind)) {
    case ObjectKind::Human:
    case ObjectKind::Unit:
    case ObjectKind::Monster:
        return kind;
    default:
        // A base record of another kind would make no unit at all.
        return kUnknownUnitKind;
    }
}

} // namespace

int32_t ObjectKindOfClass(int32_t classId, const CObjectLook& look)
{
    switch (static_cast<ClassId>(classId)) {
    case ClassId::CUnit:
        return UnitKindOfLook(look);
    case ClassId::CTree:
        return TypeNumber(ObjectKind::Tree);
    case ClassId::CStone:
        return TypeNumber(ObjectKind::Stone);
    case ClassId::CBuilding:
        return TypeNumber(ObjectKind::Building);
    case ClassId::CTrapObject:
        return TypeNumber(ObjectKind::Trap);
    case ClassId::CStuffObject:
        return TypeNumber(ObjectKind::Stuff);
    case ClassId::CTorchObject:
        return TypeNumber(ObjectKind::Torch);
    case ClassId::CLeverObject:
        return TypeNumber(ObjectKind::Lever);
    case ClassId::CMagicTrapObject:
        return TypeNumber(ObjectKind::MagicTrap);
    default:
        return -1;
    }
}

CBaseManager* CWorldClient::GetSpecificManager()
{
    return m_halves.get();
}

std::string CWorldClient::GetResourcesPath()
{
    return g_appPaths.resourcesPath;
}

void CWorldClient::MoveObject(CMapObject* object, const CVector& position)
{
    MoveInObjectGrid(object, position);
}

CMapObjectManager& CWorldClient::ObjectManager()
{
    if (!m_objectManager) {
        CreateSpecificManager();
        m_objectManager = std::make_unique<CMapObjectManager>();
        m_objectManager->Create(this);
    }
    return *m_objectManager;
}

void CWorldClient::DestroyObjectManager()
{
    // The objects go before the halves they hold.
    if (m_objectManager)
        m_objectManager->DestroyAll();
    if (m_halves)
        m_halves->DestroyAll();
    m_objectManager.reset();
    m_halves.reset();
}

CMapObject* CWorldClient::CreateObject(int32_t classId, int32_t key, const CObjectLook& look)
{
    if (objects.count(key) != 0)
        return nullptr;
    if (objectFactory)
        return objectFactory(classId, key);
    const int32_t kind = ObjectKindOfClass(classId, look);
    if (kind < 0) {
        NetOut() << "The server describes object " << key << " of class " << classId << ", which is no map object\n";
        return nullptr;
    }
    // The manager refuses a key it already holds; the new object comes with the caller's count.
    CMapObjectManager& manager = ObjectManager();
    if (manager.FindInstant(key) != nullptr)
        return nullptr;
    auto* object = dynamic_cast<CMapObject*>(manager.RegisterInstant(kind, key));
    if (object != nullptr)
        object->AddRef();
    return object;
}

CUnit* CWorldClient::FindNearestHostile(const CUnit& unit)
{
    CPlayerClient* end = GetPlayerClient();
    if (end == nullptr)
        return nullptr;
    CUnit* nearest = nullptr;
    float best = 0.0f;
    for (int32_t key : end->viewKeys) {
        auto* other = dynamic_cast<CUnit*>(GetObject(key));
        if (other == nullptr || other->GetClassId() != ClassId::CUnit || other->dead != 0 || !other->IsHostileTo(unit))
            continue;
        const float dx = other->m_LocalPosition.x - unit.m_LocalPosition.x;
        const float dy = other->m_LocalPosition.y - unit.m_LocalPosition.y;
        const float distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < best) {
            nearest = other;
            best = distance;
        }
    }
    return nearest;
}

namespace {

constexpr uint32_t kSelectedBit = 0x10;
constexpr uint32_t kHighlightedBit = 0x100;
// Objects that are no units take no light from their parts' own flag and draw as scenery.
constexpr uint32_t kScenePartFlag = 0x8;
constexpr uint32_t kSceneryBit = 0x200;
constexpr uint32_t kCouncilModelBit = 0x10000000;
// The model whose units sparkle all over, and the sparkles they wear.
constexpr const char* kSparklingModel = "unmowi";
constexpr int32_t kBodySparklesType = 8269;
constexpr float kBodySparklesScale = 0.05f;

bool IsDeckClass(ClassId id)
{
    return id == ClassId::CBuilding || id == ClassId::CLeverObject;
}

bool IsNamedUnit(const CMapObject& object)
{
    return object.GetType() == TypeNumber(ObjectKind::Human) && IsNameObjectId(object.GetKey());
}

// The box of a figure part as the decks read it: the part's offset, then the box's middle, with
// the corners about that middle, so that a deck's circle lies over the box wherever the part's
// origin is.
CPartBox PartBoxOf(const CFigure& part)
{
    CPartBox box;
    box.flags = part.m_PartFlags;
    box.firstOffset = part.m_LocalPosition;
    box.secondOffset = part.m_Volume.centre;
    box.low = part.m_Volume.boxMin;
    box.high = part.m_Volume.boxMax;
    const float dx = box.high.x - box.low.x;
    const float dy = box.high.y - box.low.y;
    const float dz = box.high.z - box.low.z;
    box.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    return box;
}

} // namespace

void CWorldClient::AddObjectBridges(CMapObject* object)
{
    for (CFigure* part : object->GetParts())
        if (part != nullptr && (part->m_PartFlags & CPartBox::kCarriesDecks) != 0)
            bridges.AddBoxDecks(object->GetKey(), PartBoxOf(*part), object->m_LocalPosition,
                                object->m_LocalOrientation);
}

void CWorldClient::RebuildObjectBridges(CMapObject* object)
{
    if (object == nullptr)
        return;
    bridges.RemoveOwner(object->GetKey());
    if (IsDeckClass(object->GetClassId()))
        AddObjectBridges(object);
}

void CWorldClient::EnterObject(CMapObject* object)
{
    if (IsDeckClass(object->GetClassId()))
        AddObjectBridges(object);
    // A unit of nobody that arrives while the party plays in the world shows itself.
    if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && m_localPlayer != nullptr &&
                                                    m_localPlayer->mode == 1 && !unit->HasOwner())
        OnUnitCameIntoView(unit);
    if (IsNamedUnit(*object)) {
        object->AddRef();
        namedUnits.push_back(object);
    }
    // A wisp's body sparkles for as long as it is in the world; the carrier holds the system.
    if (dynamic_cast<CUnit*>(object) != nullptr && object->GetModelName() == kSparklingModel &&
        m_particleManager != nullptr)
        if (IParticleCarrier* carrier = m_effectServices.FindParticleCarrier(object->GetKey()))
            if (CParticle* sparkles = m_particleManager->CreateParticle(kBodySparklesType)) {
                sparkles->m_LocalPosition = CVector{};
                sparkles->AttachTo(carrier);
                sparkles->Scale(kBodySparklesScale);
            }
}

void CWorldClient::OnUnitCameIntoView(CMapObject* object)
{
    // The units the zone starts with are there from its first picture; those that come later
    // fade in.
    auto* unit = dynamic_cast<CUnit*>(object);
    if (unit != nullptr && segmentCounter > 0 && unit->GetHalf() != nullptr)
        unit->GetHalf()->OnAppear();
}

void CWorldClient::OnUnitDied(int32_t unitKey)
{
    auto* unit = dynamic_cast<CUnit*>(GetObject(unitKey));
    if (unit != nullptr && unit->GetHalf() != nullptr)
        unit->GetHalf()->Bleed();
}

void CWorldClient::LeaveObject(int32_t key, CMapObject* object)
{
    m_highlights.Forget(key);
    if (!IsNamedUnit(*object))
        return;
    for (auto it = namedUnits.begin(); it != namedUnits.end();) {
        if (*it == object) {
            it = namedUnits.erase(it);
            object->Release();
        } else {
            ++it;
        }
    }
    if (m_localPlayer != nullptr && m_localPlayer->mode == CPlayerClient::kDialogueMode)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->GetHalf() != nullptr)
            unit->GetHalf()->ReleaseMouthTexture();
    m_skins.erase(object->GetKey());
}

CLinkResource* CWorldClient::BuildLinkResource(const char* model, const std::vector<std::string>* parts,
                                              const float* morph)
{
    return m_figureManager != nullptr ? ::BuildLinkResource(*m_figureManager, model, parts, morph) : nullptr;
}

CBaseManager* CWorldClient::GetAnimationManager()
{
    return m_figureManager.get();
}

bool CWorldClient::DressObject(CMapObject& object, CObjectLook& look)
{
    if (look.model == "unmoco1" || look.model == "unmoco2")
        object.SetState(object.GetState() | kCouncilModelBit);
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(look.prototypeIndex);
    const bool human = object.GetType() == TypeNumber(ObjectKind::Human);
    // A human the server names no parts for wears the plain body with its own hair, not every
    // armour and weapon variant its model holds.
    if (human && look.parts.empty())
        look.parts = HumanPartNames(prototype != nullptr ? prototype->hair : -1);
    if (human && (look.model == "unhuma" || look.model == "unhufe")) {
        // The hair part is the prototype's own, or none at all.
        const int32_t hair = prototype != nullptr ? prototype->hair : -1;
        for (auto it = look.parts.begin(); it != look.parts.end();) {
            if (*it != "hr") {
                ++it;
                continue;
            }
            if (hair == -1) {
                it = look.parts.erase(it);
                continue;
            }
            char name[16];
            std::snprintf(name, sizeof name, "hr.%.2d", hair);
            *it++ = name;
        }
    }
    CObjectWorld* world = GetObjectWorld(object);
    // Without a figure manager there is nothing to load the figures with; the object stays without.
    if (world != nullptr && world->GetFigureManager() != nullptr) {
        if (object.SetModel(look.model.c_str(), &look.parts, false) == 0)
            return false;
        if (look.model == "unmogo") {
            object.RemovePartByName("rh3.axeth00");
            object.RemovePartByName("rh3.sword00");
            object.RemovePartByName(prototype != nullptr && prototype->naturalWeaponType == 5 ? "rh3.pike00" : "sling");
        }
    }
    // A unit of a whole scene wears the scene named after its model, when the installation has one.
    if (auto* sceneUnit = dynamic_cast<CFakeUnit*>(&object)) {
        const std::string scene = SceneOfModel(look.model);
        if (IsSceneModelName(look.model) && platform::FileExists(scene))
            sceneUnit->LoadScene(scene.c_str(), nullptr);
    }
    auto* unit = dynamic_cast<CUnit*>(&object);
    if (unit == nullptr) {
        object.SetPartFlags(kScenePartFlag);
        object.SetState(object.GetState() | kSceneryBit);
    }
    // Human units wear the skins composed for them under their key.
    std::pair<std::string, std::string> skins{look.firstSkin, look.secondSkin == "none" ? "" : look.secondSkin};
    if (human) {
        skins.first = "mo" + std::to_string(object.GetKey()) + "p";
        skins.second = "mo" + std::to_string(object.GetKey()) + "s";
    }
    m_skins[object.GetKey()] = std::move(skins);
    ApplyObjectSkins(object);
    if (unit != nullptr)
        unit->SetName(look.unitName.c_str());
    return true;
}

int CWorldClient::ApplyObjectSkins(CMapObject& object)
{
    auto* half = dynamic_cast<CObject3DClientSpecific*>(object.GetHalf3D());
    const std::pair<std::string, std::string>* skins = GetObjectSkins(object.GetKey());
    if (half == nullptr || skins == nullptr)
        return 0;
    half->LoadTextures();
    return half->ApplySkins(skins->first.c_str(), skins->second.empty() ? nullptr : skins->second.c_str());
}

const std::pair<std::string, std::string>* CWorldClient::GetObjectSkins(int32_t key) const
{
    auto found = m_skins.find(key);
    return found != m_skins.end() ? &found->second : nullptr;
}

void CWorldClient::ReloadMouthTextures()
{
    for (auto& [key, object] : objects)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->GetHalf() != nullptr)
            unit->GetHalf()->LoadMouthTexture();
}

void CWorldClient::ClearObjects()
{
    m_effectServices.DropCarriers();
    m_secondGrid.Clear();
    m_objectGrid.Clear();
    bridges.Clear();
    m_ticking.clear();
    m_tickingIndex.clear();
    selection.clear();
    for (CMapObject* unit : namedUnits)
        unit->Release();
    namedUnits.clear();
    // The client's own objects (keys of 0 or below) stay.
    for (auto it = objects.begin(); it != objects.end();) {
        if (it->first > 0) {
            m_skins.erase(it->first);
            m_highlights.Forget(it->first);
            CMapObject* object = it->second;
            it = objects.erase(it);
            object->Release();
        } else {
            ++it;
        }
    }
    if (m_localPlayer != nullptr)
        m_localPlayer->Reset();
}

void CWorldClient::ReleaseEffects()
{
    // Every effect lets go of the client world's count; the known-effect map of the local player
    // was emptied with the player. The quest creature is the client world's own.
    ReleaseQuestCreature();
    CBaseManagerIterator walk;
    std::vector<CBaseObject*> effects;
    for (CBaseObject* effect = walk.First(&effectManager); effect != nullptr; effect = walk.Next())
        effects.push_back(effect);
    for (CBaseObject* effect : effects)
        if (effect->GetRefCount() > 0)
            effect->Release();
}

void CWorldClient::HighlightObject(CMapObject* object, CObjectHighlights::Kind kind, bool on)
{
    if (object != nullptr)
        m_highlights.Set(*object, kind, on);
}

void CWorldClient::SelectObject(CMapObject* object)
{
    if (object == nullptr)
        return;
    object->UpdatePartBounds();
    if ((object->GetState() & kSelectedBit) == 0) {
        if ((object->GetState() & kHighlightedBit) == 0)
            HighlightObject(object, CObjectHighlights::kCursor, true);
        object->SetState(object->GetState() | kSelectedBit);
        HighlightObject(object, CObjectHighlights::kSelection, true);
    }
    if (std::find(selection.begin(), selection.end(), object->GetKey()) == selection.end())
        selection.push_back(object->GetKey());
}

void CWorldClient::DeselectObject(CMapObject* object)
{
    auto clear = [this](CMapObject* o) {
        if (o == nullptr || (o->GetState() & kSelectedBit) == 0)
            return;
        o->SetState(o->GetState() & ~(kSelectedBit | kHighlightedBit));
        HighlightObject(o, CObjectHighlights::kCursor, false);
        HighlightObject(o, CObjectHighlights::kSelection, false);
    };
    if (object == nullptr) {
        for (int32_t key : selection)
            clear(GetObject(key));
        selection.clear();
        return;
    }
    auto found = std::find(selection.begin(), selection.end(), object->GetKey());
    if (found == selection.end())
        return;
    selection.erase(found);
    clear(object);
}

void CWorldClient::OnStatusByte(uint8_t kind, CMapObject* object)
{
    switch (kind) {
    case 0:
        SelectObject(object);
        break;
    case 1:
        if (object != nullptr && (object->GetState() & (kSelectedBit | kHighlightedBit)) == 0) {
            object->SetState(object->GetState() | kHighlightedBit);
            HighlightObject(object, CObjectHighlights::kCursor, true);
        }
        break;
    case 2:
        if (object != nullptr && (object->GetState() & (kSelectedBit | kHighlightedBit)) == kHighlightedBit) {
            object->SetState(object->GetState() & ~kHighlightedBit);
            HighlightObject(object, CObjectHighlights::kCursor, false);
        }
        break;
    case 3:
        DeselectObject(nullptr);
        break;
    default:
        break;
    }
}

void CWorldClient::LookAt(const CVector& point)
{
    if (m_camera == nullptr)
        return;
    // The point comes from the server: a point that is no number is refused, one off the map is
    // taken onto its edge (the camera samples the ground around the point step by step).
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        NetOut() << "The server's camera point (" << point.x << ", " << point.y << ", " << point.z
                 << ") is no place; the camera stays.\n";
        return;
    }
    CVector at = point;
    if (m_terrain && m_terrain->IsLoaded()) {
        at.x = std::clamp(at.x, 0.0f, std::max(m_terrain->GetWidth() - 1.0f, 0.0f));
        at.y = std::clamp(at.y, 0.0f, std::max(m_terrain->GetHeightExtent() - 1.0f, 0.0f));
    }
    m_camera->SetLookAt(at);
    m_camera->RebuildView();
    m_camera->KeepAboveGround();
}

bool CWorldClient::ReadMaterialLevels(CDataStream& stream)
{
    if (!fader.Load(stream))
        return false;
    // Each level raises or lowers that material's surface (water, swamp, lava) on the terrain.
    if (m_terrain)
        for (const CParamFader::Entry& entry : fader.GetEntries())
            if (std::isfinite(entry.value))
                m_terrain->SetMaterialLevel(entry.key, entry.value);
    return true;
}
