// Where a unit is going: a start position and facing, a start tick, and what the unit does from
// there (stand, turn, follow a route of AI map cells, follow another object). The unit's motion
// builds its whole trajectory from this record alone, and the server sends only this record to the
// clients, so both ends walk the same path.
//
// Positions are in cell units of the AI map (world units x 2); angles are radians, 0 along +x.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class CDataStream;
class CUpdateChannel;

// One cell of a route, as the path search lays it down.
struct CRouteCell {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t speed = 512; // speed multiplier in 1/512 steps
    int16_t flags = 0;    // the path search's

    bool SameCell(const CRouteCell& other) const { return x == other.x && y == other.y; }
};
static_assert(sizeof(CRouteCell) == 8, "route cells are 8-byte records");

using CRouteList = std::vector<CRouteCell>;

enum class PathGoalType : int32_t {
    Stand = 0,
    Turn = 1,       // turn toward param1 at the rate param2 (or the unit's own)
    Route = 2,      // follow the cells to the end point (param1, param2)
    Follow = 3,     // face the object with key param1
    TurnFixed = 4,  // turn toward param1 at the unit's own rate
};

class CPathGoal {
public:
    // Only this many cells travel: the count is sent in two bytes.
    static constexpr int kMaxSentCells = 65535;
    // The cell speed keeps 10 bits and the flags 2 bits on the way to the clients.
    static constexpr uint16_t kMaxSentSpeed = 1023;
    // The range of positions that the network form carries.
    static constexpr float kMinSentPosition = -32.0f;
    static constexpr float kMaxSentPosition = 1056.0f;

    PathGoalType type = PathGoalType::Stand;
    float position[2] = {};
    float facing = 0.0f;
    int32_t startTick = 0;
    // Type-dependent words: floats or integers by type (see the setters).
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    int32_t param3 = 0;
    CRouteList cells;

    // Stand at the position (world units) facing the direction from the tick on. True when this
    // changed the goal; an unchanged standing goal keeps its start tick.
    bool Set(const CVector& position, const CVector& direction, int32_t tick);
    void SetTurn(const CVector& direction, float rate);
    void SetTurnFixed(const CVector& direction, int32_t a, int32_t b);
    void SetFollow(int32_t key, int32_t predictUntil, int32_t turnUntil);
    // The end point in cell units; the path search appends the cells.
    void SetRoute(float endX, float endY);
    void ForgetFollowTarget(int32_t key);
    void ShiftTimes(int32_t delta);
    void SetCellSpeeds(uint16_t value);
    // The end point of a route, else the position, in world units with z 0.
    CVector GetTargetPoint() const;
    void Reset();

    float GetParam1Float() const;
    float GetParam2Float() const;
    int32_t GetParam1Int() const { return static_cast<int32_t>(param1); }
    int32_t GetParam2Int() const { return static_cast<int32_t>(param2); }
    void SetParam1Float(float value);
    void SetParam2Float(float value);

    // Brings the goal to exactly the numbers a client reads back from its network form (position and
    // facing quantised, cell speeds cut to 10 bits, the route to what can be counted), so that the
    // server builds its trajectory from the same goal as every client. Doing it twice changes nothing.
    void RoundToNetworkForm();

    // The network form (update channel 10). The reader's success shows in the channel's End.
    void Write(CUpdateChannel& channel) const;
    void Read(CUpdateChannel& channel);

    // The stream form of the AI's path saves. Load answers false on a short or damaged stream and
    // then leaves the goal as it was.
    void Save(CDataStream& stream) const;
    bool Load(CDataStream& stream);

    // The values that a position or facing becomes on its way through the network form.
    static float RoundPosition(float value);
    static float RoundFacing(float value);
};

// The angle brought into (-pi, pi] by whole turns; 0 for an angle that is not a number or infinite.
float WrapAngle(float angle);

// Direction codes from one cell to the next, 1..8 clockwise from (0, -1); 0 for the same cell.
// Steps longer than one cell take the code of their signs.
int GetDirectionCode(const CRouteCell& from, const CRouteCell& to);
// The turn between two codes, in steps of 45 degrees (0..4).
int GetDirectionTurn(int a, int b);

CRouteList CopyRoute(const CRouteList& list);
// A counted list of route cells in the stream form of path saves (int32 count, 8 bytes a cell);
// reading answers false on a short stream or a count beyond what remains.
void WriteRouteCells(CDataStream& stream, const CRouteList& cells);
bool ReadRouteCells(CDataStream& stream, CRouteList& cells);
// Drops each cell that lies on the same map cell as the one before it.
void RemoveRepeatedCells(CRouteList& list);
// The neighbour in direction 1..8; the cell itself for any other value.
CRouteCell GetNeighbourCell(const CRouteCell& cell, int direction);
