// Three-float vectors and four-float points of positions and directions; floats throughout, so the
// results agree between peers.
#pragma once
#include <cmath>

struct CVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void Set(float nx, float ny, float nz)
    {
        x = nx;
        y = ny;
        z = nz;
    }
    float Dot(const CVector& other) const { return x * other.x + y * other.y + z * other.z; }
    float Length() const { return std::sqrt(Dot(*this)); }
    CVector Negated() const { return {-x, -y, -z}; }
    CVector Cross(const CVector& other) const
    {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }

    static void Add(CVector& out, const CVector& a, const CVector& b) { out = {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static void Accumulate(CVector& v, const CVector& d) { Add(v, v, d); }
    static void Scaled(CVector& out, const CVector& v, float s) { out = {v.x * s, v.y * s, v.z * s}; }
};

// A point with weight.
struct CPoint4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

inline void MakePoint4(CPoint4& out, const CVector& v)
{
    out = {v.x, v.y, v.z, 1.0f};
}

// Clamps to [-1, 1], as acos needs after float rounding.
inline float ClampUnit(float v)
{
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

inline constexpr CVector kZeroVector{};
