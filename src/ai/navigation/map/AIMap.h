// The server world's map of the current zone for the AI: a grid of cells half a world unit square
// that records for every cell how each of the eight movement classes may pass it, the ground height,
// the water depth, the tile type, the obstacle spans that objects stand on it and the stamps that
// units leave around them. Path finding, line of sight, perception and the placement of units read it.
//
// The operations are spread over files by theme: AIMap.cpp (cells, loading, point queries),
// AIMapPassability.cpp (values, slopes, recalculation), AIMapFootprints.cpp (spans, floors, unit
// stamps) and AIMapSight.cpp (line of sight).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/navigation/map/AICell.h"
#include "ai/navigation/map/AIObjectGrid.h"
#include "ai/navigation/map/CellSet.h"
#include "ai/navigation/map/StampStore.h"
#include "ai/navigation/path/AIGraph.h"
#include "ai/navigation/path/AIWindowSearch.h"
#include "ai/navigation/path/PathSmoother.h"
#include "ai/navigation/map/AIPerceptionContext.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class CMapObject;
class CMappedResource;
class CUnit;
class CVisibleCellGrid;
class CUnitPath;

// What the passability of one cell for one class was computed from.
struct SCellWork {
    int32_t bottom = 0;
    int32_t top = 0;
    int32_t speed = 0;
    int32_t cost = 0;
    int32_t wadingLimit = 0;
    uint8_t doubledCost = 0;
};

// How often the expensive queries ran, for the AI's benchmarks and probes.
struct SAIMapCounters {
    uint64_t pathRequests = 0;
    uint64_t visibilityTests = 0;
};

// The unit an object is for the AI (class id 80), else null.
CUnit* AsAIUnit(CMapObject* object);

class CAIMap {
public:
    static constexpr uint32_t kDescriptorMagic = 0xCE4AF672;
    static constexpr uint32_t kSectorMagic = 0xCF4BF774;
    static constexpr int kSectorCells = 64;
    // The coarse graph holds at most 256 blocks of 8 cells a side, so larger maps are refused.
    static constexpr int kMaxSectorsPerSide = 32;
    static constexpr int kMaxSpanHeight = 1020;

    // The step-cost tables, indexed by passability value.
    static const int32_t kNormalCost[16];
    static const int32_t kFlatCost[16];
    static const int32_t kSpeedFactor[16];

    CAIMap();
    ~CAIMap();
    CAIMap(const CAIMap&) = delete;
    CAIMap& operator=(const CAIMap&) = delete;

    // Drops everything and starts again empty.
    void Clear();
    // 1 when loaded; 0 when the archive cannot be opened (nothing reported); other failures go to
    // the fatal reporter, whose result is returned.
    int Load(const char* path);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsLive() const { return m_Live; }
    void SetLive(bool live) { m_Live = live; }
    bool IsUpdateOpen() const { return m_UpdateOpen; }
    float GetHeightFactor() const { return m_HeightFactor; }
    bool InMap(int column, int row) const { return column >= 0 && row >= 0 && column < m_Width && row < m_Height; }

    SAICell& Cell(int column, int row) { return m_Cells[Index(column, row)]; }
    const SAICell& Cell(int column, int row) const { return m_Cells[Index(column, row)]; }
    uint32_t& Surface(int column, int row) { return m_Surface[Index(column, row)]; }
    uint32_t Surface(int column, int row) const { return m_Surface[Index(column, row)]; }
    uint8_t& Scratch(int column, int row) { return m_Scratch[Index(column, row)]; }
    uint8_t Standing(int column, int row) const { return m_Standing[Index(column, row)]; }
    int GetPassability(int k, int column, int row) const { return aimap::GetNibble(Cell(column, row).passability, k); }
    const STileType& GetTileTypeRecord(int type) const { return m_TileTypes[static_cast<size_t>(type & 15)]; }

    // Point queries (cells, loading and tile types).
    float GetCellHeight(int column, int row) const;
    float GetSurfaceHeight(const CVector& point) const;
    bool IsWater(const CVector& point) const;
    int GetTileType(const CVector& point) const;
    const STileType& GetTileRecord(const CVector& point) const;
    float GetSteepness(const CVector& point) const;

