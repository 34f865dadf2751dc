// The loader of a zone's objects file into the server world: every record of the file is read
// before the first object is made (CMobFile reads the file whole), then the world's settings and
// side relations are applied, the morph settings of each model's objects are quantised when the
// setting asks for it, every record becomes a world object, units hand their AI records to
// their brains, and the zone script is compiled. Loading progress is shown in at most four steps.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Vector.h"
#include "world/objects/records/MobFile.h"

class CMapObject;
class CMobUnitRecord;

// What the loader does to the world it fills; the server world answers it (WorldServerZone.cpp),
// the tests record it.
class CZoneLoadTarget {
public:
    virtual ~CZoneLoadTarget() = default;
    virtual void SetTimeOfDay(float hour) = 0;
    virtual void SetWind(const CVector& direction, float force) = 0;
    // The strongest wind a zone file may set (the setting "DefaultWindForce").
    virtual float GetDefaultWindForce() = 0;
    // Whether the objects of one model share a few morph settings (the setting
    // "AutomaticQuantization").
    virtual bool UsesAutomaticQuantization() = 0;
    virtual void SetRelation(int32_t i, int32_t j, int32_t relation) = 0;
    // The new object's key, or -1 when the world refuses the record.
    virtual int32_t CreateObjectFromRecord(CMobRecord& record) = 0;
    // The unit made from the record takes the record's AI records.
    virtual void SetUnitRecords(CMapObject* unit, CMobUnitRecord& record) = 0;
    virtual void CompileZoneScript(const std::string& text) = 0;
    virtual void ShowLoadingProgress(int step) = 0;
};

// The world settings chunk: wind direction, wind strength, time of day and two values the server
// does not use.
struct CZoneSettings {
    CVector windDirection{0.0f, 1.0f, 0.0f};
    float windStrength = 0.0f;
    float timeOfDay = 14.0f;
};
CZoneSettings GetZoneSettings(const CMobWorldSettings& chunk);

// The text of the zone script that the file holds: the last script chunk read, plain or scrambled.
std::string GetZoneScriptText(const CMobFile& file);

// Turns the file's records into the world's objects (the file's records are used up); true.
bool CreateMapObjectsFromFile(CMobFile& file, CZoneLoadTarget& world, bool skipScript);
