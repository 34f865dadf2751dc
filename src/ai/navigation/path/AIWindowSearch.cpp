#include "ai/navigation/path/AIWindowSearch.h"

#include <algorithm>
#include <cstdlib>

#include "ai/navigation/map/AIMap.h"
#include "world/units/Unit.h"

namespace aipath {

int DirectionOf(int dx, int dy)
{
    for (int d = 1; d <= 8; ++d)
        if (kDx[d] == (dx > 0) - (dx < 0) && kDy[d] == (dy > 0) - (dy < 0))
            return d;
    return 0;
}

int OctileDistance(int x1, int y1, int x2, int y2)
{
    const int dx = std::abs(x1 - x2);
    const int dy = std::abs(y1 - y2);
    return std::abs(dx - dy) + ((std::min(dx, dy) * 1448) >> 10);
}

} // namespace aipath

namespace {
// Neighbours in expansion order: offset, base cost, the direction stored in the neighbour.
struct SStep {
    int dx, dy, base, from;
};
constexpr SStep kSteps[8] = {{-1, 1, 1448, 8}, {0, 1, 1024, 1}, {1, 1, 1448, 2}, {1, 0, 1024, 3},
                             {-1, 0, 1024, 7}, {-1, -1, 1448, 6}, {0, -1, 1024, 5}, {1, -1, 1448, 4}};
constexpr float kClassRadius[8] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.7f, 0.7f, 1.5f};
} // namespace

namespace {
// Every untouched window is the same: its nodes are copied from one made at start-up.
template <class TNodes>
const TNodes& FreshNodes()
{
    static const TNodes fresh = [] {
        TNodes nodes;
        const int size = CAIWindowSearch::kSize;
        for (int i = 0; i < size * size; ++i) {
            auto& n = nodes[static_cast<size_t>(i)];
            n.x = static_cast<int16_t>(i % size);
            n.y = static_cast<int16_t>(i / size);
            n.enterable = (n.x == 0 || n.y == 0 || n.x == size - 1 || n.y == size - 1) ? 0 : 1;
        }
        return nodes;
    }();
    return fresh;
}
} // namespace

CAIWindowSearch::CAIWindowSearch(const CAIWindowSearch& other)
{
    *this = other;
}

CAIWindowSearch& CAIWindowSearch::operator=(const CAIWindowSearch& other)
{
    if (this == &other)
        return *this;
    // Everything but the node pointers is a plain value; the pointers keep to this object's stores
    // and take the roles that the other's have.
    const size_t front = other.m_Nodes == other.m_Stores[0].data() ? 0 : 1;
    m_Running = other.m_Running;
    m_Stores = other.m_Stores;
    m_Map = other.m_Map;
    m_Rows = other.m_Rows;
    m_MapWidth = other.m_MapWidth;
    m_Inside = other.m_Inside;
    m_ClosedHead = other.m_ClosedHead;
    std::copy(std::begin(other.m_Buckets), std::end(other.m_Buckets), std::begin(m_Buckets));
    std::copy(std::begin(other.m_Tails), std::end(other.m_Tails), std::begin(m_Tails));
    std::copy(std::begin(other.m_HeadKeys), std::end(other.m_HeadKeys), std::begin(m_HeadKeys));
    m_Best = other.m_Best;
    m_OriginX = other.m_OriginX;
    m_OriginY = other.m_OriginY;
    m_Current = other.m_Current;
    m_View = other.m_View;
    m_Class = other.m_Class;
    m_Reverse = other.m_Reverse;
    m_Tolerance = other.m_Tolerance;
    m_Nodes = m_Stores[front].data();
    m_Spare = m_Stores[1 - front].data();
    return *this;
}

void CAIWindowSearch::ResetTouched()
{
    SNode* const nodes = m_Nodes;
    const CNodes& fresh = FreshNodes<CNodes>();
    for (int steps = 0; m_ClosedHead >= 0 && steps <= kSize * kSize; ++steps) {
        const int index = m_ClosedHead;
        m_ClosedHead = nodes[static_cast<size_t>(index)].next;
        nodes[static_cast<size_t>(index)] = fresh[static_cast<size_t>(index)];
    }
    for (int& head : m_Buckets)
        for (int steps = 0; head >= 0 && steps <= kSize * kSize; ++steps) {
            const int index = head;
            head = nodes[static_cast<size_t>(index)].next;
            nodes[static_cast<size_t>(index)] = fresh[static_cast<size_t>(index)];
        }
    if (m_Best >= 0)
        nodes[static_cast<size_t>(m_Best)] = fresh[static_cast<size_t>(m_Best)];
}

