// A unit made in a server world from a record, as a zone's objects file places it (its kind,
// prototype, model, key and point), for the tests that put units of their own into a world.
#pragma once
#include <cstdint>

#include "game/server/WorldServer.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/records/MobUnitRecord.h"

// The unit's key, or -1 when the world refuses the record.
inline int32_t PlaceUnitRecord(CWorldServer& world, int32_t key, ObjectKind kind, const char* prototype,
                               const char* model, const CVector& at)
{
    CMobUnitRecord record;
    record.recordType = MobRecordType::Unit;
    record.objectKind = TypeNumber(kind);
    record.unitName = prototype;
    record.modelName = model;
    record.objectKey = key;
    record.position = at;
    return world.CreateObjectFromRecord(record);
}
