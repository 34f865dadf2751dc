/*
 * Derives an object's world placement from its parent, stores the local part in a file and turns
 * the local orientation. The turns change only the local orientation, so the world copies and
 * GetWorldMatrix follow only after UpdateWorldOrientation or UpdateWorldPlacement. TurnTowards,
 * AlignUpAxis and TurnTowardsLevel work alike: the cross product of the present axis and the
 * target gives the turn axis, the arccosine of their dot product gives the angle, and TurnAbout
 * applies both.
 */
#include "core/objects/PlacedObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr float kTinyAxis = 0.00001f;

// The vector must have a length, since its inverse is the scale.
CVector Normalized(const CVector& v)
{
    CVector out;
    CVector::Scaled(out, v, 1.0f / v.Length());
    return out;
}

bool WriteFloats(FILE* file, const float* values, int count)
{
    // Room for four floats, the largest count a caller may pass. Shifting puts the low byte first
    // on any machine: 1.0f, bits 0x3F800000, is written as 00 00 80 3F.
    uint8_t bytes[16];
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    return std::fwrite(bytes, 1, size_t(count) * 4, file) == size_t(count) * 4;
}

bool ReadFloats(FILE* file, float* values, int count)
{
    uint8_t bytes[16];
    if (std::fread(bytes, 1, size_t(count) * 4, file) != size_t(count) * 4)
        return false;
    for (int i = 0; i < count; ++i) {
        uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= uint32_t(bytes[i * 4 + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 4);
    }
    return true;
}

}  // namespace

void CPlacedObject::CopyPlacement(const CPlacedObject& other)
{
    m_LocalPosition = other.m_LocalPosition;
    m_WorldPosition = other.m_WorldPosition;
    m_LocalOrientation = other.m_LocalOrientation;
    m_WorldOrientation = other.m_WorldOrientation;
}

void CPlacedObject::UpdateWorldOrientation(const CQuaternion& parentOrientation)
{
    m_WorldOrientation = m_LocalOrientation;
    m_WorldOrientation.Multiply(parentOrientation);
}

void CPlacedObject::UpdateWorldPlacement(const CQuaternion& parentOrientation, const CVector& parentPosition)
{
    UpdateWorldOrientation(parentOrientation);
    // A parent at (10, 0, 0) whose X axis points along +Y puts the local position (1, 0, 0) at
    // (10, 1, 0).
    CVector::Add(m_WorldPosition, parentPosition, parentOrientation.Rotate(m_LocalPosition));
}

bool CPlacedObject::WritePlacement(FILE* file)
{
    const float position[3] = {m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z};
    const CQuaternion& q = m_LocalOrientation;
    const float orientation[4] = {q.w, q.x, q.y, q.z};
    return WriteFloats(file, position, 3) && WriteFloats(file, orientation, 4);
}

bool CPlacedObject::ReadPlacement(FILE* file)
{
    float position[3];
    float orientation[4];
    // Both parts are read before either is stored, so a short file leaves the placement unchanged.
    // The world copies are not refreshed here.
    if (!ReadFloats(file, position, 3) || !ReadFloats(file, orientation, 4))
        return false;
    m_LocalPosition.Set(position[0], position[1], position[2]);
    m_LocalOrientation = {orientation[0], orientation[1], orientation[2], orientation[3]};
    return true;
}

void CPlacedObject::GetWorldMatrix(float out[16]) const
{
    const CQuaternion& q = m_WorldOrientation;
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // The formula needs a unit quaternion. With w = z = 0.7071 and x = y = 0, row 0 becomes (0, 1,
    // 0): the X axis turned onto Y.
    const float matrix[16] = {
        1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
        2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
        2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
        m_WorldPosition.x,       m_WorldPosition.y,       m_WorldPosition.z,       1,
    };
    std::memcpy(out, matrix, sizeof(matrix));
}

CVector CPlacedObject::GetFront() const
{
    CVector axisY;
    CQuaternion::GetAxisY(m_LocalOrientation, axisY);
    return axisY.Negated();
}

CVector CPlacedObject::GetUp() const
{
    CVector up;
    CQuaternion::GetAxisZ(m_LocalOrientation, up);
    return up;
}

void CPlacedObject::TurnAbout(const CVector& axis, float angle)
{
    CVector turnAxis = axis;
    // Parallel or opposite vectors give a cross product without a usable direction, so the X axis
    // is used with angle 0 and the orientation stays as it was.
    if (axis.Length() < kTinyAxis) {
        turnAxis.Set(1.0f, 0.0f, 0.0f);
        angle = 0.0f;
    }
    CQuaternion turn;
    CQuaternion::SetAngleAxis(turn, angle, turnAxis);
    m_LocalOrientation.Multiply(turn);
}

void CPlacedObject::TurnTowards(const CVector& direction)
{
    CVector front = GetFront();
    CVector target = Normalized(direction);
    // Takes a tenth of the remaining angle per call: 90 degrees turns by 9, the next call by 8.1
    // of the 81 left. The clamp matters because rounding can push the dot product just past 1,
    // where acos yields NaN.
    TurnAbout(front.Cross(target), 0.1f * std::acos(ClampUnit(front.Dot(target))));
}

void CPlacedObject::AlignUpAxis(const CVector& direction)
{
    CVector up = GetUp();
    CVector target = Normalized(direction);
    TurnAbout(up.Cross(target), std::acos(ClampUnit(up.Dot(target))));
}

void CPlacedObject::FaceTowards(const CVector& direction)
{
    TurnTowardsLevel(direction, false);
}

void CPlacedObject::TurnTowardsLevel(const CVector& direction, bool partial)
{
    CVector up = GetUp();
    CVector front = GetFront();
    // A direction along the up axis (or none at all) has no level part: there is no heading to
    // turn to, and normalising nothing would leave the orientation NaN for good.
    if (direction.Length() == 0.0f)
        return;
    // Removes the part of the direction along the up axis: up (0, 0, 1) and direction (0.6, 0,
    // 0.8) leave (0.6, 0, 0). Normalising first makes the following length test independent of how
    // long the direction was.
    CVector level = up.Cross(Normalized(direction)).Cross(up);
    if (level.Length() < kTinyAxis)
        return;
    CVector target = Normalized(level);
    float angle = std::acos(ClampUnit(front.Dot(target)));
    // A partial turn covers 40 percent of the angle, so 90 degrees turns by 36.
    if (partial)
        angle *= 0.4f;
    TurnAbout(front.Cross(target), angle);
}

void CPlacedObject::Rotate(const CVector& axis, float angle)
{
    // Has no substitute for a vanishing axis as TurnAbout does, so the axis must have a length.
    CQuaternion turn;
    CQuaternion::SetAngleAxis(turn, angle, axis);
    m_LocalOrientation.Multiply(turn);
}

void CPlacedObject::FaceDirection(const CVector& direction)
{
    // Replaces the whole local orientation, including any tilt. The quarter turn is there because
    // the front is -Y: for direction (1, 0) atan2 gives 0, and a quarter turn brings -Y onto +X.
    CQuaternion::SetAngleAxis(m_LocalOrientation, std::atan2(direction.y, direction.x) + kQuarterTurn, CVector{0.0f, 0.0f, 1.0f});
}
