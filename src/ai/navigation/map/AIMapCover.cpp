// The cover test of frightened units: a point is in cover when it is hidden from open view, that
// is when, looking out from a crouching unit's head height, more than half of the eight compass
// directions are closed within a short reach by the terrain or by an obstacle span that lets less
// than half of a line through (a wall, a rock, a trunk: not a thin bush). It is the least test that
// tells a niche, a passage or a thicket of trunks from open ground; a spot beside a single wall is
// still open to half the world, and a unit that hid there would give up its post for nothing. Each
// probe ends a head's height over the higher of its own ground and the point's, so an even slope or
// ground falling away (a unit on a ridge is seen from afar) is no cover, but a pit or a bank that
// rises above the head is. Directions whose probe leaves the map are not counted: the map's edge
// hides nobody.
#include <algorithm>
#include <cstring>

#include "ai/navigation/map/AIMap.h"

namespace {

// Head height of a crouching unit over the ground, in world units.
constexpr float kCoverHeight = 1.0f;
// How far beside the point the cover must stand: four cells.
constexpr float kCoverReach = 2.0f;
// A line that keeps less than this of its view is closed.
constexpr float kClosedVisibility = 0.5f;
constexpr float kDiagonal = 0.70710677f;
constexpr float kDirections[8][2] = {{0, -1}, {-kDiagonal, -kDiagonal}, {-1, 0}, {-kDiagonal, kDiagonal},
                                     {0, 1},  {kDiagonal, kDiagonal},   {1, 0},  {kDiagonal, -kDiagonal}};

} // namespace

bool CAIMap::IsInCover(const CVector& point) const
{
    if (!m_Loaded)
        return false;
    // The answer depends on the point's x and y and on what lines of sight cross alone: one
    // kept for the same point and the same ground is the answer.
    uint32_t xBits = 0;
    uint32_t yBits = 0;
    std::memcpy(&xBits, &point.x, sizeof xBits);
    std::memcpy(&yBits, &point.y, sizeof yBits);
    SCoverAnswer& kept = m_CoverAnswers[((xBits * 2654435761u) ^ (yBits * 40503u)) % m_CoverAnswers.size()];
    if (kept.valid && kept.generation == m_SightGeneration && std::memcmp(&kept.x, &point.x, sizeof xBits) == 0 &&
        std::memcmp(&kept.y, &point.y, sizeof yBits) == 0)
        return kept.covered;
    const bool covered = TestCover(point);
    kept = {point.x, point.y, m_SightGeneration, true, covered};
    return covered;
}

bool CAIMap::TestCover(const CVector& point) const
{
    const int column = aimap::CellOf(point.x);
    const int row = aimap::CellOf(point.y);
    if (!InMap(column, row))
        return false;
    const float ground = GetCellHeight(column, row);
    const CVector eye{point.x, point.y, ground + kCoverHeight};
    int counted = 0;
    int closed = 0;
    for (const auto& d : kDirections) {
        CVector probe{point.x + d[0] * kCoverReach, point.y + d[1] * kCoverReach, 0.0f};
        const int c = aimap::CellOf(probe.x);
        const int r = aimap::CellOf(probe.y);
        if (probe.x < 0.0f || probe.y < 0.0f || !InMap(c, r))
            continue;
        probe.z = std::max(GetCellHeight(c, r), ground) + kCoverHeight;
        ++counted;
        if (GetVisibility(eye, probe) < kClosedVisibility)
            ++closed;
    }
    return 2 * closed > counted;
}
