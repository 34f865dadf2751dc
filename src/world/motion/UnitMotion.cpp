/*
 * Builds the steps of a trajectory from a path goal and evaluates them at a given tick or time.
 * Start must run first; for a route it lays corners, spreads steps between them, slows the steps
 * before bends and settles the initial turn, each stage reading what the one before left in the
 * members. Evaluation takes the goal's type, position and start tick again, so it needs the same
 * goal that Start was given. A route is scanned segment by segment, and the segment found stays in
 * m_Cache under the index m_Segment, so that later ticks resume from there.
 */
#include "world/motion/UnitMotion.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/streams/DataStream.h"
#include "world/motion/MotionAngles.h"

namespace {

// The cell speeds of a route are multipliers in 1/512 steps.
constexpr float kCellSpeedUnit = 512.0f;
// Stands in for a zero distance, so that directions stay defined.
constexpr float kShortestLength = 0.00001f;
using motion_angles::kPi;
using motion_angles::kTwoPi;
// Headings closer than this (as a cosine) to the start facing need no turn on the spot.
constexpr float kNoTurnCosine = 0.9f;

// Bytes per record as Save writes them: a step is five floats and two int32 (28), a corner two
// floats and an int32 (12), the closing speeds and angles five floats (20). Load checks counts
// against these sizes, so they must change together with Save.
constexpr int kStepSize = 28;
constexpr int kCornerSize = 12;
constexpr int kSpeedsSize = 20;

// Gives 0 for zero, so a turn of no angle adds nothing to the facing.
float Sign(float v)
{
    return static_cast<float>((v > 0.0f) - (v < 0.0f));
}

float Distance(float ax, float ay, float bx, float by)
{
    float dx = bx - ax;
    float dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

CVector DirectionOf(float angle)
{
    return {std::cos(angle), std::sin(angle), 0.0f};
}

// The cubic of one axis over the arc length [0, length] from p0 heading d0 to p1 heading d1.
void BuildCurve(float p0, float p1, float d0, float d1, float length, float curve[4])
{
    // Solves for the four conditions p(0) = p0, p'(0) = d0, p(length) = p1 and p'(length) = d1.
    // The length must not be 0. With p0 = 0, p1 = 2, d0 = 1, d1 = 0 and length 2, lead is 0, c3 is
    // -0.25 and c2 is 0.5, which gives p(2) = 2 + 2 - 2 = 2 with slope 1 + 2 - 3 = 0.
    float lead = (p1 - p0 - length * d0) / length;
    float c3 = (d1 - d0 - 2.0f * lead) / (length * length);
    curve[0] = p0;
    curve[1] = d0;
    curve[2] = (lead - length * length * c3) / length;
    curve[3] = c3;
}

float CurveAt(const float curve[4], float s)
{
    return curve[0] + curve[1] * s + curve[2] * s * s + curve[3] * s * s * s;
}

float CurveSlopeAt(const float curve[4], float s)
{
    return curve[1] + 2.0f * curve[2] * s + 3.0f * curve[3] * s * s;
}

void AddCorner(std::vector<CMotionCorner>& corners, float x, float y)
{
    corners.push_back({x, y, 0});
}

} // namespace

// The segment index refers into m_Steps and must fall together with them. Speeds, turn rate and
// initial turn stay; the Start functions set the latter two where their goal uses them.
void CUnitMotion::Reset()
{
    m_Segment = -1;
    m_Steps.clear();
    m_Corners.clear();
    m_CellSpeeds.clear();
}

// Call before Start: the move speed is worked into each step as it is built, and the bends are
// slowed by the turn speed of that moment.
void CUnitMotion::SetSpeeds(float moveSpeed, float turnSpeed)
{
    m_MoveSpeed = moveSpeed;
    m_TurnSpeed = turnSpeed;
}

void CUnitMotion::Start(CPathGoal& goal)
{
    // Rounding comes before anything is read from the goal, as the facing copied below and the
    // corners must come from the rounded numbers.
    goal.RoundToNetworkForm();
    Reset();
    m_StartFacing = goal.facing;
    switch (goal.type) {
    case PathGoalType::Turn:
        StartTurn(goal, false);
        break;
    case PathGoalType::TurnFixed:
        StartTurn(goal, true);
        break;
    case PathGoalType::Route:
        StartRoute(goal);
        break;
    default:
        // Standing needs nothing; following is steered by Evaluate alone.
        break;
    }
}

void CUnitMotion::StartTurn(const CPathGoal& goal, bool ownRate)
{
    CVector target = DirectionOf(goal.GetParam1Float());
    if (target.x == 0.0f && target.y == 0.0f) {
        m_InitialTurn = 0.0f;
        return;
    }
    // The goal's own rate counts only for Turn and only when positive; otherwise the unit's
    // turning speed applies.
    float rate = goal.GetParam2Float();
    m_TurnRate = !ownRate && rate > 0.0f ? rate : m_TurnSpeed;
    // Wrapping picks the shorter way round: from facing 3.0 to a target at -3.0 the difference of
    // -6.0 becomes about +0.283.
    m_InitialTurn = WrapAngle(std::atan2(target.y, target.x) - m_StartFacing);
}

void CUnitMotion::StartRoute(const CPathGoal& goal)
{
    m_InitialTurn = 0.0f;
    BuildCorners(goal);
    BuildSteps();
    // A route without cells yields no steps, and the functions below need a first step.
    if (m_Steps.empty())
        return;
    SlowDownForBends();
    StartTurnOnTheSpot();
    // There is one step per cell in route order, so the indices match. The exception is a route of
    // one cell, which has two steps; the second gets the same cell below.
    size_t count = std::min(m_Steps.size(), goal.cells.size());
    for (size_t n = 0; n < count; ++n) {
        m_Steps[n].cellX = goal.cells[n].x;
        m_Steps[n].cellY = goal.cells[n].y;
    }
    if (goal.cells.size() == 1) {
        m_Steps.back().cellX = goal.cells[0].x;
        m_Steps.back().cellY = goal.cells[0].y;
    }
}

// Lays the points where the path may change direction: the start, the crossings between cells, the
// end. Each corner counts the cells up to the next one, and the counts add up to the number of
// cells in the route.
void CUnitMotion::BuildCorners(const CPathGoal& goal)
{
    const CRouteList& cells = goal.cells;
    size_t count = cells.size();
    AddCorner(m_Corners, goal.position[0], goal.position[1]);
    int previous = 0;
    for (size_t i = 0; i < count; ++i) {
        // The cell is counted on the latest corner before its own exit corner is added, so it
        // belongs to the stretch that ends at that exit.
        m_Corners.back().cells += 1;
        m_CellSpeeds.push_back(static_cast<float>(cells[i].speed));
        if (i + 1 >= count)
            continue;
        float x = cells[i].x;
        float y = cells[i].y;
        // For a diagonal step from cell (10, 10) to (11, 11) the code is 6 and the corner is (11,
        // 11), the point that both cells share.
        int code = GetDirectionCode(cells[i], cells[i + 1]);
        // A diagonal step passes the corner of the cell that lies toward the next one.
        switch (code) {
        case 2: AddCorner(m_Corners, x, y); break;
        case 4: AddCorner(m_Corners, x, y + 1.0f); break;
        case 6: AddCorner(m_Corners, x + 1.0f, y + 1.0f); break;
        case 8: AddCorner(m_Corners, x + 1.0f, y); break;
        default: break;
        }
        // A bend is a turn of more than 45 degrees, either coming into this step or right after
        // it. For cells (5, 5), (6, 5), (6, 4) both steps count, giving corners at (6, 5.5) and
        // (6.5, 5); without them the steps would be spread along a straight line that cuts across
        // the bend.
        bool bend = (previous != 0 && GetDirectionTurn(previous, code) > 1) ||
                    (i + 2 < count && GetDirectionTurn(code, GetDirectionCode(cells[i + 1], cells[i + 2])) > 1);
        // A straight step at a bend passes the middle of the edge toward the next cell.
        if (bend) {
            switch (code) {
            case 1: AddCorner(m_Corners, x + 0.5f, y); break;
            case 3: AddCorner(m_Corners, x, y + 0.5f); break;
            case 5: AddCorner(m_Corners, x + 0.5f, y + 1.0f); break;
            case 7: AddCorner(m_Corners, x + 1.0f, y + 0.5f); break;
            default: break;
            }
        }
        previous = code;
    }
    AddCorner(m_Corners, goal.GetParam1Float(), goal.GetParam2Float());
}

void CUnitMotion::BuildSteps()
{
    // BuildCorners leaves at least the start and the end, so this does not wrap below zero.
    size_t pairs = m_Corners.size() - 1;
    size_t nextSpeed = 0;
    auto takeSpeed = [&]() {
        // Every corner pair counts its own cells, so the speeds never run out.
        float cellSpeed = nextSpeed < m_CellSpeeds.size() ? m_CellSpeeds[nextSpeed++] : 0.0f;
        // A cell speed of 512 is the unit's full move speed; 256 with a move speed of 0.2 gives
        // 0.1 cell units per tick.
        return cellSpeed * m_MoveSpeed / kCellSpeedUnit;
    };
    for (size_t i = 0; i < pairs; ++i) {
        const CMotionCorner& from = m_Corners[i];
        const CMotionCorner& to = m_Corners[i + 1];
        int cells = from.cells;
        // The half-cell shifts move the first step of the route onto the start point and the last
        // one onto the end point.
        float before = i == 0 ? -0.5f : 0.0f;
        float after = i + 1 == pairs ? 0.5f : 0.0f;
        float dx = to.x - from.x;
        float dy = to.y - from.y;
        float length = std::sqrt(dx * dx + dy * dy);
        // The direction then comes out as (0, 0) instead of a division of zero by zero.
        if (length == 0.0f)
            length = kShortestLength;
        float dirX = dx / length;
        float dirY = dy / length;
        // The spacing formula below would divide by -0.5 + 1 - 0.5 = 0 here.
        if (before != 0.0f && after != 0.0f && cells == 1) {
            // A single cell from start to end: one step at each end, sharing the cell's speed.
            float speed = takeSpeed();
            m_Steps.push_back({from.x, from.y, dirX, dirY, speed, -1, -1});
            m_Steps.push_back({to.x, to.y, dirX, dirY, speed, -1, -1});
            continue;
        }
        for (int j = 0; j < cells; ++j) {
            // Three cells fall at 0, 0.4 and 0.8 of the first stretch, at 1/6, 1/2 and 5/6 of a
            // middle one, and at 0.2, 0.6 and 1 of the last.
            float t = (before + static_cast<float>(j) + 0.5f) / (before + static_cast<float>(cells) - after);
            m_Steps.push_back({from.x + dx * t, from.y + dy * t, dirX, dirY, takeSpeed(), -1, -1});
        }
    }
}

// Lowers a step's speed until walking to the next step takes as long as turning to its heading. It
// runs before StartTurnOnTheSpot, which may replace the first step's direction with the start
// facing; the bends here are measured between headings of the route itself.
void CUnitMotion::SlowDownForBends()
{
    float heading = m_Steps.empty() ? 0.0f : std::atan2(m_Steps[0].dirY, m_Steps[0].dirX);
    for (size_t i = 0; i + 1 < m_Steps.size(); ++i) {
        CMotionStep& step = m_Steps[i];
        const CMotionStep& next = m_Steps[i + 1];
        float nextHeading = std::atan2(next.dirY, next.dirX);
        // Two headings can lie on either side of the jump at pi, so the difference is folded into
        // 0..pi: 3.0 and -3.0 differ by 6.0, which becomes about 0.283.
        float theta = std::fabs(heading - nextHeading);
        heading = nextHeading;
        while (theta > kTwoPi)
            theta -= kTwoPi;
        if (theta > kPi)
            theta = kTwoPi - theta;
        float distance = Distance(step.x, step.y, next.x, next.y);
        float turnTime = theta / m_TurnSpeed;
        // With distance 1, speed 0.5 and a bend of 1.57 at turn speed 0.2, walking takes 2 ticks
        // but turning 7.85, so the speed drops to about 0.127.
        if (distance / step.speed < turnTime)
            step.speed = distance / turnTime;
    }
}

void CUnitMotion::StartTurnOnTheSpot()
{
    CMotionStep& first = m_Steps[0];
    float heading = std::atan2(first.dirY, first.dirX);
    // A cosine above 0.9 means less than about 26 degrees. The first curve then starts out along
    // the unit's facing and bends into the route while walking; a larger difference is turned off
    // before the first segment begins.
    if (std::cos(heading - m_StartFacing) > kNoTurnCosine) {
        m_InitialTurn = 0.0f;
        CVector facing = DirectionOf(m_StartFacing);
        first.dirX = facing.x;
        first.dirY = facing.y;
    } else if (first.dirX != 0.0f || first.dirY != 0.0f) {
        m_TurnRate = m_TurnSpeed;
        m_InitialTurn = WrapAngle(heading - m_StartFacing);
    } else {
        m_InitialTurn = 0.0f;
    }
}

bool CUnitMotion::Evaluate(CMotionWorld* world, const CPathGoal& goal, int32_t tick, CMotionState& out)
{
    // The goal's position is the answer for standing, turning and following, which only fill in
    // the direction; a route overwrites it once the unit walks. A tick before the start counts as
    // no time elapsed.
    out = CMotionState();
    out.position = {goal.position[0], goal.position[1], 0.0f};
    // Elapsed ticks in 64 bits: a start tick from far away must not overflow.
    int64_t elapsedTicks = std::max<int64_t>(tick, goal.startTick) - goal.startTick;
    return EvaluateElapsed(world, goal, tick, static_cast<float>(elapsedTicks), out);
}

bool CUnitMotion::EvaluateAt(CMotionWorld* world, const CPathGoal& goal, float time, CMotionState& out)
{
    out = CMotionState();
    out.position = {goal.position[0], goal.position[1], 0.0f};
    // Doubles hold each int32 tick exactly, so the start tick loses nothing in the subtraction.
    // Time 12.75 with start tick 10 gives 2.75 elapsed and, for a follow goal, tick 12.
    const double elapsed = std::max<double>(time, goal.startTick) - static_cast<double>(goal.startTick);
    const double tick = std::floor(static_cast<double>(time));
    // Clamped before the cast, as converting a value outside the int32 range is undefined.
    const int32_t whole = tick >= INT32_MAX ? INT32_MAX : tick <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(tick);
    return EvaluateElapsed(world, goal, whole, static_cast<float>(elapsed), out);
}

bool CUnitMotion::EvaluateElapsed(CMotionWorld* world, const CPathGoal& goal, int32_t tick, float elapsed,
                                  CMotionState& out)
{
    // Turns and routes depend on the elapsed time alone; following needs the absolute tick,
    // because its limits are stored as ticks.
    switch (goal.type) {
    case PathGoalType::Turn:
        return EvaluateTurn(goal, elapsed, false, out);
    case PathGoalType::TurnFixed:
        return EvaluateTurn(goal, elapsed, true, out);
    case PathGoalType::Follow:
        EvaluateFollow(world, goal, tick, out);
        return true;
    case PathGoalType::Route:
        return EvaluateRoute(goal, elapsed, out);
    default:
        // Standing, and any type that no peer should send.
        out.direction = DirectionOf(goal.facing);
        return true;
    }
}

bool CUnitMotion::EvaluateTurn(const CPathGoal&, float elapsed, bool fixed, CMotionState& out) const
{
    float angle = m_StartFacing;
    bool turning = false;
    // A unit that cannot turn stays turned as it was, and its turn is over.
    if (m_TurnRate > 0.0f) {
        // A turn of -1.0 at rate 0.25 lasts 4 ticks: after 3 the angle is the start facing - 0.75,
        // after 5 it is the start facing - 1.0, without overshoot.
        if (std::fabs(m_InitialTurn / m_TurnRate) >= elapsed) {
            angle = m_StartFacing + Sign(m_InitialTurn) * m_TurnRate * elapsed;
            turning = true;
        } else {
            angle = m_StartFacing + m_InitialTurn;
        }
    }
    out.direction = DirectionOf(angle);
    // The two goals report the end of a turn in different places. Turn does it through the return
    // value, while out.turning stays true; TurnFixed does it through out.turning and keeps
    // returning true.
    out.turning = fixed ? turning : true;
    return fixed ? true : turning;
}

void CUnitMotion::EvaluateFollow(CMotionWorld* world, const CPathGoal& goal, int32_t tick, CMotionState& out) const
{
    CMotionTarget* target = world != nullptr ? world->FindMotionTarget(goal.GetParam1Int()) : nullptr;
    if (target == nullptr) {
        out.direction = DirectionOf(goal.facing);
        return;
    }
    // Up to the tick in param2 the unit aims at where the target is predicted to be at that tick,
    // later at where its body is.
    CVector point = goal.GetParam2Int() >= tick ? target->GetPredictedPosition(goal.GetParam2Int())
                                                : target->GetBodyPoint();
    // The target answers in world units, the goal is in cell units, hence the factor 2.
    float dx = point.x * 2.0f - goal.position[0];
    float dy = point.y * 2.0f - goal.position[1];
    // Until the tick in param3 the facing swings from the goal's facing to the target in
    // proportion to time: start 100, param3 110 and tick 105 give half the angle. The angle is
    // taken anew at each call, so the swing follows a moving target. An end equal to the start
    // tick is excluded, as the share would divide by zero.
    if (goal.param3 > tick && goal.param3 != goal.startTick) {
        float delta = WrapAngle(std::atan2(dy, dx) - goal.facing);
        float share = static_cast<float>(static_cast<int64_t>(tick) - goal.startTick) /
                      static_cast<float>(static_cast<int64_t>(goal.param3) - goal.startTick);
        out.direction = DirectionOf(goal.facing + delta * share);
        return;
    }
    float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f)
        out.direction = {dx / length, dy / length, 0.0f};
    else
        out.direction = {0.0f, 0.0f, 0.0f};
}

