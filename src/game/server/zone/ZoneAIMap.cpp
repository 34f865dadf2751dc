/*
 * Passes the world objects' map requests on to the one CAIMap owned here. Grid edits and moves go
 * through only while that map is loaded, whereas searches and the update bracket are forwarded
 * unconditionally.
 */
#include "game/server/zone/ZoneAIMap.h"

#include "world/units/Unit.h"

CZoneAIMap::CZoneAIMap() : m_Map(std::make_unique<CAIMap>()) {}

CZoneAIMap::~CZoneAIMap() = default;

void CZoneAIMap::FindUnitsInRadius(const CVector& point, float radius, std::vector<CMapObject*>& units)
{
    // The grid fills a vector of CUnit pointers, which C++ will not convert to one of CMapObject
    // pointers, so the hits are copied; assign discards what the caller's vector held.
    std::vector<CUnit*> found;
    m_Map->GetObjectGrid().FindUnitsInRadius(point, found, radius);
    units.assign(found.begin(), found.end());
}

void CZoneAIMap::Insert(CMapObject* object)
{
    if (m_Map->IsLoaded())
        m_Map->GetObjectGrid().Insert(object);
}

void CZoneAIMap::Remove(CMapObject* object)
{
    if (m_Map->IsLoaded())
        m_Map->GetObjectGrid().Remove(object);
}

bool CZoneAIMap::Move(CMapObject* object, const CVector& position)
{
    return m_Map->IsLoaded() && m_Map->GetObjectGrid().Move(object, position);
}

void CZoneAIMap::BeginUpdate()
{
    m_Map->BeginUpdate();
}

void CZoneAIMap::EndUpdate()
{
    m_Map->EndUpdate();
}

bool CZoneAIMap::HasFreeNeighbour(CMapObject* unit)
{
    CUnit* aiUnit = AsAIUnit(unit);
    // An object that is no AI unit counts as having room.
    return aiUnit == nullptr || m_Map->HasFreeNeighbour(aiUnit);
}

CVector CZoneAIMap::FindNearestFreePoint(CMapObject* unit, const CVector& point)
{
    CVector target = point;
    if (CUnit* aiUnit = AsAIUnit(unit))
        m_Map->FindNearestFreePoint(aiUnit, point, target);
    return target;
}
