// Passability values, slopes and step costs of the AI map, and the recalculation of a changed area.
#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "world/units/Unit.h"

namespace {

// Turns terrain height, water and object spans into one 32-bit passability word per map cell, four
// bits for each movement class, and answers unit and route queries from those words.
// BuildSlopeTables and BuildTilePassability fill the tables the recalculation reads, so they must
// run before it. Changes enter through MarkChanged, gather into one rectangle while an update is
// open, and reach RecalcRegion. That computes one class at a time in m_Scratch, blocks cells too
// close to an obstacle, then clears steep cells and the border. The four-bit value is an index
// into the cost and speed tables, and 0 means blocked.
struct SClassShape {
    float clearance;
    float radius;
    int neighbourhood; // 1, 2 or 3 cells
};
// Indexed by movement class. A neighbourhood above 3 would need a larger offset table and a wider
// margin in RecalcRegion.
constexpr SClassShape kClasses[aimap::kClassCount] = {
    {2.0f, 0.4f, 1}, {0.4f, 0.4f, 1}, {1.0f, 0.4f, 1}, {1.6f, 0.4f, 1},
    {2.2f, 0.4f, 1}, {1.7f, 0.7f, 2}, {3.0f, 0.7f, 2}, {6.0f, 1.5f, 3},
};

// Passability value by cost category and speed level.
constexpr uint8_t kValue[5][16] = {
    {0, 0, 1, 1, 1, 1, 4, 7, 11, 12, 14, 14, 15, 15, 15, 15},
    {0, 0, 1, 1, 1, 1, 4, 7, 11, 12, 13, 13, 13, 13, 13, 13},
    {0, 0, 1, 1, 1, 1, 4, 7, 8, 9, 10, 10, 10, 10, 10, 10},
    {0, 0, 1, 1, 1, 1, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6},
    {0, 0, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3},
};
// SpeedLevel(1024) is 1074 / 102 = 10. BuildTilePassability uses this level directly, so it must
// stay in step with that formula.
constexpr int kFullSpeedLevel = 10;
constexpr int kBlockingCost = 70;
// Splits kNormalCost in two: values 1 to 6 cost 12280 or more, values 7 to 15 cost 5120 or less.
constexpr int kCostlyStep = 12000;

// Cost added and speed exponent of the span kinds that obstruct.
struct SSpanEffect {
    int costAdd;
    float exponent;
};
// A span that fills the whole body height adds 290 and blocks the cell. On a tile of cost 1, about
// a quarter of the height is enough to pass kBlockingCost.
constexpr SSpanEffect kHeavy{290, 7.0f};
// A full overlap on a tile of cost 1 gives cost 21 and speed 1024 * 0.36 = 369, so category 3,
// level 4 and value 1: passable, but very dear.
constexpr SSpanEffect kLight{20, 2.0f};

int CostCategory(int cost)
{
    if (cost < 2)
        return 0;
    if (cost == 2)
        return 1;
    if (cost <= 9)
        return 2;
    if (cost <= 34)
        return 3;
    return 4;
}

int SpeedLevel(int speed)
{
    // Rounds to the nearest tenth of full speed: 800 gives level 8 and 880 gives level 9.
    return std::min((speed + 50) / 102, 15);
}

struct SOffset {
    int dx, dy;
};
// The cells within 1, 2 and 3 cells of a cell, by dx^2 + dy^2 <= r^2.
const std::vector<SOffset>& Neighbourhood(int radius)
{
    // Built once, on the first call. Radius r sits at index r - 1, so only 1 to 3 are valid, and
    // each table includes the centre cell itself.
    static const std::array<std::vector<SOffset>, 3> tables = [] {
        std::array<std::vector<SOffset>, 3> t;
        for (int r = 1; r <= 3; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (dx * dx + dy * dy <= r * r)
                        t[static_cast<size_t>(r - 1)].push_back({dx, dy});
        return t;
    }();
    return tables[static_cast<size_t>(radius - 1)];
}

} // namespace

// Indexed by passability value, with 1024 as the plain step. The values are codes and not a rising
// scale: 14 is cheaper than 15, and 4 is cheaper than 6. The -1 marks a blocked cell and must be
// tested before it is used in arithmetic.
const int32_t CAIMap::kNormalCost[16] = {-1,   25600, 30700, 35800, 12280, 14320, 16380, 3580,
                                         4095, 4605,  5120,  1638,  1842,  2048,  1024,  1228};
const int32_t CAIMap::kFlatCost[16] = {-1, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                       1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
const int32_t CAIMap::kSpeedFactor[16] = {-1, 512, 614, 716, 614, 716, 819, 716,
                                          819, 921, 1024, 819, 921, 1024, 1024, 1228};

// Fills both tables for height differences -511 to 511, stored at dh + 511. The slope is a cost
// multiplier with 1024 for level ground: at 30 degrees q is 1.25, so a step up costs 1600 and a
// step down 819.
void CAIMap::BuildSlopeTables()
{
    constexpr float kDegrees = 57.29578f;
    m_Slope.assign(1023, 0);
    m_Steep.assign(1023, 0);
    for (int dh = -511; dh <= 511; ++dh) {
        const float rise = static_cast<float>(std::abs(dh)) / m_HeightFactor;
        // The run is half a unit, the width of one cell.
        const float angle = std::atan2(rise, 0.5f) * kDegrees;
        const float sine = std::sin(angle / kDegrees);
        const float q = 1.0f + sine * sine;
        int32_t slope = -1;
        if (!(angle > 40.0f))
            slope = dh >= 0 ? aimap::RoundEven(1024.0f * q * q) : aimap::RoundEven(1024.0f / q);
        m_Slope[static_cast<size_t>(dh + 511)] = slope;
        // The steep table only separates possible from impossible, so climbing costs its class
        // nothing extra.
        m_Steep[static_cast<size_t>(dh + 511)] = angle > 60.0f ? -1 : 1024;
    }
}

const int32_t* CAIMap::GetSlopeTable(int k) const
{
    const std::vector<int32_t>& table = k == 0 ? m_Steep : m_Slope;
    // Points at the middle entry, so callers can index it directly with a negative height
    // difference down to -511. It is null until BuildSlopeTables has run.
    return table.empty() ? nullptr : table.data() + 511;
}

int32_t CAIMap::GetSlope(int k, int dh) const
{
    const int32_t* table = GetSlopeTable(k);
    if (table == nullptr || dh < -511 || dh > 511)
        return -1;
    return table[dh];
}

int CAIMap::GetClearance(int k) const
{
    return aimap::RoundEven(kClasses[k & 7].clearance * m_HeightFactor);
}

// Precomputes the answer for dry cells without spans, which ComputeCellValue returns as it stands.
// It has to run again whenever a CostMul changes. Class 0 ignores the tile's cost and gets 14; the
// others get 14 for cost 1, 10 for cost 5 and 0 for cost 71.
void CAIMap::BuildTilePassability()
{
    for (STileType& tile : m_TileTypes) {
        uint32_t word = aimap::SetNibble(0, 0, kValue[0][kFullSpeedLevel]);
        const int value = tile.CostMul > kBlockingCost ? 0 : kValue[CostCategory(tile.CostMul)][kFullSpeedLevel];
        for (int k = 1; k < aimap::kClassCount; ++k)
            word = aimap::SetNibble(word, k, value);
        tile.classPassability = word;
    }
}

// Computes the value of one cell for one class from its own ground, water and spans. Neighbours,
// slopes and the map border are left to the later passes of RecalcRegion.
int CAIMap::ComputeCellValue(SCellWork& work, int k, int clearance, int column, int row) const
{
    const SAICell& cell = Cell(column, row);
    const uint32_t surface = Surface(column, row);
    const int depth = cell.water & aimap::kDepthMask;
    const STileType& tile = m_TileTypes[surface & 15];
    // The shortcut needs both conditions, as the tile word knows nothing of water or spans. It
    // returns without writing to work.
    if ((surface & aimap::kNoSpanBit) && depth == 0)
        return aimap::GetNibble(tile.classPassability, k);

    work = SCellWork();
    work.speed = 1024;
    if (k == 0) {
        // Class 0 walks on the water's surface and is never slowed by it.
        work.bottom = cell.height + depth;
        work.cost = 1;
        work.wadingLimit = 2040;
    } else {
        work.bottom = cell.height;
        work.cost = tile.CostMul;
        // A limit of 0 makes any water block class 1, since every depth is at least -1.
        work.wadingLimit = k == 1 ? 0 : clearance;
        if (depth != 0) {
            // With a clearance of 20, depths from 19 up block, 11 to 18 slow to 800 and add 30 to
            // the cost, and 1 to 10 slow to 880. Depth 63 blocks whatever the clearance.
            if (depth == 63 || depth >= work.wadingLimit - 1) {
                work.speed = -1;
            } else if (work.wadingLimit < 1024) {
                if (depth > work.wadingLimit / 2) {
                    work.speed = 800;
                    work.cost += 30;
                } else {
                    work.speed = 880;
                }
            }
        }
    }
    work.top = work.bottom + clearance;
    ForEachSpan(column, row, [&](int top, int bottom, int kind, int) {
        // This kind counts at any height, so it is handled before the overlap test.
        if (kind == 3) {
            work.doubledCost = 1;
            return;
        }
        // Floors and sight-only spans do not obstruct; kinds without an effect of their own (5 to 7)
        // obstruct like light ones.
        if (kind == 2 || kind == 4 || work.speed < 0 || bottom > work.top || top < work.bottom)
            return;
        const SSpanEffect effect = kind == 0 ? kHeavy : kLight;
        // The share of the body's height that the span covers, from 0 to 1. A span that merely
        // touches the body gives 0 and changes nothing. Several spans add up their costs and
        // multiply their slowdowns.
        const float v = static_cast<float>(std::min(top, work.top) - std::max(bottom, work.bottom)) /
                        static_cast<float>(work.top - work.bottom);
        work.cost += aimap::RoundEven(static_cast<float>(effect.costAdd) * v);
        work.speed = aimap::RoundEven(static_cast<float>(work.speed) * std::pow(0.6f, effect.exponent * v));
    });
    if (work.speed < 0 || work.cost > kBlockingCost)
        return 0;
    const int level = SpeedLevel(work.speed);
    // Doubling comes after the blocking test, so it can make a cell dearer but never close it:
    // cost 40 becomes 80, which is category 4 and still passable.
    const int cost = work.doubledCost ? 2 * work.cost : work.cost;
    return kValue[CostCategory(cost)][level];
}

// Returns the largest height difference the table still allows. With a height factor of 32, for
// example, the 40 degree table gives 13 and the 60 degree table 27. The table must already be
// built, as it is indexed unchecked.
int CAIMap::SlopeLimit(const std::vector<int32_t>& table) const
{
    for (int dh = 0; dh <= 511; ++dh)
        if (table[static_cast<size_t>(dh + 511)] == -1)
            return dh - 1;
    return 511;
}

// Blocks class k in each cell of the rectangle that has a blocked cell within the class's
// neighbourhood. It tests the raw values in m_Scratch and writes to the words, so a cell blocked
// here does not block its own neighbours in turn.
void CAIMap::ApplyNeighbourhood(int k, int x0, int x1, int y0, int y1)
{
    for (const SOffset& o : Neighbourhood(kClasses[k].neighbourhood)) {
        if (o.dx == 0 && o.dy == 0)
            continue;
        for (int y = y0; y <= y1; ++y) {
            const int ny = y + o.dy;
            if (ny < 0 || ny >= m_Height)
                continue;
            for (int x = x0; x <= x1; ++x) {
                const int nx = x + o.dx;
                if (nx < 0 || nx >= m_Width || m_Scratch[Index(nx, ny)] != 0)
                    continue;
                uint32_t& word = Cell(x, y).passability;
                word = aimap::SetNibble(word, k, 0);
            }
        }
    }
}

// Clears classes where the ground drops or rises too sharply to one of the four direct neighbours.
// With limits of 13 and 27, a difference of 20 leaves only class 0, and 28 leaves none.
void CAIMap::RecalcSlopes(int x0, int x1, int y0, int y1)
{
    const int limit60 = SlopeLimit(m_Steep);
    const int limit40 = SlopeLimit(m_Slope);
    const uint32_t bigClasses = (0xFu << 20) | (0xFu << 24);
    const uint32_t hugeClass = 0xFu << 28;
    // Two cells are kept free on each side because the clearing below reaches two cells out
    // without a bounds check.
    x0 = std::max(x0, 2);
    y0 = std::max(y0, 2);
    x1 = std::min(x1, m_Width - 3);
    y1 = std::min(y1, m_Height - 3);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int h = Cell(x, y).height;
            bool tooSteep = false;
            int most = 0;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int d = std::abs(Cell(x + dx, y + dy).height - h);
                if (d > limit60) {
                    tooSteep = true;
                    break;
                }
                most = std::max(most, d);
            }
            if (!tooSteep && most <= limit40)
                continue;
            uint32_t& word = Cell(x, y).passability;
            word = tooSteep ? 0 : (word & 0xF);
            // The wider classes also lose the cells around a steep one: classes 5 and 6 the four
            // direct neighbours, class 7 all cells within two.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                Cell(x + dx, y + dy).passability &= ~bigClasses;
            for (const SOffset& o : Neighbourhood(2))
                Cell(x + o.dx, y + o.dy).passability &= ~hugeClass;
        }
}

