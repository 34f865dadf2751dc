#include "game/server/zone/ZoneObjectsLoader.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "game/server/zone/VectorQuantizer.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"

namespace {

// The one placed unit that keeps its own behaviour: the game's data places a model "unmoco2" under
// key 2 whose records are not behaviour records.
constexpr int32_t kKeptUnitKey = 2;
constexpr const char* kKeptUnitModel = "unmoco2";

// A later record with the same key takes the place of the earlier one; records without a key
// (the world chooses one) all stay. The file's order is kept, so that loads repeat exactly.
std::vector<CMobRecord*> LatestRecords(CMobFile& file)
{
    std::unordered_map<int32_t, size_t> lastOfKey;
    for (size_t i = 0; i < file.records.size(); ++i)
        if (file.records[i]->objectKey >= 0)
            lastOfKey[file.records[i]->objectKey] = i;
    std::vector<CMobRecord*> kept;
    for (size_t i = 0; i < file.records.size(); ++i) {
        const int32_t key = file.records[i]->objectKey;
        if (key < 0 || lastOfKey[key] == i)
            kept.push_back(file.records[i].get());
    }
    return kept;
}

void ApplySettings(const CMobFile& file, CZoneLoadTarget& world)
{
    if (!file.worldSettings)
        return;
    const CZoneSettings settings = GetZoneSettings(*file.worldSettings);
    world.SetTimeOfDay(settings.timeOfDay);
    world.SetWind(settings.windDirection, std::min(settings.windStrength, world.GetDefaultWindForce()));
}

void ApplyRelations(const CMobFile& file, CZoneLoadTarget& world)
{
    // A file without a side block has no table to apply.
    if (!file.AppliesRelations() || !file.sides)
        return;
    for (int32_t i = 0; i < CMobSideSetup::kSides; ++i)
        for (int32_t j = 0; j < CMobSideSetup::kSides; ++j)
            world.SetRelation(i, j, file.sides->relations[i][j]);
}

// The objects of one model (units apart) get at most four distinct morph settings: each record's
// settings become the nearest of the model's representatives.
void QuantizeMorphs(const std::vector<CMobRecord*>& records)
{
    std::map<std::string, std::vector<CMobObjectRecord*>> models;
    std::vector<std::string> order;
    for (CMobRecord* record : records) {
        if (record->GetRecordType() != MobRecordType::Object)
            continue;
        auto* object = static_cast<CMobObjectRecord*>(record);
        if (object->objectKind >= 50 && object->objectKind <= 52)
            continue;
        auto [group, added] = models.try_emplace(object->modelName);
        if (added)
            order.push_back(object->modelName);
        group->second.push_back(object);
    }
    for (const std::string& model : order) {
        std::vector<CMobObjectRecord*>& group = models[model];
        std::vector<CVector> morphs;
        for (CMobObjectRecord* object : group)
            morphs.push_back({object->morph[0], object->morph[1], object->morph[2]});
        std::vector<CVector> representatives;
        QuantizeVectors(morphs, representatives, 2);
        for (size_t i = 0; i < group.size(); ++i) {
            const CVector nearest = FindNearestVector(representatives, morphs[i]);
            group[i]->morph[0] = nearest.x;
            group[i]->morph[1] = nearest.y;
            group[i]->morph[2] = nearest.z;
        }
    }
}

} // namespace

CZoneSettings GetZoneSettings(const CMobWorldSettings& chunk)
{
    CZoneSettings settings;
    settings.windDirection = chunk.vector;
    settings.windStrength = chunk.values[0];
    settings.timeOfDay = chunk.values[1];
    return settings;
}

std::string GetZoneScriptText(const CMobFile& file)
{
    return file.LastScript();
}

bool CreateMapObjectsFromFile(CMobFile& file, CZoneLoadTarget& world, bool skipScript)
{
    ApplySettings(file, world);
    ApplyRelations(file, world);
    const CMobSideSetup sides = file.sides.value_or(CMobSideSetup());
    const std::vector<CMobRecord*> records = LatestRecords(file);
    if (world.UsesAutomaticQuantization())
        QuantizeMorphs(records);
    const size_t step = records.size() / 5 + 1;
    for (size_t done = 0; done < records.size(); ++done) {
        CMobRecord& record = *records[done];
        if (record.GetRecordType() == MobRecordType::MagicTrap) {
            auto& trap = static_cast<CMobMagicTrapRecord&>(record);
            trap.trap.sideMask = static_cast<int32_t>(sides.HostileMask(trap.side));
            trap.trap.trapPosition = trap.position;
        }
        world.CreateObjectFromRecord(record);
        if (record.GetRecordType() == MobRecordType::Unit && record.worldObject != nullptr) {
            auto& unit = static_cast<CMobUnitRecord&>(record);
            if (unit.objectKey != kKeptUnitKey || unit.modelName != kKeptUnitModel)
                world.SetUnitRecords(record.worldObject, unit);
        }
        if ((done + 1) % step == 0)
            world.ShowLoadingProgress(static_cast<int>((done + 1) / step) + 1);
    }
    file.records.clear();
    if (!skipScript)
        world.CompileZoneScript(GetZoneScriptText(file));
    return true;
}
