// A byte grid of AI map cells around a point, marked 1 where an eye sees the cell. It grows to
// cover whatever squares it is asked to, keeping its marks.
#pragma once
#include <cstdint>
#include <vector>

class CDataStream;

class CVisibleCellGrid {
public:
    static constexpr int32_t kEmptyOrigin = 2147483647;
    // A stored grid larger than this many cells a side is damaged (no sight reaches that far).
    static constexpr int32_t kMaxSide = 4096;

    CVisibleCellGrid() { Reset(); }
    void Reset();
    // Makes the grid cover columns x - c .. x + c and rows y - c .. y + c.
    void Cover(int32_t x, int32_t y, int32_t c);
    void Mark(int32_t column, int32_t row);
    // 0 outside the grid.
    uint8_t Get(int32_t column, int32_t row) const;
    void Save(CDataStream& stream) const;
    // False (the grid unchanged) when the stream is short or its sizes are out of range.
    bool Load(CDataStream& stream);

    int32_t GetOriginX() const { return m_OriginX; }
    int32_t GetOriginY() const { return m_OriginY; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

private:
    int32_t m_OriginX = kEmptyOrigin;
    int32_t m_OriginY = 0;
    int32_t m_Width = 1;
    int32_t m_Height = 1;
    std::vector<uint8_t> m_Cells;
};
