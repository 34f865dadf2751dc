// The server world's units as the side relations see them: a unit's side, its hostile sides and
// its hostility flag. The relations mark attacks on them and update them when a side's view of
// another side changes.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/objects/Relations.h"

class CMapObject;
class CUnit;

// One unit, seen for as long as the relations work on it.
class CUnitSide : public CSideUnit {
public:
    explicit CUnitSide(CUnit& unit) : m_Unit(unit) {}
    int32_t GetSide() const override;
    uint32_t GetHostileSides() const override;
    // Adding sides keeps what the unit knows of its enemies; taking sides away starts it afresh.
    void StoreHostileSides(uint32_t mask) override;
    void SetStateFlags(uint32_t flags) override;
    // A player's units are one group: a blow to one of them turns them all on the attacker's side.
    // Other units share what they learn through their brains.
    std::vector<CSideUnit*> GetGroupMembers() override;

private:
    CUnit& m_Unit;
    std::vector<std::unique_ptr<CUnitSide>> m_Group;
};

// Every unit among the world's objects.
class CWorldSideUnits : public CSideUnitSource {
public:
    explicit CWorldSideUnits(const std::map<int32_t, CMapObject*>& objects) : m_Objects(objects) {}
    void ForEachUnit(const std::function<void(CSideUnit&)>& visit) override;

private:
    const std::map<int32_t, CMapObject*>& m_Objects;
};
