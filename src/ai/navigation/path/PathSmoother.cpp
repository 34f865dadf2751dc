#include "ai/navigation/path/PathSmoother.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ai/navigation/map/AIMap.h"
#include "world/units/Unit.h"

namespace {

struct SSegment {
    int x0, y0, x1, y1;
    int index;
    int Direction() const { return aipath::DirectionOf(x1 - x0, y1 - y0); }
    bool operator==(const SSegment& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

struct STransition {
    int from, to;
    int x, y, dx, dy;
    int turns;
    int base;
    int back;
};

// A transition as a layer reads it.
struct SRelax {
    uint8_t from, to, turns, back;
    int32_t base;
};

// The outer transitions into one move of the target shape, in the table's order.
struct SGroup {
    int to;
    size_t begin, end;
};

struct SEntry {
    // The moves of the target shape by index: every transition ends with the move of its target
    // segment, so a layer tries each move once for all the transitions that end with it.
    std::vector<SSegment> moves;
    std::vector<std::pair<int, int>> copies;
    std::vector<STransition> outer;
    std::vector<STransition> inner;
    // The outer transitions read only the states of the shape before and write only those of
    // the target shape, so they are kept by target move: a move that is not allowed skips all of
    // its transitions, and of a target's candidates only the cheapest (the first of equals) needs
    // a chain node.
    std::vector<SRelax> outerByMove;
    std::vector<SGroup> groups;
    std::vector<SRelax> innerRelax;
    // How far from the layer's cell the moves reach on either axis.
    int reach = 0;
};

SRelax Compact(const STransition& t)
{
    return {static_cast<uint8_t>(t.from), static_cast<uint8_t>(t.to), static_cast<uint8_t>(t.turns),
            static_cast<uint8_t>(t.back), t.base};
}

std::vector<SSegment> Shape(int type, bool arrival)
{
    std::vector<SSegment> out;
    auto add = [&out](int x0, int y0, int x1, int y1) {
        out.push_back({x0, y0, x1, y1, static_cast<int>(out.size())});
    };
    if (type == 0) {
        for (int i = 1; i <= 8; ++i) {
            if (arrival)
                add(-aipath::kDx[i], -aipath::kDy[i], 0, 0);
            else
                add(0, 0, aipath::kDx[i], aipath::kDy[i]);
        }
        return out;
    }
    static constexpr int kVectors[9][4] = {{0, 0, 0, 0},    {0, -1, 1, 0},  {-1, -1, 0, -1}, {-1, 0, 0, -1}, {-1, 1, -1, 0},
                                           {0, 1, -1, 0},   {1, 1, 0, 1},   {1, 0, 0, 1},    {1, -1, 1, 0}};
    const int a = kVectors[type][0], b = kVectors[type][1], c = kVectors[type][2], d = kVectors[type][3];
    if (type % 2 == 1) {
        add(0, 0, a, b);
        add(-c, -d, a - c, b - d);
        add(c, d, a + c, b + d);
        add(-c, -d, a, b);
        add(0, 0, a + c, b + d);
        add(c, d, a, b);
        add(0, 0, a - c, b - d);
    } else {
        add(0, 0, a, b);
        add(c, d, a + c, b + d);
        add(c - a, d - b, c, d);
        add(a - c, b - d, 2 * a - c, 2 * b - d);
        add(-c, -d, a - c, b - d);
        add(0, 0, c, d);
        add(0, 0, a - c, b - d);
        add(c, d, a, b);
        add(a - c, b - d, a, b);
    }
    return out;
}

STransition MakeTransition(const SSegment& s1, const SSegment& s2)
{
    const int d1 = s1.Direction();
    const int d2 = s2.Direction();
    const int t = GetDirectionTurn(d1, d2);
    const bool diagonal = d1 % 2 == 0 && d1 != 0;
    static constexpr int kBase[5] = {1024, 1145, 1134, 512, 0};
    int base = kBase[t];
    if (t == 0 && diagonal)
        base = 1448;
    if (t == 2 && diagonal)
        base = 1608;
    return {s1.index, s2.index, s2.x0, s2.y0, s2.x1 - s2.x0, s2.y1 - s2.y0, std::max(t - 1, 0), base,
            aipath::Opposite(d2)};
}

// Entry (i, j): from the shape of the step i before the cell to the shape of the step j after it.
const SEntry& Entry(int i, int j)
{
    static const std::vector<SEntry> table = [] {
        std::vector<SEntry> entries(81);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                std::vector<SSegment> p = Shape(i, false);
                for (SSegment& s : p) {
                    s.x0 -= aipath::kDx[i];
                    s.x1 -= aipath::kDx[i];
                    s.y0 -= aipath::kDy[i];
                    s.y1 -= aipath::kDy[i];
                }
                const std::vector<SSegment> q = Shape(j, true);
                SEntry& e = entries[static_cast<size_t>(i * 9 + j)];
                e.moves = q;
                for (const SSegment& a : p)
                    for (const SSegment& b : q) {
                        if (a == b)
                            e.copies.push_back({a.index, b.index});
                        if (a.x1 == b.x0 && a.y1 == b.y0)
                            e.outer.push_back(MakeTransition(a, b));
                    }
                for (const SSegment& a : q)
                    for (const SSegment& b : q)
                        if (a.x1 == b.x0 && a.y1 == b.y0)
                            e.inner.push_back(MakeTransition(a, b));
                for (size_t l = 0; l < q.size(); ++l) {
                    const size_t begin = e.outerByMove.size();
                    for (const STransition& t : e.outer)
                        if (t.to == static_cast<int>(l))
                            e.outerByMove.push_back(Compact(t));
                    if (e.outerByMove.size() > begin)
                        e.groups.push_back({static_cast<int>(l), begin, e.outerByMove.size()});
                }
                for (const STransition& t : e.inner)
                    e.innerRelax.push_back(Compact(t));
                for (const SSegment& m : q)
                    e.reach = std::max({e.reach, std::abs(m.x0), std::abs(m.y0), std::abs(m.x1), std::abs(m.y1)});
            }
        return entries;
    }();
    return table[static_cast<size_t>(i * 9 + j)];
}

// The tables are built at start-up, before any search runs.
const bool g_tablesBuilt = (Entry(0, 0), true);

bool SameCells(const CRouteList& a, const CRouteList& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const CRouteCell& p, const CRouteCell& q) {
               return p.x == q.x && p.y == q.y;
           });
}

} // namespace

