/*
 * Fixes the conventions of the quaternion and vector helpers: w comes first, angles are in
 * radians, and rotations turn X onto Y about positive Z. Most checks build rotations from an angle
 * and an axis, then compare components or turned axes with values worked out by hand. The last
 * test covers the plain vector helpers.
 */
#include "core/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Components are compared one by one, so q and -q count as different although they are the same
// rotation.
void ExpectNear(const CQuaternion& q, float w, float x, float y, float z)
{
    EXPECT_NEAR(q.w, w, 1e-6f);
    EXPECT_NEAR(q.x, x, 1e-6f);
    EXPECT_NEAR(q.y, y, 1e-6f);
    EXPECT_NEAR(q.z, z, 1e-6f);
}

TEST(Quaternion, AngleAxisUsesTheHalfAngleAndAnyAxisLength)
{
    CQuaternion q;
    // With a zero angle the sine is 0, so the axis drops out and the identity remains.
    CQuaternion::SetAngleAxis(q, 0.0f, CVector{3.0f, -1.0f, 2.0f});
    ExpectNear(q, 1, 0, 0, 0);
    CQuaternion::SetAngleAxis(q, kPi, CVector{0.0f, 0.0f, 2.0f});
    // Half of pi gives cosine 0 and sine 1. The axis length of 2 has to be divided out, or z would
    // be 2.
    ExpectNear(q, 0, 0, 0, 1);
    CQuaternion other;
    // The three setters differ in name and argument order but must agree on the result.
    CQuaternion::SetAxisAngle(other, CVector{0.0f, 0.0f, 2.0f}, kPi);
    ExpectNear(other, q.w, q.x, q.y, q.z);
    CQuaternion::FromVectorAngle(other, CVector{0.0f, 0.0f, 2.0f}, kPi);
    ExpectNear(other, q.w, q.x, q.y, q.z);
}

TEST(Quaternion, AxesAreTheColumnsOfTheRotation)
{
    CVector axis;
    CQuaternion::GetAxisY(kIdentityQuaternion, axis);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 1.0f);
    EXPECT_EQ(axis.z, 0.0f);
    CQuaternion quarter;
    CQuaternion::SetAngleAxis(quarter, kQuarterTurn, CVector{0, 0, 1});
    CQuaternion::GetAxisX(quarter, axis);  // X turns onto Y
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    CQuaternion::GetAxisZ(quarter, axis);
    EXPECT_NEAR(axis.z, 1.0f, 1e-6f);
    // Rotating the unit X vector must give the same answer as reading the X axis from the
    // quaternion.
    CVector turned = quarter.Rotate(CVector{1, 0, 0});
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
}

TEST(Quaternion, MultiplyPutsTheArgumentOnTheLeftAndRelativeToUndoesIt)
{
    CQuaternion a, b;
    // The two axes are not parallel, so the rotations do not commute and a swapped order would
    // show in the result.
    CQuaternion::SetAngleAxis(a, 0.7f, CVector{1, 2, 3});
    CQuaternion::SetAngleAxis(b, -1.1f, CVector{0, 1, -1});
    CQuaternion product = a;
    product.Multiply(b);  // b x a: b applied after a
    CQuaternion relative;
    // Taking b off the left of b x a leaves a, which is what RelativeTo must return.
    CQuaternion::RelativeTo(relative, product, b);
    ExpectNear(relative, a.w, a.x, a.y, a.z);
}

TEST(Quaternion, SlerpEndsAndShorterArc)
{
    CQuaternion q0, q1, out;
    CQuaternion::SetAngleAxis(q0, 0.3f, CVector{0, 0, 1});
    CQuaternion::SetAngleAxis(q1, 1.2f, CVector{0, 1, 0});
    CQuaternion::Slerp(out, q0, q1, 0.0f);
    ExpectNear(out, q0.w, q0.x, q0.y, q0.z);
    CQuaternion::Slerp(out, q0, q1, 1.0f);
    ExpectNear(out, q1.w, q1.x, q1.y, q1.z);
    // This is the same rotation with a dot product of -1. Slerp has to flip the sign: a plain
    // blend would be zero at t = 0.5, and at t = 1 the result must still be q0, not its negative.
    CQuaternion negated{-q0.w, -q0.x, -q0.y, -q0.z};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        CQuaternion::Slerp(out, q0, negated, t);
        ExpectNear(out, q0.w, q0.x, q0.y, q0.z);
    }
    // Halfway between two turns about one axis is the half turn.
    CQuaternion::SetAngleAxis(q1, 1.3f, CVector{0, 0, 1});
    CQuaternion::Slerp(out, q0, q1, 0.5f);
    CQuaternion expected;
    // The midpoint of the angles 0.3 and 1.3 is 0.8.
    CQuaternion::SetAngleAxis(expected, 0.8f, CVector{0, 0, 1});
    ExpectNear(out, expected.w, expected.x, expected.y, expected.z);
}

TEST(Vector, HelpersWorkComponentwise)
{
    // These values and their results are exact in binary floating point, so exact comparisons are
    // possible.
    CVector v{1, 2, 3}, d{0.5f, -1, 2}, out;
    CVector::Add(out, v, d);
    EXPECT_EQ(out.z, 5.0f);
    // Accumulate changes its first argument: v.y goes from 2 to 2 - 1 = 1.
    CVector::Accumulate(v, d);
    EXPECT_EQ(v.y, 1.0f);
    CVector::Scaled(out, d, 2.0f);
    EXPECT_EQ(out.x, 1.0f);
    CPoint4 p;
    MakePoint4(p, d);
    // A w of 1 makes the vector a position, so a 4x4 matrix also applies its translation.
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ((CVector{3, 4, 0}.Length()), 5.0f);
    // Above the range, below it and inside it: only the last value passes through unchanged.
    EXPECT_EQ(ClampUnit(1.5f), 1.0f);
    EXPECT_EQ(ClampUnit(-2.0f), -1.0f);
    EXPECT_EQ(ClampUnit(0.25f), 0.25f);
}

}  // namespace