    // Passability, slopes and step costs.
    void BeginUpdate();
    void EndUpdate();
    void RecalcRegion(int x0, int x1, int y0, int y1);
    int ComputeCellValue(SCellWork& work, int k, int clearance, int column, int row) const;
    bool IsPassable(int k, const CVector& point) const;
    bool IsUnitPassable(CUnit* unit) const;
    bool HasFreeNeighbour(CUnit* unit) const;
    bool FindNearestFreePoint(CUnit* unit, const CVector& start, CVector& target);
    bool IsGoodStandingCell(CUnit* unit) const;
    // The slope entry of a height difference (target - source) for a class; the steep table for 0.
    int32_t GetSlope(int k, int dh) const;
    const int32_t* GetSlopeTable(int k) const;
    int GetClearance(int k) const;
    // The changed rectangle collected while an update is open.
    void GetChangedRect(int& x0, int& x1, int& y0, int& y1) const;
    // A recalculation of the whole map depends only on the cells' heights, water and surface words,
    // the span pools, the tile types and the height factor: every zone load of the same zone repeats
    // the same one. The process keeps the last few, and a whole-map recalculation whose inputs equal
    // a kept one's in every value takes its result (AIMapRecalcCache.cpp). Off, every recalculation
    // is computed afresh; the count says how many results were taken.
    static void SetRecalcCacheEnabled(bool enabled);
    static uint64_t GetRecalcCacheHits();

    // Footprints and unit stamps.
    bool StampObject(CMapObject* object, bool erase);
    // The same as lifting the object's stamp and laying it again where it stands, for an object
    // that moved and stayed in its cell (the object grid's Move); false when it is no unit.
    bool RestampInCell(CMapObject* object);
    bool AddAreaMark(const CCellSet& set);
    bool RemoveAreaMark(const CCellSet& set);
    bool HasAreaMark(int column, int row) const;
    bool IsInAreaMark(const CVector& point) const;
    bool CanUnitStand(CMapObject* object, int column, int row, int& reason) const;
    bool CanUnitStep(CUnit* unit, int column, int row, int& reason) const;
    bool CanUnitStandAt(CMapObject* object, const CVector& point);
    CUnit* FindBlockingUnit(CUnit* unit, const CVector& point);
    void CopyStandingStamps(const CVector& point, bool add);
    int GetClassTolerance(int k) const;
    int GetUnitTolerance(CUnit* unit) const;
    // The spans of a cell, inline or chained, in chain order; false when it holds none.
    struct SSpan {
        int32_t top, bottom, kind, transparency;
    };
    int GetSpans(int column, int row, SSpan* out, int capacity) const;
    // Saved values of cells under raised floors.
    uint16_t GetSavedHeight(int column, int row) const;
    void RestoreSavedCell(int column, int row);

    // Line of sight.
    float GetVisibility(const CVector& from, const CVector& to) const;
    float GetMaxRise(const CVector& from, const CVector& to) const;
    void MarkVisibleCells(const CVector& eye, float radius, const CVector& direction, float cosine, float offset,
                          CVisibleCellGrid& grid) const;
    // Whether the point is hidden from open view: most directions closed close by (AIMapCover.cpp).
    bool IsInCover(const CVector& point) const;

    // The orientation is changed while the object is out of the grid, so its footprint follows.
    void SetObjectOrientation(CMapObject* object, const CQuaternion& orientation);

    // The region of the coarse graph that most door cells reachable from the cell belong to; 0 when
    // none is known.
    int GetDominantRegion(int k, int column, int row);

    CAIObjectGrid& GetObjectGrid() { return m_ObjectGrid; }
    const SAIMapCounters& GetCounters() const { return m_Counters; }
    // The zone's perception events and visibility maps; emptied by every load.
    CAIPerceptionContext& GetPerceptionContext() { return m_PerceptionContext; }
    CAIGraph& GetGraph() { return m_Graph; }
    CAIWindowSearch& GetForwardEngine() { return m_Engines[0]; }
    CAIWindowSearch& GetReverseEngine() { return m_Engines[1]; }
    // The step costs of a class: the normal cost table and the class's slope table.
    void GetStepCostView(int k, SStepCostView& view) const;