void CAIWindowSearch::Init(CAIMap* map, bool reverse)
{
    m_Map = map;
    m_Reverse = reverse;
    m_Stores[0] = FreshNodes<CNodes>();
    m_Stores[1] = FreshNodes<CNodes>();
    m_Nodes = m_Stores[0].data();
    m_Spare = m_Stores[1].data();
    m_ClosedHead = -1;
    ClearBuckets();
    m_Best = -1;
    m_Running = false;
    m_Class = -1;
    m_Tolerance = 0;
}

void CAIWindowSearch::SetView(const SStepCostView& view, int movementClass, int tolerance)
{
    m_View = view;
    m_Class = movementClass;
    m_Tolerance = tolerance;
}

bool CAIWindowSearch::InWindow(int x, int y, int& index) const
{
    const int wx = x - m_OriginX;
    const int wy = y - m_OriginY;
    if (wx < 0 || wy < 0 || wx >= kSize || wy >= kSize)
        return false;
    index = Index(wx, wy);
    return true;
}

void CAIWindowSearch::FillRows()
{
    m_MapWidth = m_Map->GetWidth();
    for (int wy = 0; wy < kSize; ++wy) {
        const int y = m_OriginY + wy;
        m_Rows[static_cast<size_t>(wy)] = y >= 0 && y < m_Map->GetHeight() ? &m_Map->Cell(0, y) : nullptr;
    }
    m_Inside = m_OriginX >= 0 && m_OriginY >= 0 && m_OriginX + kSize <= m_MapWidth &&
               m_OriginY + kSize <= m_Map->GetHeight();
}

void CAIWindowSearch::Start(int startX, int startY)
{
    SNode* const nodes = m_Nodes;
    FillRows();
    int index = 0;
    InWindow(startX, startY, index);
    SNode& start = nodes[static_cast<size_t>(index)];
    start.cost = 0;
    start.from = 0;
    start.closed = 1;
    ClearBuckets();
    m_Best = index;
    m_Running = true;
}

bool CAIWindowSearch::BeginForClass(int movementClass, int x0, int y0, int x1, int y1, int startX, int startY)
{
    if (m_Map == nullptr || movementClass < 0 || movementClass > 7)
        return false;
    SStepCostView view;
    m_Map->GetStepCostView(movementClass, view);
    SetView(view, movementClass, GetStampTolerance(kClassRadius[movementClass]));
    return BeginInRect(x0, y0, x1, y1, startX, startY);
}

bool CAIWindowSearch::BeginInRect(int x0, int y0, int x1, int y1, int startX, int startY)
{
    SNode* const nodes = m_Nodes;
    if (m_Map == nullptr || std::abs(x1 - x0) + 4 > 32 || std::abs(y1 - y0) + 4 > 32 || startX < std::min(x0, x1) ||
        startX > std::max(x0, x1) || startY < std::min(y0, y1) || startY > std::max(y0, y1))
        return false;
    m_OriginX = std::min(x0, x1) - 1;
    m_OriginY = std::min(y0, y1) - 1;
    // Walls just below and just right of the rectangle keep the search inside it.
    const int wallRow = std::abs(y1 - y0) + 2;
    const int wallColumn = std::abs(x1 - x0) + 2;
    for (int wx = 1; wx <= wallColumn; ++wx) {
        const int i = Index(wx, wallRow);
        nodes[static_cast<size_t>(i)].enterable = 0;
        PushClosed(i);
    }
    for (int wy = 1; wy < wallRow; ++wy) {
        const int i = Index(wallColumn, wy);
        nodes[static_cast<size_t>(i)].enterable = 0;
        PushClosed(i);
    }
    Start(startX, startY);
    return true;
}

bool CAIWindowSearch::PlaceWindow(int sx, int sy, int ex, int ey, int& ox, int& oy) const
{
    if (std::abs(sx - ex) >= 32 || std::abs(sy - ey) >= 32 || !m_Map->InMap(sx, sy) || !m_Map->InMap(ex, ey))
        return false;
    ox = std::min((sx + ex) / 2 - 16, std::min(sx, ex) - 1);
    oy = std::min((sy + ey) / 2 - 16, std::min(sy, ey) - 1);
    return true;
}