bool CUnitMotion::EvaluateRoute(const CPathGoal&, float elapsed, CMotionState& out)
{
    // Without steps, or without speed to walk or turn, the unit stays where it is, turned as it was.
    if (m_Steps.empty() || !(m_MoveSpeed > 0.0f) || !(m_TurnSpeed > 0.0f)) {
        out.direction = DirectionOf(m_StartFacing);
        out.speed = 0.0f;
        return false;
    }
    // Ticks mostly advance within one segment, and this answers them without a scan.
    if (m_Segment >= 0 && elapsed >= m_Cache.startTime && elapsed <= m_Cache.endTime)
        return OutputSegment(elapsed, out);

    int index = 0;
    float time = 0.0f;
    // An earlier time than the cached segment needs the scan from the beginning; a later one
    // continues from the cached segment, whose start time already holds the turn and all segments
    // before it.
    if (m_Segment < 0 || elapsed < m_Cache.startTime) {
        // From the start: the turn on the spot, then the segments in order.
        m_TurnRate = m_TurnSpeed;
        float turnTime = std::fabs(m_InitialTurn / m_TurnRate);
        // While turning, the position stays at the start that the caller filled in, and no segment
        // is cached.
        if (elapsed <= turnTime) {
            out.turning = true;
            out.direction = DirectionOf(m_StartFacing + Sign(m_InitialTurn) * m_TurnRate * elapsed);
            return true;
        }
        time = turnTime;
    } else {
        index = m_Segment;
        time = m_Cache.startTime;
    }
    // A segment joins a step to the next, so the last step starts none.
    int last = static_cast<int>(m_Steps.size()) - 1;
    for (; index < last; ++index) {
        float duration = SegmentLength(index) / m_Steps[index].speed;
        // A duration that is not a number would carry into all later times and make their
        // comparisons false; counted as 0, the segment is passed over.
        if (std::isnan(duration))
            duration = 0.0f;
        float end = time + duration;
        if (elapsed <= end) {
            CacheSegment(index, time, end);
            return OutputSegment(elapsed, out);
        }
        time = end;
    }
    return OutputArrival(out);
}

