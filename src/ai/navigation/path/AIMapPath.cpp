// Path finding over the AI map: goal adjustment, the short search of two window searches meeting
// in the middle, the long search along the coarse graph's door cells with a grid of came-from
// directions, smoothing, and the stretches of at most 32 cells handed to the unit.
#include <algorithm>
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "world/units/Unit.h"

namespace {

// Up to this octile distance SearchPath tries the two meeting window searches first, and a detour
// has to join its old route again within it.
constexpr int kShortReach = 24;
constexpr int kStretch = 32;
// A long search that fails part way keeps what it found only if it got further than this from the
// start. Otherwise it gives the ground up and may retry with a block excluded.
constexpr int kPartialReach = 15;
// Each retry of a long search excludes one more block; past this many the request fails.
constexpr size_t kMaxExclusions = 64;
// How far along the route a detour looks for the obstacle, in cells.
constexpr size_t kDetourLookAhead = 16;
// How far past the obstacle a detour joins the route again (octile distance in cells).
constexpr int kDetourClearance = 3;

int CellIndex(float coordinate)
{
    return aimap::RoundEven(coordinate - 0.5f);
}

// A unit stays out of the object grid while its own path is searched (its stamp would block it).
class CTakenOut {
public:
    CTakenOut(CAIObjectGrid& grid, CUnit* unit) : m_Grid(grid), m_Unit(unit)
    {
        // Records whether this object really took the unit out, so that the destructor never
        // inserts a unit that was not in the grid before.
        m_Taken = unit->inAIGrid && grid.Remove(unit);
    }
    // Puts the unit back on every way out of the enclosing scope, including SearchPath's early
    // returns after a goal that cannot be adjusted.
    ~CTakenOut()
    {
        if (m_Taken)
            m_Grid.Insert(m_Unit);
    }

private:
    CAIObjectGrid& m_Grid;
    CUnit* m_Unit;
    bool m_Taken = false;
};

} // namespace

