/*
 * Lays 16 x 16 byte patterns into a field that shows the largest value in each cell, and can lift
 * any one again. The field alone cannot tell which stamp set a byte, so each 4 x 4 block also
 * lists records of the values laid on it, by key. Bind must come first, as it supplies the field
 * and the blocks. Adding and relaying both end in Lay, which notes per key what lies where, so
 * that Relay can skip unchanged stamps and Remove unknown keys.
 */
#include "ai/navigation/map/StampStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "ai/navigation/map/AICell.h"

const CStampPattern* GetStampPattern(float radius)
{
    if (!(radius > 0.2f))
        return nullptr;
    // Patterns live for the whole process and are shared by every map.
    static std::map<int, std::unique_ptr<CStampPattern>> cache;
    // Every unit asks on every step, nearly always for one of a few small radii.
    static std::array<const CStampPattern*, 256> small{};
    // Radii are grouped in tenths and taken up by 0.1: radius 0.5 gives key 6 and r = 0.6.
    const int key = aimap::RoundEven(10.0f * radius + 1.0f);
    const bool isSmall = key >= 0 && key < static_cast<int>(small.size());
    if (isSmall && small[static_cast<size_t>(key)] != nullptr)
        return small[static_cast<size_t>(key)];
    // SharedLayout tells patterns apart by address, which the unique_ptr keeps fixed as the cache
    // grows.
    std::unique_ptr<CStampPattern>& slot = cache[key];
    if (!slot) {
        slot = std::make_unique<CStampPattern>();
        const float r = static_cast<float>(key) * 0.1f;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const float d = 0.5f * std::sqrt(static_cast<float>((i - 8) * (i - 8) + (j - 8) * (j - 8)));
                // Values fall by 16 per world unit and reach 0 at distance 2 + r. For r = 0.6 the
                // centre gets 42 and a cell 4 away, d = 2, gets 10.
                const int v = aimap::RoundEven(16.0f * (2.0f + r - d));
                (*slot)[static_cast<size_t>(i * 16 + j)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
    }
    if (isSmall)
        small[static_cast<size_t>(key)] = slot.get();
    return slot.get();
}

int GetStampTolerance(float radius)
{
    // Before rounding, a pattern value 16 * (2 + r - d) exceeds this just when d < r + radius, for
    // a radius up to 2. Radius 0.5 gives 24; from 2 on it is 0.
    return std::max(0, aimap::RoundEven((2.0f - radius) * 16.0f));
}

void CStampStore::Bind(uint8_t* base, size_t stride, int width, int height)
{
    // Taken even when the size is unchanged, so a moved field is followed. No byte is written
    // here, so a field rebound at the same size must already carry the stamped values.
    m_Base = base;
    m_Stride = stride;
    // The same field rebound keeps its stamps; a field of another size starts without any.
    if (std::max(width, 0) == m_Width && std::max(height, 0) == m_Height && !m_Blocks.empty())
        return;
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    // Rounded up: width 10 gives 3 blocks, the last with 2 columns on the field.
    m_BlocksWide = (m_Width + 3) / 4;
    m_BlocksHigh = (m_Height + 3) / 4;
    m_Blocks.assign(static_cast<size_t>(m_BlocksWide) * static_cast<size_t>(m_BlocksHigh), CBlock());
    m_Laid.clear();
}

void CStampStore::Clear()
{
    // Only the records go; the field's bytes stay as they are.
    for (CBlock& block : m_Blocks)
        block.clear();
    m_Laid.clear();
}

CStampStore::CBlock* CStampStore::BlockAt(int bx, int by)
{
    if (bx < 0 || by < 0 || bx >= m_BlocksWide || by >= m_BlocksHigh)
        return nullptr;
    return &m_Blocks[static_cast<size_t>(by) * static_cast<size_t>(m_BlocksWide) + static_cast<size_t>(bx)];
}

namespace {

// One row of a block: the field's bytes lie a stride apart.
template <bool Maximum>
inline void WriteRow(uint8_t* cell, size_t stride, const uint8_t* values, int columns)
{
    for (int j = 0; j < columns; ++j, cell += stride)
        *cell = Maximum ? std::max(*cell, values[j]) : values[j];
}

template <bool Maximum>
inline void WriteRows(uint8_t* cell, size_t stride, size_t rowStep, const uint8_t* values, int columns, int rows)
{
    // Whole blocks, the common case, with the row's length known.
    if (columns == 4 && rows == 4) {
        for (int i = 0; i < 4; ++i, cell += rowStep, values += 4) {
            uint8_t* c1 = cell + stride;
            uint8_t* c2 = c1 + stride;
            uint8_t* c3 = c2 + stride;
            *cell = Maximum ? std::max(*cell, values[0]) : values[0];
            *c1 = Maximum ? std::max(*c1, values[1]) : values[1];
            *c2 = Maximum ? std::max(*c2, values[2]) : values[2];
            *c3 = Maximum ? std::max(*c3, values[3]) : values[3];
        }
        return;
    }
    for (int i = 0; i < rows; ++i, cell += rowStep)
        WriteRow<Maximum>(cell, stride, values + i * 4, columns);
}

} // namespace

// The block must exist, which the callers make sure of through BlockAt. With maximum, bytes are
// only raised, as adding a record needs; without it they are overwritten, since a removal may
// lower them.
void CStampStore::WriteBlock(int bx, int by, const uint8_t* values, bool maximum)
{
    const int x0 = bx * 4;
    const int y0 = by * 4;
    const int columns = std::min(4, m_Width - x0);
    const int rows = std::min(4, m_Height - y0);
    uint8_t* cell = Cell(x0, y0);
    const size_t rowStep = static_cast<size_t>(m_Width) * m_Stride;
    if (maximum)
        WriteRows<true>(cell, m_Stride, rowStep, values, columns, rows);
    else
        WriteRows<false>(cell, m_Stride, rowStep, values, columns, rows);
}

void CStampStore::MakeLayout(const CStampPattern& pattern, int ox, int oy, SLayout& layout)
{
    // The pattern sits at (ox, oy) in a 20 x 20 buffer of whole blocks.
    uint8_t buffer[20][20] = {};
    for (int i = 0; i < 16; ++i)
        std::copy_n(&pattern[static_cast<size_t>(i * 16)], 16, &buffer[oy + i][ox]);
    layout.used = 0;
    for (int b = 0; b < 25; ++b) {
        bool any = false;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const uint8_t v = buffer[(b / 5) * 4 + i][(b % 5) * 4 + j];
                layout.values[b][i * 4 + j] = v;
                any = any || v != 0;
            }
        // A block of zeros gets no record, as it could not raise a byte.
        if (any)
            layout.used |= 1u << b;
    }
}