float CUnitMotion::GetRouteTime() const
{
    if (m_Steps.empty() || !(m_MoveSpeed > 0.0f) || !(m_TurnSpeed > 0.0f))
        return 0.0f;
    // The same sums as the evaluation's scan, so the estimate ends where the walk does.
    float time = std::fabs(m_InitialTurn / m_TurnSpeed);
    const int last = static_cast<int>(m_Steps.size()) - 1;
    for (int index = 0; index < last; ++index) {
        float duration = SegmentLength(index) / m_Steps[static_cast<size_t>(index)].speed;
        if (std::isnan(duration))
            duration = 0.0f;
        time += duration;
    }
    return time;
}

// The index must be below that of the last step. The result is not 0, which BuildCurve relies on
// when it divides by it.
float CUnitMotion::SegmentLength(int index) const
{
    const CMotionStep& a = m_Steps[static_cast<size_t>(index)];
    const CMotionStep& b = m_Steps[static_cast<size_t>(index) + 1];
    float length = Distance(a.x, a.y, b.x, b.y);
    return length == 0.0f ? kShortestLength : length;
}

// The straight distance between the two steps serves as the arc length of the curve, both for its
// cubics and for the times passed in. OutputSegment reads the cache and m_Segment together, so
// both are set here.
void CUnitMotion::CacheSegment(int index, float startTime, float endTime)
{
    const CMotionStep& a = m_Steps[static_cast<size_t>(index)];
    const CMotionStep& b = m_Steps[static_cast<size_t>(index) + 1];
    float length = SegmentLength(index);
    m_Cache.startTime = startTime;
    m_Cache.endTime = endTime;
    m_Cache.length = length;
    m_Cache.speed = a.speed;
    BuildCurve(a.x, b.x, a.dirX, b.dirX, length, m_Cache.curveX);
    BuildCurve(a.y, b.y, a.dirY, b.dirY, length, m_Cache.curveY);
    m_Segment = index;
}