// Looks for a cell where the unit can stand, at the goal or on rings around it. The point comes in
// as world units and goes out as cell units, and stays untouched on failure, so a caller must not
// pass an adjusted point in again. With region set, the cell must also belong to the region of the
// unit's own position.
bool CAIMap::AdjustGoal(CUnit* unit, CVector& point, bool region, float radius)
{
    const int gx = aimap::CellOf(point.x);
    const int gy = aimap::CellOf(point.y);
    const float px = 2.0f * point.x;
    const float py = 2.0f * point.y;
    const int k = unit->movementClass;
    auto standable = [&](int x, int y) {
        // InMap comes first so that the two cell queries are not asked about cells beyond the map.
        int reason = 0;
        return InMap(x, y) && CanUnitStand(unit, x, y, reason) && GetPassability(k, x, y) != 0;
    };
    // Being able to stand there does not show that the goal can be reached, so the region pass
    // skips this shortcut. Without region, a free goal cell wins whatever the radius is.
    if (!region && standable(gx, gy)) {
        point = {px, py, point.z};
        return true;
    }
    const int sx = aimap::CellOf(unit->m_LocalPosition.x);
    const int sy = aimap::CellOf(unit->m_LocalPosition.y);
    int16_t area = 0;
    if (region) {
        area = m_Graph.GetDominantRegion(k, sx, sy);
        const int e = std::abs(gx - sx) + 1;
        const int f = std::abs(gy - sy) + 1;
        const int x0 = std::max(gx - e, 0);
        const int x1 = std::min(gx + e + 1, m_Width);
        // A goal beyond the map can leave the clipped column span empty. The test of x0 < x1 then
        // skips the loop, so no pointer to a cell outside the grid is formed.
        for (int y = std::max(gy - f, 0); x0 < x1 && y < std::min(gy + f + 1, m_Height); ++y)
            std::fill(&Scratch(x0, y), &Scratch(x0, y) + (x1 - x0), uint8_t{0});
    }
    float ux = static_cast<float>(gx - sx);
    float uy = static_cast<float>(gy - sy);
    const float larger = std::max(std::fabs(ux), std::fabs(uy));
    // With start and goal in one cell the direction stays zero, and dividing by its length would
    // give NaN.
    if (larger > 0.0f) {
        ux /= larger;
        uy /= larger;
    }
    const float turnedLarger = std::max(std::fabs((ux - uy) * 0.707f), std::fabs((ux + uy) * 0.707f));
    // Turning a diagonal by 45 degrees lengthens its larger component: (1, 1) gives 1.414.
    // Dividing by that makes the direction about (0.707, 0.707) and its turned one about (0, 1),
    // so a probe at step i lies at most i cells from the goal on either axis.
    if (turnedLarger > 1.0f) {
        ux /= turnedLarger;
        uy /= turnedLarger;
    }
    const float lx = (ux - uy) * 0.707f, ly = (ux + uy) * 0.707f;  // +45
    const float rx = (ux + uy) * 0.707f, ry = (uy - ux) * 0.707f;  // -45
    // The order is the preference within a ring: the side facing the start, then 45, 90 and 135
    // degrees to either side, and last the cell straight behind the goal.
    const float probes[8][2] = {{ux, uy}, {lx, ly}, {rx, ry}, {uy, -ux}, {-uy, ux}, {-ly, lx}, {ry, -rx}, {-ux, -uy}};
    auto accepted = [&](int x, int y) {
        if (!standable(x, y))
            return false;
        // In the scratch grid 1 accepts a cell and 2 rejects it without asking the graph; other
        // values lead to the region test.
        if (!region || Scratch(x, y) == 1)
            return true;
        return Scratch(x, y) != 2 && m_Graph.IsCellInRegion(k, x, y, area);
    };
    const int last = std::max(std::abs(gx - sx), std::abs(gy - sy));
    // The radius is in world units, two cells each: radius 0 begins at the goal cell itself,
    // radius 3 at ring 5. The last ring is as far out as the start, so a radius beyond that leaves
    // no ring to try and the call fails.
    for (int i = std::max(aimap::RoundEven(2.0f * radius), 1) - 1; i <= last; ++i) {
        // All eight probes would hit the goal cell here, so it is tested once and the exact point
        // is kept instead of one near a cell edge.
        if (i == 0) {
            if (accepted(gx, gy)) {
                point = {px, py, point.z};
                return true;
            }
            continue;
        }
        for (const auto& d : probes) {
            // The directions point from start to goal, so subtracting them steps back towards the
            // start. With start (10, 20) and goal (14, 20), the first probe at i = 2 is (12, 20).
            const int x = gx - aimap::RoundEven(static_cast<float>(i) * d[0]);
            const int y = gy - aimap::RoundEven(static_cast<float>(i) * d[1]);
            if (!accepted(x, y))
                continue;
            // Just inside the probe cell's edge nearest to the first goal cell.
            point = {static_cast<float>(x) + (x >= gx ? 0.01f : 0.99f), static_cast<float>(y) + (y >= gy ? 0.01f : 0.99f),
                     point.z};
            return true;
        }
    }
    return false;
}

// Expands one window from the start and one from the goal in turn until the best cell of one is
// closed in the other. On success the cells run from start to goal; without a meeting they are
// left as they were. Once both searches have begun, both are ended whatever the outcome.
bool CAIMap::FindShortPath(CUnit* unit, int sx, int sy, int gx, int gy, CRouteList& cells)
{
    CAIWindowSearch& forward = m_Engines[0];
    CAIWindowSearch& reverse = m_Engines[1];
    if (!forward.BeginForUnit(unit, sx, sy, gx, gy))
        return false;
    if (!reverse.BeginForUnit(unit, gx, gy, sx, sy)) {
        forward.End();
        return false;
    }
    bool met = false;
    int mx = 0;
    int my = 0;
    for (int steps = 0; steps < 2 * CAIWindowSearch::kSize * CAIWindowSearch::kSize && !met; ++steps) {
        forward.Expand();
        reverse.Expand();
        int32_t cost = 0;
        // A side with no best cell left has nothing more to expand, so the two searches cannot
        // meet.
        if (!forward.GetBest(mx, my, cost))
            break;
        if (reverse.IsClosed(mx, my)) {
            met = true;
            break;
        }
        if (!reverse.GetBest(mx, my, cost))
            break;
        // A meeting ends the loop before the next GetBest can overwrite mx and my, which the walks
        // back need.
        met = forward.IsClosed(mx, my);
    }
    if (met) {
        CRouteList back;
        forward.WalkBack(mx, my, cells);
        reverse.WalkBack(mx, my, back);
        // The goal side's walk is appended back to front so that the route continues to the goal.
        // Both walks can hold the meeting cell, hence the removal of repeats.
        cells.insert(cells.end(), back.rbegin(), back.rend());
        RemoveRepeatedCells(cells);
    }
    forward.End();
    reverse.End();
    return met;
}

