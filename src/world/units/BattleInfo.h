#pragma once
#include <cstdint>

// What the battle panel shows of a unit's fighting, and what the hit roll reads of both sides.
struct CBattleInfo {
    int32_t weaponType = 0;
    int32_t damageKind = 0;
    float speed = 0.0f;
    float minDamage = 0.0f;
    float maxDamage = 0.0f;
    float spread = 0.0f;
    int32_t attack = 0;
    int32_t defence = 0;
};
