/*
 * Reduces the map to blocks of 8 x 8 cells and finds coarse routes between them, separately for
 * each class k. One door cell stands for a block, links hold the costs between doors, and regions
 * number the blocks that links join. Build works in that order, as each stage reads the one
 * before. Queries search the cells around a point for nearby doors, cache the answer and seed a
 * two-sided block search with it. A change of doors or links must drop those caches, and a block
 * search must leave its nodes clean for the next.
 */
#include "ai/navigation/path/AIGraph.h"

#include <algorithm>
#include <bit>

#include "ai/navigation/map/AIMap.h"
#include "core/streams/DataStream.h"

namespace {
constexpr int kBlock = 8;
// The largest int16_t. A longer link is capped to it, because a wrapped negative value would read
// as no link.
constexpr int32_t kMaxLink = 32767;
} // namespace

CAIGraph::CAIGraph()
{
    Resize(1, 1);
}

// Sizes the arrays of every class and remakes the nodes of both searches. A class whose arrays
// already fit keeps its doors, links and regions; otherwise it starts with links of -1 (none) and
// with doors and regions of 0. The cached cell searches go first, because their answers name doors
// of the old graph.
void CAIGraph::Resize(int width, int height)
{
    ForgetCellSearches();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int k = 0; k < kClasses; ++k) {
        if (m_Links[k].size() == count * 8 && width == m_Width && height == m_Height)
            continue;
        m_Links[k].assign(count * 8, -1);
        m_Doors[k].assign(count, 0);
        m_Regions[k].assign(count, 0);
    }
    m_Width = width;
    m_Height = height;
    for (SSearch* search : {&m_Forward, &m_Backward}) {
        // Fresh nodes: nothing of the old lists is valid any more.
        std::fill(std::begin(search->buckets), std::end(search->buckets), -1);
        std::fill(std::begin(search->tails), std::end(search->tails), -1);
        search->closedHead = -1;
        search->best = -1;
        search->nodes.assign(count, SNode());
        for (int by = 0; by < height; ++by)
            for (int bx = 0; bx < width; ++bx) {
                // A node carries its own block position, from which the searches work out its
                // neighbours and its bucket. Resetting a node leaves these two fields alone.
                search->nodes[Index(bx, by)].x = static_cast<int16_t>(bx);
                search->nodes[Index(bx, by)].y = static_cast<int16_t>(by);
            }
    }
}

void CAIGraph::Allocate(CAIMap* map)
{
    m_Map = map;
    // Only full blocks count: a map 100 cells wide gives 12 blocks, and its last 4 columns belong
    // to none. The queries clamp such cells to the last block. A map narrower than 8 cells still
    // gets one block.
    const int width = std::clamp(map->GetWidth() / kBlock, 1, kMaxBlocks);
    const int height = std::clamp(map->GetHeight() / kBlock, 1, kMaxBlocks);
    if (width != m_Width || height != m_Height)
        for (int k = 0; k < kClasses; ++k)
            m_Links[k].clear();
    Resize(width, height);
    m_Window.Init(map, false);
}

bool CAIGraph::Load(CDataStream& stream)
{
    const int32_t width = stream.ReadInt32();
    const int32_t height = stream.ReadInt32();
    if (!stream.IsOk() || width < 1 || height < 1 || width > kMaxBlocks || height > kMaxBlocks)
        return false;
    // The whole body must be there before anything is replaced.
    const int64_t body = int64_t{kClasses} * height * width * 19;
    if (stream.GetRemaining() < body)
        return false;
    if (width != m_Width || height != m_Height)
        for (int k = 0; k < kClasses; ++k)
            m_Links[k].clear();
    Resize(width, height);
    for (int k = 0; k < kClasses; ++k)
        for (int by = 0; by < height; ++by) {
            for (int bx = 0; bx < width; ++bx)
                for (int d = 0; d < 8; ++d)
                    m_Links[k][Index(bx, by) * 8 + static_cast<size_t>(d)] = stream.ReadInt16();
            for (int bx = 0; bx < width; ++bx)
                m_Doors[k][Index(bx, by)] = stream.ReadUInt8();
            for (int bx = 0; bx < width; ++bx)
                m_Regions[k][Index(bx, by)] = stream.ReadInt16();
        }
    ResetSearch(m_Forward);
    ResetSearch(m_Backward);
    return stream.IsOk();
}

