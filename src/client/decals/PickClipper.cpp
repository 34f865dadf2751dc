/*
 * Cuts world triangles down to a decal's rectangle and writes them out with texture coordinates.
 * Begin must come first: it stores the caller's arrays, which have to outlive the work, and builds
 * the mapping that Map applies to points. AddTriangle then maps, clips and appends, with m_Count
 * as the running vertex number shared by Append, Reserve and the indices. Finish trims the arrays
 * at the end. Before Begin, Reserve, AddTriangle and Finish do nothing.
 */
#include "client/decals/PickClipper.h"

#include <algorithm>
#include <cmath>

namespace {

CVector DecalAcross(const CVector& v, const CVector& d)
{
    // Takes away the part of v along d, which is right only for a d of length 1; Begin therefore
    // normalises the direction before it makes the axes.
    const float along = v.Dot(d);
    return {v.x - along * d.x, v.y - along * d.y, v.z - along * d.z};
}

} // namespace

void CPickClipper::Begin(std::vector<CPositionBlock>* vertices, std::vector<CTexCoord>* texCoords,
                         std::vector<uint16_t>* indices, const float corners[3][4], const CVector& dir,
                         const CVector& origin, float depth)
{
    m_Vertices = vertices;
    m_TexCoords = texCoords;
    m_Indices = indices;
    m_Vertices->clear();
    m_TexCoords->clear();
    m_Indices->clear();
    m_Count = 0;
    const float length = std::sqrt(dir.Dot(dir));
    // A zero direction falls back to straight down.
    direction = length > 0.0f ? CVector{dir.x / length, dir.y / length, dir.z / length} : CVector{0.0f, 0.0f, -1.0f};
    auto column = [&](int c) { return CVector{corners[0][c], corners[1][c], corners[2][c]}; };
    const CVector c0 = column(0), c2 = column(2), c3 = column(3);
    // Corner 1 is worked out from the other three, taking the rectangle as a parallelogram.
    m_Base = {c0.x + c2.x - c3.x, c0.y + c2.y - c3.y, c0.z + c2.z - c3.z};
    m_AxisU = DecalAcross({c0.x - m_Base.x, c0.y - m_Base.y, c0.z - m_Base.z}, direction);
    m_AxisV = DecalAcross({c2.x - m_Base.x, c2.y - m_Base.y, c2.z - m_Base.z}, direction);
    // The axes needn't be perpendicular or of unit length; the inverse matrix undoes both. With U
    // = (2, 0, 0) and V = (0, 4, 0), uu is 4, vv 16 and det 64, so the diagonal becomes 0.25 and
    // 0.0625. A point at (1, 1) from the base has a = 2 and b = 4, giving u = 0.5 and v = 0.25.
    const float uu = m_AxisU.Dot(m_AxisU), uv = m_AxisU.Dot(m_AxisV), vv = m_AxisV.Dot(m_AxisV);
    const float det = uu * vv - uv * uv;
    if (std::fabs(det) > 1e-12f) {
        m_Inverse[0][0] = vv / det;
        m_Inverse[0][1] = -uv / det;
        m_Inverse[1][0] = -uv / det;
        m_Inverse[1][1] = uu / det;
    } else {
        // A rectangle without area takes nothing.
        m_Inverse[0][0] = m_Inverse[0][1] = m_Inverse[1][0] = m_Inverse[1][1] = 0.0f;
    }
    // Looking straight down from height 10 with depth 3, the plane lies at 9.01, and what is above
    // it gets a negative depth in Map.
    m_DepthPoint = {origin.x + 0.33f * depth * direction.x, origin.y + 0.33f * depth * direction.y,
                    origin.z + 0.33f * depth * direction.z};
}

CPickClipper::SPoint CPickClipper::Map(const CVector& p) const
{
    const CVector rel = DecalAcross({p.x - m_Base.x, p.y - m_Base.y, p.z - m_Base.z}, direction);
    const float a = rel.Dot(m_AxisU), b = rel.Dot(m_AxisV);
    const CVector fromDepth{p.x - m_DepthPoint.x, p.y - m_DepthPoint.y, p.z - m_DepthPoint.z};
    return {p, m_Inverse[0][0] * a + m_Inverse[0][1] * b, m_Inverse[1][0] * a + m_Inverse[1][1] * b,
            fromDepth.Dot(direction)};
}

