// A coarse grid of the client world's objects over the map, so that drawing and the queries near a
// point visit only the cells around it. A cell is 16 by 16 world units and holds counted references;
// an object is in at most one cell, the cell of its position when that lies inside the usable part.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/Object3D.h"

class CObjectGrid {
public:
    using Cell = std::vector<CInstanceRef<CObject3D>>;
    static constexpr int kCellShift = 4; // 16 world units a cell

    CObjectGrid() { Resize(1, 1); }
    ~CObjectGrid() { Resize(1, 1); }
    CObjectGrid(const CObjectGrid&) = delete;
    CObjectGrid& operator=(const CObjectGrid&) = delete;

    // The cell index of a coordinate: rounded to the nearest integer, taken as unsigned, so that a
    // negative coordinate lands far outside any grid.
    static uint32_t CellOf(float coordinate);

    // Places the object at the new position and keeps its cell up to date.
    void Move(CObject3D* object, const CVector& position);
    // Takes the object out of the cell of its position (every entry of it there).
    void Remove(CObject3D* object);
    // Puts the object into the cell of its position, once, when that cell is usable.
    void Insert(CObject3D* object);
    // Reallocates (dropping every reference) when the allocation differs; answers the rows set, 0
    // when nothing changed.
    int Resize(int32_t width, int32_t height);
    // Lets go of every object; the cells stay.
    void Clear();
    // Resizes to 1 x 1 (dropping everything), then to the usable size given.
    void Reset(int32_t width, int32_t height);

    // The usable size; moves outside it leave an object in no cell.
    void SetUsableSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetAllocatedWidth() const { return m_AllocWidth; }
    int32_t GetAllocatedHeight() const { return m_AllocHeight; }
    bool IsUsable(uint32_t column, uint32_t row) const
    {
        return column < static_cast<uint32_t>(m_Width) && row < static_cast<uint32_t>(m_Height) &&
               column < static_cast<uint32_t>(m_AllocWidth) && row < static_cast<uint32_t>(m_AllocHeight);
    }
    // The cell; the caller keeps to the allocation.
    const Cell& GetCell(uint32_t column, uint32_t row) const { return m_Cells[row * m_AllocWidth + column]; }
    // Every reference held, over all cells.
    int CountEntries() const;

    // The cells last scanned: first column, first row, last column, last row, current column, row.
    uint32_t scanWindow[6] = {};

private:
    Cell* UsableCell(uint32_t column, uint32_t row);

    std::vector<Cell> m_Cells;
    int32_t m_AllocWidth = 0;
    int32_t m_AllocHeight = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
