/*
 * Combines, builds, interpolates and applies rotations held as quaternions. For a unit quaternion
 * the axis getters, Rotate and ToMatrix agree: GetAxisX gives what Rotate makes of (1, 0, 0) and
 * what ToMatrix puts into elements 0, 4 and 8. Nothing here normalises a quaternion, so length
 * errors carry through repeated products.
 */
#include "core/math/Quaternion.h"

#include <cmath>

void CQuaternion::Multiply(const CQuaternion& q)
{
    // A local takes the result because each component needs all four old ones, and q may be this
    // object itself.
    CQuaternion r;
    r.w = q.w * w - q.x * x - q.y * y - q.z * z;
    r.x = q.w * x + q.x * w + q.y * z - q.z * y;
    r.y = q.w * y - q.x * z + q.y * w + q.z * x;
    r.z = q.w * z + q.x * y - q.y * x + q.z * w;
    *this = r;
}

// v' = 2(u.v)u + (w^2 - u.u)v + 2w(u x v)
CVector CQuaternion::Rotate(const CVector& v) const
{
    CVector u{x, y, z};
    float uv = u.Dot(v);
    float scale = w * w - u.Dot(u);
    CVector c = u.Cross(v);
    return {2.0f * uv * u.x + scale * v.x + 2.0f * w * c.x,
            2.0f * uv * u.y + scale * v.y + 2.0f * w * c.y,
            2.0f * uv * u.z + scale * v.z + 2.0f * w * c.z};
}

void CQuaternion::GetAxisX(const CQuaternion& q, CVector& out)
{
    out = {q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z, 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y)};
}

void CQuaternion::GetAxisY(const CQuaternion& q, CVector& out)
{
    out = {2.0f * (q.x * q.y - q.w * q.z), q.w * q.w - q.x * q.x + q.y * q.y - q.z * q.z, 2.0f * (q.y * q.z + q.w * q.x)};
}

void CQuaternion::GetAxisZ(const CQuaternion& q, CVector& out)
{
    out = {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z};
}

void CQuaternion::SetAngleAxis(CQuaternion& out, float angle, const CVector& axis)
{
    float half = angle / 2.0f;
    // For a quarter turn about (0, 0, 2), s is 0.7071 / 2 = 0.3536 and z becomes 0.7071.
    float s = std::sin(half) / axis.Length();
    out = {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

void CQuaternion::RelativeTo(CQuaternion& out, const CQuaternion& a, const CQuaternion& b)
{
    // b* = (bw, -bx, -by, -bz), multiplied on the left of a.
    CQuaternion r;
    r.w = b.w * a.w + b.x * a.x + b.y * a.y + b.z * a.z;
    r.x = b.w * a.x - b.x * a.w - b.y * a.z + b.z * a.y;
    r.y = b.w * a.y + b.x * a.z - b.y * a.w - b.z * a.x;
    r.z = b.w * a.z - b.x * a.y + b.y * a.x - b.z * a.w;
    out = r;
}

void CQuaternion::Slerp(CQuaternion& out, const CQuaternion& q0, const CQuaternion& q1, float t)
{
    float c = q0.w * q1.w + q0.x * q1.x + q0.y * q1.y + q0.z * q1.z;
    CQuaternion end = q1;
    // A quaternion and its negative are the same rotation; a negative dot product means that the
    // negated end lies nearer.
    if (c < 0.0f) {
        c = -c;
        end = {-q1.w, -q1.x, -q1.y, -q1.z};
    }
    float s0, s1;
    // Nearly equal ends would divide by a sine close to 0, so they get linear weights; this also
    // keeps a c rounded above 1 out of acos.
    if (1.0f - c > 0.0001f) {
        float theta = std::acos(c);
        float sinTheta = std::sin(theta);
        s0 = std::sin((1.0f - t) * theta) / sinTheta;
        s1 = std::sin(t * theta) / sinTheta;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    out = {s0 * q0.w + s1 * end.w, s0 * q0.x + s1 * end.x, s0 * q0.y + s1 * end.y, s0 * q0.z + s1 * end.z};
}

void CQuaternion::ToMatrix(const CQuaternion& q, float* m)
{
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // This diagonal, unlike that of the axis getters, holds only for unit length.
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[4] = 2.0f * (x * y + w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z - w * x);
    m[8] = 2.0f * (x * z - w * y);
    m[9] = 2.0f * (y * z + w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
}