void CStampStore::Lay(const SLayout& layout, int x0, int y0, int32_t key, bool shared)
{
    // The shift rounds down below zero too, matching x0 & 3: -5 gives block -2 and offset 3, and
    // -2 * 4 + 3 is -5.
    const int bx0 = x0 >> 2;
    const int by0 = y0 >> 2;
    int records = 0;
    for (int b = 0; b < 25; ++b) {
        if (!(layout.used & (1u << b)))
            continue;
        CBlock* block = BlockAt(bx0 + b % 5, by0 + b / 5);
        if (block == nullptr)
            continue;
        SRecord record{key, {}};
        std::copy_n(layout.values[b], 16, record.values);
        block->push_back(record);
        ++records;
        WriteBlock(bx0 + b % 5, by0 + b / 5, record.values, true);
    }
    if (records == 0)
        return;
    SLaid& laid = m_Laid[key];
    // The layout is remembered only while one shared stamp makes up all the key's records. Add
    // passes a layout on its own stack, whose address must not be kept; a second stamp under the
    // key clears the pointer too, and Holds then compares the records.
    if (laid.records == 0)
        laid = {shared ? &layout : nullptr, x0, y0, records};
    else
        laid = {nullptr, x0, y0, laid.records + records};
}

void CStampStore::Add(const CStampPattern& pattern, int x0, int y0, int32_t key)
{
    SLayout layout;
    MakeLayout(pattern, x0 & 3, y0 & 3, layout);
    Lay(layout, x0, y0, key, false);
}