void CAIGraph::Save(CDataStream& stream) const
{
    stream.WriteInt32(m_Width);
    stream.WriteInt32(m_Height);
    for (int k = 0; k < kClasses; ++k)
        for (int by = 0; by < m_Height; ++by) {
            for (int bx = 0; bx < m_Width; ++bx)
                for (int d = 0; d < 8; ++d)
                    stream.WriteInt16(m_Links[k][Index(bx, by) * 8 + static_cast<size_t>(d)]);
            for (int bx = 0; bx < m_Width; ++bx)
                stream.WriteUInt8(m_Doors[k][Index(bx, by)]);
            for (int bx = 0; bx < m_Width; ++bx)
                stream.WriteInt16(m_Regions[k][Index(bx, by)]);
        }
}

void CAIGraph::GetDoorCell(int k, int bx, int by, int& x, int& y) const
{
    // The low four bits are the column within the block and the high four the row. Door 0x33 of
    // block (2, 1) is the cell (16 + 3, 8 + 3) = (19, 11).
    const uint8_t door = GetDoor(k, bx, by);
    x = kBlock * bx + (door & 0xF);
    y = kBlock * by + (door >> 4);
}

// Tells whether a door at (x, y) would let a unit cross the block. A search from the cell is
// confined to the block and its far edges, and the cell is good when the search closes cells on
// both the left and right edges, or on both the top and bottom ones.
bool CAIGraph::IsGoodDoorCell(int k, int bx, int by, int x, int y)
{
    const int x0 = kBlock * bx;
    const int y0 = kBlock * by;
    if (!m_Window.BeginForClass(k, x0, y0, x0 + kBlock, y0 + kBlock, x, y))
        return true;
    m_Window.Run();
    bool left = false, right = false, top = false, bottom = false;
    for (int i = 0; i <= kBlock; ++i) {
        left = left || m_Window.IsClosed(x0, y0 + i);
        right = right || m_Window.IsClosed(x0 + kBlock, y0 + i);
        top = top || m_Window.IsClosed(x0 + i, y0);
        bottom = bottom || m_Window.IsClosed(x0 + i, y0 + kBlock);
    }
    m_Window.End();
    return (left && right) || (top && bottom);
}

// Picks the block's door by trying squares that grow from the centre: half = 1 gives columns and
// rows 3 to 4, half = 4 gives 0 to 7. A good cell beats one that is not, and among good cells a
// higher passability wins. Equal passability keeps the earlier find, which favours the centre.
// Where no cell is passable the door stays at 0x33.
void CAIGraph::ChooseDoorCell(int k, int bx, int by)
{
    uint8_t door = 0x33;
    int best = 0;
    bool good = false;
    int lastPassable = -1;
    for (int half = 1; half <= 4; ++half)
        for (int y = 4 - half; y < 4 + half; ++y)
            for (int x = 4 - half; x < 4 + half; ++x) {
                const int cx = kBlock * bx + x;
                const int cy = kBlock * by + y;
                if (!m_Map->InMap(cx, cy))
                    continue;
                const int p = m_Map->GetPassability(k, cx, cy);
                if (p == 0)
                    continue;
                if (half == 4)
                    lastPassable = y * 16 + x;
                // Once a good cell is known, a cell that is no more passable cannot replace it, so
                // the window search of IsGoodDoorCell is saved. This also skips the inner cells
                // that each larger square visits again.
                if (p <= best && good)
                    continue;
                const bool test = IsGoodDoorCell(k, bx, by, cx, cy);
                if (test || !good) {
                    door = static_cast<uint8_t>(x | (y << 4));
                    best = p;
                    good = test;
                }
            }
    // Without a good cell the last passable cell of the block, row by row, serves.
    if (!good && lastPassable >= 0)
        door = static_cast<uint8_t>((lastPassable % 16) | ((lastPassable / 16) << 4));
    m_Doors[k][Index(bx, by)] = door;
}

