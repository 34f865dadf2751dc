/*
 * Gives a damage record its starting values, with attackValue and power at about 3.4e36, huge but
 * still finite.
 */
#include "world/objects/DamageRecord.h"

#include <bit>

void CDamageRecord::Init()
{
    constexpr float kOverwhelming = std::bit_cast<float>(0x7C23D70Au);
    for (float& amount : amounts)
        amount = 1.0f;
    weaponValue = 0;
    attackValue = kOverwhelming;
    power = kOverwhelming;
    armourFactor = 1.0f;
    location = 6;
    extraWord = 0;
    extraMultiplier = 0.0f;
    sourceValue = 0;
}
