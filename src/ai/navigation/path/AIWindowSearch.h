// The cell-level search of the path finder: Dijkstra over a window of 34 x 34 AI map cells, of
// which the inner 32 x 32 can be entered. The coarse graph runs it inside small cell rectangles (door
// cells, links between blocks); the path finder runs one engine from the start and one from the
// goal for short paths, and slides one engine along the coarse route for long ones.
//
// Directions 1..8 are the neighbours (0, -1), (-1, -1), (-1, 0), (-1, +1), (0, +1), (+1, +1),
// (+1, 0), (+1, -1); a node's came-from direction points to the neighbour its cost came from.
#pragma once
#include <array>
#include <climits>
#include <cstdint>

#include "ai/navigation/map/AICell.h"
#include "world/motion/PathGoal.h"

class CAIMap;
class CUnit;

// What a search charges: cost multipliers by passability value, slope factors by height difference
// (target - source, negative = too steep), the nibble of the class, and the smoothing weights.
struct SStepCostView {
    const int32_t* multipliers = nullptr;
    const int32_t* slope = nullptr;
    int shift = 0;
    float weights[3] = {0.1f, 10.0f, 0.1f};
};

namespace aipath {
constexpr int32_t kUnreached = INT32_MAX;
constexpr int kDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
inline int Opposite(int d)
{
    return d == 0 ? 0 : ((d + 3) % 8) + 1;
}
// The direction of a step of at most one cell on each axis; 0 for none.
int DirectionOf(int dx, int dy);
// |dx - dy| + (min(dx, dy) x 1448) >> 10.
int OctileDistance(int x1, int y1, int x2, int y2);
} // namespace aipath

class CAIWindowSearch {
public:
    static constexpr int kSize = 34;

    CAIWindowSearch() = default;
    // The node pointer points into the object's own stores, so a copy points into its own.
    CAIWindowSearch(const CAIWindowSearch& other);
    CAIWindowSearch& operator=(const CAIWindowSearch& other);

    void Init(CAIMap* map, bool reverse);
    bool BeginForClass(int movementClass, int x0, int y0, int x1, int y1, int startX, int startY);
    bool BeginInRect(int x0, int y0, int x1, int y1, int startX, int startY);
    bool BeginForUnit(CUnit* unit, int startX, int startY, int endX, int endY);
    // One expansion of the best open node; false when there is none.
    bool Expand();
    void Run();
    bool RunUntil(int x, int y);
    // Expands until every listed cell is closed or nothing is left open. A closed cost is final, so
    // the listed cells' distances are those that a run to exhaustion gives.
    void RunUntilClosed(const int* xs, const int* ys, int count);
    int32_t GetDistance(int x, int y) const;
    bool IsClosed(int x, int y) const { return GetDistance(x, y) != aipath::kUnreached; }
    // False (cost unreached) when there is no best node.
    bool GetBest(int& x, int& y, int32_t& cost) const;
    void WalkBack(int x, int y, CRouteList& out) const;
    bool Slide(int startX, int startY, int endX, int endY, bool reclose);
    void CommitDirections();
    // For a search that units must not hinder: the stamp test passes every cell, as if the stamps
    // of the window were lifted for the search (no value exceeds the tolerance).
    void IgnoreStamps() { m_Tolerance = UINT8_MAX; }
    void End();

    bool IsRunning() const { return m_Running; }
    int GetOriginX() const { return m_OriginX; }
    int GetOriginY() const { return m_OriginY; }
    SStepCostView& GetView() { return m_View; }
    void SetView(const SStepCostView& view, int movementClass, int tolerance);

private:
    struct SNode {
        int32_t cost = aipath::kUnreached;
        int16_t next = -1;
        int16_t prev = -1;
        int16_t x = 0;
        int16_t y = 0;
        uint8_t enterable = 1;
        uint8_t closed = 0;
        uint8_t from = 0;
        uint8_t open = 0;
    };
    static int Index(int wx, int wy) { return wy * kSize + wx; }
    bool PlaceWindow(int sx, int sy, int ex, int ey, int& ox, int& oy) const;
    void Start(int startX, int startY);
    int32_t StepCost(const SNode& from, const SNode& to, int base) const;
    // The neighbours of an inner node of a window that lies wholly inside the map: the cells are
    // reached without bounds tests and the current cell is read once.
    template <bool kReverse>
    void RelaxInside(int index, const SNode& node);
    void Relax(const SNode& node);
    void Unlink(int index);
    void InsertOpen(int index);
    // Files the node just after the last node of lower cost at or before `after` in its bucket.
    void InsertOpen(int index, int after);
    // Files a node whose cost fell, or that was not open.
    void Requeue(int index);
    void ClearBuckets();
    void PushClosed(int index);
    void PickBest();
    // The cost key of a bucket's head (cost x 4 + bucket; above every key when the bucket is empty).
    void SetHeadKey(int bucket, int head)
    {
        m_HeadKeys[bucket] = head >= 0 ? (static_cast<uint64_t>(m_Nodes[static_cast<size_t>(head)].cost) << 2) |
                                             static_cast<uint64_t>(bucket)
                                       : UINT64_MAX;
    }
    // Resets every node that the search touched: those closed, those open and the best.
    void ResetTouched();
    bool InWindow(int x, int y, int& index) const;
    // The row starts of the map's cells under the window (null for rows outside the map).
    void FillRows();
    const SAICell* CellAt(int wx, int wy) const
    {
        const int x = m_OriginX + wx;
        const SAICell* row = m_Rows[static_cast<size_t>(wy)];
        return row != nullptr && x >= 0 && x < m_MapWidth ? row + x : nullptr;
    }

    using CNodes = std::array<SNode, kSize * kSize>;
    bool m_Running = false;
    // Two windows of nodes: the search runs on one while the other is kept fresh, so that a slide
    // copies the reached nodes into the fresh one and swaps them instead of copying whole windows.
    std::array<CNodes, 2> m_Stores;
    SNode* m_Nodes = m_Stores[0].data();
    SNode* m_Spare = m_Stores[1].data();
    CAIMap* m_Map = nullptr;
    std::array<const SAICell*, kSize> m_Rows{};
    int m_MapWidth = 0;
    // The whole window lies inside the map: every row start is set and every column is a cell.
    bool m_Inside = false;
    int m_ClosedHead = -1;
    int m_Buckets[4] = {-1, -1, -1, -1};
    // The last node of each bucket.
    int m_Tails[4] = {-1, -1, -1, -1};
    // The cost key of each bucket's head, kept with the heads so that the best is found without
    // reading the heads' nodes.
    uint64_t m_HeadKeys[4] = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
    int m_Best = -1;
    int m_OriginX = 0;
    int m_OriginY = 0;
    int32_t m_Current = 0;
    SStepCostView m_View;
    int m_Class = -1;
    bool m_Reverse = false;
    int m_Tolerance = 0;
};