// Measures the costs from a block's door to the doors of its eight neighbours with one search over
// the 3 x 3 blocks around it. The neighbours' doors must already be chosen. Direction d runs from
// 1 to 8 and is stored at d - 1; a neighbour outside the graph or not reached keeps -1.
void CAIGraph::ComputeLinks(int k, int bx, int by)
{
    int dx = 0;
    int dy = 0;
    GetDoorCell(k, bx, by, dx, dy);
    int16_t* links = &m_Links[k][Index(bx, by) * 8];
    std::fill(links, links + 8, int16_t{-1});
    if (!m_Window.BeginForClass(k, kBlock * bx - kBlock, kBlock * by - kBlock, kBlock * bx + 2 * kBlock,
                                kBlock * by + 2 * kBlock, dx, dy))
        return;
    m_Window.Run();
    for (int d = 1; d <= 8; ++d) {
        const int nx = bx + aipath::kDx[d];
        const int ny = by + aipath::kDy[d];
        if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height)
            continue;
        int doorX = 0;
        int doorY = 0;
        GetDoorCell(k, nx, ny, doorX, doorY);
        const int32_t distance = m_Window.GetDistance(doorX, doorY);
        // Links are in units of 128 of the window's distance, rounded down: a distance of 1300
        // becomes 10. SeedSearch divides by the same number, so the two kinds of cost can be
        // added.
        if (distance != aipath::kUnreached)
            links[d - 1] = static_cast<int16_t>(std::min(distance / 128, kMaxLink));
    }
    m_Window.End();
}

// Makes each link equal in both directions by giving both sides the lower value. Costs of 12 and 9
// both become 9, while 12 and -1 both become -1, so a link survives only if each door reached the
// other. Meeting the same pair again from the other side changes nothing.
void CAIGraph::FinishLinks()
{
    for (int k = 0; k < kClasses; ++k)
        for (int by = 0; by < m_Height; ++by)
            for (int bx = 0; bx < m_Width; ++bx) {
                int16_t* links = &m_Links[k][Index(bx, by) * 8];
                for (int d = 1; d <= 8; ++d) {
                    const int nx = bx + aipath::kDx[d];
                    const int ny = by + aipath::kDy[d];
                    if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height) {
                        links[d - 1] = -1;
                        continue;
                    }
                    int16_t& back = m_Links[k][Index(nx, ny) * 8 + static_cast<size_t>(aipath::Opposite(d) - 1)];
                    const int16_t both = std::min(links[d - 1], back);
                    links[d - 1] = both;
                    back = both;
                }
            }
}

// Numbers the connected groups of blocks by a breadth-first fill along the links, for each class
// on its own. Ids start at 1 in row order, and 0 means not yet labelled during the fill. It relies
// on links that run both ways; with one-way links the groups would depend on which block the fill
// started from. A block without links gets a region to itself.
void CAIGraph::LabelRegions()
{
    std::vector<int> frontier;
    std::vector<int> next;
    for (int k = 0; k < kClasses; ++k) {
        std::fill(m_Regions[k].begin(), m_Regions[k].end(), int16_t{0});
        int16_t id = 1;
        for (int by = 0; by < m_Height; ++by)
            for (int bx = 0; bx < m_Width; ++bx) {
                if (m_Regions[k][Index(bx, by)] != 0)
                    continue;
                m_Regions[k][Index(bx, by)] = id;
                frontier.assign(1, static_cast<int>(Index(bx, by)));
                while (!frontier.empty()) {
                    next.clear();
                    for (int block : frontier) {
                        const int x = block % m_Width;
                        const int y = block / m_Width;
                        for (int d = 1; d <= 8; ++d) {
                            const int nx = x + aipath::kDx[d];
                            const int ny = y + aipath::kDy[d];
                            if (m_Links[k][static_cast<size_t>(block) * 8 + static_cast<size_t>(d - 1)] < 0 || nx < 0 ||
                                ny < 0 || nx >= m_Width || ny >= m_Height || m_Regions[k][Index(nx, ny)] != 0)
                                continue;
                            m_Regions[k][Index(nx, ny)] = id;
                            next.push_back(static_cast<int>(Index(nx, ny)));
                        }
                    }
                    frontier.swap(next);
                }
                id = static_cast<int16_t>(id + 1);
            }
    }
}

// Recomputes doors and links for the blocks from bx0 up to but not including bx1, and likewise for
// by0 and by1, clipped to the graph. Allocate has to come first, since it sets the size and gives
// the window its map. Regions are relabelled over the whole graph, because one changed link can
// join or split groups far away.
void CAIGraph::Build(CAIMap* map, int bx0, int bx1, int by0, int by1)
{
    m_Map = map;
    ForgetCellSearches();
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, m_Width);
    by1 = std::min(by1, m_Height);
    for (int k = 0; k < kClasses; ++k) {
        // All doors of the rectangle come before its first link, since ComputeLinks also reads the
        // doors of blocks that come later in the order.
        for (int by = by0; by < by1; ++by)
            for (int bx = bx0; bx < bx1; ++bx)
                ChooseDoorCell(k, bx, by);
        for (int by = by0; by < by1; ++by)
            for (int bx = bx0; bx < bx1; ++bx)
                ComputeLinks(k, bx, by);
    }
    FinishLinks();
    ResetSearch(m_Forward);
    ResetSearch(m_Backward);
    LabelRegions();
}

