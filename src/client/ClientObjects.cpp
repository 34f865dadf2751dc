// The client's map objects: what the server describes in packet 64 is made by the client's own
// map-object manager, from the class id the server names, with the halves of the client world.
#include "runtime/ConsoleStream.h"
#include "core/objects/ClientSpecificManager.h"
#include "core/objects/HalfKind.h"
#include "client/WorldClient.h"
#include "game/server/AppPaths.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

int32_t ObjectKindOfClass(int32_t classId)
{
    switch (static_cast<ClassId>(classId)) {
    case ClassId::CUnit:
        return TypeNumber(ObjectKind::Unit);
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

CMapObject* CWorldClient::CreateObject(int32_t classId, int32_t key)
{
    if (objects.count(key) != 0)
        return nullptr;
    if (objectFactory)
        return objectFactory(classId, key);
    const int32_t kind = ObjectKindOfClass(classId);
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
