// Arming a unit of a server world in a test: the item made by its name, added as the unit's next
// weapon.
#pragma once
#include <gtest/gtest.h>

#include "game/server/WorldServer.h"
#include "world/units/Unit.h"

inline ::testing::AssertionResult AddWeaponByName(CWorldServer& server, CUnit* unit, const char* name)
{
    auto* weapon = dynamic_cast<CUnitItem*>(server.CreateItemByName(name));
    if (weapon == nullptr)
        return ::testing::AssertionFailure() << "the world makes no weapon \"" << name << "\"";
    if (unit->AddWeapon(weapon) != 0)
        return ::testing::AssertionFailure() << "the unit takes no further weapon";
    return ::testing::AssertionSuccess();
}
