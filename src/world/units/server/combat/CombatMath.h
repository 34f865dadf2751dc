// Small helpers that the fighting files share.
#pragma once
#include <cmath>

#include "core/math/Vector.h"
#include "world/objects/DamageRecord.h"

// The empty pending blow: every word 0, armour factor 1.0.
inline void ClearDamageRecord(CDamageRecord& record)
{
    for (float& amount : record.amounts)
        amount = 0.0f;
    record.weaponValue = 0;
    record.attackValue = 0.0f;
    record.power = 0.0f;
    record.armourFactor = 1.0f;
    record.location = 0;
    record.extraWord = 0;
    record.extraMultiplier = 0.0f;
    record.sourceValue = 0;
}

inline CDamageRecord MakeEmptyDamageRecord()
{
    CDamageRecord record;
    ClearDamageRecord(record);
    return record;
}

inline CVector Minus(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float DistanceSquared2D(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
