/*
 * Projects world triangles onto a square texture and keeps the parts that fall inside it. Begin
 * derives two texture axes and a near plane and empties the caller's arrays; Reserve then makes
 * room, AddTriangle sends each triangle through five recursive clipping stages into Emit, and
 * Finish trims the arrays and lets go of them. After Finish, Begin must run again before more
 * triangles are added, while the counts stay readable.
 */
#include "render/ProjectedMeshBuilder.h"

#include <cmath>

namespace {

CVector Sub(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

CVector Scale(const CVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// (v minus its part along the unit d) divided by its squared length.
CVector ScaledAxis(const CVector& v, const CVector& d)
{
    // Dividing by the squared length makes a dot product with the axis run from 0 to 1 along the
    // side: a side of length 4 square to d gives an axis of length 0.25, and a point 4 units along
    // it gets 1. A side parallel to d has no such part and gives a zero axis.
    CVector r = Sub(v, Scale(d, v.Dot(d)));
    float squared = r.Dot(r);
    return squared != 0.0f ? Scale(r, 1.0f / squared) : CVector{};
}

} // namespace

void CProjectedMeshBuilder::Begin(CAlignedArray<CPositionBlock>* positions, CAlignedArray<CTexCoord>* texCoords,
                                  CAlignedArray<uint16_t>* indices, const float* frame, const CVector& dir,
                                  const CVector& position, float size)
{
    positions_ = positions;
    texCoords_ = texCoords;
    indices_ = indices;
    positions_->Empty();
    texCoords_->Empty();
    indices_->Empty();
    vertexCount_ = indexCount_ = 0;
    requestedDirection = dir;
    requestedPosition = position;

    // The direction must have a length other than 0, as it is normalised by division.
    direction = Scale(dir, 1.0f / dir.Length());
    origin = {frame[3], frame[7], frame[11]};
    const CVector third{frame[2], frame[6], frame[10]};
    const CVector first{frame[0], frame[4], frame[8]};
    sAxis = ScaledAxis(Sub(third, origin), direction);
    tAxis = ScaledAxis(Sub(first, origin), direction);
    // Shifts the coordinates so that the corner itself gets s = 0 and t = 0.
    sOffset = -origin.Dot(sAxis);
    tOffset = -origin.Dot(tAxis);
    sLength = sAxis.Length();
    tLength = tAxis.Length();
    // Scaled so that its z is 1 or -1, which needs a direction whose z is not 0.
    steepDirection = Scale(direction, 1.0f / std::fabs(direction.z));
    // The near plane lies 0.33 size before the position, against the direction: with size 10,
    // points up to 3.3 units in front of the position are still kept.
    nearOffset = -Sub(position, Scale(direction, 0.33f * size)).Dot(direction);
}

bool CProjectedMeshBuilder::TouchesSphere(const CVector& c, float r) const
{
    // The axis length converts the radius to texture units: radius 2 on a side of length 4 gives
    // 0.5, so a centre at t = 1.4 passes and one at 1.6 fails. Each axis is tested alone and the
    // near plane not at all, so a sphere just off a corner can still pass.
    const float t = c.Dot(tAxis) + tOffset, g = r * tLength;
    if (t - g > 1.0f || t + g < 0.0f)
        return false;
    const float s = c.Dot(sAxis) + sOffset, f = r * sLength;
    return !(s - f > 1.0f || s + f < 0.0f);
}

void CProjectedMeshBuilder::Reserve(int n)
{
    // n counts triangles that come out of clipping, and one input triangle can yield several. The
    // sizes build on what has already been emitted, so room can be added between groups.
    texCoords_->SetSize(3 * n + vertexCount_);
    positions_->SetSize(3 * n / 4 + vertexCount_ + 1);
    indices_->SetSize(3 * n + indexCount_);
}

float CProjectedMeshBuilder::Distance(const Vertex& v, int stage) const
{
    // Stage 0 is the near plane; stages 1 to 4 keep s >= 0, t >= 0, s <= 1 and t <= 1.
    switch (stage) {
    case 0: return CVector{v.value[0], v.value[1], v.value[2]}.Dot(direction) + nearOffset;
    case 1: return v.value[3];
    case 2: return v.value[4];
    case 3: return 1.0f - v.value[3];
    default: return 1.0f - v.value[4];
    }
}

void CProjectedMeshBuilder::AddTriangle(const CVector& a, const CVector& b, const CVector& c)
{
    Vertex tri[3];
    const CVector* points[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const CVector& p = *points[i];
        tri[i] = {{p.x, p.y, p.z, p.Dot(sAxis) + sOffset, p.Dot(tAxis) + tOffset}};
    }
    ClipStage(tri, 0);
}

void CProjectedMeshBuilder::ClipStage(const Vertex tri[3], int stage)
{
    if (stage == 5) {
        Emit(tri);
        return;
    }
    const float d[3] = {Distance(tri[0], stage), Distance(tri[1], stage), Distance(tri[2], stage)};
    const bool in[3] = {d[0] >= 0.0f, d[1] >= 0.0f, d[2] >= 0.0f};
    auto cut = [&](int p, int q) {
        Vertex r;
        // Weights each end by the other's distance: d[p] = 1 and d[q] = -3 give 0.75 p + 0.25 q.
        // It is called only for ends on opposite sides, so the divisor is not 0. Texture
        // coordinates are linear in position and can be cut the same way.
        for (int k = 0; k < 5; ++k)
            r.value[k] = (d[q] * tri[p].value[k] - d[p] * tri[q].value[k]) / (d[q] - d[p]);
        return r;
    };
    const int inside = in[0] + in[1] + in[2];
    if (inside == 0)
        return;
    if (inside == 3) {
        ClipStage(tri, stage + 1);
        return;
    }
    if (inside == 1) {
        // The kept corner stays in its own slot, which preserves the winding.
        Vertex out[3];
        if (in[0])
            out[0] = tri[0], out[1] = cut(0, 1), out[2] = cut(0, 2);
        else if (in[1])
            out[0] = cut(0, 1), out[1] = tri[1], out[2] = cut(1, 2);
        else
            out[0] = cut(0, 2), out[1] = cut(1, 2), out[2] = tri[2];
        ClipStage(out, stage + 1);
        return;
    }
    // Two corners inside leave a quad, split into two triangles that share a diagonal and keep the
    // winding.
    Vertex first[3], second[3];
    if (!in[2]) {
        const Vertex i02 = cut(0, 2), i12 = cut(1, 2);
        first[0] = tri[0], first[1] = tri[1], first[2] = i02;
        second[0] = tri[1], second[1] = i12, second[2] = i02;
    } else if (!in[1]) {
        const Vertex i12 = cut(1, 2), i01 = cut(0, 1);
        first[0] = tri[0], first[1] = i12, first[2] = tri[2];
        second[0] = tri[0], second[1] = i01, second[2] = i12;
    } else {
        const Vertex i02 = cut(0, 2), i01 = cut(0, 1);
        first[0] = i02, first[1] = tri[1], first[2] = tri[2];
        second[0] = tri[1], second[1] = i02, second[2] = i01;
    }
    ClipStage(first, stage + 1);
    ClipStage(second, stage + 1);
}

void CProjectedMeshBuilder::Emit(const Vertex tri[3])
{
    // The caller's reservation bounds the output; what does not fit is dropped, never written past.
    // The indices are 16-bit: a mesh never grows past the vertices they can name.
    if (vertexCount_ + 3 > 0x10000 || vertexCount_ + 3 > texCoords_->GetSize() || indexCount_ + 3 > indices_->GetSize() ||
        (vertexCount_ + 2) / 4 >= positions_->GetSize())
        return;
    // Corners are not shared between triangles, so the indices simply count up. Vertex 6 goes to
    // block 1, lane 2.
    for (int i = 0; i < 3; ++i) {
        CPositionBlock& block = (*positions_)[vertexCount_ / 4];
        const int lane = vertexCount_ % 4;
        block.x[lane] = tri[i].value[0];
        block.y[lane] = tri[i].value[1];
        block.z[lane] = tri[i].value[2];
        (*texCoords_)[vertexCount_] = {tri[i].value[3], tri[i].value[4]};
        (*indices_)[indexCount_++] = static_cast<uint16_t>(vertexCount_++);
    }
}

void CProjectedMeshBuilder::Finish()
{
    // Rounds up: 5 vertices take 2 blocks.
    const int blocks = (vertexCount_ + 3) / 4;
    positions_->SetSize(blocks);
    indices_->SetSize(indexCount_);
    texCoords_->SetSize(vertexCount_);
    if (vertexCount_ > 0) {
        const CPositionBlock& first = (*positions_)[0];
        CPositionBlock& last = (*positions_)[blocks - 1];
        // Fills the unused lanes with the first vertex, so that four-wide work over the last block
        // meets only points of the mesh. A count divisible by 4 has no such lanes.
        for (int lane = vertexCount_ % 4; lane != 0 && lane < 4; ++lane) {
            last.x[lane] = first.x[0];
            last.y[lane] = first.y[0];
            last.z[lane] = first.z[0];
        }
    }
    positions_ = nullptr;
    texCoords_ = nullptr;
    indices_ = nullptr;
}
