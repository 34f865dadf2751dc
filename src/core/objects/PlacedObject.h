// An instance with a place in the world: a local position and orientation relative to its parent
// (or the world) and the derived world copies, with the few turns that objects, units, effects and
// the camera make. +Z is up; the turning operations take the local -Y axis as the front.
#pragma once
#include <cstdio>

#include "core/objects/BaseObject.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class CPlacedObject : public CBaseObject {
public:
    // Both orientations start as the identity and both positions at zero.
    CPlacedObject() = default;

    virtual void CopyPlacement(const CPlacedObject& other);
    // World orientation = parent orientation x local orientation.
    virtual void UpdateWorldOrientation(const CQuaternion& parentOrientation);
    // The same, and world position = parent position + local position turned by the parent.
    virtual void UpdateWorldPlacement(const CQuaternion& parentOrientation, const CVector& parentPosition);
    // The local position (three float32) and orientation (w, x, y, z): 28 bytes each way.
    virtual bool WritePlacement(FILE* file);
    virtual bool ReadPlacement(FILE* file);

    // Row-vector 4x4 matrix: rows 0-2 the turned X, Y, Z axes, row 3 the world position.
    void GetWorldMatrix(float out[16]) const;
    // Directions need not be normalised but must not be zero.
    void TurnTowards(const CVector& direction);
    void AlignUpAxis(const CVector& direction);
    void FaceTowards(const CVector& direction);
    void TurnTowardsLevel(const CVector& direction, bool partial);
    void Rotate(const CVector& axis, float angle);
    // Only x and y count: the front ends on the direction, upright.
    void FaceDirection(const CVector& direction);

    CVector m_LocalPosition;
    CVector m_WorldPosition;
    CQuaternion m_LocalOrientation;
    CQuaternion m_WorldOrientation;

private:
    CVector GetFront() const;
    CVector GetUp() const;
    // Local orientation = q(axis, angle) x local orientation, where a vanishing axis means no turn.
    void TurnAbout(const CVector& axis, float angle);
};
