// Small helpers that the fighting files share.
#pragma once
#include <cmath>

#include "core/math/Vector.h"
#include "world/rules/DamageRecord.h"

inline CVector Minus(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Height is ignored and no root is taken, so callers compare the result with a reach multiplied by
// itself.
inline float DistanceSquared2D(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
