// A unit's path request and its result: the goal part that the unit walks and the clients receive,
// the cells still to hand out, the planned goal, the requested target, the planner's flags and the
// blocks a long search must avoid. The path finder fills it and hands it out stretch by stretch.
//
// Stream record (little-endian): int32 cell count N, N cells of 8 bytes (int16 x, int16 y, int16
// speed weight, int16 flags), the goal part (kind, x, y, angle, tick, three values, route count and
// route cells), float goal x and y, three floats of the target, four flag bytes (final, incomplete,
// retry-1, retry-2), int32 exclusion count K, K blocks (int32 x, int32 y), int32 smoothing cost.
#pragma once
#include <cstdint>
#include <vector>

#include "ai/navigation/path/AIGraph.h"
#include "core/math/Vector.h"
#include "world/motion/PathGoal.h"

class CDataStream;
class CUnit;

// The direction the unit faces on the ground.
CVector UnitFacing(CUnit* unit);

class CUnitPath {
public:
    static constexpr int32_t kMaxStoredExclusions = 65536;
    // A length limit that no route reaches.
    static constexpr float kNoLengthLimit = 1.0e6f;

    CUnitPath() { Clear(); }

    void BeginFacing(int32_t tick, CUnit* unit, const CVector& direction, int32_t value);
    void BeginTarget(int32_t tick, CUnit* unit, int32_t key, int32_t value1, int32_t value2);
    void BeginFacingTarget(int32_t tick, CUnit* unit, const CVector& vector, int32_t value1, int32_t value2);
    // The unit stands where it is (a failed request).
    void BeginHere(CUnit* unit);
    void Clear();
    // Publishes the path into another goal part: for a route, the whole remaining route.
    void CopyTo(CPathGoal& other) const;
    void Save(CDataStream& stream) const;
    // False on a short or damaged record; the path is then unchanged.
    bool Load(CDataStream& stream);

    CPathGoal goal;
    CRouteList cells;
    float goalX = 0.0f;
    float goalY = 0.0f;
    CVector target;
    uint8_t final = 1;
    uint8_t incomplete = 0;
    uint8_t retry1 = 0;
    uint8_t retry2 = 1;
    std::vector<SExcludedBlock> exclusions;
    int32_t smoothingCost = 0;
    // How often the walk went round an occluder on this path; not part of the stream record (a
    // loaded path starts counting again).
    int32_t replans = 0;
    // The length limit that the route was planned with, for planning it again; not part of the
    // stream record (a loaded path is planned again without a limit).
    float maxLength = kNoLengthLimit;

private:
    void Reset(int32_t tick, CUnit* unit);
};
