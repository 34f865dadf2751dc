// The server world's AI map of the zone as the world objects and records reach it: the zone's
// CAIMap with its object grid behind the objects' CAIMapServices. The map asks every object whether
// it blocks the cells it covers (levers answer from their blocking flag), so the stamping flag that
// a lever raises around its own restamping only travels with the object itself.
#pragma once
#include <memory>

#include "ai/navigation/map/AIMap.h"
#include "world/objects/statics/StaticObjectServices.h"

class CZoneAIMap : public CAIMapServices {
public:
    CZoneAIMap();
    ~CZoneAIMap() override;

    CAIMap& Map() { return *m_Map; }

    void FindUnitsInRadius(const CVector& point, float radius, std::vector<CMapObject*>& units) override;
    void Insert(CMapObject* object) override;
    void Remove(CMapObject* object) override;
    bool Move(CMapObject* object, const CVector& position) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetStampingFlag(uint8_t flag) override { m_StampingFlag = flag; }
    bool HasFreeNeighbour(CMapObject* unit) override;
    CVector FindNearestFreePoint(CMapObject* unit, const CVector& point) override;

    uint8_t GetStampingFlag() const { return m_StampingFlag; }

private:
    std::unique_ptr<CAIMap> m_Map;
    uint8_t m_StampingFlag = 1;
};
