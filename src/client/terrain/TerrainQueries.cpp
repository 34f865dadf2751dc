// The terrain's answers to what stands on, flies over or looks at the ground.
#include <algorithm>
#include <climits>
#include <cmath>

#include "client/terrain/Terrain.h"
#include "runtime/Settings.h"

// Height at x, y of the plane through three points, found from the plane's normal. For (0,0,0),
// (1,0,2) and (0,1,4) the point 0.5, 0.5 gives 3.
float PlaneHeight(const CVector& a, const CVector& b, const CVector& c, float x, float y)
{
    // Twice the triangle's signed area seen from above. Close to zero the triangle is a sliver and
    // the division would blow up, so the mean height is used.
    const float h = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(h) < 0.01f)
        return (a.z + b.z + c.z) * 0.33333334f;
    const float g = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float f = (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
    return -(g * x - (a.y * f + a.x * g + a.z * h) + f * y) / h;
}

// Finds a vertex by its map-wide grid numbers, or null outside the map or where the sector lacks
// the layer. The pointer leads into the sector's own positions and is invalid once the sector is
// cleared.
const CVector* CTerrain::GetVertex(int x, int y, int layer)
{
    if (m_Columns < 0 || x < 0 || y < 0 || static_cast<float>(x) > m_Width || static_cast<float>(y) > m_Height)
        return nullptr;
    int column = x / 32;
    int i = x % 32;
    // A shared edge is taken from the earlier sector. On a map of two columns x = 64 becomes
    // column 1, vertex 32; column 2 does not exist.
    if (i == 0 && column > 0) {
        --column;
        i = 32;
    }
    int row = y / 32;
    int j = y % 32;
    if (j == 0 && row > 0) {
        --row;
        j = 32;
    }
    CTerrainSector* sector = GetSector(column, row, CTerrainSector::kLoaded, true);
    if (sector == nullptr || (layer == 1 && !sector->HasTwoLayers()))
        return nullptr;
    return &sector->Position(layer, i, j);
}

// Finds the triangle over the point and reads its plane. Vertices are shifted from their grid
// places, so the cell at the rounded position may not hold the point; the search moves to a
// neighbour cell until it does. Without usable vertices the answer is 0.
float CTerrain::GetHeight(float x, float y, int layer)
{
    if (!std::isfinite(x) || !std::isfinite(y) || m_Columns < 0)
        return 0.0f;
    // Far outside the map no vertex answers; keep the grid walk's numbers in range.
    if (x < -2.0f || y < -2.0f || x > m_Width + 2.0f || y > m_Height + 2.0f)
        return 0.0f;
    int i = static_cast<int>(std::lround(x));
    int j = static_cast<int>(std::lround(y));
    for (int k = 0;; ++k) {
        const CVector* r = GetVertex(i, j, layer);
        const CVector* s = GetVertex(i + 1, j, layer);
        const CVector* p = GetVertex(i, j + 1, layer);
        const CVector* q = GetVertex(i + 1, j + 1, layer);
        if (r == nullptr || q == nullptr)
            return 0.0f;
        // At the map's edge one corner can be missing; the triangle made of the other three then
        // has to do.
        if (s == nullptr)
            return p != nullptr ? PlaneHeight(*r, *q, *p, x, y) : 0.0f;
        if (p == nullptr)
            return PlaneHeight(*r, *s, *q, x, y);
        // Both corners off the diagonal must turn the right way. If one does not, the cell is
        // folded and the tests below would mislead, so the mean of two corners is returned.
        if (!((q->x - s->x) * (r->y - s->y) - (r->x - s->x) * (q->y - s->y) > 0) ||
            !((r->x - p->x) * (q->y - p->y) - (q->x - p->x) * (r->y - p->y) > 0))
            return (q->z + p->z) / 2.0f;
        // Tells the side of the diagonal from r to q: positive is the triangle with s, otherwise
        // the one with p.
        const float e = (x - r->x) * (q->y - r->y) - (y - r->y) * (q->x - r->x);
        if (e > 0) {
            // Shifted vertices could send the search back and forth between cells, so the tenth
            // cell is accepted as it is.
            if (k >= 9)
                return PlaneHeight(*r, *s, *q, x, y);
            const float t = s->x - x;
            const float u = s->y - y;
            // Beyond the edge r-s the search goes one row back, and beyond s-q one column on;
            // inside both edges the triangle is found.
            if ((r->y - s->y) * t - (r->x - s->x) * u > 0)
                --j;
            else if ((q->y - s->y) * t - (q->x - s->x) * u >= 0)
                return PlaneHeight(*r, *s, *q, x, y);
            else
                ++i;
        } else {
            if (k >= 9)
                return PlaneHeight(*r, *q, *p, x, y);
            const float t = p->x - x;
            const float u = p->y - y;
            // The same test for the other triangle: beyond r-p the search goes one column back,
            // beyond p-q one row on.
            if ((r->y - p->y) * t - (r->x - p->x) * u >= 0) {
                if ((q->y - p->y) * t - (q->x - p->x) * u > 0)
                    ++j;
                else
                    return PlaneHeight(*r, *q, *p, x, y);
            } else {
                --i;
            }
        }
    }
}

