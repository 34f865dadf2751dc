/*
 * Sorts objects into block lists and has the AI map lay or lift their stamps as they enter, move
 * and leave. Resize has to come first, since the other changes need a map and refuse cells outside
 * the blocks. The cell stored in an object on Insert, not its position, later tells Remove and
 * Move which block lists it. The radius query walks an offset table, built once on first use, to
 * visit the blocks near a centre before those farther out.
 */
#include "ai/navigation/map/AIObjectGrid.h"

#include <algorithm>
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/units/Unit.h"

COffsetTable::COffsetTable()
{
    // The first 25 offsets (gap distances 0, 1 and sqrt 2) in the order the searches rely on; the
    // others follow row by row, and the stable sort keeps each order within a distance.
    static constexpr int16_t kFirst[25][2] = {
        {0, 0},  {1, 0},  {1, 1},  {0, 1},   {-1, 1},  {-1, 0}, {1, -1},  {0, -1},  {-1, -1},
        {-2, 0}, {2, 0},  {-2, 1}, {2, 1},   {1, 2},   {0, 2},  {-1, 2},  {0, -2},  {-1, -2},
        {2, -1}, {-2, -1}, {1, -2}, {2, -2}, {-2, 2},  {2, 2},  {-2, -2},
    };
    // Blocks that touch the centre block count as 0, because a point may sit right on its edge.
    // Offset (3, -2) gives a = 2, b = 1 and so sqrt 5, in block sides.
    auto gap = [](int dx, int dy) {
        const float a = static_cast<float>(std::max(std::abs(dx) - 1, 0));
        const float b = static_cast<float>(std::max(std::abs(dy) - 1, 0));
        return std::sqrt(a * a + b * b);
    };
    for (const auto& o : kFirst)
        m_Offsets.push_back({o[0], o[1], gap(o[0], o[1])});
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            const bool listed = std::any_of(std::begin(kFirst), std::end(kFirst),
                                            [&](const auto& o) { return o[0] == dx && o[1] == dy; });
            if (!listed)
                m_Offsets.push_back({static_cast<int16_t>(dx), static_cast<int16_t>(dy), gap(dx, dy)});
        }
    std::stable_sort(m_Offsets.begin(), m_Offsets.end(),
                     [](const SOffset& a, const SOffset& b) { return a.distance < b.distance; });
    // Only the last offset of a run of equal distances makes an entry, with the count up to and
    // including it: distance 0 gives 9, 1 gives 21, sqrt 2 gives 25.
    for (size_t i = 0; i < m_Offsets.size(); ++i) {
        if (i + 1 < m_Offsets.size() && m_Offsets[i + 1].distance == m_Offsets[i].distance)
            continue;
        m_Distances.push_back(m_Offsets[i].distance);
        m_Counts.push_back(static_cast<int>(i + 1));
    }
}

const COffsetTable& COffsetTable::Get()
{
    static const COffsetTable table;
    return table;
}

int COffsetTable::CountWithin(float t) const
{
    const auto found = std::lower_bound(m_Distances.begin(), m_Distances.end(), t);
    // No comparison with NaN holds, so lower_bound would answer the first entry; NaN takes the
    // whole table instead.
    if (found == m_Distances.end() || std::isnan(t))
        return static_cast<int>(m_Offsets.size());
    return m_Counts[static_cast<size_t>(found - m_Distances.begin())];
}

void CAIObjectGrid::Resize(int width, int height, CAIMap* map)
{
    m_Map = map;
    // A partial block at the edge is left out: width 100 gives 3 blocks, covering cells 0 to 95.
    m_BlocksX = std::max(width / kBlockCells, 0);
    m_BlocksY = std::max(height / kBlockCells, 0);
    m_Blocks.clear();
    m_Blocks.resize(static_cast<size_t>(m_BlocksX) * static_cast<size_t>(m_BlocksY));
}

bool CAIObjectGrid::BlockOf(int column, int row, int& bx, int& by) const
{
    bx = column / kBlockCells;
    by = row / kBlockCells;
    return bx >= 0 && by >= 0 && bx < m_BlocksX && by < m_BlocksY;
}

CAIObjectGrid::SBlock* CAIObjectGrid::GetBlockOfCell(int column, int row)
{
    int bx = 0;
    int by = 0;
    // -5 / 32 is 0, so BlockOf alone would place cells -31 to -1 in block 0; hence the sign test.
    if (column < 0 || row < 0 || !BlockOf(column, row, bx, by))
        return nullptr;
    return &At(bx, by);
}

// Insert, Remove and Move all pick the list here, so AsAIUnit must answer the same for as long as
// an object is in the grid. FindUnitsInRadius relies on the split for its cast.
std::vector<CMapObject*>& CAIObjectGrid::ListOf(SBlock& block, CMapObject* object)
{
    return AsAIUnit(object) != nullptr ? block.units : block.objects;
}

