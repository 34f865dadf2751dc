// Objects made from descriptions: the records of a zone's objects file, heroes deployed from their
// party, traps set by units and objects made by scripts all become live objects of the server world
// here, entering its maps and the AI map's object grid.
#include <cmath>

#include "ai/navigation/map/AIObjectGrid.h"
#include "runtime/ConsoleStream.h"
#include "world/effects/EffectAmbientSound.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectSound.h"
#include "world/objects/records/MobPointRecords.h"
#include "game/server/WorldServer.h"
#include "world/items/Item.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/objects/statics/LeverObject.h"
#include "world/objects/statics/MagicTrapObject.h"
#include "world/objects/statics/TorchObject.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// A torch whose flame burns this near the ground lights a camp fire.
constexpr float kCampfireHeight = 0.7f;

void CopyServerTexts(CMapObject& object, const CMobObjectRecord& record)
{
    if (auto* half = dynamic_cast<CMapObjectServer*>(object.GetMapHalf())) {
        half->firstText = record.firstServerName;
        half->secondText = record.secondServerName;
        half->texts = record.serverNames;
    }
}

struct SHold {
    CMapObject* object;
    ~SHold() { object->Release(); }
};

void PlaceFromRecord(CMapObject& object, const CMobObjectRecord& record)
{
    object.SetMorphParameters(record.morph[0], record.morph[1], record.morph[2]);
    for (int i = 0; i < 3; ++i)
        object.baseShape[i] = record.morph[i];
    object.ApplyMorph();
    // The shape was written with the object's creation state; the record's goes out as a change.
    object.SetChanged(CMapObject::kChannelShape);
    object.m_LocalPosition = record.position;
    object.m_LocalOrientation = record.orientation;
}

} // namespace

int32_t CWorldServer::CreateEffectFromRecord(CMobRecord& record)
{
    if (!createDynamic)
        return -1;
    // The effect keeps the record's key, so that scripts and saves find it under the key the file
    // gives; a record without one, or with a key that an effect already holds, gets a new key.
    const int32_t wanted =
        record.objectKey >= 0 && effectManager.FindInstant(record.objectKey) == nullptr ? record.objectKey : -1;
    auto create = [this, wanted](ClassId classId) {
        return dynamic_cast<CEffect*>(effectManager.RegisterInstant(static_cast<int32_t>(classId), wanted));
    };
    CEffect* effect = nullptr;
    if (auto* light = dynamic_cast<CMobLightRecord*>(&record)) {
        auto* made = static_cast<CEffectPointLight*>(create(ClassId::CEffectPointLight));
        if (made != nullptr) {
            made->colour = light->colour;
            made->radius = light->radius;
            made->lightFlags = light->lightFlag ? 1 : 0;
        }
        effect = made;
    } else if (auto* sound = dynamic_cast<CMobSoundRecord*>(&record); sound != nullptr && sound->ambient) {
        auto* made = static_cast<CEffectAmbientSound*>(create(ClassId::CEffectAmbientSound));
        if (made != nullptr) {
            made->sounds = sound->soundNames;
            made->innerRadius = static_cast<float>(sound->innerRange);
            made->outerRadius = static_cast<float>(sound->outerRange);
            made->shortestInterval = sound->firstInterval;
            made->longestInterval = sound->secondInterval;
        }
        effect = made;
    } else if (sound != nullptr) {
        auto* made = static_cast<CEffectSound*>(create(ClassId::CEffectSound));
        if (made != nullptr) {
            // The sound is made all the same; it stays silent.
            if (sound->soundNames.empty())
                UnfilteredOut() << "Adding sound without wave name\n";
            else
                made->SetName(sound->soundNames.front());
            made->innerRadius = static_cast<float>(sound->innerRange);
            made->outerRadius = static_cast<float>(sound->outerRange);
        }
        effect = made;
    } else if (auto* particles = dynamic_cast<CMobParticleSourceRecord*>(&record)) {
        auto* made = static_cast<CEffectParticle*>(create(ClassId::CEffectParticle));
        if (made != nullptr) {
            made->particleType = particles->particleKind;
            made->SetScale(particles->particleScale);
        }
        effect = made;
    }
    if (effect == nullptr)
        return -1;
    effect->m_LocalPosition = record.position;
    AddEffect(effect);
    record.objectKey = effect->GetKey();
    return effect->GetKey();
}

