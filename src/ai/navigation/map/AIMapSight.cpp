// Line of sight over the AI map: lines are stepped half a world unit at a time in 16.16 fixed point
// over cell coordinates; the terrain blocks a line, obstacle spans let a fraction of it through.
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/map/VisibleCellGrid.h"

namespace {

// Code 0 lets nothing through, yet GetVisibility then answers kLeastVisibility, so a result of 0
// means terrain or a line off the map.
constexpr float kTransparency[4] = {0.0f, 0.98f, 0.99f, 1.0f};
constexpr float kLeastVisibility = 0.0001f;

int64_t Fixed(float v)
{
    return aimap::RoundEven(v * 65536.0f / aimap::kCellSize);
}

// One line from A to B: its start, step and step count in fixed point.
struct SLine {
    int64_t u, r, du, dr;
    int n;
    float w;
};

// 1: the same point; -1: the line leaves the map; 0: walk it.
int SetUpLine(const CAIMap& map, const CVector& a, const CVector& b, SLine& line)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float steps = std::sqrt(dx * dx + dy * dy + dz * dz) / aimap::kCellSize;
    if (steps == 0.0f)
        return 1;
    // A line rising far beyond every height of the map is not a line of sight: it counts as leaving.
    const float longest = static_cast<float>(map.GetWidth() + map.GetHeight()) + 4096.0f / map.GetHeightFactor() + 16.0f;
    // The negated test also turns away a NaN length.
    if (!(steps <= longest))
        return -1;
    // Steps follow the 3D length, so a steeper line moves less per step in the plane. From (0, 0,
    // 0) to (3, 4, 0) the length is 5, n is 10 and w 0.1, making du 39322, or 0.6 of a cell.
    line.n = aimap::RoundEven(steps);
    line.w = 1.0f / steps;
    line.u = Fixed(a.x);
    line.r = Fixed(a.y);
    line.du = Fixed(dx * line.w);
    line.dr = Fixed(dy * line.w);
    // The walk adds the same rounded steps and each coordinate runs one way, so when both end
    // cells are in the map every cell between is too. The callers read Cell unchecked on the
    // strength of this.
    const int64_t endU = line.u + line.n * line.du;
    const int64_t endR = line.r + line.n * line.dr;
    if (line.u < 0 || line.r < 0 || endU < 0 || endR < 0 || !map.InMap(static_cast<int>(line.u >> 16), static_cast<int>(line.r >> 16)) ||
        !map.InMap(static_cast<int>(endU >> 16), static_cast<int>(endR >> 16)))
        return -1;
    return 0;
}

} // namespace

float CAIMap::GetVisibility(const CVector& from, const CVector& to) const
{
    ++m_Counters.visibilityTests;
    SLine line{};
    const int kind = SetUpLine(*this, from, to, line);
    if (kind != 0)
        return kind > 0 ? 1.0f : 0.0f;
    const int64_t hA = aimap::RoundEven(from.z * m_HeightFactor);
    const int64_t hB = aimap::RoundEven(to.z * m_HeightFactor);
    const int64_t dz = aimap::RoundEven(line.w * static_cast<float>(hB - hA) * 65536.0f);
    // The first sample lies one step out, so the start point itself is not tested, while the
    // sample at step n is.
    int64_t z = hA * 65536 + dz;
    if (line.n < 1)
        return 1.0f;
    float result = 1.0f;
    int64_t u = line.u + line.du;
    int64_t r = line.r + line.dr;
    for (int i = 0; i < line.n; ++i) {
        const int c = static_cast<int>(u >> 16);
        const int row = static_cast<int>(r >> 16);
        const int64_t height = z >> 16;
        if (Cell(c, row).height >= height)
            return 0.0f;
        bool least = false;
        // Both ends of a span count as inside. Ten samples under code 1 leave 0.98^10, about 0.82.
        // The loop cannot be left from the callback, so least makes it pass over the remaining
        // spans.
        ForEachSpan(c, row, [&](int top, int bottom, int, int transparency) {
            if (least || top < height || height < bottom)
                return;
            result *= kTransparency[transparency & 3];
            least = result < kLeastVisibility;
        });
        if (least)
            return kLeastVisibility;
        if (i + 1 == line.n)
            return result;
        z += dz;
        u += line.du;
        r += line.dr;
    }
    return result;
}

// Takes the largest height change, up or down, between neighbouring samples, start cell included:
// heights 10, 14, 12 give 4, divided by the height factor. The same point yields 1, a line off the
// map 100.
float CAIMap::GetMaxRise(const CVector& from, const CVector& to) const
{
    SLine line{};
    const int kind = SetUpLine(*this, from, to, line);
    if (kind != 0)
        return kind > 0 ? 1.0f : 100.0f;
    int64_t u = line.u;
    int64_t r = line.r;
    int h = Cell(static_cast<int>(u >> 16), static_cast<int>(r >> 16)).height;
    int most = 0;
    for (int i = 0; i < line.n; ++i) {
        u += line.du;
        r += line.dr;
        const int next = Cell(static_cast<int>(u >> 16), static_cast<int>(r >> 16)).height;
        most = std::max(most, std::abs(next - h));
        h = next;
    }
    return static_cast<float>(most) / m_HeightFactor;
}

void CAIMap::MarkVisibleCells(const CVector& eye, float radius, const CVector& direction, float cosine, float offset,
                              CVisibleCellGrid& grid) const
{
    const int ce = aimap::CellOf(eye.x);
    const int re = aimap::CellOf(eye.y);
    // Half the window's side in cells: radius 10.2 gives 19.9, rounded to 20, plus 1. A window too
    // large for the grid returns before Cover and leaves the grid as it was.
    const int n = aimap::RoundEven(2.0f * radius - 0.5f) + 1;
    if (n < 0 || n > CVisibleCellGrid::kMaxSide / 2)
        return;
    grid.Cover(ce, re, n);
    // A cosine of -1 or less switches the cone test off, an offset below -100 the sight test.
    const bool cone = cosine > -1.0f;
    const bool sight = !(offset < -100.0f);
    for (int r = std::max(re - n, 0); r <= re + n - 1 && r < m_Height; ++r)
        for (int c = std::max(ce - n, 0); c <= ce + n - 1 && c < m_Width; ++c) {
            const float px = aimap::kCellSize * static_cast<float>(c);
            const float py = aimap::kCellSize * static_cast<float>(r);
            const float dx = px - eye.x;
            const float dy = py - eye.y;
            const float h = std::sqrt(dx * dx + dy * dy);
            if (h > radius)
                continue;
            if (cone && cosine * h > dx * direction.x + dy * direction.y + (-eye.z) * direction.z)
                continue;
            if (sight) {
                const CVector target{px, py, GetCellHeight(c, r) + offset};
                // Spans in the way shorten the reach: radius 20 at visibility 0.82 reaches 16.4,
                // so a cell 17 away stays unmarked. The test walks a whole line, so the cheaper
                // ones come first.
                if (!(radius * GetVisibility(eye, target) >= h))
                    continue;
            }
            grid.Mark(c, r);
        }
}