bool CAIObjectGrid::Insert(CMapObject* object)
{
    if (object == nullptr || m_Map == nullptr || object->inAIGrid)
        return false;
    const int c = aimap::CellOf(object->m_LocalPosition.x);
    const int r = aimap::CellOf(object->m_LocalPosition.y);
    int bx = 0;
    int by = 0;
    if (!BlockOf(c, r, bx, by))
        return false;
    std::vector<CMapObject*>& list = ListOf(At(bx, by), object);
    list.push_back(object);
    if (!m_Map->StampObject(object, false)) {
        list.pop_back();
        return false;
    }
    object->aiGridCell[0] = c;
    object->aiGridCell[1] = r;
    object->inAIGrid = true;
    return true;
}

bool CAIObjectGrid::Remove(CMapObject* object)
{
    int bx = 0;
    int by = 0;
    if (object == nullptr || m_Map == nullptr || !BlockOf(object->aiGridCell[0], object->aiGridCell[1], bx, by))
        return false;
    std::vector<CMapObject*>& list = ListOf(At(bx, by), object);
    // An object already taken out has cell -1, which divides to block 0, so this search is what
    // refuses it.
    const auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return false;
    list.erase(found);
    if (list.empty())
        list.shrink_to_fit();
    object->inAIGrid = false;
    if (!m_Map->StampObject(object, true))
        return false;
    // Called once the list entry and the footprint are gone, while aiGridCell still names the old
    // cell.
    if (object->GetMapHalf() != nullptr)
        object->GetMapHalf()->OnLeftObjectGrid();
    object->aiGridCell[0] = -1;
    object->aiGridCell[1] = -1;
    return true;
}

bool CAIObjectGrid::Move(CMapObject* object, const CVector& position)
{
    int oldX = 0;
    int oldY = 0;
    int newX = 0;
    int newY = 0;
    const int c = aimap::CellOf(position.x);
    const int r = aimap::CellOf(position.y);
    if (object == nullptr || m_Map == nullptr || !object->inAIGrid ||
        !BlockOf(object->aiGridCell[0], object->aiGridCell[1], oldX, oldY) || !BlockOf(c, r, newX, newY))
        return false;
    const CVector old = object->m_LocalPosition;
    // Most steps of a walking unit end in the cell they began in: its stamp stays where it lies.
    if (aimap::CellOf(old.x) == c && aimap::CellOf(old.y) == r && oldX == newX && oldY == newY) {
        // The stamp calls take no position, so the object's own must change first. On failure the
        // old one is put back, so that the full path below lifts the stamp where it was laid.
        object->m_LocalPosition = position;
        if (m_Map->RestampInCell(object)) {
            object->aiGridCell[0] = c;
            object->aiGridCell[1] = r;
            object->inAIGrid = true;
            return true;
        }
        object->m_LocalPosition = old;
    }
    if (!m_Map->StampObject(object, true))
        return false;
    object->m_LocalPosition = position;
    // When the new place refuses the stamp, the old position is restored and stamped again; the
    // lists have not changed yet.
    if (!m_Map->StampObject(object, false)) {
        object->m_LocalPosition = old;
        m_Map->StampObject(object, false);
        return false;
    }
    // Going from cell 31 to 32 swaps block 0 for 1; from 33 to 34 only the stamp and the stored
    // cell change.
    if (oldX != newX || oldY != newY) {
        std::vector<CMapObject*>& from = ListOf(At(oldX, oldY), object);
        std::erase(from, object);
        ListOf(At(newX, newY), object).push_back(object);
    }
    object->aiGridCell[0] = c;
    object->aiGridCell[1] = r;
    object->inAIGrid = true;
    return true;
}

void CAIObjectGrid::FindUnitsInRadius(const CVector& centre, std::vector<CUnit*>& out, float r) const
{
    out.clear();
    const COffsetTable& table = COffsetTable::Get();
    // A block is 16 units a side. Radius 20 gives 1.25, taken up to sqrt 2 and so to 25 blocks;
    // the distance test below then picks the units.
    const int n = table.CountWithin(r / 16.0f);
    const int cbx = aimap::CellOf(centre.x) / kBlockCells;
    const int cby = aimap::CellOf(centre.y) / kBlockCells;
    const float limit = r * r;
    for (int i = 0; i < n; ++i) {
        const COffsetTable::SOffset& o = table.GetOffsets()[static_cast<size_t>(i)];
        const int bx = cbx + o.dx;
        const int by = cby + o.dy;
        if (bx < 0 || by < 0 || bx >= m_BlocksX || by >= m_BlocksY)
            continue;
        for (CMapObject* object : m_Blocks[static_cast<size_t>(by * m_BlocksX + bx)].units) {
            const float dx = object->m_LocalPosition.x - centre.x;
            const float dy = object->m_LocalPosition.y - centre.y;
            if (dx * dx + dy * dy < limit)
                out.push_back(static_cast<CUnit*>(object));
        }
    }
}

// The pointer holds until the next Resize; the list behind it changes as units come, go and move.
const std::vector<CMapObject*>* CAIObjectGrid::GetBlockUnits(int blockX, int blockY) const
{
    if (blockX < 0 || blockY < 0 || blockX >= m_BlocksX || blockY >= m_BlocksY)
        return nullptr;
    return &m_Blocks[static_cast<size_t>(blockY * m_BlocksX + blockX)].units;
}
