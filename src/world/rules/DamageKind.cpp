/*
 * Gives a damage kind its log word and tests whether a blow has any non-zero elemental share,
 * whatever its power.
 */
#include "world/rules/DamageKind.h"

const char* GetDamageKindWord(int kind)
{
    static const char* const kWords[kDamageKindCount] = {
        "impaling", "slashing", "crushing", "termical", "chemical", "electrical", "general",
    };
    if (kind < 0 || kind >= kDamageKindCount)
        return "?";
    return kWords[kind];
}

bool HasElementalDamage(const CDamageRecord& damage)
{
    return damage.amounts[kDamageThermal] != 0.0f || damage.amounts[kDamageChemical] != 0.0f ||
           damage.amounts[kDamageElectrical] != 0.0f;
}