// Lists the doors in the 3 x 3 blocks around a cell that a window search from it reaches, with
// their undivided distances. The reverse flag selects the map's reverse engine and is part of the
// cache key. The result refers to a cache entry or to m_Distances, and a later call may clear or
// overwrite either, so it should be used up first.
const CAIGraph::SDoorDistances& CAIGraph::CollectDoorDistances(int k, int x, int y, bool reverse)
{
    // The cells of a map are far fewer than 2^24 a side; anything else is searched each time.
    const bool cached = x >= 0 && y >= 0 && x < (1 << 24) && y < (1 << 24);
    const uint64_t key = DoorKey(k, x, y, reverse);
    if (cached) {
        const auto found = m_DoorCache.find(key);
        if (found != m_DoorCache.end())
            return found->second;
    }
    SDoorDistances& out = m_Distances;
    out.count = 0;
    const int bx = std::clamp(x / kBlock, 0, m_Width - 1);
    const int by = std::clamp(y / kBlock, 0, m_Height - 1);
    CAIWindowSearch& engine = reverse ? m_Map->GetReverseEngine() : m_Window;
    if (engine.BeginForClass(k, kBlock * bx - kBlock, kBlock * by - kBlock, kBlock * bx + 2 * kBlock,
                             kBlock * by + 2 * kBlock, x, y)) {
        // Units standing about must not hide the doors from a cell.
        engine.IgnoreStamps();
        int doorX[9];
        int doorY[9];
        SDoorDistance listed[9];
        int doors = 0;
        for (int ny = by - 1; ny <= by + 1; ++ny)
            for (int nx = bx - 1; nx <= bx + 1; ++nx)
                if (nx >= 0 && ny >= 0 && nx < m_Width && ny < m_Height) {
                    GetDoorCell(k, nx, ny, doorX[doors], doorY[doors]);
                    listed[doors++] = {nx, ny, 0};
                }
        // Only the doors' distances are wanted: the search stops once they are all final.
        engine.RunUntilClosed(doorX, doorY, doors);
        for (int i = 0; i < doors; ++i) {
            listed[i].distance = engine.GetDistance(doorX[i], doorY[i]);
            if (listed[i].distance != aipath::kUnreached)
                out.doors[out.count++] = listed[i];
        }
        engine.End();
    }
    if (!cached)
        return out;
    // The cache is emptied as a whole when full. An empty answer is stored too, so a cell that
    // reaches no door is not searched again.
    if (m_DoorCache.size() >= kMaxCachedSearches)
        m_DoorCache.clear();
    return m_DoorCache.emplace(key, out).first->second;
}

// Returns the region that holds most of the doors reachable from the cell, or 0 if none is
// reached.
int16_t CAIGraph::GetDominantRegion(int k, int x, int y)
{
    if (m_Map == nullptr || k < 0 || k >= kClasses)
        return 0;
    // At most nine doors, so at most nine regions, in the order first seen.
    std::pair<int16_t, int> counts[9];
    int regions = 0;
    for (const SDoorDistance& d : CollectDoorDistances(k, x, y, false)) {
        const int16_t region = GetRegion(k, d.bx, d.by);
        auto found = std::find_if(counts, counts + regions, [&](const auto& c) { return c.first == region; });
        if (found == counts + regions)
            counts[regions++] = {region, 1};
        else
            ++found->second;
    }
    int16_t best = 0;
    int most = 0;
    for (int i = 0; i < regions; ++i)
        if (const auto& [region, count] = counts[i]; count > most) {
            best = region;
            most = count;
        }
    return best;
}

