/*
 * Computes camp prices and the party's best casting values from the items and heroes passed in,
 * keeping no state. Both calculations pass their results through TruncateCampValue.
 */
#include "ui/camp/CampPrices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/players/Party.h"
#include "world/items/Item.h"

int32_t TruncateCampValue(double value)
{
    // Only NaN differs from itself. It and the limits must be handled before the cast, which is
    // undefined for values outside the range.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int GetCampItemCost(const CItem& item, int action, const float factors[kCampPriceFactorCount])
{
    if (action < 0 || action >= kCampPriceFactorCount)
        return 0;
    const float value = item.GetValue();
    // An item without a maximum durability cannot wear: it needs no repair (and nothing divides
    // by zero).
    const float maximum = item.GetMaxDurability();
    const float wear = maximum > 0.0f ? 1.0f - item.GetDurability() / maximum : 0.0f;
    const float factor = factors[action];
    const float repairFactor = factors[kPriceRepair];
    const ItemType type = item.GetItemType();
    const bool wearable = type == ItemType::Weapon || type == ItemType::Armor;
    float repairPart = 0.0f;
    // A value of 200, a repair factor of 0.5 and durability 30 of 40 give 200 * 0.5 * 0.25 = 25.
    // Trading that weapon at factor 0.5 then yields 100 - 25 = 75.
    if (wearable || action == kPriceRepair)
        repairPart = value * repairFactor * wear;
    if (action == kPriceRepair) {
        if (wear == 0.0f || repairFactor == 0.0f)
            return 0;
        return std::max(1, TruncateCampValue(repairPart));
    }
    if (wearable)
        return TruncateCampValue(value * factor - repairPart);
    return TruncateCampValue(value * factor);
}

void GetPartyBestOf(const CParty& party, int skillIndex, int& bestSkill, int& bestManaReserve)
{
    bestSkill = 0;
    bestManaReserve = 0;
    bool first = true;
    for (const CPartyHero& hero : party.heroes) {
        const int skill = TruncateCampValue(std::lround(hero.params.GetSkillValue(skillIndex)));
        const float factor = hero.params.GetManaCostFactor();
        const int reserve = factor > 0.0f ? TruncateCampValue(hero.params.GetMaxMana() / factor) : 0;
        // The first hero's values replace the starting zeros, so a negative best isn't hidden by
        // 0.
        bestSkill = first ? skill : std::max(bestSkill, skill);
        bestManaReserve = first ? reserve : std::max(bestManaReserve, reserve);
        first = false;
    }
}
