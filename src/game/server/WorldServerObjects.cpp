// The server world's objects: the maps that sort them, their removal with everything that still
// points at them, the active set of game zones, and the reports about units to the players.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/navigation/map/AIObjectGrid.h"
#include "ai/perception/SenseValues.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "world/items/Item.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

bool IsUnit(const CMapObject& object)
{
    return object.GetClassId() == ClassId::CUnit;
}

CWorldBrainLink* WorldBrain(CMapObject& object)
{
    auto* unit = dynamic_cast<CUnit*>(&object);
    auto* half = unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    return half != nullptr ? dynamic_cast<CWorldBrainLink*>(half->GetBrain()) : nullptr;
}

} // namespace

CMapObject* CWorldServer::GetObject(int32_t id)
{
    auto found = objects.find(id);
    return found != objects.end() ? found->second : nullptr;
}

// The objects map holds one count of every object and the dynamic or static map a second; the
// other maps sort the objects without counting them.
void CWorldServer::InsertObject(CMapObject* object)
{
    const int32_t key = object->GetKey();
    object->AddRef();
    objects[key] = object;
    object->AddRef();
    dynamicObjects[key] = object;
    if (!IsUnit(*object))
        dynamicNonUnits[key] = object;
    if (!object->questName.empty())
        questObjects[key] = object;
}

void CWorldServer::AddObject(CMapObject* object, bool dynamic)
{
    if (object == nullptr || objects.count(object->GetKey()) != 0)
        return;
    InsertObject(object);
    if (dynamic) {
        // The object's creation state is what newcomers read their first update against.
        object->WriteFullUpdate();
    } else {
        // The dynamic map's count goes with the object to the static map.
        dynamicObjects.erase(object->GetKey());
        dynamicNonUnits.erase(object->GetKey());
        staticObjects[object->GetKey()] = object;
    }
}

void CWorldServer::RemoveObject(CMapObject* object)
{
    if (object != nullptr && GetObject(object->GetKey()) == object)
        RemoveObject(object->GetKey());
}

void CWorldServer::RemoveObject(int32_t key)
{
    CMapObject* object = GetObject(key);
    if (object == nullptr)
        return;
    // Magic traps never enter the grid.
    if (object->GetType() != TypeNumber(ObjectKind::MagicTrap) && object->inAIGrid)
        zoneMap.Remove(object);
    // Held until every holder below has been told; the maps' counts go at the end.
    object->AddRef();
    int counts = 0;
    activeObjects.erase(key);
    counts += static_cast<int>(objects.erase(key));
    questObjects.erase(key);
    dynamicNonUnits.erase(key);
    counts += static_cast<int>(staticObjects.erase(key) + dynamicObjects.erase(key));
    // The object's own goodbye: units let go of their owner and items there.
    object->DropReferences();
    if (auto* unit = dynamic_cast<CUnit*>(object)) {
        unit->SetOwner(nullptr);
        // The perception events a saved zone kept for the unit leave with it.
        zoneMap.Map().GetPerceptionContext().RemoveUnitEvents(*unit);
    }
    object->SetState(object->GetState() | kRemoved);
    if (zoneScript != nullptr)
        zoneScript->DropRemovedObjects();
    immediateScript.PurgeRemovedObjects();
    for (auto& [otherKey, other] : objects)
        other->ForgetObject(object);
    // A spell running on the object ends with it.
    magicEffects.OnObjectRemoved(object);
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers()) {
            player->RemoveUnit(object);
            if (CPlayerServer* end = ServerEnd(*player))
                end->ForgetObject(object);
        }
    for (int i = 0; i < counts; ++i)
        object->Release();
    object->Release();
}

void CWorldServer::ClearObjects()
{
    // The running spells go first, while the effects they show and the map they mark are still there.
    ReleaseMagic();
    for (auto& [key, object] : objects) {
        object->DropReferences();
        object->Release();
    }
    objects.clear();
    for (auto* map : {&staticObjects, &dynamicObjects}) {
        for (auto& [key, object] : *map)
            object->Release();
        map->clear();
    }
    dynamicNonUnits.clear();
    activeObjects.clear();
    questObjects.clear();
    ReleaseEffects();
}

void CWorldServer::ReleaseMagic()
{
    magicEffects.Clear();
    for (CItem* item : rechargingItems)
        item->Release();
    rechargingItems.clear();
}

void CWorldServer::ReleaseEffects()
{
    for (auto& [key, effect] : effects) {
        effect->DropReferences();
        effect->Release();
    }
    effects.clear();
}

int32_t CWorldServer::IdleSpread(const CMapObject& object)
{
    return static_cast<int32_t>((static_cast<uint32_t>(object.GetKey()) * 2654435761u) >> 28);
}

void CWorldServer::ActivateObject(CMapObject* object)
{
    if (object == nullptr)
        return;
    object->activityCountdown = kIdleTicks + IdleSpread(*object);
    activeObjects[object->GetKey()] = object;
}

void CWorldServer::ActivateAround(const CVector& point, float radius)
{
    CAIObjectGrid& grid = zoneMap.Map().GetObjectGrid();
    auto blockOf = [](float v) {
        return static_cast<int>(std::nearbyint(2.0f * v - 0.5f)) / CAIObjectGrid::kBlockCells;
    };
    const int bx = blockOf(point.x);
    const int by = blockOf(point.y);
    const auto& offsets = COffsetTable::Get();
    const int count = offsets.CountWithin(radius / static_cast<float>(CAIObjectGrid::kBlockCells));
    for (int i = 0; i < count; ++i) {
        const auto& offset = offsets.GetOffsets()[static_cast<size_t>(i)];
        const int x = bx + offset.dx;
        const int y = by + offset.dy;
        if (x < 0 || y < 0 || x >= grid.GetBlocksPerRow() || y >= grid.GetBlocksPerColumn())
            continue;
        CAIObjectGrid::SBlock* block =
            grid.GetBlockOfCell(x * CAIObjectGrid::kBlockCells, y * CAIObjectGrid::kBlockCells);
        if (block == nullptr)
            continue;
        for (CMapObject* object : block->objects)
            ActivateObject(object);
        for (CMapObject* object : block->units)
            ActivateObject(object);
    }
}