// Zeroes the came-from directions over the route's blocks and 32 cells around them, and returns
// the number of cells cleared as a step bound for TracePath. The route must not be empty, or the
// initial extremes would overflow when multiplied by 8.
int CAIMap::ClearDirectionsAround(const std::vector<SBlockPos>& route)
{
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const SBlockPos& b : route) {
        minX = std::min<int>(minX, b.x);
        maxX = std::max<int>(maxX, b.x);
        minY = std::min<int>(minY, b.y);
        maxY = std::max<int>(maxY, b.y);
    }
    const int x0 = std::max(8 * minX - 32, 0);
    const int y0 = std::max(8 * minY - 32, 0);
    // The end is exclusive: the 8 cells of the last block plus the margin of 32. Blocks 5 to 7
    // clear columns 8 to 95.
    const int x1 = std::min(8 * maxX + 40, m_Width);
    const int y1 = std::min(8 * maxY + 40, m_Height);
    for (int y = y0; y < y1; ++y)
        std::fill(&m_Scratch[Index(x0, y)], &m_Scratch[Index(x0, y)] + std::max(x1 - x0, 0), uint8_t{0});
    return std::max(x1 - x0, 0) * std::max(y1 - y0, 0);
}

// Follows the directions from the end cell until one is 0, then turns the list round so it begins
// at that cell. Any cleared cell holds 0, so success does not prove that the walk reached the
// start; callers compare the first cell. On failure cells may hold a partial walk.
bool CAIMap::TracePath(int x, int y, CRouteList& cells, int bound)
{
    cells.clear();
    if (!InMap(x, y))
        return false;
    for (int steps = 0; steps <= bound; ++steps) {
        CRouteCell cell;
        cell.x = static_cast<int16_t>(x);
        cell.y = static_cast<int16_t>(y);
        cell.speed = 0;
        cells.push_back(cell);
        const uint8_t d = Scratch(x, y);
        if (d == 0 || d > 8) {
            std::reverse(cells.begin(), cells.end());
            return d == 0;
        }
        x += aipath::kDx[d];
        y += aipath::kDy[d];
        if (!InMap(x, y))
            return false;
    }
    // A walk longer than the cleared area: the directions are damaged.
    cells.clear();
    return false;
}