// Ground at 3 under water at 5 gives a depth of 2. Without a second layer the water height is 0,
// and since stored ground heights are not negative the depth is 0 too.
void CTerrain::GetGroundAndWater(float x, float y, float& ground, float& depth)
{
    ground = GetHeight(x, y, 0);
    const float water = GetHeight(x, y, 1);
    depth = ground < water ? water - ground : 0.0f;
}

// Gives the class of the tile a point stands on, or 8 for a point off the map or a sector that
// cannot be had.
int CTerrain::GetTileClass(float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || m_Columns < 0)
        return 8;
    // The limits are tested on the rounded doubles, before the cast, because a huge coordinate
    // would not fit an int.
    const double di = std::nearbyint(static_cast<double>(x));
    const double dj = std::nearbyint(static_cast<double>(y));
    if (di < 0 || dj < 0 || di >= 32.0 * m_Columns || dj >= 32.0 * m_Rows)
        return 8;
    const int i = static_cast<int>(di);
    const int j = static_cast<int>(dj);
    CTerrainSector* sector = GetSector(i / 32, j / 32, CTerrainSector::kBuilt, true);
    if (sector == nullptr)
        return 8;
    // A tile spans 2 x 2 units, 16 to a row: local 5, 5 is tile 2 x 16 + 2 = 34.
    const int t = ((j % 32) / 2) * 16 + (i % 32) / 2;
    // The surface's tile counts only where it has a material and lies above the ground; elsewhere
    // the ground tile answers.
    if (sector->HasTwoLayers() && sector->GetSurfaceMaterial(t) != -1 && GetHeight(x, y, 0) < GetHeight(x, y, 1))
        return GetTileClassOf(sector->GetTileIndex(1, t));
    return GetTileClassOf(sector->GetTileIndex(0, t));
}

int CTerrain::GetBorderFog(const CVector& point) const
{
    if (!(m_Flags & kBorderFog))
        return 255;
    return GetEdgeFade(point, g_settings.borderFogDistance);
}

