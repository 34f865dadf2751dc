// One blow, as combat, spells, traps and scripts hand it to the damage model.
#pragma once
#include <cstdint>

#include "world/units/DamageKind.h"

struct CDamageRecord {
    float amounts[kDamageKindCount] = {}; // share of the blow per kind: damage of kind k = amounts[k] x power
    int32_t weaponValue = 0;              // combat's
    float attackValue = 0;                // combat's
    float power = 0;
    float armourFactor = 0; // multiplies every protection met
    int32_t location = 0;   // 0..5 a body part, 6 the whole body
    int32_t extraWord = 0;
    float extraMultiplier = 0; // applied to what reaches the hit points when above 1.0 (backstab)
    int32_t sourceValue = 0;   // combat's

    // The overwhelming blow: every kind at full share, a power beyond any protection, whole body.
    void Init();
    bool HasElementalDamage() const;
};