// Searches from door cell to door cell along the block route, committing each leg's directions to
// the scratch grid, and then traces the whole path back from the goal. It can also return true
// with a path that stops short, marked by path.incomplete.
bool CAIMap::FindLongPath(CUnit* unit, int sx, int sy, int gx, int gy, CUnitPath& path, bool retry, int limit)
{
    path.cells.clear();
    const int k = unit->movementClass;
    std::vector<SBlockPos> route;
    // The limit is in cells and each block counts as 8, whatever the real path through it: with a
    // limit of 200, 25 blocks pass and 26 fail.
    if (!m_Graph.FindBlockPath(k, sx, sy, gx, gy, route, path.exclusions) || static_cast<int64_t>(route.size()) * 8 > limit)
        return false;
    const int area = ClearDirectionsAround(route);
    struct SWaypoint {
        int x, y;
        SBlockPos block;
    };
    std::vector<SWaypoint> waypoints;
    for (const SBlockPos& b : route) {
        int x = 0;
        int y = 0;
        m_Graph.GetDoorCell(k, b.x, b.y, x, y);
        waypoints.push_back({x, y, b});
    }
    // The goal shares the last block, so a failure on the final leg also names a block to exclude.
    waypoints.push_back({gx, gy, route.back()});

    CAIWindowSearch& engine = m_Engines[0];
    int cx = sx, cy = sy, bestX = sx, bestY = sy;
    bool endedOnWaypoint = true;
    bool first = true;
    const SWaypoint* failed = nullptr;
    for (size_t i = 0; i < waypoints.size() && failed == nullptr; ++i) {
        const SWaypoint& w = waypoints[i];
        // Happens when the start is itself a door cell, for instance; there is no leg to search.
        if (w.x == cx && w.y == cy)
            continue;
        const bool ok = first ? engine.BeginForUnit(unit, cx, cy, w.x, w.y) : engine.Slide(cx, cy, w.x, w.y, !endedOnWaypoint);
        if (!ok) {
            if (first)
                engine.End();
            failed = &w;
            break;
        }
        first = false;
        int ex = w.x, ey = w.y;
        endedOnWaypoint = engine.RunUntil(w.x, w.y);
        if (!endedOnWaypoint) {
            bool found = false;
            // The door was not reached, so the leg ends at the first cell in the offset table's
            // order that the search did reach, and the next leg starts there.
            for (const COffsetTable::SOffset& o : COffsetTable::Get().GetOffsets())
                if (engine.GetDistance(w.x + o.dx, w.y + o.dy) != aipath::kUnreached) {
                    ex = w.x + o.dx;
                    ey = w.y + o.dy;
                    found = true;
                    break;
                }
            if (!found) {
                failed = &w;
                break;
            }
            // Ending beside a door is good enough, but the last waypoint is the goal itself. One
            // more full search from the nearby cell must close it, or the leg fails.
            if (i + 1 == waypoints.size()) {
                engine.CommitDirections();
                if (!engine.Slide(ex, ey, gx, gy, true)) {
                    failed = &w;
                    break;
                }
                engine.Run();
                if (!engine.IsClosed(gx, gy)) {
                    failed = &w;
                    break;
                }
                ex = gx;
                ey = gy;
            }
        }
        engine.CommitDirections();
        // Updated only after a finished leg, so a later failure falls back to the end of the last
        // good one.
        cx = bestX = ex;
        cy = bestY = ey;
    }
    if (failed == nullptr) {
        // A later leg may have written a direction into the start cell. Zero makes the trace stop
        // there instead of walking on.
        Scratch(sx, sy) = 0;
        const bool traced = TracePath(gx, gy, path.cells, area) && !path.cells.empty() && path.cells.front().x == sx &&
                            path.cells.front().y == sy;
        engine.End();
        if (!traced)
            path.cells.clear();
        return traced;
    }
    if (engine.IsRunning() && aipath::OctileDistance(sx, sy, bestX, bestY) > kPartialReach) {
        // Far enough to be worth walking: the path ends where the search got to and is planned
        // again from there.
        engine.CommitDirections();
        // The directions have to be committed before the search ends, since the trace below reads
        // them from the scratch grid.
        engine.End();
        path.goalX = static_cast<float>(bestX) + 0.5f;
        path.goalY = static_cast<float>(bestY) + 0.5f;
        path.incomplete = 1;
        Scratch(sx, sy) = 0;
        const bool traced = TracePath(bestX, bestY, path.cells, area) && !path.cells.empty() &&
                            path.cells.front().x == sx && path.cells.front().y == sy;
        if (!traced)
            path.cells.clear();
        return traced;
    }
    if (engine.IsRunning())
        engine.End();
    // Each retry adds one exclusion to the path, so this limit also bounds the depth of the
    // recursion.
    if (!retry || path.exclusions.size() >= kMaxExclusions)
        return false;
    path.exclusions.push_back({failed->block.x, failed->block.y});
    return FindLongPath(unit, sx, sy, gx, gy, path, retry, limit);
}

bool CAIMap::FindPath(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius)
{
    return SearchPath(unit, target, path, maxLength, goalRadius, true);
}

// Gives the same answer and goal as FindPath, but path.cells stays unsmoothed and no stretch is
// put into path.goal.
bool CAIMap::FindPathEnd(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius)
{
    return SearchPath(unit, target, path, maxLength, goalRadius, false);
}