// Gives 255 inside the map and falls to 0 across a band d wide, which starts d + 1 units from each
// border.
int CTerrain::GetEdgeFade(const CVector& point, float d) const
{
    const float a = m_Width - d - point.x - 1.0f;
    const float b = m_Height - d - point.y - 1.0f;
    const float c = point.y - d - 1.0f;
    const float e = point.x - d - 1.0f;
    if (a >= 0 && b >= 0 && c >= 0 && e >= 0)
        return 255;
    const auto neg = [](float v) { return std::min(v, 0.0f); };
    // Only the sides that are overstepped count, and in a corner the two combine as a diagonal
    // distance.
    const float v = std::sqrt(neg(a) * neg(a) + neg(b) * neg(b) + neg(c) * neg(c) + neg(e) * neg(e));
    // A distance of 0 or less leaves no band to fade over: past the border is fully fogged.
    if (!(d > 0.0f))
        return 0;
    // With d = 10 and 5 units into the band, 127.5 rounds to 128 and the result is 127. Limiting v
    // to d keeps it from going below 0.
    return 255 - static_cast<int>(std::lround(std::min(v, d) / d * 255.0f));
}

// Hands the collector the ground triangles under a view. The view's corners are slid along the
// viewing direction down to the lowest ground found, which can uncover more ground, so the search
// repeats until no lower vertex turns up.
void CTerrain::CollectViewTriangles(CTriangleCollector& collector, const float m[3][4])
{
    if (m_Columns < 0)
        return;
    CVector a{m[0][0], m[1][0], m[2][0]};
    CVector c{m[0][2], m[1][2], m[2][2]};
    CVector b{m[0][3], m[1][3], m[2][3]};
    float level = b.z;
    float previous = level;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = 0, y1 = 0;
    const int maxX = static_cast<int>(m_Width) - 1;
    const int maxY = static_cast<int>(m_Height) - 1;
    const auto nearest = [](float v) { return static_cast<int>(std::clamp(std::nearbyint(v), -1.0e6f, 1.0e6f)); };
    // A level that keeps dropping ends at the lowest vertex; a few rounds are enough to reach it.
    for (int round = 0; round < 64; ++round) {
        // The slide is 0 in the first round. Later it is the drop since the last round, so the
        // direction's x and y must be given per unit of drop.
        const float slide = previous - level;
        for (CVector* corner : {&a, &b, &c}) {
            corner->x += collector.direction.x * slide;
            corner->y += collector.direction.y * slide;
        }
        previous = level;
        // The fourth corner completes the parallelogram of the other three.
        const CVector d{a.x + c.x - b.x, a.y + c.y - b.y, 0.0f};
        const float lowX = std::min({a.x, b.x, c.x, d.x});
        const float lowY = std::min({a.y, b.y, c.y, d.y});
        const float highX = std::max({a.x, b.x, c.x, d.x});
        const float highY = std::max({a.y, b.y, c.y, d.y});
        // The rectangle only grows from round to round, so ground already covered stays in. The
        // extra unit on each side allows for shifted vertices.
        x0 = std::max(0, std::min(x0, nearest(lowX - 1.0f)));
        y0 = std::max(0, std::min(y0, nearest(lowY - 1.0f)));
        x1 = std::min(maxX, std::max(x1, nearest(highX + 1.0f)));
        y1 = std::min(maxY, std::max(y1, nearest(highY + 1.0f)));
        float lowest = level;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (const CVector* v = GetVertex(x, y, 0))
                    lowest = std::min(lowest, v->z);
        if (lowest == level)
            break;
        level = lowest;
    }
    if (x1 < x0 || y1 < y0)
        return;
    collector.Reserve(static_cast<size_t>(((x1 - x0 + 1) * (y1 - y0 + 1) + (x1 - x0 + y1 - y0 + 1) * 5) * 4));
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            const CVector* p00 = GetVertex(i, j, 0);
            const CVector* p10 = GetVertex(i + 1, j, 0);
            const CVector* p11 = GetVertex(i + 1, j + 1, 0);
            const CVector* p01 = GetVertex(i, j + 1, 0);
            if (p00 == nullptr || p10 == nullptr || p11 == nullptr || p01 == nullptr)
                continue;
            // Both triangles share the diagonal that GetHeight uses, so the two agree on the shape
            // of the ground.
            collector.AddTriangle(*p00, *p10, *p11);
            collector.AddTriangle(*p00, *p11, *p01);
        }
}