// Answers whether the cell reaches a door of the given region, and writes the answer into the
// map's scratch cells as well: 1 for yes, 2 for no. All cells the search reached get the same mark
// as the cell it started from.
bool CAIGraph::IsCellInRegion(int k, int x, int y, int16_t region)
{
    if (m_Map == nullptr || k < 0 || k >= kClasses)
        return false;
    const int bx = std::clamp(x / kBlock, 0, m_Width - 1);
    const int by = std::clamp(y / kBlock, 0, m_Height - 1);
    // The regions of the 3 x 3 blocks around the cell's that lie in the graph, row by row.
    int16_t regions[9];
    int listed = 0;
    bool any = false;
    for (int ny = by - 1; ny <= by + 1; ++ny)
        for (int nx = bx - 1; nx <= bx + 1; ++nx)
            if (nx >= 0 && ny >= 0 && nx < m_Width && ny < m_Height) {
                regions[listed] = GetRegion(k, nx, ny);
                any = any || regions[listed] == region;
                ++listed;
            }
    const int mapWidth = m_Map->GetWidth();
    const int mapHeight = m_Map->GetHeight();
    // With no block of that region nearby no search is needed; the cell's own block is marked 2
    // and the answer is no.
    if (!any) {
        // The cell's own block, as far as it lies in the map.
        const int x0 = std::max(kBlock * bx, 0);
        const int x1 = std::min(kBlock * bx + kBlock, mapWidth);
        for (int cy = std::max(kBlock * by, 0); x0 < x1 && cy < std::min(kBlock * by + kBlock, mapHeight); ++cy)
            std::fill_n(&m_Map->Scratch(x0, cy), x1 - x0, uint8_t{2});
        return false;
    }
    const SReach* reach = ReachFrom(k, x, y, bx, by);
    if (reach == nullptr)
        return false;
    bool answer = false;
    // Bit i of the doors belongs to the i-th block listed above. ReachFrom counts the same blocks
    // in the same order, leaving out those outside the graph, so the two loops must stay alike.
    for (int i = 0; i < listed; ++i)
        if ((reach->doors >> i) & 1u && regions[i] == region)
            answer = true;
    // Every reached cell of the 24 x 24 around the block that lies in the map is marked; a row of
    // the reach is 24 bits that may straddle two words.
    const uint8_t value = answer ? 1 : 2;
    constexpr int kSide = 3 * kBlock;
    const int left = kBlock * bx - kBlock;
    const int top = kBlock * by - kBlock;
    const int j0 = std::max(0, -left);
    const int j1 = std::min(kSide, mapWidth - left);
    if (j0 >= j1)
        return answer;
    // Keeps the columns that lie in the map. For a block at the left edge, left is -8 and j0 is 8;
    // with j1 = 24 the mask is 0xFFFF00. As j1 is at most 24, the shifts fit in 32 bits.
    const uint32_t columns = ((1u << j1) - 1u) & ~((1u << j0) - 1u);
    for (int i = std::max(0, -top); i < std::min(kSide, mapHeight - top); ++i) {
        const int bit = i * kSide;
        const int word = bit / 64;
        const int shift = bit % 64;
        uint64_t bits = reach->cells[word] >> shift;
        // Row 5 starts at bit 120, which is word 1 with shift 56: 8 bits come from that word and
        // 16 from the next. The last row starts at bit 552, word 8 with shift 40, and ends exactly
        // with that word, so no word after it is read. The test also keeps a shift of 0 from
        // becoming a shift by 64.
        if (shift > 64 - kSide)
            bits |= reach->cells[word + 1] << (64 - shift);
        uint32_t row = static_cast<uint32_t>(bits) & columns;
        uint8_t* scratch = &m_Map->Scratch(left + j0, top + i);
        // Each pass takes the lowest set bit and then clears it. The scratch pointer starts at
        // column j0, hence the subtraction.
        while (row != 0) {
            scratch[std::countr_zero(row) - j0] = value;
            row &= row - 1;
        }
    }
    return answer;
}

