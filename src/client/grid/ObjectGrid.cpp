/*
 * Files counted references to objects in cells held row by row in one array. An object's cell
 * isn't recorded: it is worked out again from the object's stored local position, so while the
 * object is in the grid that position must change only through Move, or Remove looks in the wrong
 * cell and the old entry stays behind.
 */
#include "client/grid/ObjectGrid.h"

#include <algorithm>
#include <cmath>

uint32_t CObjectGrid::CellOf(float coordinate)
{
    // Far beyond any map (or not a number): no cell.
    if (!(std::fabs(coordinate) < 2.0e9f))
        return UINT32_MAX;
    const auto rounded = static_cast<int32_t>(std::lround(coordinate));
    // 40.4 rounds to 40 and gives cell 2; -3 becomes 4294967293 and gives cell 268435455, which
    // IsUsable turns down.
    return static_cast<uint32_t>(rounded) >> kCellShift;
}

CObjectGrid::Cell* CObjectGrid::UsableCell(uint32_t column, uint32_t row)
{
    return IsUsable(column, row) ? &m_Cells[row * m_AllocWidth + column] : nullptr;
}

void CObjectGrid::Move(CObject3D* object, const CVector& position)
{
    const uint32_t oldColumn = CellOf(object->m_LocalPosition.x);
    const uint32_t oldRow = CellOf(object->m_LocalPosition.y);
    const uint32_t newColumn = CellOf(position.x);
    const uint32_t newRow = CellOf(position.y);
    // Within one cell the entry is left alone, so an object that was never inserted stays out of
    // the grid here.
    if (oldColumn == newColumn && oldRow == newRow) {
        object->m_LocalPosition = position;
        return;
    }
    // The entry may hold the last count: Remove keeps the object alive while it leaves.
    Remove(object);
    // Set only after Remove, which finds the old cell from the old position.
    object->m_LocalPosition = position;
    if (Cell* cell = UsableCell(newColumn, newRow))
        cell->emplace_back(object);
}

void CObjectGrid::Remove(CObject3D* object)
{
    if (Cell* cell = UsableCell(CellOf(object->m_LocalPosition.x), CellOf(object->m_LocalPosition.y))) {
        CInstanceRef<CObject3D> keep(object);
        std::erase_if(*cell, [object](const CInstanceRef<CObject3D>& entry) { return entry.Get() == object; });
    }
}

void CObjectGrid::Insert(CObject3D* object)
{
    Remove(object);
    if (Cell* cell = UsableCell(CellOf(object->m_LocalPosition.x), CellOf(object->m_LocalPosition.y)))
        cell->emplace_back(object);
}

int CObjectGrid::Resize(int32_t width, int32_t height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == m_AllocWidth && height == m_AllocHeight)
        return 0;
    m_Cells.clear();
    m_Cells.shrink_to_fit();
    m_AllocWidth = width;
    m_AllocHeight = height;
    m_Cells.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return height;
}

void CObjectGrid::Clear()
{
    for (Cell& cell : m_Cells)
        cell.clear();
}

void CObjectGrid::Reset(int32_t width, int32_t height)
{
    Resize(1, 1);
    // On a grid that is already 1 by 1, Resize returns early and keeps the entries; this empties
    // them.
    Clear();
    SetUsableSize(width, height);
    Resize(width, height);
}

int CObjectGrid::CountEntries() const
{
    int count = 0;
    for (const Cell& cell : m_Cells)
        count += static_cast<int>(cell.size());
    return count;
}
