/*
 * Lays byte patterns on a grid so that overlapping ones can later be lifted one by one. A cell
 * shows only the largest value laid on it, which cannot tell what lies beneath; so Add also
 * records each 4 x 4 block that is not all zero under the caller's key, and Remove works the cells
 * out again from the records that are left. Bind has to name the byte field before either is
 * called.
 */
#include "ai/map/StampStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "ai/map/AICell.h"

const CStampPattern* GetStampPattern(float radius)
{
    if (!(radius > 0.2f))
        return nullptr;
    // Patterns live for the whole process and are shared by every map.
    static std::map<int, std::unique_ptr<CStampPattern>> cache;
    // Radii are cached in tenths, one tenth larger than asked: 0.5 gives key 6, so r is 0.6 and
    // the centre cell holds 16 * 2.6, rounded to 42.
    const int key = aimap::RoundEven(10.0f * radius + 1.0f);
    std::unique_ptr<CStampPattern>& slot = cache[key];
    if (!slot) {
        slot = std::make_unique<CStampPattern>();
        const float r = static_cast<float>(key) * 0.1f;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const float d = 0.5f * std::sqrt(static_cast<float>((i - 8) * (i - 8) + (j - 8) * (j - 8)));
                const int v = aimap::RoundEven(16.0f * (2.0f + r - d));
                (*slot)[static_cast<size_t>(i * 16 + j)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
    }
    return slot.get();
}

int GetStampTolerance(float radius)
{
    return std::max(0, aimap::RoundEven((2.0f - radius) * 16.0f));
}

void CStampStore::Bind(uint8_t* base, size_t stride, int width, int height)
{
    m_Base = base;
    m_Stride = stride;
    m_Width = width;
    m_Height = height;
}

// Drops only the records: the stamped bytes keep their values, so the owner must reset them
// itself.
void CStampStore::Clear()
{
    for (auto& bucket : m_Buckets)
        bucket.clear();
}

void CStampStore::WriteBlock(int bx, int by, const uint8_t* values, bool maximum)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int x = bx * 4 + j;
            const int y = by * 4 + i;
            if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
                continue;
            uint8_t* cell = Cell(x, y);
            const uint8_t v = values[i * 4 + j];
            *cell = maximum ? std::max(*cell, v) : v;
        }
}

void CStampStore::Add(const CStampPattern& pattern, int x0, int y0, int32_t key)
{
    // The pattern sits at (x0 & 3, y0 & 3) in a 20 x 20 buffer of whole blocks.
    uint8_t buffer[20][20] = {};
    const int ox = x0 & 3;
    const int oy = y0 & 3;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            buffer[oy + i][ox + j] = pattern[static_cast<size_t>(i * 16 + j)];
    // The shift rounds down for negative positions too: x0 = -3 gives block -1 and offset 1, and
    // -1 * 4 + 1 is -3 again.
    const int bx0 = x0 >> 2;
    const int by0 = y0 >> 2;
    for (int bi = 0; bi < 5; ++bi)
        for (int bj = 0; bj < 5; ++bj) {
            SRecord record{bx0 + bj, by0 + bi, {}, key};
            bool any = false;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    record.values[i * 4 + j] = buffer[bi * 4 + i][bj * 4 + j];
                    any = any || record.values[i * 4 + j] != 0;
                }
            if (!any)
                continue;
            m_Buckets[static_cast<size_t>(Bucket(record.bx, record.by))].push_back(record);
            WriteBlock(record.bx, record.by, record.values, true);
        }
}

// Needs the corner and key that Add was given. A key laid twice on a block is lifted in one go.
void CStampStore::Remove(int x0, int y0, int32_t key)
{
    const int bx0 = x0 >> 2;
    const int by0 = y0 >> 2;
    for (int bi = 0; bi < 5; ++bi)
        for (int bj = 0; bj < 5; ++bj) {
            const int bx = bx0 + bj;
            const int by = by0 + bi;
            std::vector<SRecord>& bucket = m_Buckets[static_cast<size_t>(Bucket(bx, by))];
            const size_t before = bucket.size();
            std::erase_if(bucket, [&](const SRecord& r) { return r.bx == bx && r.by == by && r.key == key; });
            if (bucket.size() == before)
                continue;
            uint8_t values[16] = {};
            for (const SRecord& r : bucket)
                if (r.bx == bx && r.by == by)
                    for (int k = 0; k < 16; ++k)
                        values[k] = std::max(values[k], r.values[k]);
            // Overwrites instead of taking the maximum, so that values can sink; with no record
            // left the block becomes zero.
            WriteBlock(bx, by, values, false);
        }
}