bool CAIMap::SearchPath(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius,
                        bool route)
{
    ++m_Counters.pathRequests;
    path.target = target;
    // Written as a negated comparison so that a NaN coordinate is refused too. The bound is 10000
    // world units from the origin in x and y.
    if (unit == nullptr || !m_Loaded || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount ||
        !(target.x * target.x + target.y * target.y <= 1.0e8f))
        return false;
    bool result = false;
    {
        CTakenOut out(m_ObjectGrid, unit);
        const int k = unit->movementClass;
        CVector goal = target;
        if (!AdjustGoal(unit, goal, false, goalRadius))
            return false;
        path.goalX = goal.x;
        path.goalY = goal.y;
        const float startX = 2.0f * unit->m_LocalPosition.x;
        const float startY = 2.0f * unit->m_LocalPosition.y;
        const float dx = startX - path.goalX;
        const float dy = startY - path.goalY;
        // A unit within about 0.03 cells of the goal counts as arrived, which is reported as false
        // rather than as a path.
        if (dx * dx + dy * dy < 0.001f)
            return false;
        const int sx = CellIndex(startX);
        const int sy = CellIndex(startY);
        int gx = CellIndex(path.goalX);
        int gy = CellIndex(path.goalY);
        bool smooth = true;
        CRouteCell single;
        single.x = static_cast<int16_t>(sx);
        single.y = static_cast<int16_t>(sy);
        single.speed = 512;
        if (sx == gx && sy == gy) {
            int reason = 0;
            result = CanUnitStand(unit, sx, sy, reason) && GetPassability(k, sx, sy) != 0;
            if (result)
                path.cells.assign(1, single);
            smooth = false;
        } else {
            // A short search that fails is not final: the long search below still gets its turn.
            if (aipath::OctileDistance(sx, sy, gx, gy) <= kShortReach) {
                path.cells.clear();
                result = FindShortPath(unit, sx, sy, gx, gy, path.cells);
            }
            if (!result) {
                CVector again = target;
                // Starts from the original target again, as goal already holds cell units. The
                // region test may choose another cell than the first pass, so gx and gy are
                // derived anew.
                if (!AdjustGoal(unit, again, true, goalRadius))
                    return false;
                path.goalX = again.x;
                path.goalY = again.y;
                gx = CellIndex(path.goalX);
                gy = CellIndex(path.goalY);
                if (sx == gx && sy == gy) {
                    path.cells.assign(1, single);
                    result = true;
                } else {
                    // The length is doubled into cells. Capping it at 1.0e9 keeps the product,
                    // 2.0e9, within a 32-bit int. Either retry flag allows excluding blocks;
                    // retry2 is cleared below and so serves one request.
                    result = FindLongPath(unit, sx, sy, gx, gy, path, path.retry1 || path.retry2,
                                          aimap::RoundEven(2.0f * std::min(maxLength, 1.0e9f) - 0.5f));
                }
            }
        }
        // The smoothing and the first stretch change only the route: a question about the answer
        // and the goal alone leaves them out.
        if (result && smooth && route) {
            CVector facing;
            CQuaternion::GetAxisY(unit->m_LocalOrientation, facing);
            const int octant = aimap::RoundEven(std::atan2(-facing.y, -facing.x) * 4.0f / 3.14159265f);
            // Maps the octant to 1..8. The two ends of atan2's range agree: octants 4 and -4 both
            // give heading 3.
            const int heading = (((6 - octant) % 8) + 8) % 8 + 1;
            const float offX = std::fabs(path.goalX - std::round(path.goalX));
            const float offY = std::fabs(path.goalY - std::round(path.goalY));
            // Ranges from 0 on a cell edge to 1 at the cell's centre, with the axis nearer to an
            // edge deciding: a goal at (12.5, 7.99) gives 0.02.
            const float centrality = 2.0f * std::min(offX, offY);
            path.smoothingCost = m_Smoother.Smooth(unit, *this, path.cells, heading, centrality);
        }
        if (result && route)
            StartPathSegment(unit, path);
    }
    if (!result)
        path.incomplete = 1;
    path.retry2 = 0;
    return result;
}

// Moves the next cells from path.cells into path.goal, replacing the stretch that was there. The
// order matters: whether cells remain after the removal decides if this is the final stretch,
// which ends at the exact goal rather than at a cell centre.
void CAIMap::StartPathSegment(CUnit* unit, CUnitPath& path)
{
    path.goal.Reset();
    path.goal.Set(unit->m_LocalPosition, UnitFacing(unit), m_WorldTick - 1);
    const size_t count = std::min<size_t>(kStretch, path.cells.size());
    path.goal.cells.insert(path.goal.cells.end(), path.cells.begin(), path.cells.begin() + static_cast<long>(count));
    path.cells.erase(path.cells.begin(), path.cells.begin() + static_cast<long>(count));
    float endX = path.goalX;
    float endY = path.goalY;
    if (path.cells.empty()) {
        path.final = 1;
    } else if (!path.goal.cells.empty()) {
        // The next stretch starts where this one ends.
        path.final = 0;
        const CRouteCell last = path.goal.cells.back();
        // A route of 40 cells hands out 32 and keeps 8, then 9 with the repeated one. FindDetour
        // looks for this repeat when it joins the two lists.
        path.cells.insert(path.cells.begin(), last);
        endX = static_cast<float>(last.x) + 0.5f;
        endY = static_cast<float>(last.y) + 0.5f;
    }
    path.goal.SetRoute(endX, endY);
    AnnotateRoute(unit, path.goal.cells);
}

