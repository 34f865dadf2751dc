/*
 * Builds world objects by kind number, gives them their animation system and halves as they are
 * registered, and searches the models' animation databases in the archive. Unit kinds are made by
 * a factory obtained from the owning world, the other kinds directly here. The owner is cast to
 * CMapObjectWorld at each use; when it is no such world, units can't be built and registered
 * objects get no attachments. Init has to add the archive before the lookups can find anything in
 * it.
 */
#include "world/objects/MapObjectManager.h"

#include <strings.h>

#include "core/objects/HalfKind.h"
#include "world/objects/AnimationDatabase.h"
#include "world/objects/statics/Building.h"
#include "world/objects/statics/LeverObject.h"
#include "world/objects/statics/MagicTrapObject.h"
#include "world/objects/statics/Stone.h"
#include "world/objects/statics/StuffObject.h"
#include "world/objects/statics/TorchObject.h"
#include "world/objects/statics/TrapObject.h"
#include "world/objects/statics/Tree.h"
#include "world/objects/WorldServices.h"

bool IsUnitKind(int32_t kind)
{
    switch (static_cast<ObjectKind>(kind)) {
    case ObjectKind::Human:
    case ObjectKind::Unit:
    case ObjectKind::Monster:
    case ObjectKind::FakeUnit:
        return true;
    default:
        return false;
    }
}

int CMapObjectManager::Init()
{
    if (!CBaseManager::Init())
        return 0;
    auto* world = dynamic_cast<CMapObjectWorld*>(GetOwner());
    // Without such a world the path is empty, and the archive is asked for by its bare file name.
    std::string path = world != nullptr ? world->GetResourcesPath() : std::string();
    AddResource((path + "database.res").c_str());
    return 1;
}

CBaseObject* CMapObjectManager::CreateInstance(int32_t kind)
{
    switch (static_cast<ObjectKind>(kind)) {
    case ObjectKind::Human:
    case ObjectKind::Unit:
    case ObjectKind::Monster:
    case ObjectKind::FakeUnit: {
        CMapObjectUnitFactory* units = GetUnitFactory();
        // A world without a unit factory gives null here, the same answer as for an unknown kind.
        return units != nullptr ? units->CreateUnit(static_cast<ObjectKind>(kind)) : nullptr;
    }
    case ObjectKind::Tree:
        return new CTree;
    case ObjectKind::Building:
        return new CBuilding;
    case ObjectKind::Stone:
        return new CStone;
    case ObjectKind::Stuff:
        return new CStuffObject;
    case ObjectKind::Torch:
        return new CTorchObject;
    case ObjectKind::MagicTrap:
        return new CMagicTrapObject;
    case ObjectKind::Lever:
        return new CLeverObject;
    case ObjectKind::Trap:
        return new CTrapObject;
    default:
        return nullptr;
    }
}

CMapObjectUnitFactory* CMapObjectManager::GetUnitFactory()
{
    auto* world = dynamic_cast<CMapObjectWorld*>(GetOwner());
    return world != nullptr ? world->GetUnitFactory() : nullptr;
}

CBaseObject* CMapObjectManager::RegisterInstant(int32_t kind, int32_t key)
{
    CBaseObject* instance = CBaseManager::RegisterInstant(kind, key);
    auto* object = dynamic_cast<CMapObject*>(instance);
    auto* world = dynamic_cast<CMapObjectWorld*>(GetOwner());
    // Covers a failed registration too, since the cast of a null instance is null. Whatever the
    // base manager gave is passed on without attachments.
    if (object == nullptr || world == nullptr)
        return instance;

    if (CBaseManager* figures = world->GetAnimationManager()) {
        CBaseObject* system = figures->RegisterInstant(TypeNumber(ObjectKind::AnimationSystem), -1);
        // The cast gives null when the figure manager returns nothing or another class, and the
        // object is then handed a null system.
        object->SetAnimationSystem(dynamic_cast<CAnimationSystem2*>(system));
    }
    CBaseManager* halves = world->GetSpecificManager();
    if (halves == nullptr)
        return object;
    auto attach = [&](HalfKind half) { object->AttachHalf(halves->RegisterInstant(TypeNumber(half), -1)); };
    attach(HalfKind::Object3D);
    attach(HalfKind::MapObject);
    // Unit and torch halves exclude each other, and other kinds stop at the two common halves: a
    // tree (53) gets two, a human (50) or a torch (58) three.
    if (IsUnitKind(kind))
        attach(HalfKind::Unit);
    else if (kind == TypeNumber(ObjectKind::Torch))
        attach(HalfKind::Torch);
    return object;
}

// Animation lookups.

const void* CMapObjectManager::GetAnimationDatabase(const char* model, int& size)
{
    size = 0;
    // The buffer stays with the archive.
    return GetResource((std::string(model != nullptr ? model : "") + ".adb").c_str(), &size);
}

std::optional<std::string> CMapObjectManager::FindAnimation(const char* model, uint32_t selector)
{
    int size = 0;
    const void* bytes = GetAnimationDatabase(model, size);
    if (bytes == nullptr)
        return std::nullopt;
    CAnimationDatabase database(bytes, size);
    // Entries are tried in stored order and the first match wins, so their order in the database
    // matters. A null entry ends the search even if the count promises more.
    for (int i = 0; i < database.GetEntryCount(); ++i) {
        const uint8_t* entry = database.GetEntry(i);
        if (entry == nullptr)
            break;
        CAnimationEntry view(entry);
        if (AnimationSelectorMatches(view.GetSelector(), selector))
            return view.GetName();
    }
    return std::nullopt;
}

const uint8_t* CMapObjectManager::FindAnimationEntry(const char* model, const char* name)
{
    int size = 0;
    const void* bytes = GetAnimationDatabase(model, size);
    if (bytes == nullptr || name == nullptr)
        return nullptr;
    CAnimationDatabase database(bytes, size);
    for (int i = 0; i < database.GetEntryCount(); ++i) {
        const uint8_t* entry = database.GetEntry(i);
        if (entry == nullptr)
            break;
        // The entry is returned after the local database view is gone, which works because the
        // bytes belong to the archive. The caller must not free it.
        if (strcasecmp(CAnimationEntry(entry).GetName().c_str(), name) == 0)
            return entry;
    }
    return nullptr;
}