// Recomputes the words of a rectangle given with inclusive bounds. The passes must keep their
// order: raw values first, then neighbourhoods, slopes and border, as each later pass only clears
// what an earlier one wrote.
void CAIMap::RecalcRegion(int x0, int x1, int y0, int y1)
{
    // Also catches the empty rectangle that BeginUpdate sets up, so an update without changes ends
    // here.
    if (x1 < x0 || y1 < y0 || !m_Loaded)
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_Width - 1);
    y1 = std::min(y1, m_Height - 1);
    if (x1 < x0 || y1 < y0)
        return;
    m_Graph.ForgetCellSearches();
    // Raw values are needed three cells beyond the rectangle, the largest neighbourhood, so that
    // ApplyNeighbourhood finds current values there and not leftovers of another class.
    const int ox0 = std::max(x0 - 3, 0);
    const int oy0 = std::max(y0 - 3, 0);
    const int ox1 = std::min(x1 + 3, m_Width - 1);
    const int oy1 = std::min(y1 + 3, m_Height - 1);
    // A zone load recalculates the whole map from what the zone's files laid.
    const bool whole = x0 == 0 && y0 == 0 && x1 == m_Width - 1 && y1 == m_Height - 1;
    // Kept results cover only the cells' words and m_Scratch, so a live map must still rebuild its
    // graph.
    if (whole && TakeKeptRecalculation()) {
        if (m_Live)
            RebuildGraph(ox0, ox1, oy0, oy1);
        return;
    }
    SCellWork work;
    // m_Scratch holds one class at a time, so a class has to be finished, neighbourhood included,
    // before the next one overwrites it.
    for (int k = 0; k < aimap::kClassCount; ++k) {
        const int clearance = GetClearance(k);
        for (int y = oy0; y <= oy1; ++y)
            for (int x = ox0; x <= ox1; ++x)
                m_Scratch[Index(x, y)] = static_cast<uint8_t>(ComputeCellValue(work, k, clearance, x, y));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint32_t& word = Cell(x, y).passability;
                word = aimap::SetNibble(word, k, m_Scratch[Index(x, y)]);
            }
        ApplyNeighbourhood(k, x0, x1, y0, y1);
    }
    RecalcSlopes(x0, x1, y0, y1);
    // The outermost three rows and columns are never passable.
    for (int x = ox0; x <= ox1; ++x)
        for (int y : {0, 1, 2, m_Height - 3, m_Height - 2, m_Height - 1})
            if (y >= 0 && y < m_Height)
                Cell(x, y).passability = 0;
    for (int y = oy0; y <= oy1; ++y)
        for (int x : {0, 1, 2, m_Width - 3, m_Width - 2, m_Width - 1})
            if (x >= 0 && x < m_Width)
                Cell(x, y).passability = 0;
    // Kept only after the border is cleared, so that the stored words are the final ones.
    if (whole)
        KeepRecalculation();
    // The graph gets the widened rectangle, since RecalcSlopes can clear cells up to two beyond
    // the changed one.
    if (m_Live)
        RebuildGraph(ox0, ox1, oy0, oy1);
}

