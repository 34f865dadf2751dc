// The cover test of frightened units: a point is in cover when, looking out from a crouching
// unit's head height, at least one of the eight compass directions is closed within a short reach
// by the terrain or by an obstacle span that lets less than half of a line through (a wall, a rock,
// a tree trunk: not a thin bush). It is the least test that tells a spot pressed against something
// solid from open ground. Each probe ends at the same height over its own cell's ground, so an even
// slope is no cover but a ridge or a step that rises above the head is. Directions whose probe
// leaves the map are not counted: the map's edge hides nobody.
#include "ai/map/AIMap.h"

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
    const int column = aimap::CellOf(point.x);
    const int row = aimap::CellOf(point.y);
    if (!InMap(column, row))
        return false;
    const CVector eye{point.x, point.y, GetCellHeight(column, row) + kCoverHeight};
    for (const auto& d : kDirections) {
        CVector probe{point.x + d[0] * kCoverReach, point.y + d[1] * kCoverReach, 0.0f};
        const int c = aimap::CellOf(probe.x);
        const int r = aimap::CellOf(probe.y);
        if (probe.x < 0.0f || probe.y < 0.0f || !InMap(c, r))
            continue;
        probe.z = GetCellHeight(c, r) + kCoverHeight;
        if (GetVisibility(eye, probe) < kClosedVisibility)
            return true;
    }
    return false;
}