bool CUnitMotion::OutputSegment(float elapsed, CMotionState& out) const
{
    // The distance walked in this segment: start time 4, speed 0.5 and elapsed 6 give s = 1. At
    // the end time s reaches the length, which puts the unit on the next step.
    float s = (elapsed - m_Cache.startTime) * m_Cache.speed;
    out.position = {CurveAt(m_Cache.curveX, s), CurveAt(m_Cache.curveY, s), 0.0f};
    // The slopes equal the step directions at both ends; in between the vector is not brought to
    // length 1.
    out.direction = {CurveSlopeAt(m_Cache.curveX, s), CurveSlopeAt(m_Cache.curveY, s), 0.0f};
    out.speed = m_Cache.speed;
    // The cell reported is the one the unit is walking to, not the one it leaves.
    const CMotionStep& next = m_Steps[static_cast<size_t>(m_Segment) + 1];
    out.cellX = next.cellX;
    out.cellY = next.cellY;
    out.turning = false;
    return true;
}

// The false result tells the caller that the route is finished; the unit keeps the heading of the
// last stretch.
bool CUnitMotion::OutputArrival(CMotionState& out) const
{
    const CMotionStep& last = m_Steps.back();
    out.position = {last.x, last.y, 0.0f};
    out.direction = {last.dirX, last.dirY, 0.0f};
    out.speed = 0.0f;
    out.cellX = last.cellX;
    out.cellY = last.cellY;
    // Arrived is not turning, however the evaluation got here.
    out.turning = false;
    return false;
}