// Runs the reverse search from a cell over the 3 x 3 blocks to its end and keeps which doors and
// which of the 24 x 24 cells it closed. The result is null if the search cannot begin. Otherwise
// it points to a cache entry or, for coordinates too large for the key, to m_Reach, which the next
// such call overwrites.
const CAIGraph::SReach* CAIGraph::ReachFrom(int k, int x, int y, int bx, int by)
{
    const bool cached = x >= 0 && y >= 0 && x < (1 << 24) && y < (1 << 24);
    const uint64_t key = (static_cast<uint64_t>(k) << 48) | (static_cast<uint64_t>(x) << 24) | static_cast<uint64_t>(y);
    if (cached) {
        const auto found = m_ReachCache.find(key);
        if (found != m_ReachCache.end())
            return &found->second;
    }
    CAIWindowSearch& engine = m_Map->GetReverseEngine();
    if (!engine.BeginForClass(k, kBlock * bx - kBlock, kBlock * by - kBlock, kBlock * bx + 2 * kBlock,
                              kBlock * by + 2 * kBlock, x, y))
        return nullptr;
    // Units standing about must not cut a cell off from its region.
    engine.IgnoreStamps();
    engine.Run();
    SReach& reach = m_Reach;
    reach = SReach();
    // The search is the one that collects the door distances from the cell with reverse costs, run
    // to its end: those are kept too, for the coarse search that seeds from the goal next.
    SDoorDistances distances;
    int listed = 0;
    for (int ny = by - 1; ny <= by + 1; ++ny)
        for (int nx = bx - 1; nx <= bx + 1; ++nx)
            if (nx >= 0 && ny >= 0 && nx < m_Width && ny < m_Height) {
                int doorX = 0;
                int doorY = 0;
                GetDoorCell(k, nx, ny, doorX, doorY);
                if (engine.IsClosed(doorX, doorY)) {
                    reach.doors |= 1u << listed;
                    distances.doors[distances.count++] = {nx, ny, engine.GetDistance(doorX, doorY)};
                }
                ++listed;
            }
    for (int i = 0; i < 3 * kBlock; ++i)
        for (int j = 0; j < 3 * kBlock; ++j)
            if (engine.IsClosed(kBlock * bx - kBlock + j, kBlock * by - kBlock + i))
                reach.Set(i * 3 * kBlock + j);
    engine.End();
    if (!cached)
        return &reach;
    // Clearing here also ends any reference that CollectDoorDistances has handed out earlier.
    if (m_DoorCache.size() >= kMaxCachedSearches)
        m_DoorCache.clear();
    m_DoorCache.emplace(DoorKey(k, x, y, true), distances);
    if (m_ReachCache.size() >= kMaxCachedSearches)
        m_ReachCache.clear();
    return &m_ReachCache.emplace(key, reach).first->second;
}

// Puts every node back to its unused state, whether or not a list still leads to it. CleanSearch
// alone restores just the nodes on the lists, which is enough between ordinary searches.
void CAIGraph::ResetSearch(SSearch& search)
{
    CleanSearch(search);
    for (SNode& node : search.nodes) {
        node.cost = aipath::kUnreached;
        node.next = node.prev = -1;
        node.from = 0;
        node.closed = node.open = 0;
    }
}

// Points the search at the links of a class and empties its lists. The nodes are not touched: they
// must already be clean from the CleanSearch that ended the previous search.
void CAIGraph::StartSearch(SSearch& search, int k)
{
    search.links = m_Links[k].data();
    std::fill(std::begin(search.buckets), std::end(search.buckets), -1);
    std::fill(std::begin(search.tails), std::end(search.tails), -1);
    search.closedHead = -1;
    search.best = -1;
}

// Takes a node out of its open bucket. The bucket is found from x % 8, which is fixed for a node,
// so it needs no field of its own. A node that is not open is left alone, which lets callers
// unlink before every insertion without asking.
void CAIGraph::Unlink(SSearch& search, int32_t index)
{
    SNode& node = search.nodes[static_cast<size_t>(index)];
    if (!node.open)
        return;
    if (node.prev >= 0)
        search.nodes[static_cast<size_t>(node.prev)].next = node.next;
    else
        search.buckets[node.x % 8] = node.next;
    if (node.next >= 0)
        search.nodes[static_cast<size_t>(node.next)].prev = node.prev;
    else
        search.tails[node.x % 8] = node.prev;
    node.next = node.prev = -1;
    node.open = 0;
}

// Puts a node into its bucket, which is kept in ascending order of cost. The cost must be set and
// the node unlinked beforehand. With costs 4, 7, 7, 9 a new 7 steps back from the tail past 9 and
// both sevens and lands right after 4.
void CAIGraph::InsertOpen(SSearch& search, int32_t index)
{
    // The node goes before the first node whose cost is not lower, that is just after the last
    // whose cost is lower. New costs mostly lie at the far end of a bucket, so the place is looked
    // for from the tail.
    SNode& node = search.nodes[static_cast<size_t>(index)];
    int32_t& head = search.buckets[node.x % 8];
    int32_t& tail = search.tails[node.x % 8];
    int32_t after = tail;
    while (after >= 0 && !(search.nodes[static_cast<size_t>(after)].cost < node.cost))
        after = search.nodes[static_cast<size_t>(after)].prev;
    const int32_t before = after >= 0 ? search.nodes[static_cast<size_t>(after)].next : head;
    node.prev = after;
    node.next = before;
    if (after >= 0)
        search.nodes[static_cast<size_t>(after)].next = index;
    else
        head = index;
    if (before >= 0)
        search.nodes[static_cast<size_t>(before)].prev = index;
    else
        tail = index;
    node.open = 1;
}