    // Path finding (AIMapPath.cpp). Max length bounds the coarse route in world units; the goal
    // radius is where the search for a substitute goal starts.
    bool FindPath(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius);
    // The same search for a question that reads only the answer, the goal and the incomplete flag
    // (whether and where the unit could get): they are FindPath's, but the cells are left as the
    // search found them (not smoothed, no smoothing cost) and no stretch is handed out.
    bool FindPathEnd(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius);
    bool NextPathSegment(CUnit* unit, CUnitPath& path);
    void StartPathSegment(CUnit* unit, CUnitPath& path);
    void AnnotateRoute(CUnit* unit, CRouteList& route) const;
    // The goal in world units in, in cell coordinates out.
    bool AdjustGoal(CUnit* unit, CVector& point, bool region, float radius);
    bool FindShortPath(CUnit* unit, int sx, int sy, int gx, int gy, CRouteList& cells);
    bool FindLongPath(CUnit* unit, int sx, int sy, int gx, int gy, CUnitPath& path, bool retry, int limit);
    // The server world's tick counter, which stamps the stretches handed out.
    void SetWorldTick(int32_t tick) { m_WorldTick = tick; }
    // The first 4096 bytes of "normal.dat" read by the last load; nothing reads them.
    static const uint8_t* GetNormalTable();

    // What a walking unit meets at the next point of its route (AIMapFootprints.cpp): nothing, a
    // unit to wait for (its stamp lies in the moving-unit values: it walks) or a unit to go round
    // (its stamp lies in the standing-unit field: it stands still). The unit that the walker is
    // going round already (or none) is left out.
    enum class StepAnswer { Free, Wait, Reroute };
    StepAnswer CheckStep(CUnit* unit, const CVector& point, CUnit* passing, CUnit*& blocker);
    // Whether the unit stands clear of the other's stamp by at least the margin (world units).
    bool IsClearOf(CUnit* unit, CUnit* other, float margin) const;
    // Whether an obstacle laid after the route was planned blocks the cell of the point for the
    // unit's class (AIMapPassability.cpp).
    // Only a cell of the route counts (the point's own or one within a rounding's drift of it): the
    // route was planned through passable cells.
    bool IsOccluded(CUnit* unit, const CVector& point, const CRouteList& route) const;
    // How often a path may be re-routed round occluders before the unit walks on regardless.
    static constexpr int kOccluderReplanLimit = 3;
    // The local search round an obstacle on the unit's route (AIMapPath.cpp): a short search from
    // the unit to the first cell of the route past the obstacle where it may stand, which replaces
    // the route up to there. False when there is no such cell within one search window or no way
    // to it; the path is then unchanged but for its incomplete flag.
    bool FindDetour(CUnit* unit, const CVector& obstacle, CUnitPath& path);

private:
    // Calls f(top, bottom, kind, transparency) for the cell's inline span or each span of its chain
    // in chain order. A chain walk never takes more steps than its pool has records.
    template <class F>
    void ForEachSpan(int column, int row, F&& f) const
    {
        const uint32_t word = Surface(column, row);
        if (word & aimap::kNoSpanBit)
            return;
        if (!(word & aimap::kChainBit)) {
            f(static_cast<int>((word >> 12) & 0x3FF), static_cast<int>(word >> 22), static_cast<int>((word >> 9) & 7),
              static_cast<int>((word >> 5) & 3));
            return;
        }
        const CAIObjectGrid::SBlock* block = const_cast<CAIObjectGrid&>(m_ObjectGrid).GetBlockOfCell(column, row);
        if (block == nullptr)
            return;
        const size_t count = block->pool.size();
        size_t i = (word >> 9) & 0xFFFFF;
        for (size_t steps = 0; i < count && steps < count; ++steps) {
            const SSpanRecord& span = block->pool[i];
            f(static_cast<int>(span.top), static_cast<int>(span.bottom), static_cast<int>(span.kind),
              static_cast<int>(span.transparency));
            if (span.next < 0)
                break;
            i = static_cast<size_t>(span.next);
        }
    }
    size_t Index(int column, int row) const { return static_cast<size_t>(row) * static_cast<size_t>(m_Width) + column; }
    void Resize(int width, int height);
    void BuildSlopeTables();
    void BuildTilePassability();
    bool ReadTileTypes(CMappedResource& info);
    bool ReadNormalTable(CMappedResource& info);
    void ReadSector(const uint8_t* data, uint8_t flags, int sx, int sy, float heightScale, int tileLimit,
                    const std::vector<uint8_t>& tileTypes, const std::vector<int32_t>& materialKinds);
    int TileTypeOf(uint32_t index, int tileLimit, const std::vector<uint8_t>& tileTypes) const;
    // After a recalculation of a live map: the coarse graph follows the changed cells.
    void RebuildGraph(int x0, int x1, int y0, int y1);
    // The unit's movement class and cell; false for a class outside 0..7 or a cell outside the map.
    bool UnitCell(CUnit* unit, int& k, int& column, int& row) const;
    void GrowChanged(int x0, int x1, int y0, int y1);
    void MarkChanged(int x0, int x1, int y0, int y1);
    void RecalcSlopes(int x0, int x1, int y0, int y1);
    void ApplyNeighbourhood(int k, int x0, int x1, int y0, int y1);
    // The whole map's recalculation from the kept results (true), or kept after it was computed.
    bool TakeKeptRecalculation();
    void KeepRecalculation();
    int SlopeLimit(const std::vector<int32_t>& table) const;

