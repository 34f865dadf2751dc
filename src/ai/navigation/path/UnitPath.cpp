/*
 * Sets up a unit's path, publishes it into another goal part and moves it through a stream. The
 * Begin calls share one path: Reset clears the old state and puts the goal where the unit stands,
 * facing as it faces, and the call then lays its own kind of goal over that. CopyTo joins the
 * goal's cells with those still to hand out. Save and Load must keep the same field order, since
 * the record carries no field names.
 */
#include "ai/navigation/path/UnitPath.h"

#include <cmath>

#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

CVector UnitFacing(CUnit* unit)
{
    CVector axis;
    CQuaternion::GetAxisY(unit->m_LocalOrientation, axis);
    // A unit looks along the negative y axis of its own orientation, hence the negation.
    return axis.Negated();
}

void CUnitPath::Clear()
{
    cells.clear();
    goal.Reset();
    goalX = 0.0f;
    goalY = 0.0f;
    final = 1;
    incomplete = 0;
    retry1 = 0;
    retry2 = 1;
    exclusions.clear();
    smoothingCost = 0;
    replans = 0;
    maxLength = kNoLengthLimit;
}

void CUnitPath::Reset(int32_t tick, CUnit* unit)
{
    Clear();
    // goalX and goalY hold twice the world position: a unit at x = 3.5 gets goalX = 7.0.
    goalX = 2.0f * unit->m_LocalPosition.x;
    goalY = 2.0f * unit->m_LocalPosition.y;
    goal.Set(unit->m_LocalPosition, UnitFacing(unit), tick);
}

void CUnitPath::BeginFacing(int32_t tick, CUnit* unit, const CVector& direction, int32_t value)
{
    Reset(tick, unit);
    goal.type = PathGoalType::Turn;
    // The angle is in radians from the x axis, so the direction (0, 1) gives about 1.571; the
    // length of the direction does not matter.
    goal.SetParam1Float(std::atan2(direction.y, direction.x));
    goal.param2 = static_cast<uint32_t>(value);
}

void CUnitPath::BeginTarget(int32_t tick, CUnit* unit, int32_t key, int32_t value1, int32_t value2)
{
    Reset(tick, unit);
    goal.SetFollow(key, value1, value2);
}

void CUnitPath::BeginFacingTarget(int32_t tick, CUnit* unit, const CVector& vector, int32_t value1, int32_t value2)
{
    Reset(tick, unit);
    goal.SetTurnFixed(vector, value1, value2);
}

void CUnitPath::BeginHere(CUnit* unit)
{
    Reset(0, unit);
}

void CUnitPath::CopyTo(CPathGoal& other) const
{
    other.type = goal.type;
    other.position[0] = goal.position[0];
    other.position[1] = goal.position[1];
    other.facing = goal.facing;
    other.startTick = goal.startTick;
    other.param1 = goal.param1;
    other.param2 = goal.param2;
    other.param3 = goal.param3;
    other.cells = CopyRoute(goal.cells);
    if (goal.type != PathGoalType::Route)
        return;
    // The cells already in the goal come first and the remaining ones follow. Repeats are removed
    // before speeds and route are set, so both work on the final list.
    other.cells.insert(other.cells.end(), cells.begin(), cells.end());
    RemoveRepeatedCells(other.cells);
    other.SetCellSpeeds(512);
    other.SetRoute(goalX, goalY);
}

void CUnitPath::Save(CDataStream& stream) const
{
    WriteRouteCells(stream, cells);
    goal.Save(stream);
    stream.WriteFloat(goalX);
    stream.WriteFloat(goalY);
    stream.WriteFloat(target.x);
    stream.WriteFloat(target.y);
    stream.WriteFloat(target.z);
    for (uint8_t flag : {final, incomplete, retry1, retry2})
        stream.WriteUInt8(flag);
    stream.WriteInt32(static_cast<int32_t>(exclusions.size()));
    for (const SExcludedBlock& block : exclusions) {
        stream.WriteInt32(block.x);
        stream.WriteInt32(block.y);
    }
    stream.WriteInt32(smoothingCost);
}

bool CUnitPath::Load(CDataStream& stream)
{
    // Everything is read into a separate path; this one is first touched after the last stream
    // check has passed.
    CUnitPath read;
    read.goal = CPathGoal();
    if (!ReadRouteCells(stream, read.cells) || !read.goal.Load(stream))
        return false;
    read.goalX = stream.ReadFloat();
    read.goalY = stream.ReadFloat();
    read.target.x = stream.ReadFloat();
    read.target.y = stream.ReadFloat();
    read.target.z = stream.ReadFloat();
    read.final = stream.ReadUInt8();
    read.incomplete = stream.ReadUInt8();
    read.retry1 = stream.ReadUInt8();
    read.retry2 = stream.ReadUInt8();
    // The count is checked before the resize, so a damaged one cannot ask for a huge list. Each
    // block takes 8 bytes and the smoothing cost 4 more: 3 blocks need at least 28 bytes left.
    const int32_t count = stream.ReadInt32();
    if (!stream.IsOk() || count < 0 || count > kMaxStoredExclusions || stream.GetRemaining() < 8ll * count + 4)
        return false;
    read.exclusions.resize(static_cast<size_t>(count));
    for (SExcludedBlock& block : read.exclusions) {
        block.x = stream.ReadInt32();
        block.y = stream.ReadInt32();
    }
    read.smoothingCost = stream.ReadInt32();
    if (!stream.IsOk())
        return false;
    // The lists are appended to, as a path freshly set up expects.
    cells.insert(cells.end(), read.cells.begin(), read.cells.end());
    // Assigning the goal replaces its cells too, so the present ones are set aside and put back in
    // front: 2 present and 3 loaded cells give 5.
    CRouteList route = std::move(goal.cells);
    goal = read.goal;
    route.insert(route.end(), read.goal.cells.begin(), read.goal.cells.end());
    goal.cells = std::move(route);
    goalX = read.goalX;
    goalY = read.goalY;
    target = read.target;
    final = read.final;
    incomplete = read.incomplete;
    retry1 = read.retry1;
    retry2 = read.retry2;
    exclusions.insert(exclusions.end(), read.exclusions.begin(), read.exclusions.end());
    smoothingCost = read.smoothingCost;
    return true;
}