// Three counted lists, then five floats; Load reads them back in exactly this order.
void CUnitMotion::Save(CDataStream& stream) const
{
    stream.WriteInt32(static_cast<int32_t>(m_Steps.size()));
    for (const CMotionStep& step : m_Steps) {
        stream.WriteFloat(step.x);
        stream.WriteFloat(step.y);
        stream.WriteFloat(step.dirX);
        stream.WriteFloat(step.dirY);
        stream.WriteFloat(step.speed);
        stream.WriteInt32(step.cellX);
        stream.WriteInt32(step.cellY);
    }
    stream.WriteInt32(static_cast<int32_t>(m_Corners.size()));
    for (const CMotionCorner& corner : m_Corners) {
        stream.WriteFloat(corner.x);
        stream.WriteFloat(corner.y);
        stream.WriteInt32(corner.cells);
    }
    stream.WriteInt32(static_cast<int32_t>(m_CellSpeeds.size()));
    for (float speed : m_CellSpeeds)
        stream.WriteFloat(speed);
    stream.WriteFloat(m_MoveSpeed);
    stream.WriteFloat(m_TurnSpeed);
    stream.WriteFloat(m_TurnRate);
    stream.WriteFloat(m_StartFacing);
    stream.WriteFloat(m_InitialTurn);
}

