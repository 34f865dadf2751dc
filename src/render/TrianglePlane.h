// The plane of a triangle of the scene mesh build.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"

struct CTrianglePlaneRecord {
    int32_t a, b, c; // vertex numbers
    CVector normal;  // unit, or zero for a degenerate triangle
    float d;
};

// normal = normalised (v[c] - v[b]) x (v[a] - v[b]); d = v[b] . normal.
void ComputeTrianglePlane(CTrianglePlaneRecord& triangle, const CVector* positions);