// Finds the cheapest open node by comparing just the heads of the eight buckets, each the lowest
// of its bucket. It has to run after the buckets change, because ExpandSearch takes search.best as
// it stands. A best of -1 means nothing is open.
void CAIGraph::PickBest(SSearch& search)
{
    search.best = -1;
    for (int b = 0; b < 8; ++b)
        if (search.buckets[b] >= 0 &&
            (search.best < 0 ||
             search.nodes[static_cast<size_t>(search.buckets[b])].cost < search.nodes[static_cast<size_t>(search.best)].cost))
            search.best = search.buckets[b];
}

// Closes the cheapest open node, offers its neighbours a route through it and picks the next best.
// Links are not negative and nodes are closed in order of cost, so a closed node is not opened
// again.
void CAIGraph::ExpandSearch(SSearch& search)
{
    if (search.best < 0)
        return;
    const int32_t index = search.best;
    SNode& node = search.nodes[static_cast<size_t>(index)];
    Unlink(search, index);
    node.closed = 1;
    // The next field now chains the closed list, so the node must have left its bucket before this
    // point.
    node.next = search.closedHead;
    search.closedHead = index;
    const int32_t current = node.cost;
    for (int d = 1; d <= 8; ++d) {
        const int16_t link = search.links[static_cast<size_t>(index) * 8 + static_cast<size_t>(d - 1)];
        const int nx = node.x + aipath::kDx[d];
        const int ny = node.y + aipath::kDy[d];
        if (link < 0 || nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height)
            continue;
        const int32_t ni = static_cast<int32_t>(Index(nx, ny));
        SNode& neighbour = search.nodes[static_cast<size_t>(ni)];
        // An equal cost does not replace the route already found: from a node at 10 over a link of
        // 5, a neighbour at 15 stays as it is. A blocked node with cost -1 fails the comparison as
        // well.
        if (neighbour.closed || !(current < neighbour.cost) || !(current + link < neighbour.cost))
            continue;
        neighbour.cost = current + link;
        // Stores the direction back to the node it was reached from, which WalkSearch follows.
        neighbour.from = aipath::Opposite(d);
        Unlink(search, ni);
        InsertOpen(search, ni);
    }
    PickBest(search);
}

// Opens the doors near a cell as starting nodes, each with its distance from the cell in link
// units; 640 becomes 5. The result is false if the cell reaches no door. It can be true with
// nothing opened when all those doors are excluded, and the search then ends at once for lack of a
// best node.
bool CAIGraph::SeedSearch(SSearch& search, int k, int x, int y, bool reverse)
{
    const SDoorDistances& distances = CollectDoorDistances(k, x, y, reverse);
    for (const SDoorDistance& d : distances) {
        const int32_t index = static_cast<int32_t>(Index(d.bx, d.by));
        SNode& node = search.nodes[static_cast<size_t>(index)];
        // A blocked node has cost -1, which is below any distance, so it is not seeded.
        if (node.cost < d.distance / 128)
            continue;
        node.cost = d.distance / 128;
        // Direction 0 marks the node as the start of a route, where WalkSearch stops.
        node.from = 0;
        Unlink(search, index);
        InsertOpen(search, index);
    }
    PickBest(search);
    return !distances.empty();
}

// Follows the stored directions from a block back to a seeded one and returns the blocks with the
// seed first. The step limit ends the walk even if the directions formed a loop.
void CAIGraph::WalkSearch(const SSearch& search, int32_t index, std::vector<SBlockPos>& out) const
{
    out.clear();
    for (size_t steps = 0; steps <= search.nodes.size(); ++steps) {
        const SNode& node = search.nodes[static_cast<size_t>(index)];
        out.push_back(SBlockPos{node.x, node.y});
        if (node.from == 0)
            break;
        const int nx = node.x + aipath::kDx[node.from];
        const int ny = node.y + aipath::kDy[node.from];
        if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height)
            break;
        index = static_cast<int32_t>(Index(nx, ny));
    }
    // The blocks are gathered from the end back to the start.
    std::reverse(out.begin(), out.end());
}