const CStampStore::SLayout& CStampStore::SharedLayout(const CStampPattern& pattern, int x0, int y0)
{
    auto found = std::find_if(m_Layouts.begin(), m_Layouts.end(),
                              [&pattern](const SPatternLayouts& l) { return l.pattern == &pattern; });
    if (found == m_Layouts.end()) {
        m_Layouts.push_back({&pattern, {}});
        found = m_Layouts.end() - 1;
    }
    // One slot for each of the 16 offsets inside a block: x0 = 5, y0 = 2 gives 9. Growing
    // m_Layouts moves the unique_ptrs but not the layouts, so the pointers in m_Laid stay valid.
    std::unique_ptr<SLayout>& slot = found->layouts[static_cast<size_t>((y0 & 3) * 4 + (x0 & 3))];
    if (!slot) {
        slot = std::make_unique<SLayout>();
        MakeLayout(pattern, x0 & 3, y0 & 3, *slot);
    }
    return *slot;
}

void CStampStore::AddShared(const CStampPattern& pattern, int x0, int y0, int32_t key)
{
    Lay(SharedLayout(pattern, x0, y0), x0, y0, key, true);
}

bool CStampStore::Holds(const SLayout& layout, int x0, int y0, int32_t key)
{
    // Records that all come from laying this very layout here are the layout's, one a block.
    if (const auto found = m_Laid.find(key);
        found != m_Laid.end() && found->second.layout == &layout && found->second.x0 == x0 && found->second.y0 == y0)
        return true;
    const int bx0 = x0 >> 2;
    const int by0 = y0 >> 2;
    for (int b = 0; b < 25; ++b) {
        const CBlock* block = BlockAt(bx0 + b % 5, by0 + b / 5);
        if (block == nullptr)
            continue;
        const bool used = (layout.used & (1u << b)) != 0;
        int held = 0;
        for (const SRecord& r : *block) {
            if (r.key != key)
                continue;
            // A block the layout uses must hold exactly one equal record of the key, an unused one
            // none.
            if (!used || ++held > 1 || !std::equal(r.values, r.values + 16, layout.values[b]))
                return false;
        }
        if (used && held != 1)
            return false;
    }
    return true;
}

void CStampStore::Relay(const CStampPattern& pattern, int x0, int y0, int32_t key)
{
    const SLayout& layout = SharedLayout(pattern, x0, y0);
    // The field holds the largest value of the records in every cell, so records that stay as
    // they are leave it as it is.
    if (Holds(layout, x0, y0, key))
        return;
    // Remove looks only in the 25 blocks around the place given, so Relay suits a stamp that stays
    // put; one that moves has to be removed at its old place first.
    Remove(x0, y0, key);
    Lay(layout, x0, y0, key, true);
}

void CStampStore::Remove(int x0, int y0, int32_t key)
{
    const auto laid = m_Laid.find(key);
    if (laid == m_Laid.end())
        return;
    const int bx0 = x0 >> 2;
    const int by0 = y0 >> 2;
    const int before = laid->second.records;
    for (int bi = 0; bi < 5; ++bi)
        for (int bj = 0; bj < 5; ++bj) {
            CBlock* block = BlockAt(bx0 + bj, by0 + bi);
            if (block == nullptr)
                continue;
            const size_t erased = std::erase_if(*block, [key](const SRecord& r) { return r.key == key; });
            if (erased == 0)
                continue;
            laid->second.records -= static_cast<int>(erased);
            // The block is rebuilt from the records left, because the field kept only the maximum:
            // with 42 and 10 on a cell, removing the 42 brings back 10.
            uint8_t values[16] = {};
            for (const SRecord& r : *block)
                for (int k = 0; k < 16; ++k)
                    values[k] = std::max(values[k], r.values[k]);
            WriteBlock(bx0 + bj, by0 + bi, values, false);
        }
    // Records outside these 25 blocks keep the entry alive, so a later Remove at their place still
    // finds the key.
    if (laid->second.records <= 0)
        m_Laid.erase(laid);
    else if (laid->second.records != before)
        // What is left is only part of what was laid.
        laid->second.layout = nullptr;
}
