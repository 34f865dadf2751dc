/*
 * Finds the unit normal and plane distance of a triangle from two edges that meet at its second
 * vertex.
 */
#include "render/TrianglePlane.h"

namespace {

// The limit is a squared length: 1e-10 stands for 0.00001, and vectors no longer than that return
// unscaled.
CVector NormalisedIfLong(CVector v, float limit)
{
    float squared = v.Dot(v);
    if (squared > limit)
        CVector::Scaled(v, v, 1.0f / std::sqrt(squared));
    return v;
}

} // namespace

void ComputeTrianglePlane(CTrianglePlaneRecord& t, const CVector* v)
{
    const CVector& a = v[t.a];
    const CVector& b = v[t.b];
    const CVector& c = v[t.c];
    const CVector e1 = NormalisedIfLong({c.x - b.x, c.y - b.y, c.z - b.z}, 1e-10f);
    const CVector e2 = NormalisedIfLong({a.x - b.x, a.y - b.y, a.z - b.z}, 1e-10f);
    CVector n = e1.Cross(e2);
    float length = n.Length();
    if (length != 0.0f)
        CVector::Scaled(n, n, 1.0f / length);
    else
        n = {};
    t.normal = n;
    t.d = b.Dot(n);
}