// Restores the nodes a search has used by walking its closed list and its open buckets, so the
// work depends on the size of the search and not of the graph. This holds only while every changed
// node is on one of those lists.
void CAIGraph::CleanSearch(SSearch& search)
{
    auto reset = [&](int32_t index) {
        SNode& node = search.nodes[static_cast<size_t>(index)];
        // Read before the reset clears it, or the rest of the list would be lost.
        const int32_t next = node.next;
        node.cost = aipath::kUnreached;
        node.next = node.prev = -1;
        node.from = 0;
        node.closed = node.open = 0;
        return next;
    };
    const size_t bound = search.nodes.size() + 1;
    for (size_t steps = 0; search.closedHead >= 0 && steps < bound; ++steps)
        search.closedHead = reset(search.closedHead);
    for (int32_t& head : search.buckets)
        for (size_t steps = 0; head >= 0 && steps < bound; ++steps)
            head = reset(head);
    std::fill(std::begin(search.buckets), std::end(search.buckets), -1);
    std::fill(std::begin(search.tails), std::end(search.tails), -1);
    search.closedHead = -1;
    search.best = -1;
}

// Finds a chain of blocks from the start cell to the goal cell by growing one search from each end
// until they meet. The backward side is seeded with reverse costs and shares the links with the
// forward side, which FinishLinks made equal both ways. The result is false with an empty list if
// there is no map, the class is out of range, an end reaches no door or the sides do not meet.
bool CAIGraph::FindBlockPath(int k, int sx, int sy, int gx, int gy, std::vector<SBlockPos>& out,
                             const std::vector<SExcludedBlock>& exclusions)
{
    out.clear();
    if (m_Map == nullptr || k < 0 || k >= kClasses)
        return false;
    StartSearch(m_Forward, k);
    StartSearch(m_Backward, k);
    for (const SExcludedBlock& e : exclusions) {
        if (e.x < 0 || e.y < 0 || e.x >= m_Width || e.y >= m_Height)
            continue;
        const int32_t index = static_cast<int32_t>(Index(e.x, e.y));
        for (SSearch* search : {&m_Forward, &m_Backward}) {
            SNode& node = search->nodes[static_cast<size_t>(index)];
            // A block listed twice is taken once. Adding it again would make its next field point
            // to itself and turn the closed list into a loop.
            if (node.cost != aipath::kUnreached)
                continue;
            // A cost of -1 is never improved, so the block is never entered.
            node.cost = -1;
            // Being on the closed list lets CleanSearch lift the exclusion afterwards; the closed
            // flag itself stays 0.
            node.next = search->closedHead;
            search->closedHead = index;
        }
    }
    bool found = false;
    int32_t meeting = -1;
    if (SeedSearch(m_Forward, k, sx, sy, false) && SeedSearch(m_Backward, k, gx, gy, true)) {
        const size_t bound = 2 * m_Forward.nodes.size() + 2;
        for (size_t steps = 0; steps < bound; ++steps) {
            ExpandSearch(m_Forward);
            ExpandSearch(m_Backward);
            const int32_t p = m_Forward.best;
            if (p < 0 || m_Forward.nodes[static_cast<size_t>(p)].cost == aipath::kUnreached)
                break;
            // The sides meet when the block one of them would expand next is already closed by the
            // other. That block then has a finished route to one end and a known route to the
            // other, and the first such block is taken.
            const SNode& pb = m_Backward.nodes[static_cast<size_t>(p)];
            if (pb.closed && pb.cost >= 0 && pb.cost != aipath::kUnreached) {
                meeting = p;
                break;
            }
            const int32_t q = m_Backward.best;
            if (q < 0 || m_Backward.nodes[static_cast<size_t>(q)].cost == aipath::kUnreached)
                break;
            const SNode& qf = m_Forward.nodes[static_cast<size_t>(q)];
            if (qf.closed && qf.cost >= 0 && qf.cost != aipath::kUnreached) {
                meeting = q;
                break;
            }
        }
    }
    if (meeting >= 0) {
        std::vector<SBlockPos> back;
        WalkSearch(m_Forward, meeting, out);
        WalkSearch(m_Backward, meeting, back);
        // Both walks end at the meeting block. With A, B, M from the start and G, C, M from the
        // goal, the second is added backwards to give A, B, M, M, C, G, and the doubled M is then
        // dropped.
        out.insert(out.end(), back.rbegin(), back.rend());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        found = true;
    }
    // Needed after a failed search too, since StartSearch does not clear the nodes and old costs
    // would block the next search.
    CleanSearch(m_Forward);
    CleanSearch(m_Backward);
    return found;
}