// Keeps one bounding rectangle in the order x0, x1, y0, y1. Columns 5 to 8 and 20 to 21 become 5
// to 21, so distant changes also recalculate everything between them.
void CAIMap::GrowChanged(int x0, int x1, int y0, int y1)
{
    m_Changed[0] = std::min(m_Changed[0], x0);
    m_Changed[1] = std::max(m_Changed[1], x1);
    m_Changed[2] = std::min(m_Changed[2], y0);
    m_Changed[3] = std::max(m_Changed[3], y1);
}

// While an update is open the change is only noted, and the passability words stay as they were
// until the update ends.
void CAIMap::MarkChanged(int x0, int x1, int y0, int y1)
{
    if (m_UpdateOpen)
        GrowChanged(x0, x1, y0, y1);
    else
        RecalcRegion(x0, x1, y0, y1);
}

void CAIMap::GetChangedRect(int& x0, int& x1, int& y0, int& y1) const
{
    x0 = m_Changed[0];
    x1 = m_Changed[1];
    y0 = m_Changed[2];
    y1 = m_Changed[3];
}

// Updates do not nest: a second call first recalculates what has gathered so far and then starts
// afresh, and a single EndUpdate closes the update.
void CAIMap::BeginUpdate()
{
    if (m_UpdateOpen)
        RecalcRegion(m_Changed[0], m_Changed[1], m_Changed[2], m_Changed[3]);
    // An inverted rectangle, which the first change replaces through the min and max in
    // GrowChanged.
    m_Changed[0] = 10000;
    m_Changed[1] = 0;
    m_Changed[2] = 10000;
    m_Changed[3] = 0;
    m_UpdateOpen = true;
}

