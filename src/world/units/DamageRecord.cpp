#include "world/units/DamageRecord.h"

#include <cstring>

void CDamageRecord::Init()
{
    // 0x7C23D70A: about 3.4e36, far above any protection yet far enough from the float limit that
    // multiplying it by the amounts stays finite.
    const uint32_t kOverwhelmingBits = 0x7C23D70Au;
    float overwhelming;
    std::memcpy(&overwhelming, &kOverwhelmingBits, sizeof overwhelming);
    for (float& amount : amounts)
        amount = 1.0f;
    weaponValue = 0;
    attackValue = overwhelming;
    power = overwhelming;
    armourFactor = 1.0f;
    location = 6;
    extraWord = 0;
    extraMultiplier = 0.0f;
    sourceValue = 0;
}

bool CDamageRecord::HasElementalDamage() const
{
    return amounts[DAMAGE_THERMAL] != 0.0f || amounts[DAMAGE_CHEMICAL] != 0.0f || amounts[DAMAGE_ELECTRICAL] != 0.0f;
}