CMapObjectManager& CWorldServer::GetObjectFactory()
{
    if (!mapObjectsCreated) {
        mapObjects.Create(this);
        mapObjectsCreated = true;
        if (mapObjectManager == nullptr)
            mapObjectManager = &mapObjects;
    }
    return mapObjects;
}

int32_t CWorldServer::CreateObjectFromRecord(CMobRecord& record)
{
    const MobRecordType type = record.GetRecordType();
    if (type == MobRecordType::Light || type == MobRecordType::Sound || type == MobRecordType::ParticleSource)
        return CreateEffectFromRecord(record);
    auto* description = dynamic_cast<CMobObjectRecord*>(&record);
    if (description == nullptr || type == MobRecordType::None)
        return -1;

    // A record under a key the zone already holds is refused: the object there keeps its key and
    // its place in the world's maps (taken over, it would be lost from them and never freed). A
    // record without a key takes the next key after the largest so far, which a later record may
    // name again. The zone's author learns of it on the event log.
    if (record.objectKey != -1 && objects.count(record.objectKey) != 0) {
        EventOut() << "The zone record \"" << description->modelName << "\" at " << record.position.x << ", "
                   << record.position.y << " is refused: key " << record.objectKey
                   << " is already held by an object of the zone\n";
        EventOut().flush();
        return -1;
    }

    // 1-4: the object, its dynamic bit and the creation switches.
    CMapObjectManager& factory = GetObjectFactory();
    auto* object = dynamic_cast<CMapObject*>(factory.RegisterInstant(description->objectKind, record.objectKey));
    if (object == nullptr)
        return -1;
    // Held while it is made: the world's maps take their own counts, and an object the world
    // refuses goes back to its manager.
    object->AddRef();
    const SHold hold{object};
    if (type != MobRecordType::Torch && type != MobRecordType::MagicTrap &&
        (description->marked || !description->questName.empty()))
        object->SetState(object->GetState() | kDynamic);
    const bool dynamic = object->IsMarked();
    if ((dynamic && !createDynamic) || (!dynamic && !createStatic) || object->GetKey() < 0)
        return -1;
    if (record.objectKey == -1)
        record.objectKey = object->GetKey();
    record.worldObject = object;
    const int32_t key = object->GetKey();

    if (type == MobRecordType::MagicTrap) {
        object->SetModel(description->modelName.c_str(), nullptr, false);
        object->WriteFullUpdate();
        object->SetChanged(CMapObject::kChannelPlacement);
        object->SetState(object->GetState() | CMapObject::kInvisible);
        PlaceFromRecord(*object, *description);
        InsertObject(object);
        ActivateObject(object);
        if (object->GetState() & CMapObject::kChanged)
            object->WriteDeltaUpdate();
        if (auto* trap = dynamic_cast<CMagicTrapObject*>(object)) {
            CMagicTrapBlock block = static_cast<CMobMagicTrapRecord&>(*description).trap;
            block.trapPosition = record.position;
            trap->SetupFromRecord(block);
        }
        return key;
    }

    if (type == MobRecordType::Torch) {
        auto& torchRecord = static_cast<CMobTorchRecord&>(*description);
        if (std::fabs(record.position.z + torchRecord.flameOffset.z) < kCampfireHeight)
            CastCampfire({record.position.x + torchRecord.flameOffset.x, record.position.y + torchRecord.flameOffset.y,
                          record.position.z + torchRecord.flameOffset.z});
        object->SetModel(description->modelName.c_str(), nullptr, false);
        CopyServerTexts(*object, *description);
        mapObjects.ApplyPrototype(object, description->defencePrototype.c_str());
        object->WriteFullUpdate();
        if (auto* torch = dynamic_cast<CTorchObject*>(object))
            torch->SetupFromRecord(torchRecord);
        PlaceFromRecord(*object, *description);
        object->SetChanged(CMapObject::kChannelPlacement);
        if (!description->visible)
            object->SetState(object->GetState() | CMapObject::kInvisible);
        mapObjects.ApplyDefaultParameters(object);
        object->ComputeBounds(description->modelName.c_str());
        InsertObject(object);
        ActivateObject(object);
        zoneMap.Insert(object);
        if (object->GetState() & CMapObject::kChanged)
            object->WriteDeltaUpdate();
        return key;
    }

    // 5-8: names, texts, the prototype and the object's first state. A unit's first state is the
    // unit as its kind makes it: a client that first sees it makes it of the same kind and reads
    // the first update against that state. Written after the prototype, it would hold the
    // prototype's hit points and parameters, which the client has no part in; what the prototype
    // and the rest of the making change goes out as changes. Other objects take no summary from a
    // prototype and write their first state after it.
    auto* unit = dynamic_cast<CUnit*>(object);
    if (unit != nullptr)
        object->WriteFullUpdate();
    object->SetModel(description->modelName.c_str(), nullptr, false);
    object->SetQuestName(description->questName.c_str());
    CopyServerTexts(*object, *description);
    auto* unitRecord = dynamic_cast<CMobUnitRecord*>(description);
    const std::string& prototype =
        type == MobRecordType::Unit && unitRecord != nullptr ? unitRecord->unitName : description->defencePrototype;
    mapObjects.ApplyPrototype(object, prototype.c_str());
    if (unit == nullptr)
        object->WriteFullUpdate();

    // 9: by type.
    if (type == MobRecordType::Unit && unit != nullptr) {
        unit->SetOwner(nullptr);
        unit->SetSide(description->side);
        unit->SetHostileSides(hostileMask ? hostileMask(description->side) : 0u);
        mapObjects.EquipFromPrototype(unit, prototype.c_str());
        if (unitRecord != nullptr) {
            for (const std::string& name : unitRecord->setup.List(StoredItemList::Quick))
                if (CItem* item = itemManager.CreateItemByName(name))
                    unit->AddQuickItem(item);
            if (auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf()))
                ApplyStoredParameters(unitRecord->setup, half->GetParams(), *unit);
        }
        unit->SetChanged(CUnit::kChannelItems);
        unit->SetChanged(CUnit::kChannelModes);
        unit->SetChanged(CUnit::kChannelSides);
    } else if (type == MobRecordType::Lever) {
        if (auto* lever = dynamic_cast<CLeverObject*>(object))
            lever->SetupFromRecord(static_cast<CMobLeverRecord&>(*description).lever);
        object->SetChanged(5);
    } else {
        mapObjects.ApplyDefaultParameters(object);
    }

    // 10-13: shape, place, visibility and bounds.
    PlaceFromRecord(*object, *description);
    object->SetChanged(CMapObject::kChannelPlacement);
    if (unit != nullptr) {
        unit->SetChanged(CUnit::kChannelModes);
        unit->SetChanged(CUnit::kChannelMotionFlags);
        unit->SetChanged(CUnit::kChannelAnimation);
    }
    if (!description->visible)
        object->SetState(object->GetState() | CMapObject::kInvisible);
    object->ComputeBounds(description->modelName.c_str());
    if (unit != nullptr)
        if (auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf()))
            half->ResetOrders();

    // 15-19: the maps, the grid, the first delta and the active set.
    InsertObject(object);
    zoneMap.Insert(object);
    if (object->GetState() & CMapObject::kChanged)
        object->WriteDeltaUpdate();
    if (type == MobRecordType::Lever || type == MobRecordType::ServerObject)
        ActivateObject(object);
    return key;
}