// The rectangle is not reset here, so GetChangedRect still reports the last batch until the next
// BeginUpdate.
void CAIMap::EndUpdate()
{
    RecalcRegion(m_Changed[0], m_Changed[1], m_Changed[2], m_Changed[3]);
    m_UpdateOpen = false;
}

bool CAIMap::IsPassable(int k, const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    return k >= 0 && k < aimap::kClassCount && InMap(c, r) && GetPassability(k, c, r) != 0;
}

bool CAIMap::IsUnitPassable(CUnit* unit) const
{
    return unit != nullptr && IsPassable(unit->movementClass, unit->m_LocalPosition);
}

// The outputs are left alone for a null unit or an invalid class. They are filled for a unit off
// the map too, so use them only when this returns true.
bool CAIMap::UnitCell(CUnit* unit, int& k, int& column, int& row) const
{
    if (unit == nullptr || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount)
        return false;
    k = unit->movementClass;
    column = aimap::CellOf(unit->m_LocalPosition.x);
    row = aimap::CellOf(unit->m_LocalPosition.y);
    return InMap(column, row);
}

// The least test that tells an occluder from what was there when the route was planned: the route
// went only through cells the unit's class could pass, so a cell of it that is blocked now, with an
// obstacle span (heavy or light) on it or within the class's body around it, was blocked by an
// object laid since. Water, slopes and the map's border never change under a route.
// The route cell asked about is the point's own, or one that the point lies within a rounding's
// drift of: a walk along the line between two rows or columns of cells (to a point on a whole or
// half unit) wavers across that line while its route keeps to one side. A blocked cell beside the
// route that the walk only cuts the corner of does not count.
bool CAIMap::IsOccluded(CUnit* unit, const CVector& point, const CRouteList& route) const
{
    if (unit == nullptr || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount)
        return false;
    const int k = unit->movementClass;
    constexpr float kEdgeDrift = 0.05f;
    // Up to four cells are examined. A point at x = 10.02 is probed at 9.97 and 10.07, so the
    // columns on both sides of 10.0 count; at 10.2 both probes fall in one column.
    const int x0 = aimap::CellOf(point.x - kEdgeDrift);
    const int x1 = aimap::CellOf(point.x + kEdgeDrift);
    const int y0 = aimap::CellOf(point.y - kEdgeDrift);
    const int y1 = aimap::CellOf(point.y + kEdgeDrift);
    for (int row = y0; row <= y1; ++row)
        for (int column = x0; column <= x1; ++column) {
            if (!InMap(column, row) || GetPassability(k, column, row) != 0)
                continue;
            if (std::none_of(route.begin(), route.end(),
                             [&](const CRouteCell& c) { return c.x == column && c.y == row; }))
                continue;
            for (const SOffset& o : Neighbourhood(kClasses[k].neighbourhood)) {
                const int x = column + o.dx;
                const int y = row + o.dy;
                if (!InMap(x, y))
                    continue;
                bool obstacle = false;
                ForEachSpan(x, y, [&](int, int, int kind, int) { obstacle = obstacle || kind == 0 || kind == 1; });
                if (obstacle)
                    return true;
            }
        }
    return false;
}

