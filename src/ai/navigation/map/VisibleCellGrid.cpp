/*
 * Keeps a row-major byte buffer for a rectangle of map cells and enlarges it when a new square has
 * to fit. Cover sizes the rectangle and must come before Mark, which ignores cells outside it. An
 * origin x of kEmptyOrigin is the one sign that nothing is covered yet; Cover, Mark and Get test
 * it. Save and Load carry the origin, the sizes and then the bytes in the same order.
 */
#include "ai/navigation/map/VisibleCellGrid.h"

#include <algorithm>

#include "core/streams/DataStream.h"

void CVisibleCellGrid::Reset()
{
    // One cell stays allocated while the grid is empty, so Save writes sizes of 1 x 1, which Load
    // accepts.
    m_OriginX = kEmptyOrigin;
    m_OriginY = 0;
    m_Width = 1;
    m_Height = 1;
    m_Cells.assign(1, 0);
}

void CVisibleCellGrid::Cover(int32_t x, int32_t y, int32_t c)
{
    // At most 2047, so the first square has a side of at most 4095 and stays within kMaxSide.
    c = std::clamp(c, 0, kMaxSide / 2 - 1);
    if (m_OriginX == kEmptyOrigin) {
        m_Width = m_Height = 2 * c + 1;
        m_Cells.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), 0);
        m_OriginX = x - c;
        m_OriginY = y - c;
        return;
    }
    const int64_t minX = std::min<int64_t>(m_OriginX, int64_t{x} - c);
    const int64_t minY = std::min<int64_t>(m_OriginY, int64_t{y} - c);
    const int64_t maxX = std::max<int64_t>(int64_t{m_OriginX} + m_Width - 1, int64_t{x} + c);
    const int64_t maxY = std::max<int64_t>(int64_t{m_OriginY} + m_Height - 1, int64_t{y} + c);
    if (minX == m_OriginX && minY == m_OriginY && maxX == m_OriginX + m_Width - 1 && maxY == m_OriginY + m_Height - 1)
        return;
    // The grid becomes a square of the longer span, anchored at the lowest corner. A 5 x 5 grid at
    // (10, 10) asked to cover (16, 12) with c = 2 spans columns 10 to 18 and rows 10 to 14, so it
    // becomes 9 x 9. Marks beyond the size limit are not carried over.
    const int32_t side = static_cast<int32_t>(std::min<int64_t>(std::max(maxX - minX + 1, maxY - minY + 1), kMaxSide));
    std::vector<uint8_t> cells(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    for (int32_t r = 0; r < m_Height; ++r)
        for (int32_t q = 0; q < m_Width; ++q) {
            const int64_t nx = m_OriginX + q - minX;
            const int64_t ny = m_OriginY + r - minY;
            if (nx < side && ny < side)
                cells[static_cast<size_t>(ny * side + nx)] = m_Cells[static_cast<size_t>(r * m_Width + q)];
        }
    m_Cells.swap(cells);
    m_Width = m_Height = side;
    m_OriginX = static_cast<int32_t>(minX);
    m_OriginY = static_cast<int32_t>(minY);
}

void CVisibleCellGrid::Mark(int32_t column, int32_t row)
{
    // Taken in 64 bits, since the difference of two 32-bit coordinates can overflow.
    const int64_t x = int64_t{column} - m_OriginX;
    const int64_t y = int64_t{row} - m_OriginY;
    if (m_OriginX != kEmptyOrigin && x >= 0 && y >= 0 && x < m_Width && y < m_Height)
        m_Cells[static_cast<size_t>(y * m_Width + x)] = 1;
}

uint8_t CVisibleCellGrid::Get(int32_t column, int32_t row) const
{
    const int64_t x = int64_t{column} - m_OriginX;
    const int64_t y = int64_t{row} - m_OriginY;
    if (m_OriginX == kEmptyOrigin || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    return m_Cells[static_cast<size_t>(y * m_Width + x)];
}

void CVisibleCellGrid::Save(CDataStream& stream) const
{
    stream.WriteInt32(m_OriginX);
    stream.WriteInt32(m_OriginY);
    stream.WriteInt32(m_Width);
    stream.WriteInt32(m_Height);
    stream.Write(m_Cells.data(), static_cast<int>(m_Cells.size()));
}

bool CVisibleCellGrid::Load(CDataStream& stream)
{
    const int32_t originX = stream.ReadInt32();
    const int32_t originY = stream.ReadInt32();
    const int32_t width = stream.ReadInt32();
    const int32_t height = stream.ReadInt32();
    if (!stream.IsOk() || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Tested before the buffer is allocated, so sizes the stream cannot back cost no memory.
    if (stream.GetRemaining() < 0 || static_cast<size_t>(stream.GetRemaining()) < count)
        return false;
    std::vector<uint8_t> cells(count);
    if (stream.Read(cells.data(), static_cast<int>(count)) != static_cast<int>(count))
        return false;
    m_OriginX = originX;
    m_OriginY = originY;
    m_Width = width;
    m_Height = height;
    m_Cells.swap(cells);
    return true;
}
