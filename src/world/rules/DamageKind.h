// The words the damage log writes for the seven damage kinds (the kinds themselves are the world
// objects' DamageKind).
#pragma once
#include "world/rules/DamageRecord.h"

// "?" outside 0..6.
const char* GetDamageKindWord(int kind);
// True when the blow carries thermal, chemical or electrical damage.
bool HasElementalDamage(const CDamageRecord& damage);
