// Unit stamps: the cone-shaped pattern a unit leaves around its cell, and the store that lays
// patterns into one byte field of the map. A field's value in a cell is the largest value any
// stamp puts there; the store keeps every stamp as records of 4 x 4 cells under its owner's key, listed
// per block, so that lifting one stamp rebuilds the maxima of the others from that block's records only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// 16 x 16 bytes centred on element (8, 8): 16 x (2 + R - distance in world units), 0 where negative.
using CStampPattern = std::array<uint8_t, 256>;

// The shared pattern of a unit radius (radius quantised to tenths as round(10R + 1)); null for a
// radius of 0.2 or less, which leaves no stamp.
const CStampPattern* GetStampPattern(float radius);
// How high a stamp value a body of the radius may stand in: max(0, round((2 - R) x 16)).
int GetStampTolerance(float radius);

class CStampStore {
public:
    // The field: byte (x, y) lies at base + (y x width + x) x stride.
    void Bind(uint8_t* base, size_t stride, int width, int height);
    void Clear();
    // Lays the pattern with its top-left cell at (x0, y0) under the key.
    void Add(const CStampPattern& pattern, int x0, int y0, int32_t key);
    // The same for a pattern of GetStampPattern: those live for the whole process and never
    // change, so the store keeps their layouts by address once worked out.
    void AddShared(const CStampPattern& pattern, int x0, int y0, int32_t key);
    // Lifts the key's records from the 5 x 5 blocks of a pattern laid at (x0, y0).
    void Remove(int x0, int y0, int32_t key);
    // Remove then AddShared at the same place: a unit that moves within its cell lays the stamp
    // it already has, and where the key's records are that very stamp the field stays as it is.
    void Relay(const CStampPattern& pattern, int x0, int y0, int32_t key);

private:
    struct SRecord {
        int32_t key;
        uint8_t values[16];
    };
    using CBlock = std::vector<SRecord>;
    // A pattern laid at one offset within a block: the values of its 5 x 5 blocks, and which of
    // them hold any value.
    struct SLayout {
        uint8_t values[25][16] = {};
        uint32_t used = 0;
    };
    struct SPatternLayouts {
        const CStampPattern* pattern;
        std::array<std::unique_ptr<SLayout>, 16> layouts;
    };
    static void MakeLayout(const CStampPattern& pattern, int ox, int oy, SLayout& layout);
    // The layout of a shared pattern at the offset of (x0, y0) within its block.
    const SLayout& SharedLayout(const CStampPattern& pattern, int x0, int y0);
    // Whether the key's records in the 5 x 5 blocks from (x0, y0) are the layout's, one a block.
    bool Holds(const SLayout& layout, int x0, int y0, int32_t key);
    // Lays the layout's records; a shared layout is remembered as the key's stamp.
    void Lay(const SLayout& layout, int x0, int y0, int32_t key, bool shared);
    uint8_t* Cell(int x, int y) const { return m_Base + (static_cast<size_t>(y) * m_Width + x) * m_Stride; }
    // The records of a block; null for a block without a cell in the field, whose records could
    // never show and are not kept.
    CBlock* BlockAt(int bx, int by);
    void WriteBlock(int bx, int by, const uint8_t* values, bool maximum);

    uint8_t* m_Base = nullptr;
    size_t m_Stride = 1;
    int m_Width = 0;
    int m_Height = 0;
    int m_BlocksWide = 0;
    int m_BlocksHigh = 0;
    std::vector<CBlock> m_Blocks;
    std::vector<SPatternLayouts> m_Layouts;
    // What each key with records holds: how many, and while they all come from one laying of a
    // shared layout, which one and where, so that a unit laying the very stamp it holds is known
    // without reading the blocks.
    struct SLaid {
        const SLayout* layout = nullptr;
        int x0 = 0;
        int y0 = 0;
        int records = 0;
    };
    std::unordered_map<int32_t, SLaid> m_Laid;
};
