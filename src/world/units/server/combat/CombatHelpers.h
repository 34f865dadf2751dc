// What the fighting files share about units, weapons and action codes.
#pragma once
#include <cstdint>

#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace combat {

// An action code naming a quick slot (the slot in the low bits) rather than a spell slot.
constexpr uint32_t kQuickSlotBit = 0x80000000u;
// The unit's state bit while it is silenced: it cannot cast.
constexpr uint32_t kSilenced = 0x10000000u;

inline bool IsRangedType(int32_t type)
{
    return type == CUnitItem::kBowType || type == CUnitItem::kCrossbowType;
}

// The server half of an object that is a unit, or null.
inline CUnitServer* ServerHalf(CMapObject* object)
{
    CUnit* unit = AsUnit(object);
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

} // namespace combat