    // Spans (AIMapFootprints.cpp).
    bool LaySpan(int column, int row, const CCellSet::SEntry& item);
    bool LiftSpan(int column, int row, const CCellSet::SEntry& item);
    bool LayFloor(const CCellSet::SEntry& item);
    void LiftFloor(const CCellSet::SEntry& item);
    bool ApplyObstacles(const CCellSet& set, bool erase);
    void ApplyFloors(const CCellSet& set, bool erase);
    void CollectBodyParts(CMapObject* object);
    void SampleBox(const CVector corners[8], const CQuaternion& orientation, const CVector& place, uint8_t kind,
                   uint8_t transparency, CCellSet& set);
    float GetGroundUnder(const CVector& point) const;
    // A unit's stamp laid where it stands, lifted, or laid again in the same cell.
    enum class StampStep { Lay, Lift, Relay };
    bool StampUnit(CUnit* unit, StampStep step);
    // The cover test itself, without the kept answers.
    bool TestCover(const CVector& point) const;
    void RecalcAround(const CCellSet::SBounds& bounds, bool keepLive);
    CStampStore& StoreOf(CUnit* unit);

    // FindPath's search; without the route wanted, the smoothing and the first stretch are left out.
    bool SearchPath(CUnit* unit, const CVector& target, CUnitPath& path, float maxLength, float goalRadius, bool route);
    bool TracePath(int x, int y, CRouteList& cells, int bound);
    int ClearDirectionsAround(const std::vector<SBlockPos>& route);

    bool m_Loaded = false;
    int32_t m_WorldTick = 0;
    CAIGraph m_Graph;
    CAIWindowSearch m_Engines[2];
    CPathSmoother m_Smoother;
    bool m_UpdateOpen = false;
    bool m_Live = false;
    int32_t m_Changed[4] = {10000, 0, 10000, 0};
    std::vector<int32_t> m_Slope;
    std::vector<int32_t> m_Steep;
    std::vector<STileType> m_TileTypes;
    std::unordered_map<int32_t, uint32_t> m_SavedCells;
    float m_HeightFactor = 1.0f;
    CAIObjectGrid m_ObjectGrid;
    CAIPerceptionContext m_PerceptionContext;
    mutable SAIMapCounters m_Counters;
    // Changes with every change of what lines of sight cross: the ground's heights, the obstacle
    // spans and the map itself.
    uint32_t m_SightGeneration = 0;
    // The cover test's answers by point: frightened units ask it where they stand every tick.
    struct SCoverAnswer {
        float x = 0.0f;
        float y = 0.0f;
        uint32_t generation = 0;
        bool valid = false;
        bool covered = false;
    };
    mutable std::array<SCoverAnswer, 512> m_CoverAnswers{};
    CCellSet m_ObstacleSet;
    CCellSet m_FloorSet;
    std::vector<uint8_t> m_Standing;
    CStampStore m_MovingStamps;
    CStampStore m_StandingStamps;
    int m_Width = 0;
    int m_Height = 0;
    std::vector<SAICell> m_Cells;
    std::vector<uint32_t> m_Surface;
    std::vector<uint8_t> m_Scratch;
    // The units near a walking unit's next point, kept so that the walk of every unit allocates nothing.
    std::vector<CUnit*> m_NearUnits;
};
