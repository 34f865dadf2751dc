// The coarse layer of the path finder: the AI map divided into blocks of 8 x 8 cells with, for each
// of the eight movement classes, one door cell per block, the cost of the link from each block to
// each of its eight neighbours, and the connected region each block belongs to. Long paths first
// find a route of blocks here, then search cell by cell from door cell to door cell.
//
// Stream body (little-endian): int32 width, int32 height (blocks, 1..256), then for class 0..7 and
// row 0..height-1: the row's links (width x 8 int16, direction d at d - 1, -1 = none), its door bytes
// (width x uint8, x in the low nibble, y in the high one) and its region ids (width x int16).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ai/navigation/path/AIWindowSearch.h"

class CAIMap;
class CDataStream;

struct SBlockPos {
    int16_t x = 0;
    int16_t y = 0;
    bool operator==(const SBlockPos&) const = default;
};
struct SExcludedBlock {
    int32_t x = 0;
    int32_t y = 0;
};

class CAIGraph {
public:
    static constexpr int kMaxBlocks = 256;
    static constexpr int kClasses = 8;

    struct SDoorDistance {
        int bx, by;
        int32_t distance;
    };
    // The doors of the 3 x 3 blocks around a cell that a search from it reaches, row by row.
    struct SDoorDistances {
        int count = 0;
        SDoorDistance doors[9];
        const SDoorDistance* begin() const { return doors; }
        const SDoorDistance* end() const { return doors + count; }
        bool empty() const { return count == 0; }
    };

    CAIGraph();
    void Allocate(CAIMap* map);
    bool Load(CDataStream& stream);
    void Save(CDataStream& stream) const;
    void Build(CAIMap* map, int bx0, int bx1, int by0, int by1);
    bool FindBlockPath(int k, int sx, int sy, int gx, int gy, std::vector<SBlockPos>& out,
                       const std::vector<SExcludedBlock>& exclusions);
    int16_t GetDominantRegion(int k, int x, int y);
    bool IsCellInRegion(int k, int x, int y, int16_t region);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int16_t GetLink(int k, int bx, int by, int d) const { return m_Links[k][Index(bx, by) * 8 + d - 1]; }
    uint8_t GetDoor(int k, int bx, int by) const { return m_Doors[k][Index(bx, by)]; }
    int16_t GetRegion(int k, int bx, int by) const { return m_Regions[k][Index(bx, by)]; }
    // The door cell of a block in map cells.
    void GetDoorCell(int k, int bx, int by, int& x, int& y) const;
    // The door distances around a cell (forward or reverse costs). Units are no obstacle to these
    // searches, so the answer depends only on the cells' passability and heights and on the doors:
    // it is kept until the map says that cells changed (ForgetCellSearches) or the doors change.
    // So are the cells and doors from which a cell can be reached, for the region test.
    const SDoorDistances& CollectDoorDistances(int k, int x, int y, bool reverse);
    void ForgetCellSearches()
    {
        m_DoorCache.clear();
        m_ReachCache.clear();
    }

private:
    struct SNode {
        int32_t cost = aipath::kUnreached;
        int32_t next = -1;
        int32_t prev = -1;
        int16_t x = 0;
        int16_t y = 0;
        int32_t from = 0;
        uint8_t closed = 0;
        uint8_t open = 0;
    };
    struct SSearch {
        std::vector<SNode> nodes;
        int32_t buckets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        // The last node of each bucket.
        int32_t tails[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int32_t closedHead = -1;
        int32_t best = -1;
        const int16_t* links = nullptr;
    };

    size_t Index(int bx, int by) const { return static_cast<size_t>(by) * static_cast<size_t>(m_Width) + bx; }
    void Resize(int width, int height);
    void ChooseDoorCell(int k, int bx, int by);
    bool IsGoodDoorCell(int k, int bx, int by, int x, int y);
    void ComputeLinks(int k, int bx, int by);
    void FinishLinks();
    void LabelRegions();
    void ResetSearch(SSearch& search);
    void StartSearch(SSearch& search, int k);
    void Unlink(SSearch& search, int32_t index);
    void InsertOpen(SSearch& search, int32_t index);
    void PickBest(SSearch& search);
    void ExpandSearch(SSearch& search);
    bool SeedSearch(SSearch& search, int k, int x, int y, bool reverse);
    void WalkSearch(const SSearch& search, int32_t index, std::vector<SBlockPos>& out) const;
    void CleanSearch(SSearch& search);

    CAIMap* m_Map = nullptr;
    int m_Width = 1;
    int m_Height = 1;
    std::vector<int16_t> m_Links[kClasses];
    std::vector<uint8_t> m_Doors[kClasses];
    std::vector<int16_t> m_Regions[kClasses];
    SSearch m_Forward;
    SSearch m_Backward;
    CAIWindowSearch m_Window;
    // What a search from the goal side reaches from a cell: the 24 x 24 cells of the 3 x 3 blocks
    // around it (row by row) and the listed blocks whose doors it reaches (bit i for the i-th).
    struct SReach {
        static constexpr int kCells = 3 * 8 * 3 * 8;
        uint64_t cells[kCells / 64] = {};
        uint32_t doors = 0;
        bool Has(int i) const { return (cells[i / 64] >> (i % 64)) & 1u; }
        void Set(int i) { cells[i / 64] |= uint64_t{1} << (i % 64); }
    };
    const SReach* ReachFrom(int k, int x, int y, int bx, int by);
    static uint64_t DoorKey(int k, int x, int y, bool reverse)
    {
        return (static_cast<uint64_t>(k) << 49) | (static_cast<uint64_t>(reverse) << 48) |
               (static_cast<uint64_t>(x) << 24) | static_cast<uint64_t>(y);
    }

    // A bound on the memory of each cache: a zone's units ask from far fewer cells than this between
    // changes of the map.
    static constexpr size_t kMaxCachedSearches = 16384;
    SDoorDistances m_Distances;
    std::unordered_map<uint64_t, SDoorDistances> m_DoorCache;
    SReach m_Reach;
    std::unordered_map<uint64_t, SReach> m_ReachCache;
};
