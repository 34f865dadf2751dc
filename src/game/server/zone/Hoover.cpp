/*
 * Empties a unit into a loot list and a sum of money, once per unit, guarded by the kLooted state
 * bit. Loot first makes the prototype's items and draws its money, then moves out what the unit
 * carries, and sets the bit last. The loot list takes its reference to an item before the unit
 * lets go of it.
 */
#include "game/server/zone/Hoover.h"

#include <algorithm>
#include <cmath>

#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"

CLootMoney GetLootMoney(const CUnitPrototype& prototype, int draw)
{
    // Draw 0 reads the first range and any other number the second; the three values are chance,
    // minimum and maximum, in that order.
    const int32_t* values = draw == 0 ? prototype.kept27 : prototype.kept28;
    return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
}

int32_t CHoover::DrawAmount(const CLootMoney& draw)
{
    // An empty or reversed range gives the rounded minimum and uses up no random number.
    if (!(draw.maximum > draw.minimum))
        return static_cast<int32_t>(std::lround(draw.minimum));
    const double d = GetIsaacRandom().Next();
    // The draw is scaled by 2^32 and the fraction cut off: between 10 and 20, a draw of 2147483648
    // gives 15.
    return static_cast<int32_t>(draw.minimum + d * (draw.maximum - draw.minimum) / 4294967296.0);
}

bool CHoover::ChanceHolds(float chance)
{
    const int r = CrtRand();
    // For r from 0 to 32767, p runs from 1 to 100, so a chance of 0 never holds and 100 always
    // does. The remainder turns the top value, 32767, from 100 into 0, and so into p = 1.
    const int p = (r * 100 / 32767) % 100 + 1;
    return static_cast<float>(p) <= chance;
}

int CHoover::Loot(CUnitItemManager* items, CUnit& unit, CLootList& loot, CLootList& made, int32_t& money)
{
    if (unit.GetState() & kLooted)
        return 0;
    money = 0;
    if (const CUnitPrototype* prototype = unit.GetPrototype()) {
        if (items != nullptr)
            for (const std::string& name : prototype->kept29)
                if (CUnitItem* item = items->CreateItemByName(name.c_str())) {
                    loot.emplace_back(item);
                    made.emplace_back(item);
                }
        for (int draw = 0; draw < 2; ++draw) {
            const CLootMoney range = GetLootMoney(*prototype, draw);
            // The amount is drawn even when the chance then fails; skipping it would shift the
            // later random numbers.
            const int32_t amount = DrawAmount(range);
            if (ChanceHolds(range.chance))
                money += amount;
        }
    }
    money = std::max(money, 0);
    for (int n = 0; n < CUnit::kQuickSlots; ++n) {
        if (CUnitItem* item = unit.GetQuickItem(n); item != nullptr && item->GetCount() > 0)
            loot.emplace_back(item);
        // The slot is cleared even when its item has a count of zero and yields no loot.
        unit.RemoveQuickItem(n);
    }
    for (const auto& item : unit.GetInventory())
        loot.push_back(item);
    // Removal starts only after the whole inventory is copied, and goes from the back so that the
    // index stays valid.
    while (!unit.GetInventory().empty())
        unit.RemoveInventoryItem(static_cast<int>(unit.GetInventory().size()) - 1);
    // Only units whose key is a name's id give up equipment and weapons; others keep them.
    if (IsNameObjectId(unit.GetKey())) {
        for (int position = 0; position < CUnit::kEquipmentPositions; ++position)
            if (CInstanceRef<CUnitItem> taken = unit.UnequipItem(position))
                loot.push_back(std::move(taken));
        for (int n = 0; n < CUnit::kWeaponSlots; ++n)
            if (CUnitItem* weapon = unit.GetWeapon(n)) {
                loot.emplace_back(weapon);
                unit.RemoveWeapon(n);
            }
    }
    unit.SetState(unit.GetState() | kLooted);
    return 1;
}