inline bool CPathSmoother::StepAllowed(int ax, int ay, int bx, int by, int32_t& multiplier, int32_t& slope) const
{
    if (static_cast<unsigned>(ax) >= static_cast<unsigned>(m_Width) ||
        static_cast<unsigned>(ay) >= static_cast<unsigned>(m_Height) ||
        static_cast<unsigned>(bx) >= static_cast<unsigned>(m_Width) ||
        static_cast<unsigned>(by) >= static_cast<unsigned>(m_Height))
        return false;
    const SAICell& a = m_Cells[static_cast<size_t>(ay) * static_cast<size_t>(m_Width) + static_cast<size_t>(ax)];
    const SAICell& b = m_Cells[static_cast<size_t>(by) * static_cast<size_t>(m_Width) + static_cast<size_t>(bx)];
    if (b.stamp > m_Tolerance && !(b.stamp < a.stamp))
        return false;
    multiplier = CAIMap::kNormalCost[aimap::GetNibble(b.passability, m_Class)];
    const int dh = static_cast<int>(b.height) - static_cast<int>(a.height);
    slope = m_Slope == nullptr || dh < -511 || dh > 511 ? -1 : m_Slope[dh];
    return multiplier >= 0 && slope >= 0;
}

int32_t CPathSmoother::Pass(const CRouteList& cells, int heading, float centrality, CRouteList& out)
{
    const int32_t kImpossible = aipath::kUnreached;
    const float weight = turnWeight * 60.0f;
    // What 0 to 3 turns cost, rounded once for the whole pass.
    int32_t turnCost[4];
    for (int t = 0; t < 4; ++t)
        turnCost[t] = aimap::RoundEven(static_cast<float>(t) * weight);
    m_Nodes.clear();
    m_Nodes.reserve(2 * cells.size() + 50);
    // An impossible state holds kFar: so far away that nothing relaxed from it can beat even an
    // impossible target, whatever the turns cost, so relaxing needs no test of its source. A
    // candidate must still come under kImpossible to make a state possible.
    constexpr int64_t kFar = int64_t{1} << 40;
    SState source[9];
    SState target[9];
    const CRouteCell& p0 = cells.front();
    for (int i = 1; i <= 8; ++i) {
        m_Nodes.push_back({aipath::Opposite(i), -1});
        SState& state = source[i - 1];
        state = {kFar, static_cast<int32_t>(m_Nodes.size() - 1)};
        int32_t m = 0;
        int32_t s = 0;
        if (!StepAllowed(p0.x, p0.y, p0.x + aipath::kDx[i], p0.y + aipath::kDy[i], m, s) || s < 1)
            continue;
        int64_t cost = (static_cast<int64_t>(m) * s) >> 10;
        if (i % 2 == 0)
            cost = (cost * 1448) >> 10;
        cost += turnCost[std::clamp(GetDirectionTurn(i, heading) - 1, 0, 3)];
        state.cost = static_cast<int32_t>(std::min<int64_t>(cost, kImpossible - 1));
    }
    source[8] = {0, -1};

    // The terrain factor ((multiplier x slope) >> 10) of each move of the layer's target shape; -1
    // when the move is not allowed.
    int64_t terrain[9];
    const ptrdiff_t width = m_Width;
    // The map's values for this smoothing, held where the stores of the chain cannot touch them.
    const int32_t* const slopes = m_Slope;
    const int tolerance = m_Tolerance;
    const int nibble = 4 * m_Class;
    // The same as StepAllowed for two cells known to lie in the map.
    auto terrainOf = [&](const SAICell& a, const SAICell& b) -> int64_t {
        if (b.stamp > tolerance && !(b.stamp < a.stamp))
            return -1;
        const int32_t multiplier = CAIMap::kNormalCost[(b.passability >> nibble) & 0xF];
        const int dh = static_cast<int>(b.height) - static_cast<int>(a.height);
        if (slopes == nullptr || static_cast<unsigned>(dh + 511) > 1022u)
            return -1;
        const int32_t slope = slopes[dh];
        if (multiplier < 0 || slope < 0)
            return -1;
        return (static_cast<int64_t>(multiplier) * slope) >> 10;
    };
    // The entries lie row by row: (i, j) at i x 9 + j.
    const SEntry* const entries = &Entry(0, 0);
    auto layer = [&](int cx, int cy, int previous, int next) {
        const SEntry& entry = entries[previous * 9 + next];
        const size_t moves = entry.moves.size();
        if (cx >= entry.reach && cy >= entry.reach && cx < m_Width - entry.reach && cy < m_Height - entry.reach) {
            // Every move stays inside the map.
            const SAICell* centre = m_Cells + static_cast<ptrdiff_t>(cy) * width + cx;
            for (size_t l = 0; l < moves; ++l) {
                const SSegment& move = entry.moves[l];
                terrain[l] = terrainOf(centre[move.y0 * width + move.x0], centre[move.y1 * width + move.x1]);
            }
        } else {
            for (size_t l = 0; l < moves; ++l) {
                const SSegment& move = entry.moves[l];
                int32_t m = 0;
                int32_t s = 0;
                terrain[l] = StepAllowed(cx + move.x0, cy + move.y0, cx + move.x1, cy + move.y1, m, s)
                                 ? (static_cast<int64_t>(m) * s) >> 10
                                 : -1;
            }
        }
        // A state left impossible is never relaxed from nor walked back, so it needs no chain node.
        for (SState& state : target)
            state = {kFar, -1};
        for (const auto& [k, l] : entry.copies)
            target[l] = source[k];
        for (const SGroup& group : entry.groups) {
            const int64_t factor = terrain[group.to];
            if (factor < 0)
                continue;
            SState& to = target[group.to];
            int64_t best = std::min<int64_t>(to.cost, kImpossible);
            const SRelax* winner = nullptr;
            for (size_t i = group.begin; i < group.end; ++i) {
                const SRelax& r = entry.outerByMove[i];
                const int64_t cost = ((factor * r.base) >> 10) + turnCost[r.turns] + source[r.from].cost;
                if (cost < best) {
                    best = cost;
                    winner = &r;
                }
            }
            if (winner != nullptr) {
                m_Nodes.push_back({winner->back, source[winner->from].node});
                to = {static_cast<int32_t>(best), static_cast<int32_t>(m_Nodes.size() - 1)};
            }
        }
        for (const SRelax& r : entry.innerRelax) {
            const SState& from = target[r.from];
            SState& to = target[r.to];
            if (terrain[r.to] < 0)
                continue;
            const int64_t cost = ((terrain[r.to] * r.base) >> 10) + turnCost[r.turns] + from.cost;
            if (cost < std::min<int64_t>(to.cost, kImpossible)) {
                // A fresh chain node: the target's own may be shared with the state it was copied from.
                m_Nodes.push_back({r.back, from.node});
                to = {static_cast<int32_t>(cost), static_cast<int32_t>(m_Nodes.size() - 1)};
            }
        }
        std::copy(std::begin(target), std::end(target), std::begin(source));
    };
    int previous = 0;
    for (size_t k = 0; k + 1 < cells.size(); ++k) {
        const int g = aipath::DirectionOf(cells[k + 1].x - cells[k].x, cells[k + 1].y - cells[k].y);
        layer(cells[k].x, cells[k].y, previous, g);
        previous = g;
    }
    layer(cells.back().x, cells.back().y, previous, 0);

    int32_t total = kImpossible;
    int winner = -1;
    const int32_t diagonalArrival = aimap::RoundEven((1.0f - centrality) * 2048.0f);
    for (int i = 0; i < 8; ++i) {
        if (source[i].cost == kFar)
            continue;
        const int64_t cost = source[i].cost + ((i + 1) % 2 == 0 ? diagonalArrival : 0);
        if (cost < total) {
            total = static_cast<int32_t>(cost);
            winner = i;
        }
    }
    if (winner < 0)
        return kImpossible;
    out.clear();
    CRouteCell cell = cells.back();
    out.push_back(cell);
    // The chain is at most one node per move; a longer walk means the chain is damaged.
    int32_t node = source[winner].node;
    for (size_t steps = 0; node >= 0 && steps <= m_Nodes.size(); ++steps) {
        const SChainNode& n = m_Nodes[static_cast<size_t>(node)];
        cell = GetNeighbourCell(cell, n.back);
        cell.speed = 0;
        cell.flags = 0;
        out.push_back(cell);
        node = n.previous;
    }
    // The chain runs from the end back to the start.
    std::reverse(out.begin(), out.end());
    return total;
}

int32_t CPathSmoother::Smooth(CUnit* unit, CAIMap& map, CRouteList& cells, int heading, float centrality)
{
    (void)g_tablesBuilt;
    if (cells.size() < 3 || unit == nullptr || unit->movementClass < 0 || unit->movementClass > 7)
        return 0;
    m_Map = &map;
    m_Cells = &map.Cell(0, 0);
    m_Width = map.GetWidth();
    m_Height = map.GetHeight();
    m_Class = unit->movementClass;
    m_Tolerance = map.GetUnitTolerance(unit);
    m_Slope = map.GetSlopeTable(m_Class);
    int32_t best = aipath::kUnreached;
    CRouteList candidate;
    // Every pass that improves takes over the list; a pass that does not ends the smoothing. The
    // total falls strictly with every pass taken, so the passes end. A pass reads only its list's
    // cells (and the last one's weight and flags, which it keeps): when the first pass gives back
    // the very cells it was given, a second would repeat it to the same total, so it ends there.
    for (bool first = true;; first = false) {
        const int32_t total = Pass(cells, heading, centrality, candidate);
        if (total >= best)
            return best;
        best = total;
        const bool same = first && SameCells(cells, candidate);
        cells.swap(candidate);
        if (same)
            return best;
    }
}
