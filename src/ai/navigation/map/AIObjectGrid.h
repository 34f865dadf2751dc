// The server world's map objects and units sorted into blocks of 32 x 32 AI cells (16 x 16 world
// units), so that nearby units are found quickly. It is the only way in which an object's footprint
// enters or leaves the AI map: inserting, removing and moving an object lays, lifts and re-lays it.
// Each block also holds the span pool of its cells (see AIMapFootprints.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class CAIMap;
class CMapObject;
class CUnit;

// One obstacle span of a chain, in the pool of the block that holds its cell.
struct SSpanRecord {
    int16_t top = 0;
    int16_t bottom = 0;
    int8_t kind = 0;
    int8_t transparency = 0;
    // The next record of the chain, -1 at its end; for free records the next free one.
    int16_t next = -1;
};

// The 441 block offsets of -10..10 on both axes ordered by their gap distance from the centre block
// (how far the block lies from the centre block's edge), with the number of offsets within each
// distance. Shared by the radius query and the search for a free cell near a point.
class COffsetTable {
public:
    struct SOffset {
        int16_t dx, dy;
        float distance;
    };
    static const COffsetTable& Get();
    const std::vector<SOffset>& GetOffsets() const { return m_Offsets; }
    // The offsets within the smallest tabled distance that is at least t (441 beyond them all).
    int CountWithin(float t) const;

private:
    COffsetTable();
    std::vector<SOffset> m_Offsets;
    std::vector<float> m_Distances;
    std::vector<int> m_Counts;
};

class CAIObjectGrid {
public:
    static constexpr int kBlockCells = 32;
    static constexpr int kMaxPoolRecords = 32767;

    struct SBlock {
        std::vector<CMapObject*> objects;
        std::vector<CMapObject*> units;
        int32_t freeHead = -1;
        std::vector<SSpanRecord> pool;
    };

    // Sizes the grid to a map of width x height cells, dropping what it held.
    void Resize(int width, int height, CAIMap* map);
    void Clear() { Resize(0, 0, m_Map); }

    // Puts the object in at its position and lays its footprint; false (and not in the grid) when
    // the position's block lies outside or the footprint cannot be laid.
    bool Insert(CMapObject* object);
    // Lifts the footprint and takes the object out; false when it is not in its stored block.
    bool Remove(CMapObject* object);
    // Moves the object to the position with its footprint; on false it keeps its old place.
    bool Move(CMapObject* object, const CVector& position);
    // The units whose distance in x and y to the centre is below r, block by block outwards.
    void FindUnitsInRadius(const CVector& centre, std::vector<CUnit*>& out, float r) const;
    // Null outside the grid.
    const std::vector<CMapObject*>* GetBlockUnits(int blockX, int blockY) const;

    // The block holding a cell, null outside.
    SBlock* GetBlockOfCell(int column, int row);
    int GetBlocksPerRow() const { return m_BlocksX; }
    int GetBlocksPerColumn() const { return m_BlocksY; }

private:
    // The block of a cell by integer division toward zero; false when it lies outside.
    bool BlockOf(int column, int row, int& bx, int& by) const;
    SBlock& At(int bx, int by) { return m_Blocks[static_cast<size_t>(by * m_BlocksX + bx)]; }
    std::vector<CMapObject*>& ListOf(SBlock& block, CMapObject* object);

    int m_BlocksX = 0;
    int m_BlocksY = 0;
    std::vector<SBlock> m_Blocks;
    CAIMap* m_Map = nullptr;
};
