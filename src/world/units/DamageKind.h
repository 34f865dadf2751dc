// The seven kinds of damage. Every protection vector, natural damage share and damage amount of the
// character rules is indexed by them, in this order.
#pragma once
#include <cstdint>

enum DamageKind : int32_t {
    DAMAGE_IMPALING = 0,
    DAMAGE_SLASHING = 1,
    DAMAGE_CRUSHING = 2,
    DAMAGE_THERMAL = 3,
    DAMAGE_CHEMICAL = 4,
    DAMAGE_ELECTRICAL = 5,
    DAMAGE_GENERAL = 6,
};

constexpr int kDamageKindCount = 7;

// The word the damage log writes for a kind; "?" outside 0..6.
const char* GetDamageKindWord(int kind);
