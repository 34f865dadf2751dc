// Orientations as quaternions (w, x, y, z), scalar first; products are Hamilton products and a unit
// quaternion q turns a vector v into q v q*. Angles are radians.
#pragma once
#include "core/math/Vector.h"

struct CQuaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void SetIdentity() { *this = {1.0f, 0.0f, 0.0f, 0.0f}; }
    // this = q x this (q on the left).
    void Multiply(const CQuaternion& q);
    // The vector turned by this (unit) quaternion.
    CVector Rotate(const CVector& v) const;

    // The columns of the rotation; the diagonal uses all four squares, so it holds for any length.
    static void GetAxisX(const CQuaternion& q, CVector& out);
    static void GetAxisY(const CQuaternion& q, CVector& out);  // the forward axis of units and the camera
    static void GetAxisZ(const CQuaternion& q, CVector& out);

    // Three argument orders of one construction: w = cos(angle/2), (x, y, z) = axis sin(angle/2) / |axis|.
    // The axis need not be of unit length but must not be zero.
    static void SetAngleAxis(CQuaternion& out, float angle, const CVector& axis);
    static void SetAxisAngle(CQuaternion& out, const CVector& axis, float angle) { SetAngleAxis(out, angle, axis); }
    static void FromVectorAngle(CQuaternion& out, const CVector& vector, float angle) { SetAngleAxis(out, angle, vector); }

    // Writes the 3x3 rotation into a row-major 4x4 matrix of column vectors; the other seven
    // elements are left as they were.
    static void ToMatrix(const CQuaternion& q, float* matrix);

    // out = b* x a: the rotation that, applied after b, gives a.
    static void RelativeTo(CQuaternion& out, const CQuaternion& a, const CQuaternion& b);
    // Spherical interpolation along the shorter arc; the result is not normalised.
    static void Slerp(CQuaternion& out, const CQuaternion& q0, const CQuaternion& q1, float t);
};

inline constexpr CQuaternion kIdentityQuaternion{};
inline constexpr float kQuarterTurn = 1.5707964f;