// The unit's own cell is tried first and needs only to be passable, as its height difference is 0.
// A neighbour must also be reachable over the slope from the unit's cell.
bool CAIMap::HasFreeNeighbour(CUnit* unit) const
{
    int k = 0, c = 0, r = 0;
    if (!UnitCell(unit, k, c, r))
        return false;
    const int h = Cell(c, r).height;
    static constexpr int kOffsets[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& o : kOffsets) {
        const int x = c + o[0];
        const int y = r + o[1];
        if (InMap(x, y) && GetPassability(k, x, y) != 0 && GetSlope(k, Cell(x, y).height - h) > 0)
            return true;
    }
    return false;
}

// Moves target to the first cell in the offset table's order where the unit can stand. On failure
// target is unchanged.
bool CAIMap::FindNearestFreePoint(CUnit* unit, const CVector& start, CVector& target)
{
    if (unit == nullptr || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount)
        return false;
    const int sc = aimap::CellOf(start.x);
    const int sr = aimap::CellOf(start.y);
    if (sc < 1 || sr < 1 || sc >= m_Width - 1 || sr >= m_Height - 1)
        return false;
    const int k = unit->movementClass;
    const int area = GetDominantRegion(k, sc, sr);
    const int tc = aimap::CellOf(target.x);
    const int tr = aimap::CellOf(target.y);
    for (const COffsetTable::SOffset& o : COffsetTable::Get().GetOffsets()) {
        const int x = tc + o.dx;
        const int y = tr + o.dy;
        int reason = 0;
        if (!CanUnitStand(unit, x, y, reason) || GetPassability(k, x, y) == 0)
            continue;
        // Keeps the result in the region the start belongs to, so a free cell cut off from it is
        // not chosen. A start region of 0 turns this test off.
        if (area != 0 && GetDominantRegion(k, x, y) != area)
            continue;
        // If the target's own cell will do, the exact point is kept and not moved to the cell's
        // centre. The height of target is never adjusted here.
        if (o.dx != 0 || o.dy != 0) {
            target.x = aimap::CellCentre(x);
            target.y = aimap::CellCentre(y);
        }
        return true;
    }
    return false;
}

