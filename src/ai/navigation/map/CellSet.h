// A list of AI map cells, each with a low and a high value and two small codes, optionally indexed
// by a 16-bucket hash on the cell. Footprints collect the cells an object covers (lowest bottom,
// highest top) before they are laid; area spells collect the cells of a disc.
#pragma once
#include <cstdint>
#include <vector>

class CAIMap;
struct CVector;

class CCellSet {
public:
    struct SEntry {
        int32_t x = 0;
        int32_t y = 0;
        int32_t low = 0;
        int32_t high = 0;
        uint8_t a = 0;
        uint8_t b = 0;
        int32_t next = -1;
    };
    struct SBounds {
        int32_t minX, maxX, minY, maxY;
    };

    CCellSet();

    void Clear();
    // Every map cell (x, y) with (2cx - x)^2 + (2cy - y)^2 < (2r + 1)^2, row by row; low 0, high 1,
    // codes 3 and 3 (an area mark).
    void AddDisc(const CAIMap& map, float cx, float cy, float r);
    // The disc of radius 2|v| + 1 cells cut by the line across v at width w.
    void AddFrontDisc(const CAIMap& map, float cx, float cy, float w, const CVector& v);
    // high = max, codes = min of old and new; a new cell gets low 2^31 - 1.
    void MergeHigh(int32_t x, int32_t y, int32_t value, uint8_t a, uint8_t b);
    // low = min; a new cell gets high 0.
    void MergeLow(int32_t x, int32_t y, int32_t value, uint8_t a, uint8_t b);
    // (100000, 0, 100000, 0) when empty.
    SBounds GetBounds() const;

    const std::vector<SEntry>& GetEntries() const { return m_Entries; }
    bool Empty() const { return m_Entries.empty(); }

private:
    int32_t Find(int32_t x, int32_t y) const;
    void Append(int32_t x, int32_t y, int32_t low, int32_t high, uint8_t a, uint8_t b);
    void ScanDisc(const CAIMap& map, float cx, float cy, float radiusCells, float w, const CVector* v);

    std::vector<SEntry> m_Entries;
    bool m_Hashed = false;
    int32_t m_Buckets[16];
};