// Returns false once the stretch before this call was the final one. An incomplete path whose
// cells are used up is searched again from where the unit now stands to the original target.
bool CAIMap::NextPathSegment(CUnit* unit, CUnitPath& path)
{
    if (path.incomplete && path.cells.empty())
        return FindPath(unit, path.target, path, 1.0e6f, 0.0f);
    const bool wasFinal = path.final != 0;
    StartPathSegment(unit, path);
    // The end of an incomplete route is not the target, so its last stretch must not count as
    // final.
    if (path.incomplete)
        path.final = 0;
    return !wasFinal;
}

// Replaces the part of the route around an obstacle with a short search and keeps the rest,
// including the goal. If no detour is found, the stretch and the remaining cells stay as they are
// and only path.incomplete is set.
bool CAIMap::FindDetour(CUnit* unit, const CVector& obstacle, CUnitPath& path)
{
    ++m_Counters.pathRequests;
    if (unit == nullptr || !m_Loaded || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount)
        return false;
    // The route still to walk: the stretch under way, then the cells not handed out yet, which begin
    // with the stretch's last cell.
    CRouteList route = path.goal.cells;
    // Without this test the shared cell would appear twice: a stretch of 32 and a remainder of 9
    // make 40 cells, not 41.
    const bool joined = !route.empty() && !path.cells.empty() && path.cells.front().x == route.back().x &&
                        path.cells.front().y == route.back().y;
    route.insert(route.end(), path.cells.begin() + (joined ? 1 : 0), path.cells.end());
    const int sx = aimap::CellOf(unit->m_LocalPosition.x);
    const int sy = aimap::CellOf(unit->m_LocalPosition.y);
    const int ox = aimap::CellOf(obstacle.x);
    const int oy = aimap::CellOf(obstacle.y);
    // Searches from up to but not including to; on a tie the earlier cell wins.
    const auto nearest = [&route](size_t from, size_t to, int x, int y) {
        size_t best = from;
        for (size_t i = from; i < to; ++i)
            if (aipath::OctileDistance(route[i].x, route[i].y, x, y) <
                aipath::OctileDistance(route[best].x, route[best].y, x, y))
                best = i;
        return best;
    };
    bool found = false;
    {
        CTakenOut out(m_ObjectGrid, unit);
        int jx = 0;
        int jy = 0;
        size_t rejoin = route.size();
        if (!route.empty()) {
            const size_t at = nearest(0, route.size(), sx, sy);
            // Looking only a little ahead of the unit leaves out cells already walked, and parts
            // where the route passes the obstacle again much later.
            const size_t hit = nearest(at, std::min(route.size(), at + kDetourLookAhead), ox, oy);
            // The first cell past the obstacle where the unit may stand, a little away from it (a
            // unit in the way may walk on) and within one short search.
            for (size_t i = hit + 1; i < route.size(); ++i) {
                const int x = route[i].x;
                const int y = route[i].y;
                if (aipath::OctileDistance(sx, sy, x, y) > kShortReach)
                    break;
                // The route's last cell is exempt from the clearance, as there is no later cell to
                // join.
                if (i + 1 < route.size() && aipath::OctileDistance(ox, oy, x, y) < kDetourClearance)
                    continue;
                int reason = 0;
                if (InMap(x, y) && GetPassability(unit->movementClass, x, y) != 0 && CanUnitStand(unit, x, y, reason)) {
                    rejoin = i;
                    jx = x;
                    jy = y;
                    break;
                }
            }
        }
        if (rejoin < route.size()) {
            // Units standing around count as obstacles for this search, not only those walking.
            CopyStandingStamps(unit->m_LocalPosition, true);
            CRouteList cells;
            found = (sx != jx || sy != jy) && FindShortPath(unit, sx, sy, jx, jy, cells);
            // Undoes the stamps whether or not the search succeeded. A return added between the
            // two calls would leave them in place.
            CopyStandingStamps(unit->m_LocalPosition, false);
            if (found) {
                // The detour already ends on the rejoin cell, so the old route continues with the
                // cell after it.
                cells.insert(cells.end(), route.begin() + static_cast<long>(rejoin) + 1, route.end());
                path.cells = std::move(cells);
                StartPathSegment(unit, path);
            }
        }
    }
    if (!found)
        path.incomplete = 1;
    return found;
}
