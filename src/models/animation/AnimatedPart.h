// What a part figure hung on a skeleton node lets the node do: hold it by count, match it by name and
// place it. The figures implement it.
#pragma once
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/AlignedArray.h"

class CBaseObject;

class CAnimatedPart {
public:
    virtual ~CAnimatedPart() = default;
    // The registered instance that the part is, for its count and its name.
    virtual CBaseObject& GetPartObject() = 0;
    // The part's placement in its object: the node's world position and orientation.
    virtual void SetPartPlacement(const CVector& position, const CQuaternion& orientation) = 0;
    // The morph frame of the node's track; an empty array clears the part's offsets.
    virtual void SetPartVertexOffsets(const CAlignedArray<CVector>& offsets) = 0;
};
