// Rewrites a searched cell path into the cheapest chain of elementary moves that stays within one
// cell of the searched corridor, charging terrain, turns against the unit's facing at the start and
// a diagonal arrival at a goal that is not centred in its cell. Passes of a dynamic programme run
// over the path until one no longer lowers the total; the transition tables are built once.
#pragma once
#include <cstdint>
#include <vector>

#include "world/motion/PathGoal.h"

class CAIMap;
struct SAICell;
class CUnit;

class CPathSmoother {
public:
    // The total cost of the last pass: 0 for fewer than 3 cells, 2^31 - 1 when no chain of allowed
    // moves exists (the path is then left as it was).
    int32_t Smooth(CUnit* unit, CAIMap& map, CRouteList& cells, int heading, float centrality);

    // What the turn weight charges (10.0 unless a unit changes it).
    float turnWeight = 10.0f;

private:
    struct SState {
        // Always a cost of 32 bits once reached.
        int64_t cost;
        int32_t node;
    };
    struct SChainNode {
        int32_t back;
        int32_t previous;
    };
    bool StepAllowed(int ax, int ay, int bx, int by, int32_t& multiplier, int32_t& slope) const;
    int32_t Pass(const CRouteList& cells, int heading, float centrality, CRouteList& out);

    CAIMap* m_Map = nullptr;
    // The map's cells, row by row, read directly on every step tried.
    const SAICell* m_Cells = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_Class = 0;
    int m_Tolerance = 0;
    // The class's slope factors by height difference, looked up once per smoothing.
    const int32_t* m_Slope = nullptr;
    std::vector<SChainNode> m_Nodes;
};
