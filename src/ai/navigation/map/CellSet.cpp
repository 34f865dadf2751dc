/*
 * Collects cells in one vector, filled in either of two ways. The merge methods index it through
 * 16 hash chains, so that a cell met again is updated in place; the disc scans append without
 * indexing, as each cell comes up once. Merging into a scanned disc would add a second entry for a
 * cell, so Clear must come between; the scans call it themselves.
 */
#include "ai/navigation/map/CellSet.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ai/navigation/map/AICell.h"
#include "ai/navigation/map/AIMap.h"
#include "core/math/Vector.h"

CCellSet::CCellSet()
{
    std::fill(std::begin(m_Buckets), std::end(m_Buckets), -1);
}

void CCellSet::Clear()
{
    m_Entries.clear();
    if (m_Hashed)
        std::fill(std::begin(m_Buckets), std::end(m_Buckets), -1);
    m_Hashed = false;
}

int32_t CCellSet::Find(int32_t x, int32_t y) const
{
    // A chain never holds more entries than the set, so a damaged link cannot loop.
    size_t steps = 0;
    for (int32_t i = m_Buckets[(x + y) & 15]; i >= 0 && steps <= m_Entries.size(); i = m_Entries[i].next, ++steps)
        if (m_Entries[i].x == x && m_Entries[i].y == y)
            return i;
    return -1;
}

void CCellSet::Append(int32_t x, int32_t y, int32_t low, int32_t high, uint8_t a, uint8_t b)
{
    int32_t& head = m_Buckets[(x + y) & 15];
    // Links are vector positions, not pointers, so they survive growth. Cells (3, 4) and (10, 13)
    // share bucket 7.
    m_Entries.push_back({x, y, low, high, a, b, head});
    head = static_cast<int32_t>(m_Entries.size() - 1);
}

void CCellSet::MergeHigh(int32_t x, int32_t y, int32_t value, uint8_t a, uint8_t b)
{
    m_Hashed = true;
    int32_t i = Find(x, y);
    if (i < 0) {
        // INT32_MAX lets the first MergeLow win: tops 40 and 35 and a bottom of 10 end as high 40,
        // low 10.
        Append(x, y, INT32_MAX, value, a, b);
        return;
    }
    SEntry& e = m_Entries[i];
    e.high = std::max(e.high, value);
    e.a = std::min(e.a, a);
    e.b = std::min(e.b, b);
}

void CCellSet::MergeLow(int32_t x, int32_t y, int32_t value, uint8_t a, uint8_t b)
{
    m_Hashed = true;
    int32_t i = Find(x, y);
    if (i < 0) {
        Append(x, y, value, 0, a, b);
        return;
    }
    // The codes passed for a known cell are ignored here; only MergeHigh lowers them.
    m_Entries[i].low = std::min(m_Entries[i].low, value);
}

CCellSet::SBounds CCellSet::GetBounds() const
{
    SBounds bounds{100000, 0, 100000, 0};
    for (const SEntry& e : m_Entries) {
        bounds.minX = std::min(bounds.minX, e.x);
        bounds.maxX = std::max(bounds.maxX, e.x);
        bounds.minY = std::min(bounds.minY, e.y);
        bounds.maxY = std::max(bounds.maxY, e.y);
    }
    return bounds;
}

void CCellSet::ScanDisc(const CAIMap& map, float cx, float cy, float radiusCells, float w, const CVector* v)
{
    Clear();
    const float ccx = 2.0f * cx;
    const float ccy = 2.0f * cy;
    // The window is one cell wider than the rounded radius, and the exact test below decides. For
    // cx = 10 and radiusCells 3 it spans 16 to 24, of which a row through the centre keeps 18 to
    // 22.
    const int x0 = std::max(aimap::RoundEven(ccx - radiusCells) - 1, 0);
    const int x1 = std::min(aimap::RoundEven(ccx + radiusCells) + 1, map.GetWidth() - 1);
    const int y0 = std::max(aimap::RoundEven(ccy - radiusCells) - 1, 0);
    const int y1 = std::min(aimap::RoundEven(ccy + radiusCells) + 1, map.GetHeight() - 1);
    float lengthXY = 0.0f;
    if (v != nullptr)
        lengthXY = std::sqrt(v->x * v->x + v->y * v->y);
    const float across = lengthXY * (2.0f * w + 1.0f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = ccx - static_cast<float>(x);
            const float dy = ccy - static_cast<float>(y);
            if (dx * dx + dy * dy >= radiusCells * radiusCells)
                continue;
            // One side only is cut: with v = (1, 0) and w = 1, across is 3 and rows with dy of 3
            // or more drop out. A v without x or y gives NaN quotients, and the negated test drops
            // every cell.
            if (v != nullptr && !(dy * v->x / across + dx * (-v->y) / across < 1.0f))
                continue;
            m_Entries.push_back({x, y, 0, 1, 3, 3, -1});
        }
}

void CCellSet::AddDisc(const CAIMap& map, float cx, float cy, float r)
{
    ScanDisc(map, cx, cy, 2.0f * r + 1.0f, 0.0f, nullptr);
}

void CCellSet::AddFrontDisc(const CAIMap& map, float cx, float cy, float w, const CVector& v)
{
    ScanDisc(map, cx, cy, 2.0f * v.Length() + 1.0f, w, &v);
}