bool CAIWindowSearch::BeginForUnit(CUnit* unit, int startX, int startY, int endX, int endY)
{
    if (m_Map == nullptr || unit == nullptr || unit->movementClass < 0 || unit->movementClass > 7)
        return false;
    int ox = 0;
    int oy = 0;
    if (!PlaceWindow(startX, startY, endX, endY, ox, oy))
        return false;
    SStepCostView view;
    m_Map->GetStepCostView(unit->movementClass, view);
    SetView(view, unit->movementClass, m_Map->GetUnitTolerance(unit));
    m_OriginX = ox;
    m_OriginY = oy;
    Start(startX, startY);
    return true;
}

int32_t CAIWindowSearch::StepCost(const SNode& from, const SNode& to, int base) const
{
    const SAICell* targetCell = to.enterable ? CellAt(to.x, to.y) : nullptr;
    const SAICell* sourceCell = CellAt(from.x, from.y);
    if (targetCell == nullptr || sourceCell == nullptr)
        return -1;
    const SAICell& n = *targetCell;
    const SAICell& c = *sourceCell;
    // Searching from the goal, the real move goes from the neighbour into the current cell.
    const SAICell& target = m_Reverse ? c : n;
    const SAICell& source = m_Reverse ? n : c;
    if (n.stamp > m_Tolerance && !(n.stamp < c.stamp))
        return -1;
    const int32_t m = m_View.multipliers[(target.passability >> m_View.shift) & 0xF];
    if (m < 0)
        return -1;
    const int dh = static_cast<int>(target.height) - static_cast<int>(source.height);
    if (dh < -511 || dh > 511)
        return -1;
    const int32_t s = m_View.slope[dh];
    if (s < 0)
        return -1;
    return static_cast<int32_t>((((static_cast<int64_t>(s) * m) >> 10) * base) >> 10);
}

void CAIWindowSearch::Unlink(int index)
{
    SNode* const nodes = m_Nodes;
    SNode& node = nodes[static_cast<size_t>(index)];
    if (!node.open)
        return;
    if (node.prev >= 0) {
        nodes[static_cast<size_t>(node.prev)].next = node.next;
    } else {
        m_Buckets[node.x & 3] = node.next;
        SetHeadKey(node.x & 3, node.next);
    }
    if (node.next >= 0)
        nodes[static_cast<size_t>(node.next)].prev = node.prev;
    else
        m_Tails[node.x & 3] = node.prev;
    node.next = node.prev = -1;
    node.open = 0;
}

void CAIWindowSearch::ClearBuckets()
{
    std::fill(std::begin(m_Buckets), std::end(m_Buckets), -1);
    std::fill(std::begin(m_Tails), std::end(m_Tails), -1);
    std::fill(std::begin(m_HeadKeys), std::end(m_HeadKeys), UINT64_MAX);
}

void CAIWindowSearch::Requeue(int index)
{
    SNode* const nodes = m_Nodes;
    SNode& node = nodes[static_cast<size_t>(index)];
    if (!node.open) {
        InsertOpen(index);
        return;
    }
    // The cost fell: every node behind the old place costs at least the old cost, so the new place
    // is looked for from just before the old one. Where the node before still costs less, the
    // node keeps its place (a head only takes its new key).
    const int after = node.prev;
    if (after < 0) {
        SetHeadKey(node.x & 3, index);
        return;
    }
    if (nodes[static_cast<size_t>(after)].cost < node.cost)
        return;
    Unlink(index);
    InsertOpen(index, after);
}

void CAIWindowSearch::InsertOpen(int index)
{
    SNode* const nodes = m_Nodes;
    // New costs of a search mostly lie at the far end of a bucket, so the place is looked for from
    // the tail.
    InsertOpen(index, m_Tails[nodes[static_cast<size_t>(index)].x & 3]);
}