bool CAIMap::IsGoodStandingCell(CUnit* unit) const
{
    int k = 0, c = 0, r = 0;
    if (!UnitCell(unit, k, c, r))
        return false;
    if (HasAreaMark(c, r)) {
        SCellWork work;
        ComputeCellValue(work, k, GetClearance(k), c, r);
        return work.cost < kCostlyStep;
    }
    // Accepts values 7 to 15. A blocked cell has cost -1 and fails the first test.
    const int32_t cost = kNormalCost[GetPassability(k, c, r)];
    return cost > 0 && cost < kCostlyStep;
}

int CAIMap::GetClassTolerance(int k) const
{
    if (k < 0 || k >= aimap::kClassCount)
        return 0;
    return GetStampTolerance(kClasses[k].radius);
}

int CAIMap::GetUnitTolerance(CUnit* unit) const
{
    return unit != nullptr ? GetStampTolerance(unit->GetRadius()) : 0;
}

// Gives a search the raw tables so it can price steps without calls back into the map. The shift
// selects the class's four bits in a passability word, for example 20 for class 5.
void CAIMap::GetStepCostView(int k, SStepCostView& view) const
{
    view.multipliers = kNormalCost;
    view.slope = GetSlopeTable(k);
    view.shift = 4 * (k & 7);
}

// Writes to each route cell the speed and flags of the step to the next one. A step with either
// end off the map is skipped and keeps what it had.
void CAIMap::AnnotateRoute(CUnit* unit, CRouteList& route) const
{
    if (unit == nullptr || route.empty() || unit->movementClass < 0 || unit->movementClass >= aimap::kClassCount)
        return;
    const int k = unit->movementClass;
    // The flags of a cell: water (bit 0), costly to walk (bit 1).
    auto flagsOf = [&](const CRouteCell& cell) -> int16_t {
        if (!InMap(cell.x, cell.y))
            return 0;
        const int value = GetPassability(k, cell.x, cell.y);
        return static_cast<int16_t>(((Cell(cell.x, cell.y).water & aimap::kWaterFlag) ? 1 : 0) |
                                    (kNormalCost[value] > kCostlyStep ? 2 : 0));
    };
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        const CRouteCell& next = route[i + 1];
        CRouteCell& cell = route[i];
        if (!InMap(cell.x, cell.y) || !InMap(next.x, next.y))
            continue;
        const int32_t slope = GetSlope(k, Cell(next.x, next.y).height - Cell(cell.x, cell.y).height);
        const int32_t factor = kSpeedFactor[GetPassability(k, next.x, next.y)];
        const int32_t s = factor < 0 ? 1024 : factor;
        // 512 is normal speed. Level ground of value 7 gives 716 * 512 / 1024 = 358, and a 30
        // degree climb at factor 1024 gives 1024 * 512 / 1600 = 327. A step the slope table
        // forbids also gets 512, which avoids dividing by -1.
        cell.speed = static_cast<uint16_t>(slope <= 0 ? 512 : std::min(s * 512 / slope, 65535));
        cell.flags = flagsOf(next);
    }
    // The last cell has no next one, so it gets its own flags, and its speed is not set.
    route.back().flags = flagsOf(route.back());
}
