// The kept results of whole-map recalculations. A zone load lays the zone's objects on a map freshly
// read from its archive and then recalculates every cell; loading the same zone again (a restart, a
// saved game's check and then its load, a world made anew) lays the same spans on the same ground
// and would compute the same values. What a whole-map recalculation reads is kept with its result:
// every cell's height, water byte and surface word, every block's span pool, the tile types'
// passability and cost, the height factor and the two slope limits. A map whose inputs equal a kept
// entry's in every value takes the entry's passability words and scratch bytes, which are exactly
// what the computation would have written.
#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <mutex>

#include "ai/navigation/map/AIMap.h"

namespace {

// Two zones visited and a scratch world between them find their results; the largest map's entry
// is about 5 MB.
constexpr size_t kMostKept = 4;

struct SKeptRecalculation {
    // The inputs.
    int width = 0;
    int height = 0;
    float heightFactor = 0.0f;
    int limit60 = 0;
    int limit40 = 0;
    std::array<uint32_t, aimap::kTileTypeCount> tilePassability{};
    std::array<int32_t, aimap::kTileTypeCount> tileCost{};
    std::vector<uint32_t> ground; // height | water << 16
    std::vector<uint32_t> surface;
    std::vector<uint32_t> poolSizes; // one a block, row by row
    std::vector<SSpanRecord> pools;
    // The result.
    std::vector<uint32_t> passability;
    std::vector<uint8_t> scratch;
};

struct SRecalcCache {
    std::mutex lock;
    bool enabled = true;
    uint64_t hits = 0;
    // The most recently used first.
    std::list<SKeptRecalculation> kept;
};

SRecalcCache& Cache()
{
    static SRecalcCache cache;
    return cache;
}

uint32_t Ground(const SAICell& cell)
{
    return static_cast<uint32_t>(cell.height) | (static_cast<uint32_t>(cell.water) << 16);
}

bool SameSpan(const SSpanRecord& a, const SSpanRecord& b)
{
    return a.top == b.top && a.bottom == b.bottom && a.kind == b.kind && a.transparency == b.transparency &&
           a.next == b.next;
}

} // namespace

void CAIMap::SetRecalcCacheEnabled(bool enabled)
{
    SRecalcCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.enabled = enabled;
    if (!enabled)
        cache.kept.clear();
}

uint64_t CAIMap::GetRecalcCacheHits()
{
    SRecalcCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.hits;
}

bool CAIMap::TakeKeptRecalculation()
{
    SRecalcCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.enabled)
        return false;
    const size_t count = m_Cells.size();
    const int limit60 = SlopeLimit(m_Steep);
    const int limit40 = SlopeLimit(m_Slope);
    const int blocksX = m_ObjectGrid.GetBlocksPerRow();
    const int blocksY = m_ObjectGrid.GetBlocksPerColumn();
    const auto matches = [&](const SKeptRecalculation& kept) {
        if (kept.width != m_Width || kept.height != m_Height || kept.ground.size() != count ||
            std::memcmp(&kept.heightFactor, &m_HeightFactor, sizeof(float)) != 0 || kept.limit60 != limit60 ||
            kept.limit40 != limit40 || kept.poolSizes.size() != static_cast<size_t>(blocksX) * blocksY)
            return false;
        for (size_t t = 0; t < aimap::kTileTypeCount; ++t)
            if (kept.tilePassability[t] != m_TileTypes[t].classPassability || kept.tileCost[t] != m_TileTypes[t].CostMul)
                return false;
        for (size_t i = 0; i < count; ++i)
            if (kept.ground[i] != Ground(m_Cells[i]))
                return false;
        if (std::memcmp(kept.surface.data(), m_Surface.data(), count * sizeof(uint32_t)) != 0)
            return false;
        size_t at = 0;
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx) {
                const CAIObjectGrid::SBlock* block =
                    m_ObjectGrid.GetBlockOfCell(bx * CAIObjectGrid::kBlockCells, by * CAIObjectGrid::kBlockCells);
                const size_t size = block != nullptr ? block->pool.size() : 0;
                if (kept.poolSizes[static_cast<size_t>(by * blocksX + bx)] != size || at + size > kept.pools.size())
                    return false;
                for (size_t r = 0; r < size; ++r)
                    if (!SameSpan(kept.pools[at + r], block->pool[r]))
                        return false;
                at += size;
            }
        return at == kept.pools.size();
    };
    for (auto it = cache.kept.begin(); it != cache.kept.end(); ++it) {
        if (!matches(*it))
            continue;
        for (size_t i = 0; i < count; ++i)
            m_Cells[i].passability = it->passability[i];
        m_Scratch = it->scratch;
        cache.kept.splice(cache.kept.begin(), cache.kept, it);
        ++cache.hits;
        return true;
    }
    return false;
}

void CAIMap::KeepRecalculation()
{
    SRecalcCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.enabled)
        return;
    SKeptRecalculation kept;
    kept.width = m_Width;
    kept.height = m_Height;
    kept.heightFactor = m_HeightFactor;
    kept.limit60 = SlopeLimit(m_Steep);
    kept.limit40 = SlopeLimit(m_Slope);
    for (size_t t = 0; t < aimap::kTileTypeCount; ++t) {
        kept.tilePassability[t] = m_TileTypes[t].classPassability;
        kept.tileCost[t] = m_TileTypes[t].CostMul;
    }
    const size_t count = m_Cells.size();
    kept.ground.resize(count);
    kept.passability.resize(count);
    for (size_t i = 0; i < count; ++i) {
        kept.ground[i] = Ground(m_Cells[i]);
        kept.passability[i] = m_Cells[i].passability;
    }
    kept.surface = m_Surface;
    kept.scratch = m_Scratch;
    const int blocksX = m_ObjectGrid.GetBlocksPerRow();
    const int blocksY = m_ObjectGrid.GetBlocksPerColumn();
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx) {
            const CAIObjectGrid::SBlock* block =
                m_ObjectGrid.GetBlockOfCell(bx * CAIObjectGrid::kBlockCells, by * CAIObjectGrid::kBlockCells);
            const size_t size = block != nullptr ? block->pool.size() : 0;
            kept.poolSizes.push_back(static_cast<uint32_t>(size));
            if (size > 0)
                kept.pools.insert(kept.pools.end(), block->pool.begin(), block->pool.end());
        }
    cache.kept.push_front(std::move(kept));
    if (cache.kept.size() > kMostKept)
        cache.kept.pop_back();
}