bool CPickClipper::TestSphere(const CVector& centre, float radius) const
{
    // Begin leaves the matrix zero for a rectangle without area, and such a decal refuses every
    // sphere here.
    if (m_Inverse[0][0] == 0.0f && m_Inverse[1][1] == 0.0f)
        return false;
    const SPoint at = Map(centre);
    // The radius in texture units: 1 on a side 4 long widens the range by 0.25. The floor keeps a
    // tiny axis from dividing by zero.
    const float ru = radius / std::sqrt(std::max(m_AxisU.Dot(m_AxisU), 1e-12f));
    const float rv = radius / std::sqrt(std::max(m_AxisV.Dot(m_AxisV), 1e-12f));
    return at.u >= -ru && at.u <= 1.0f + ru && at.v >= -rv && at.v <= 1.0f + rv && at.depth >= -radius;
}

void CPickClipper::Reserve(size_t entries)
{
    if (m_Indices == nullptr)
        return;
    m_Indices->reserve(m_Indices->size() + entries);
    m_TexCoords->reserve(m_Count + entries);
    m_Vertices->reserve((m_Count + entries + 3) / 4);
}

void CPickClipper::Append(const SPoint& point)
{
    // Vertex 6 goes to block 1, lane 2; a new block is begun when the lane returns to 0.
    const size_t block = m_Count / 4, lane = m_Count % 4;
    if (block >= m_Vertices->size())
        m_Vertices->push_back(CPositionBlock{});
    CPositionBlock& b = (*m_Vertices)[block];
    b.x[lane] = point.p.x;
    b.y[lane] = point.p.y;
    b.z[lane] = point.p.z;
    b.w[lane] = 1.0f;
    m_TexCoords->push_back({point.u, point.v});
    ++m_Count;
}

void CPickClipper::AddTriangle(const CVector& a, const CVector& b, const CVector& c)
{
    if (m_Indices == nullptr)
        return;
    // Sutherland-Hodgman against u >= 0, u <= 1, v >= 0, v <= 1 and the depth plane.
    std::vector<SPoint> polygon{Map(a), Map(b), Map(c)}, next;
    auto distance = [](const SPoint& p, int plane) {
        switch (plane) {
        case 0: return p.u;
        case 1: return 1.0f - p.u;
        case 2: return p.v;
        case 3: return 1.0f - p.v;
        default: return p.depth;
        }
    };
    // Each plane cuts what the one before it left. A triangle stays convex and gains at most one
    // corner per plane, so no more than 8 points come out.
    for (int plane = 0; plane < 5 && !polygon.empty(); ++plane) {
        next.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const SPoint& p = polygon[i];
            const SPoint& q = polygon[(i + 1) % polygon.size()];
            const float dp = distance(p, plane), dq = distance(q, plane);
            if (dp >= 0.0f)
                next.push_back(p);
            if ((dp >= 0.0f) != (dq >= 0.0f)) {
                // The two distances lie on different sides, so the divisor is never zero: 0.25 and
                // -0.75 give t = 0.25. u, v and depth change linearly along an edge and can be
                // mixed like the position, without calling Map again.
                const float t = dp / (dp - dq);
                auto mix = [t](float x, float y) { return x + (y - x) * t; };
                next.push_back({{mix(p.p.x, q.p.x), mix(p.p.y, q.p.y), mix(p.p.z, q.p.z)},
                                mix(p.u, q.u), mix(p.v, q.v), mix(p.depth, q.depth)});
            }
        }
        polygon.swap(next);
    }
    // The indices are 16-bit: a decal never grows past what they can name.
    if (polygon.size() < 3 || m_Count + polygon.size() > 0xFFFF)
        return;
    const size_t first = m_Count;
    for (const SPoint& point : polygon)
        Append(point);
    // A fan from the first point, which suits a convex polygon and keeps the winding: five points
    // give (0, 1, 2), (0, 2, 3) and (0, 3, 4), counted from first.
    for (size_t i = 1; i + 1 < polygon.size(); ++i) {
        m_Indices->push_back(static_cast<uint16_t>(first));
        m_Indices->push_back(static_cast<uint16_t>(first + i));
        m_Indices->push_back(static_cast<uint16_t>(first + i + 1));
    }
}

void CPickClipper::Finish()
{
    if (m_Vertices == nullptr)
        return;
    // Rounded up to whole blocks, so 5 vertices keep 2 blocks, while the texture coordinates end
    // at exactly 5.
    m_Vertices->resize((m_Count + 3) / 4);
    m_TexCoords->resize(m_Count);
    m_Vertices->shrink_to_fit();
}
