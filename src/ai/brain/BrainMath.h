// Vector arithmetic for the brain's geometry. The operators live in their own namespace so that
// they never meet others of the same kind; files that use them say so.
#pragma once
#include <cmath>

#include "core/math/Vector.h"

namespace brain_math {

inline CVector Vec(float x = 0.0f, float y = 0.0f, float z = 0.0f)
{
    return CVector{x, y, z};
}
inline CVector operator+(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline CVector operator-(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline CVector operator*(const CVector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}
inline float Length3(const CVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
inline float Distance3D(const CVector& a, const CVector& b)
{
    return Length3(a - b);
}
inline float Distance2DSquared(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace brain_math
