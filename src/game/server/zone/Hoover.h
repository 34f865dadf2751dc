// The server world's loot object: it empties a dead unit into a list of items and a sum of money.
// A unit gives its quick items and carried items, the items its prototype lists, money drawn from
// its prototype's two money ranges, and, for a hero, its weapons and equipment. A looted unit is
// marked and gives nothing a second time.
#pragma once
#include <cstdint>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/objects/InstanceRef.h"
#include "world/units/UnitServices.h"

class CUnit;
struct CUnitPrototype;

using CLootList = std::vector<CInstanceRef<CUnitItem>>;

// The money draws of a unit prototype: chance in percent, minimum and maximum (units database
// fields 27 and 28), and the names of the items its corpse yields (field 29).
struct CLootMoney {
    float chance = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
CLootMoney GetLootMoney(const CUnitPrototype& prototype, int draw);

class CHoover : public CBaseObject {
public:
    // Unit state bits.
    static constexpr uint32_t kLooted = 0x100000;
    static constexpr uint32_t kLootStored = 0x20000000;

    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CHoover"; }
    ClassId GetClassId() const override { return ClassId::CHoover; }

    // 1 when the unit was emptied into the lists, 0 when it had been looted before. The items made
    // from the prototype's names go into both lists.
    int Loot(CUnitItemManager* items, CUnit& unit, CLootList& loot, CLootList& made, int32_t& money);

    // One money draw: the amount, and whether the chance lets it count.
    static int32_t DrawAmount(const CLootMoney& draw);
    static bool ChanceHolds(float chance);
};