namespace {

// A count followed by records of the given size, checked against what the stream still holds.
bool ReadCount(CDataStream& stream, int recordSize, size_t& count)
{
    if (!stream.IsOk() || stream.GetRemaining() < 4)
        return false;
    int32_t n = stream.ReadInt32();
    // Dividing the remaining bytes avoids an overflow in count times size, and a damaged count is
    // refused before memory is set aside for it: 100 bytes left hold at most 3 records of 28.
    if (n < 0 || n > stream.GetRemaining() / recordSize)
        return false;
    count = static_cast<size_t>(n);
    return true;
}

} // namespace

bool CUnitMotion::Load(CDataStream& stream)
{
    size_t count = 0;
    if (!ReadCount(stream, kStepSize, count))
        return false;
    // Everything is read into locals first, so each early return leaves the members untouched.
    std::vector<CMotionStep> steps(count);
    for (CMotionStep& step : steps) {
        step.x = stream.ReadFloat();
        step.y = stream.ReadFloat();
        step.dirX = stream.ReadFloat();
        step.dirY = stream.ReadFloat();
        step.speed = stream.ReadFloat();
        step.cellX = stream.ReadInt32();
        step.cellY = stream.ReadInt32();
    }
    if (!ReadCount(stream, kCornerSize, count))
        return false;
    std::vector<CMotionCorner> corners(count);
    for (CMotionCorner& corner : corners) {
        corner.x = stream.ReadFloat();
        corner.y = stream.ReadFloat();
        corner.cells = stream.ReadInt32();
    }
    if (!ReadCount(stream, 4, count))
        return false;
    std::vector<float> speeds(count);
    for (float& speed : speeds)
        speed = stream.ReadFloat();
    if (stream.GetRemaining() < kSpeedsSize)
        return false;
    float values[5];
    for (float& value : values)
        value = stream.ReadFloat();
    // One check after the last read covers the record reads above; the members are replaced only
    // past this point.
    if (!stream.IsOk())
        return false;
    m_Steps = std::move(steps);
    m_Corners = std::move(corners);
    m_CellSpeeds = std::move(speeds);
    m_MoveSpeed = values[0];
    m_TurnSpeed = values[1];
    m_TurnRate = values[2];
    m_StartFacing = values[3];
    m_InitialTurn = values[4];
    // The cached segment belonged to the replaced steps, so the next evaluation must scan from the
    // start.
    m_Segment = -1;
    return true;
}