void CAIWindowSearch::InsertOpen(int index, int after)
{
    SNode* const nodes = m_Nodes;
    SNode& node = nodes[static_cast<size_t>(index)];
    int& head = m_Buckets[node.x & 3];
    int& tail = m_Tails[node.x & 3];
    // The node goes before the first node whose cost is not lower, that is just after the last
    // whose cost is lower; the search goes towards the head from the given node.
    while (after >= 0 && !(nodes[static_cast<size_t>(after)].cost < node.cost))
        after = nodes[static_cast<size_t>(after)].prev;
    const int before = after >= 0 ? nodes[static_cast<size_t>(after)].next : head;
    node.prev = static_cast<int16_t>(after);
    node.next = static_cast<int16_t>(before);
    if (after >= 0) {
        nodes[static_cast<size_t>(after)].next = static_cast<int16_t>(index);
    } else {
        head = index;
        m_HeadKeys[node.x & 3] = (static_cast<uint64_t>(node.cost) << 2) | static_cast<uint64_t>(node.x & 3);
    }
    if (before >= 0)
        nodes[static_cast<size_t>(before)].prev = static_cast<int16_t>(index);
    else
        tail = index;
    node.open = 1;
}

void CAIWindowSearch::PushClosed(int index)
{
    SNode* const nodes = m_Nodes;
    SNode& node = nodes[static_cast<size_t>(index)];
    node.next = static_cast<int16_t>(m_ClosedHead);
    node.prev = -1;
    m_ClosedHead = index;
}

void CAIWindowSearch::PickBest()
{
    // The head of lowest cost, the lowest bucket winning ties: the smallest of cost x 4 + bucket,
    // taken without branches (an empty bucket's key is above every cost).
    const uint64_t best = std::min(std::min(m_HeadKeys[0], m_HeadKeys[1]), std::min(m_HeadKeys[2], m_HeadKeys[3]));
    m_Best = best == UINT64_MAX ? -1 : m_Buckets[best & 3];
}

template <bool kReverse>
void CAIWindowSearch::RelaxInside(int index, const SNode& node)
{
    SNode* const nodes = m_Nodes;
    const SAICell* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = m_Rows[static_cast<size_t>(node.y - 1 + i)] + m_OriginX + node.x;
    const SAICell& c = rows[1][0];
    const int32_t* multipliers = m_View.multipliers;
    const int32_t* slope = m_View.slope;
    const int shift = m_View.shift;
    // Held in locals: the node stores below would otherwise make the compiler read them again.
    const int32_t current = m_Current;
    const int tolerance = m_Tolerance;
    // Searching from the goal, every move goes into the current cell: one multiplier for all.
    const int32_t into = kReverse ? multipliers[(c.passability >> shift) & 0xF] : 0;
    if (kReverse && into < 0)
        return;
    // Unrolled, so that every step's offsets, base cost and direction are constants.
#pragma GCC unroll 8
    for (const SStep& step : kSteps) {
        const int ni = index + step.dy * kSize + step.dx;
        SNode& neighbour = nodes[static_cast<size_t>(ni)];
        if (!(current < neighbour.cost) || !neighbour.enterable)
            continue;
        const SAICell& n = rows[step.dy + 1][step.dx];
        if (n.stamp > tolerance && !(n.stamp < c.stamp))
            continue;
        const int32_t m = kReverse ? into : multipliers[(n.passability >> shift) & 0xF];
        if (m < 0)
            continue;
        const int dh = kReverse ? static_cast<int>(c.height) - static_cast<int>(n.height)
                                : static_cast<int>(n.height) - static_cast<int>(c.height);
        if (dh < -511 || dh > 511)
            continue;
        const int32_t s = slope[dh];
        if (s < 0)
            continue;
        const int32_t cost = static_cast<int32_t>((((static_cast<int64_t>(s) * m) >> 10) * step.base) >> 10);
        if (!(current + static_cast<int64_t>(cost) < neighbour.cost))
            continue;
        neighbour.cost = current + cost;
        neighbour.from = static_cast<uint8_t>(step.from);
        Requeue(ni);
    }
}

bool CAIWindowSearch::Expand()
{
    SNode* const nodes = m_Nodes;
    if (!m_Running || m_Best < 0)
        return false;
    const int index = m_Best;
    SNode& node = nodes[static_cast<size_t>(index)];
    Unlink(index);
    node.closed = 1;
    PushClosed(index);
    m_Current = node.cost;
    if (m_Inside && node.x >= 1 && node.y >= 1 && node.x <= kSize - 2 && node.y <= kSize - 2) {
        if (m_Reverse)
            RelaxInside<true>(index, node);
        else
            RelaxInside<false>(index, node);
    } else {
        Relax(node);
    }
    PickBest();
    return true;
}

