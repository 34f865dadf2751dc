// An owner of units that keeps nothing and tells nobody: the tests that only need units to have an
// owning player (and not a player of the world) use it.
#pragma once
#include <cstdint>
#include <vector>

#include "world/units/Unit.h"

class CSilentUnitOwner : public CUnitOwner {
public:
    explicit CSilentUnitOwner(int32_t id) : m_Id(id) {}
    int32_t GetKey() const override { return m_Id; }
    int32_t GetPlayerId() const override { return m_Id; }
    void AddUnit(CUnit*) override {}
    void RemoveUnit(CUnit*) override {}
    CUnitItem* GetHeroItem(CUnit*, HeroItemList, int) override { return nullptr; }
    void OnWeaponBroken(CUnit*, int) override {}
    void AddItems(const std::vector<CUnitItem*>&, int) override {}
    void SendUnitValue(CUnit*, int32_t) override {}

private:
    int32_t m_Id;
};