float CWorldServer::GetSightReach(CMapObject& object)
{
    CUnit* unit = AsUnit(&object);
    if (unit == nullptr || ServerHalfOf(unit) == nullptr)
        return 0.0f;
    // The reach of the unit's perception: its sight (by its own sight factor) or its sense of life.
    return PerceptionReach(GetSenseValues(*unit));
}

void CWorldServer::ActivateAroundUnits(CPlayer& player)
{
    // Copied: activating never changes a player's units, but keep the walk independent of it.
    std::vector<CMapObject*> units;
    for (auto& [key, unit] : player.ownedUnits)
        units.push_back(unit);
    for (CMapObject* unit : units)
        ActivateAround(unit->m_LocalPosition, 2.0f * GetSightReach(*unit) + 20.0f);
}

void CWorldServer::PruneObjectMaps()
{
    // A zone cleared by the loader empties the counted maps only: drop the entries of the others
    // that no longer name a world object.
    for (auto* map : {&activeObjects, &questObjects, &dynamicNonUnits})
        std::erase_if(*map, [this](const auto& entry) { return GetObject(entry.first) != entry.second; });
}

void CWorldServer::UpdateObjects()
{
    PruneObjectMaps();
    std::vector<int32_t> removed;
    std::vector<int32_t> idle;
    // An object's tick may remove others: each is ticked only while the world still holds it.
    auto tickObject = [this, &removed](int32_t key, CMapObject* object) {
        if (GetObject(key) != object)
            return false;
        object->Segment();
        if (object->GetState() & kRemoved)
            removed.push_back(key);
        return true;
    };
    if (gameMode == kModeGameZone) {
        // Ticking may add to the active set: walk a copy.
        std::vector<std::pair<int32_t, CMapObject*>> active(activeObjects.begin(), activeObjects.end());
        for (auto& [key, object] : active) {
            if (!tickObject(key, object) || !IsUnit(*object) || --object->activityCountdown > 0)
                continue;
            // A unit in combat stance, one that wakes on alarms and one with an enemy in sight stay awake.
            auto* half = dynamic_cast<CUnitServer*>(static_cast<CUnit*>(object)->GetHalf());
            CWorldBrainLink* brain = WorldBrain(*object);
            if ((half != nullptr && half->GetWantedPosture().stance != 0) ||
                (brain != nullptr && (brain->WakesOnAlarm() || brain->HasEnemyInSight())))
                object->activityCountdown = kIdleTicks + IdleSpread(*object);
            else
                idle.push_back(key);
        }
    } else {
        std::vector<std::pair<int32_t, CMapObject*>> dynamic(dynamicObjects.begin(), dynamicObjects.end());
        for (auto& [key, object] : dynamic)
            tickObject(key, object);
    }
    std::erase_if(rechargingItems, [](CItem* item) {
        if (item->Segment() != 0)
            return false;
        item->Release();
        return true;
    });
    for (int32_t key : idle)
        activeObjects.erase(key);
    for (int32_t key : removed)
        RemoveObject(key);
    // Every change of this tick is coded once, whatever number of players receives it.
    for (auto& [key, object] : dynamicObjects)
        if (object->GetState() & CMapObject::kChanged)
            object->WriteDeltaUpdate();
}

void CWorldServer::HealLivingUnits()
{
    for (auto& [key, object] : dynamicObjects) {
        auto* unit = dynamic_cast<CUnit*>(object);
        auto* half = unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
        if (half == nullptr || unit->IsDead())
            continue;
        half->GetParams().HealBodyParts();
        half->GetParams().Recalculate(unit->GetDefence(), unit);
    }
}

void CWorldServer::CreateTrapAt(CMapObject* unit)
{
    if (unit == nullptr)
        return;
    CMobObjectRecord record;
    record.recordType = MobRecordType::ServerObject;
    record.objectKey = -1;
    record.objectKind = TypeNumber(ObjectKind::Trap);
    record.modelName = "st.tr.130";
    record.firstServerName = "unhuma";
    record.morph[1] = 0.0f;
    record.position = {unit->m_LocalPosition.x, unit->m_LocalPosition.y, 0.0f};
    if (CreateObjectFromRecord(record) < 0 || record.worldObject == nullptr)
        return;
    record.worldObject->SetState(record.worldObject->GetState() | kTrapArmed | kTrapLooted);
}

void CWorldServer::ReportDeath(CUnit* unit)
{
    if (unit == nullptr || !m_playerManager)
        return;
    for (CPlayer* player : m_playerManager->GetPlayers())
        if (CPlayerServer* end = ServerEnd(*player); end != nullptr && end->KnowsObject(unit))
            end->SendUnitDied(unit->GetKey());
}

void CWorldServer::BroadcastUnitAck(CUnit* unit, int32_t value)
{
    if (unit == nullptr || !m_playerManager)
        return;
    for (CPlayer* player : m_playerManager->GetPlayers())
        if (CPlayerServer* end = ServerEnd(*player); end != nullptr && end->KnowsObject(unit))
            end->SendUnitValue(unit->GetKey(), value);
}