void CAIWindowSearch::Relax(const SNode& node)
{
    SNode* const nodes = m_Nodes;
    for (const SStep& step : kSteps) {
        const int nx = node.x + step.dx;
        const int ny = node.y + step.dy;
        if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
            continue;
        const int ni = Index(nx, ny);
        SNode& neighbour = nodes[static_cast<size_t>(ni)];
        if (!(m_Current < neighbour.cost))
            continue;
        const int32_t cost = StepCost(node, neighbour, step.base);
        if (cost < 0 || !(m_Current + static_cast<int64_t>(cost) < neighbour.cost))
            continue;
        neighbour.cost = m_Current + cost;
        neighbour.from = static_cast<uint8_t>(step.from);
        Requeue(ni);
    }
}

void CAIWindowSearch::Run()
{
    while (m_Running && m_Best >= 0)
        Expand();
}

bool CAIWindowSearch::RunUntil(int x, int y)
{
    if (!m_Running)
        return false;
    int target = -1;
    if (!InWindow(x, y, target))
        target = -2;
    while (m_Best >= 0) {
        if (m_Best == target)
            return true;
        Expand();
    }
    return false;
}

void CAIWindowSearch::RunUntilClosed(const int* xs, const int* ys, int count)
{
    SNode* const nodes = m_Nodes;
    std::array<int, kSize * kSize> waiting;
    int left = 0;
    for (int i = 0; i < count; ++i) {
        int index = 0;
        if (InWindow(xs[i], ys[i], index) && !nodes[static_cast<size_t>(index)].closed &&
            std::find(waiting.begin(), waiting.begin() + left, index) == waiting.begin() + left)
            waiting[static_cast<size_t>(left++)] = index;
    }
    while (left > 0 && m_Running && m_Best >= 0) {
        const int index = m_Best;
        Expand();
        const auto found = std::find(waiting.begin(), waiting.begin() + left, index);
        if (found != waiting.begin() + left)
            *found = waiting[static_cast<size_t>(--left)];
    }
}

int32_t CAIWindowSearch::GetDistance(int x, int y) const
{
    const SNode* const nodes = m_Nodes;
    int index = 0;
    if (!InWindow(x, y, index))
        return aipath::kUnreached;
    const SNode& node = nodes[static_cast<size_t>(index)];
    return node.closed ? node.cost : aipath::kUnreached;
}

bool CAIWindowSearch::GetBest(int& x, int& y, int32_t& cost) const
{
    const SNode* const nodes = m_Nodes;
    if (m_Best < 0) {
        cost = aipath::kUnreached;
        return false;
    }
    const SNode& node = nodes[static_cast<size_t>(m_Best)];
    x = m_OriginX + node.x;
    y = m_OriginY + node.y;
    cost = node.cost;
    return true;
}

void CAIWindowSearch::WalkBack(int x, int y, CRouteList& out) const
{
    const SNode* const nodes = m_Nodes;
    // The cells are gathered from the end back to the start, then turned round.
    out.clear();
    int index = 0;
    if (!InWindow(x, y, index))
        return;
    for (int steps = 0; steps <= kSize * kSize; ++steps) {
        const SNode& node = nodes[static_cast<size_t>(index)];
        CRouteCell cell;
        cell.x = static_cast<int16_t>(m_OriginX + node.x);
        cell.y = static_cast<int16_t>(m_OriginY + node.y);
        cell.speed = 0;
        out.push_back(cell);
        if (node.from == 0)
            break;
        const int nx = node.x + aipath::kDx[node.from];
        const int ny = node.y + aipath::kDy[node.from];
        if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
            break;
        index = Index(nx, ny);
    }
    std::reverse(out.begin(), out.end());
}

