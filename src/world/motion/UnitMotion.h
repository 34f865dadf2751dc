// A unit's trajectory, built once from its path goal: an optional turn on the spot, then a chain of
// points with their own speeds joined by cubic curves. The state at any later tick is a pure
// function of the goal and the elapsed ticks, so the server and every client, each building from
// the same goal, put the unit at the same place with the same heading at every tick. Positions are
// in cell units of the AI map; callers halve them to world units.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "world/motion/PathGoal.h"

class CDataStream;

// An object that a unit can turn to follow.
class CMotionTarget {
public:
    virtual ~CMotionTarget() = default;
    // World units.
    virtual CVector GetPredictedPosition(int32_t tick) = 0;
    virtual CVector GetBodyPoint() = 0;
};

// What the motion asks of its world: the object with a key, or null.
class CMotionWorld {
public:
    virtual ~CMotionWorld() = default;
    virtual CMotionTarget* FindMotionTarget(int32_t key) = 0;
};

// One point of the trajectory.
struct CMotionStep {
    float x = 0.0f;
    float y = 0.0f;
    float dirX = 0.0f; // unit direction
    float dirY = 0.0f;
    float speed = 0.0f; // cell units per tick
    int32_t cellX = -1;
    int32_t cellY = -1;
};

// A point where the route bends, with the number of route cells up to the next corner.
struct CMotionCorner {
    float x = 0.0f;
    float y = 0.0f;
    int32_t cells = 0;
};

// The state of the unit at one tick.
struct CMotionState {
    bool turning = false;
    CVector position;  // cell units, z 0
    CVector direction; // z 0
    float speed = 0.1f;
    int32_t cellX = -1;
    int32_t cellY = -1;
};

class CUnitMotion {
public:
    CUnitMotion() = default;

    void Reset();
    // Sets the two factors of the unit's movement (speed along the path, turning speed).
    void SetSpeeds(float moveSpeed, float turnSpeed);
    // Builds the trajectory of the goal. The goal is first brought to the form in which it travels
    // to the clients (which changes nothing on a goal that came from there), so that every peer
    // builds from the very same numbers.
    void Start(CPathGoal& goal);
    // The state at a tick; false once the unit has arrived or finished its turn. The world is asked
    // only by goals that follow an object and may be null.
    bool Evaluate(CMotionWorld* world, const CPathGoal& goal, int32_t tick, CMotionState& out);
    // The same at a time between ticks (the client's frames); a follow goal is taken at the tick the
    // time lies in.
    bool EvaluateAt(CMotionWorld* world, const CPathGoal& goal, float time, CMotionState& out);

    // The ticks from the goal's start until a route is walked to its end (the turn on the spot and
    // every segment); 0 for a trajectory without a route or without speed.
    float GetRouteTime() const;

    // Inside the unit's save; the segment cache is not kept. Load answers false on a short or
    // damaged stream and then leaves the motion as it was.
    void Save(CDataStream& stream) const;
    bool Load(CDataStream& stream);

    const std::vector<CMotionStep>& GetSteps() const { return m_Steps; }
    const std::vector<CMotionCorner>& GetCorners() const { return m_Corners; }
    const std::vector<float>& GetCellSpeeds() const { return m_CellSpeeds; }
    float GetMoveSpeed() const { return m_MoveSpeed; }
    float GetTurnSpeed() const { return m_TurnSpeed; }
    float GetTurnRate() const { return m_TurnRate; }
    float GetStartFacing() const { return m_StartFacing; }
    float GetInitialTurn() const { return m_InitialTurn; }
    int32_t GetSegment() const { return m_Segment; }
    void ResetSegment() { m_Segment = -1; }

private:
    // The current piece of the trajectory, between steps m_Segment and m_Segment + 1: its times and
    // the cubic of each axis over the arc length, p(s) = c0 + c1 s + c2 s^2 + c3 s^3.
    struct CSegmentCache {
        float startTime = 0.0f;
        float endTime = 0.0f;
        float length = 0.0f;
        float speed = 0.0f;
        float curveX[4] = {};
        float curveY[4] = {};
    };

    void StartTurn(const CPathGoal& goal, bool ownRate);
    void StartRoute(const CPathGoal& goal);
    void BuildCorners(const CPathGoal& goal);
    void BuildSteps();
    void SlowDownForBends();
    void StartTurnOnTheSpot();

    bool EvaluateElapsed(CMotionWorld* world, const CPathGoal& goal, int32_t tick, float elapsed, CMotionState& out);
    bool EvaluateTurn(const CPathGoal& goal, float elapsed, bool turnsOnly, CMotionState& out) const;
    void EvaluateFollow(CMotionWorld* world, const CPathGoal& goal, int32_t tick, CMotionState& out) const;
    bool EvaluateRoute(const CPathGoal& goal, float elapsed, CMotionState& out);
    float SegmentLength(int index) const;
    void CacheSegment(int index, float startTime, float endTime);
    bool OutputSegment(float elapsed, CMotionState& out) const;
    bool OutputArrival(CMotionState& out) const;

    std::vector<CMotionStep> m_Steps;
    std::vector<CMotionCorner> m_Corners;
    std::vector<float> m_CellSpeeds;
    float m_MoveSpeed = 0.1f;
    float m_TurnSpeed = 0.1f;
    float m_TurnRate = 0.0f;
    float m_StartFacing = 0.0f;
    float m_InitialTurn = 0.0f;
    CSegmentCache m_Cache;
    int32_t m_Segment = -1;
};