bool CAIWindowSearch::Slide(int startX, int startY, int endX, int endY, bool reclose)
{
    int ox = 0;
    int oy = 0;
    if (!m_Running || !PlaceWindow(startX, startY, endX, endY, ox, oy) || std::abs(ox - m_OriginX) >= 31 ||
        std::abs(oy - m_OriginY) >= 31)
        return false;
    // Node (wx, wy) of the new window takes node (wx + dx, wy + dy) of the old one where both lie in
    // the inner part of their windows; every other node starts afresh. The spare window is fresh,
    // so only the nodes that carry a cost are copied into it, row by row, and listed in the order
    // of their index for the filing below; then the old window is made fresh in one copy (a slide
    // has touched most of it) and set aside.
    const int dx = ox - m_OriginX;
    const int dy = oy - m_OriginY;
    std::array<int16_t, kSize * kSize> reached;
    size_t count = 0;
    int32_t edgeMinimum = aipath::kUnreached;
    const int firstColumn = std::max(1, 1 - dx);
    const int lastColumn = std::min(kSize - 2, kSize - 2 - dx);
    for (int wy = std::max(1, 1 - dy); wy <= std::min(kSize - 2, kSize - 2 - dy); ++wy) {
        const int oyw = wy + dy;
        const bool edgeRow = oyw == 1 || oyw == kSize - 2;
        for (int wx = firstColumn; wx <= lastColumn; ++wx) {
            const int oxw = wx + dx;
            const SNode& before = m_Nodes[static_cast<size_t>(Index(oxw, oyw))];
            if (before.cost == aipath::kUnreached)
                continue;
            const int index = Index(wx, wy);
            SNode& node = m_Spare[static_cast<size_t>(index)];
            node.cost = before.cost;
            node.closed = before.closed;
            node.from = before.from;
            if ((edgeRow || oxw == 1 || oxw == kSize - 2) && before.cost < edgeMinimum)
                edgeMinimum = before.cost;
            reached[count++] = static_cast<int16_t>(index);
        }
    }
    std::copy(FreshNodes<CNodes>().begin(), FreshNodes<CNodes>().end(), m_Nodes);
    std::swap(m_Nodes, m_Spare);
    m_ClosedHead = -1;
    ClearBuckets();
    m_OriginX = ox;
    m_OriginY = oy;
    FillRows();
    // The open nodes are filed as if entered one by one in the order of their index: in each
    // bucket by cost, and of equal costs the higher index first. Sorting them once and linking
    // them in that order spares a walk along the bucket for each.
    std::array<uint64_t, kSize * kSize> opening;
    size_t opened = 0;
    for (size_t r = 0; r < count; ++r) {
        const int i = reached[r];
        SNode& node = m_Nodes[static_cast<size_t>(i)];
        // A cost below every cost on the old window's edge cannot improve through cells outside it.
        const bool keep = reclose ? node.cost < edgeMinimum : node.closed != 0;
        node.closed = keep ? 1 : 0;
        if (keep)
            PushClosed(i);
        else
            opening[opened++] = (static_cast<uint64_t>(node.x & 3) << 42) | (static_cast<uint64_t>(node.cost) << 11) |
                                static_cast<uint64_t>(kSize * kSize - 1 - i);
    }
    std::sort(opening.begin(), opening.begin() + static_cast<long>(opened));
    for (size_t k = 0; k < opened; ++k) {
        const int i = kSize * kSize - 1 - static_cast<int>(opening[k] & 0x7FF);
        SNode& node = m_Nodes[static_cast<size_t>(i)];
        int& tail = m_Tails[node.x & 3];
        node.prev = static_cast<int16_t>(tail);
        node.next = -1;
        node.open = 1;
        if (tail >= 0)
            m_Nodes[static_cast<size_t>(tail)].next = static_cast<int16_t>(i);
        else
            m_Buckets[node.x & 3] = i;
        tail = i;
    }
    for (int b = 0; b < 4; ++b)
        SetHeadKey(b, m_Buckets[b]);
    PickBest();
    return true;
}

void CAIWindowSearch::CommitDirections()
{
    SNode* const nodes = m_Nodes;
    for (int wy = 0; wy < kSize; ++wy) {
        const int y = m_OriginY + wy;
        if (y < 0 || y >= m_Map->GetHeight())
            continue;
        uint8_t* row = &m_Map->Scratch(0, y);
        const int first = std::max(0, -m_OriginX);
        const int last = std::min(kSize, m_Map->GetWidth() - m_OriginX);
        for (int wx = first; wx < last; ++wx) {
            const SNode& node = nodes[static_cast<size_t>(Index(wx, wy))];
            uint8_t& scratch = row[m_OriginX + wx];
            if (node.cost != aipath::kUnreached && scratch == 0)
                scratch = node.from;
        }
    }
}

void CAIWindowSearch::End()
{
    // Only the nodes that the search touched need resetting: those closed and those still open.
    ResetTouched();
    m_ClosedHead = -1;
    ClearBuckets();
    m_Best = -1;
    m_Running = false;
    m_Class = -1;
    m_Tolerance = 0;
}
