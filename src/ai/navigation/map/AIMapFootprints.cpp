// What objects leave on the AI map: static objects cast their body parts into the cells they cover
// as vertical obstacle spans, floors among those parts raise the ground, spells lay area marks, and
// units leave a cone-shaped stamp in one of two byte fields.
#include <algorithm>
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "runtime/ConsoleStream.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

namespace {

// Body-part flags.
constexpr uint32_t kPartIgnored = 1u << 11;
// Sends the part to m_FloorSet, where it raises the ground, instead of m_ObstacleSet.
constexpr uint32_t kPartFloor = 1u << 10;
// LayFloor and LiftFloor both force this kind onto a floor item, whatever kind its body part
// carried, so the span found at the lift is the span that was laid.
constexpr int kFloorKind = 4;
// HasAreaMark looks for this kind alone, so a set given to AddAreaMark must carry it in each entry
// for its cells to be found as marked.
constexpr int kAreaMarkKind = 3;
// Stands in a cell's tile bits while a floor raises it. The tile it replaces waits in
// m_SavedCells.
constexpr uint8_t kFloorTile = 7;
// A body part larger than this many samples an edge is damaged data, not a model.
constexpr int kMaxEdgeSamples = 8192;

// Packs one span beside the cell's tile: transparency from bit 5, kind from bit 9, top from bit
// 12, bottom from bit 22. Top 20, bottom 4, kind 4 and transparency 1 add 81920 + 16777216 + 2048
// + 32 to the tile. Only the tile bits of the old word are kept, so an earlier span or chain index
// is dropped and must already be moved or freed.
uint32_t InlineSpan(uint32_t word, int top, int bottom, int kind, int transparency)
{
    return (word & aimap::kTileMask) | (static_cast<uint32_t>(transparency & 3) << 5) |
           (static_cast<uint32_t>(kind & 7) << 9) | (static_cast<uint32_t>(top & 0x3FF) << 12) |
           (static_cast<uint32_t>(bottom & 0x3FF) << 22);
}

// Puts the column in the high half and the row in the low half, so column 3, row 5 gives 3 x 65536
// + 5 = 196613. Saving, reading and restoring a cell must all build the key here.
int32_t SavedKey(int column, int row)
{
    return static_cast<int32_t>(static_cast<uint32_t>(column) << 16) + static_cast<int16_t>(row);
}

// A record from the free list, else a new one; -1 when the pool is full.
int NewRecord(CAIObjectGrid::SBlock& block)
{
    // The free list runs through the records' own next fields, last freed first. A head outside
    // the pool counts as an empty list, and the pool grows instead.
    if (block.freeHead >= 0 && block.freeHead < static_cast<int>(block.pool.size())) {
        const int index = block.freeHead;
        block.freeHead = block.pool[static_cast<size_t>(index)].next;
        return index;
    }
    if (block.pool.size() >= static_cast<size_t>(CAIObjectGrid::kMaxPoolRecords))
        return -1;
    // Growing may move the whole pool, so callers keep record indices across this call, not
    // references.
    block.pool.emplace_back();
    return static_cast<int>(block.pool.size() - 1);
}

// Overwrites the record's next with the old free head. A record still in a cell's chain must be
// unlinked first, or the rest of that chain is lost and the cell walks into the free list.
void FreeRecord(CAIObjectGrid::SBlock& block, int index)
{
    block.pool[static_cast<size_t>(index)].next = static_cast<int16_t>(block.freeHead);
    block.freeHead = index;
}

} // namespace

// Adds one span to a cell, which is in one of three states: no span (kNoSpanBit), one span packed
// in the word, or a chain of pool records whose head index sits in the word from bit 9
// (kChainBit). The cell must be in the map, as the callers check. False means that the grid has no
// block there or its pool is full, and the cell's word is then unchanged.
bool CAIMap::LaySpan(int column, int row, const CCellSet::SEntry& item)
{
    // IsInCover compares this number with the one kept beside each answer, so raising it makes all
    // earlier cover answers stale.
    ++m_SightGeneration;
    // An empty span counts as laid. LiftSpan passes over it by the same test, so the two stay in
    // step.
    if (item.low >= item.high)
        return true;
    uint32_t& word = Surface(column, row);
    const int top = std::clamp(item.high, 0, kMaxSpanHeight);
    const int bottom = std::clamp(item.low, 0, kMaxSpanHeight);
    // The first span needs no pool record, so it cannot fail even when the block's pool is full.
    if (word & aimap::kNoSpanBit) {
        word = InlineSpan(word, top, bottom, item.a, item.b);
        return true;
    }
    CAIObjectGrid::SBlock* block = m_ObjectGrid.GetBlockOfCell(column, row);
    if (block == nullptr)
        return false;
    // A second span turns the packed one into a chain of two. Both records are taken before the
    // word changes, so a pool with room for just one gives that one back and leaves the cell as it
    // was.
    if (!(word & aimap::kChainBit)) {
        const int first = NewRecord(*block);
        if (first < 0)
            return false;
        const int second = NewRecord(*block);
        if (second < 0) {
            FreeRecord(*block, first);
            return false;
        }
        // The old span is unpacked with the shifts of InlineSpan and ends the chain with next -1.
        // The new span is put in front of it and becomes the head.
        block->pool[static_cast<size_t>(first)] = {static_cast<int16_t>((word >> 12) & 0x3FF),
                                                   static_cast<int16_t>(word >> 22), static_cast<int8_t>((word >> 9) & 7),
                                                   static_cast<int8_t>((word >> 5) & 3), -1};
        block->pool[static_cast<size_t>(second)] = {static_cast<int16_t>(top), static_cast<int16_t>(bottom),
                                                    static_cast<int8_t>(item.a & 7), static_cast<int8_t>(item.b & 3),
                                                    static_cast<int16_t>(first)};
        word = (word & aimap::kTileMask) | aimap::kChainBit | (static_cast<uint32_t>(second) << 9);
        return true;
    }
    // Further spans go in at the head, so the latest laid is the first that LiftSpan meets.
    const int index = NewRecord(*block);
    if (index < 0)
        return false;
    block->pool[static_cast<size_t>(index)] = {static_cast<int16_t>(top), static_cast<int16_t>(bottom),
                                               static_cast<int8_t>(item.a & 7), static_cast<int8_t>(item.b & 3),
                                               static_cast<int16_t>((word >> 9) & 0xFFFFF)};
    word = (word & aimap::kTileMask) | aimap::kChainBit | (static_cast<uint32_t>(index) << 9);
    return true;
}

// Takes away one span equal to the item in top, bottom, kind and transparency. Of several equal
// spans just the first found goes, so two objects that left the same span each lift their own
// share. False means that there was nothing to lift. The cell must be in the map.
bool CAIMap::LiftSpan(int column, int row, const CCellSet::SEntry& item)
{
    ++m_SightGeneration;
    if (item.low >= item.high)
        return true;
    uint32_t& word = Surface(column, row);
    if (word & aimap::kNoSpanBit)
        return false;
    if (!(word & aimap::kChainBit)) {
        // An inline span goes whatever it is: a cell holds one only when one item was laid there.
        word = (word & aimap::kTileMask) | aimap::kNoSpanBit;
        return true;
    }
    CAIObjectGrid::SBlock* block = m_ObjectGrid.GetBlockOfCell(column, row);
    if (block == nullptr)
        return false;
    // Records hold clamped heights, so the item is clamped in the same way before it is compared.
    const int top = std::clamp(item.high, 0, kMaxSpanHeight);
    const int bottom = std::clamp(item.low, 0, kMaxSpanHeight);
    std::vector<SSpanRecord>& pool = block->pool;
    const int count = static_cast<int>(pool.size());
    int head = static_cast<int>((word >> 9) & 0xFFFFF);
    int previous = -1;
    // The step count ends the walk after as many steps as the pool has records, even if a chain
    // should run in a circle.
    for (int i = head, steps = 0; i >= 0 && i < count && steps < count; i = pool[static_cast<size_t>(i)].next, ++steps) {
        const SSpanRecord& span = pool[static_cast<size_t>(i)];
        if (span.top != top || span.bottom != bottom || span.kind != (item.a & 7) || span.transparency != (item.b & 3)) {
            previous = i;
            continue;
        }
        // The chain is closed around the record before FreeRecord reuses its next field. A match
        // at the head moves the head itself, since no record points to it.
        if (previous < 0)
            head = span.next;
        else
            pool[static_cast<size_t>(previous)].next = span.next;
        FreeRecord(*block, i);
        // A chain keeps at least two records: LaySpan starts one with two, and here a chain cut to
        // one is packed back into the word and its record freed. With spans A, B, C, lifting B
        // leaves the chain A, C; lifting A as well leaves C inline.
        if (head < 0 || head >= count) {
            word = (word & aimap::kTileMask) | aimap::kNoSpanBit;
        } else if (pool[static_cast<size_t>(head)].next < 0) {
            // One span left: it goes back inline.
            const SSpanRecord last = pool[static_cast<size_t>(head)];
            FreeRecord(*block, head);
            word = InlineSpan(word, last.top, last.bottom, last.kind, last.transparency);
        } else {
            word = (word & aimap::kTileMask) | aimap::kChainBit | (static_cast<uint32_t>(head) << 9);
        }
        return true;
    }
    return false;
}

// Lays a whole set or nothing: when one entry fails, those before it are lifted again. An entry
// outside the map is such a failure when laying but is skipped when erasing, and erasing answers
// true even where a span was not found.
bool CAIMap::ApplyObstacles(const CCellSet& set, bool erase)
{
    const auto& items = set.GetEntries();
    if (erase) {
        for (const CCellSet::SEntry& item : items)
            if (InMap(item.x, item.y))
                LiftSpan(item.x, item.y, item);
        return true;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const CCellSet::SEntry& item = items[i];
        if (InMap(item.x, item.y) && LaySpan(item.x, item.y, item))
            continue;
        // Entries before i all passed the map test, so they are lifted without another. Their
        // spans are the latest in their cells, so older spans stay.
        for (size_t j = 0; j < i; ++j)
            LiftSpan(items[j].x, items[j].y, items[j]);
        return false;
    }
    return true;
}

// Raises a cell to a floor's top and adds a span of the floor kind to it. The cell must be in the
// map and the item not empty, as ApplyFloors checks, since LaySpan would call an empty item laid
// and the cell would be raised with no span to lift later.
bool CAIMap::LayFloor(const CCellSet::SEntry& item)
{
    ++m_SightGeneration;
    m_Graph.ForgetCellSearches();
    SAICell& cell = Cell(item.x, item.y);
    const int32_t key = SavedKey(item.x, item.y);
    // The natural cell is saved once, before the first floor: height in the low 16 bits, water
    // depth from bit 16, tile from bit 24. A second floor must not save again, or the first
    // floor's height would be taken for the ground.
    if (!(cell.water & aimap::kRaisedFloor) && m_SavedCells.find(key) == m_SavedCells.end())
        m_SavedCells[key] = cell.height | (static_cast<uint32_t>(cell.water & aimap::kDepthMask) << 16) |
                            ((Surface(item.x, item.y) & aimap::kTileMask) << 24);
    CCellSet::SEntry floor = item;
    floor.a = kFloorKind;
    if (!LaySpan(item.x, item.y, floor))
        return false;
    // A floor lower than the present ground or than another floor leaves the height as it is.
    cell.height = static_cast<uint16_t>(std::max<int>(cell.height, std::clamp(item.high, 0, kMaxSpanHeight)));
    // Replaces the whole byte, so the depth and the water flag go too: a cell under a floor is not
    // wet. The depth comes back from m_SavedCells.
    cell.water = aimap::kRaisedFloor;
    Surface(item.x, item.y) = (Surface(item.x, item.y) & ~aimap::kTileMask) | kFloorTile;
    return true;
}

// Undoes LayFloor for one floor, while others may still cover the cell. With ground at 10 and
// floors at 30 and 50, lifting the 50 leaves height 30, and lifting the 30 brings back 10 with the
// old depth and tile.
void CAIMap::LiftFloor(const CCellSet::SEntry& item)
{
    ++m_SightGeneration;
    m_Graph.ForgetCellSearches();
    CCellSet::SEntry floor = item;
    floor.a = kFloorKind;
    if (!LiftSpan(item.x, item.y, floor))
        return;
    SAICell& cell = Cell(item.x, item.y);
    int highest = -1;
    ForEachSpan(item.x, item.y, [&](int top, int, int kind, int) {
        if (kind == kFloorKind)
            highest = std::max(highest, top);
    });
    // While a floor remains, the cell stays raised and its saved state stays in the map. The saved
    // height is the lower limit, for a floor that lies below the ground.
    if (highest >= 0) {
        cell.height = static_cast<uint16_t>(std::max<int>(highest, GetSavedHeight(item.x, item.y)));
        return;
    }
    if (cell.water & aimap::kRaisedFloor)
        RestoreSavedCell(item.x, item.y);
    // RestoreSavedCell brings back the depth but not the flags. This drops kRaisedFloor, so that
    // the next floor saves the cell anew, and sets the water flag again where the depth is not
    // zero.
    const bool wet = (cell.water & aimap::kDepthMask) != 0;
    cell.water = static_cast<uint8_t>((cell.water & aimap::kDepthMask) | (wet ? aimap::kWaterFlag : 0));
}

// Goes entry by entry and passes over empty ones and those outside the map. When a floor cannot be
// laid, the rest are left out and those already laid stay, where ApplyObstacles would take them
// back.
void CAIMap::ApplyFloors(const CCellSet& set, bool erase)
{
    for (const CCellSet::SEntry& item : set.GetEntries()) {
        if (!InMap(item.x, item.y) || item.low >= item.high)
            continue;
        if (erase)
            LiftFloor(item);
        else if (!LayFloor(item))
            return;
    }
}

// Gives the height in map units, as the cell stores it, and 0 for a cell with no saved state.
// GetGroundUnder divides it by m_HeightFactor for world units.
uint16_t CAIMap::GetSavedHeight(int column, int row) const
{
    const auto found = m_SavedCells.find(SavedKey(column, row));
    return found == m_SavedCells.end() ? 0 : static_cast<uint16_t>(found->second & 0xFFFF);
}

// Puts back height, depth and tile, and leaves the cell's spans and its other water bits alone.
// Does nothing for a cell that was never saved.
void CAIMap::RestoreSavedCell(int column, int row)
{
    ++m_SightGeneration;
    const auto found = m_SavedCells.find(SavedKey(column, row));
    if (found == m_SavedCells.end() || !InMap(column, row))
        return;
    m_Graph.ForgetCellSearches();
    SAICell& cell = Cell(column, row);
    cell.height = static_cast<uint16_t>(found->second & 0xFFFF);
    cell.water = static_cast<uint8_t>((cell.water & ~aimap::kDepthMask) | ((found->second >> 16) & aimap::kDepthMask));
    uint32_t& surface = Surface(column, row);
    surface = (surface & ~aimap::kTileMask) | ((found->second >> 24) & aimap::kTileMask);
    // Erased last, because the iterator is read up to here. With the entry gone, a later LayFloor
    // saves the cell as it is then.
    m_SavedCells.erase(found);
}

// The height of the ground as it was before floors raised it. CollectBodyParts places an object by
// it, so a bridge that raised its own cell from 2 to 3 is still placed from 2 when it is erased,
// and its spans come out at the heights at which they were laid. Off the map it is 0.
float CAIMap::GetGroundUnder(const CVector& point) const
{
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    if (!InMap(c, r))
        return 0.0f;
    if (Cell(c, r).water & aimap::kRaisedFloor)
        return static_cast<float>(GetSavedHeight(c, r)) / m_HeightFactor;
    return GetCellHeight(c, r);
}

// Turns a box into spans by scattering points over its six turned faces and merging each point's
// height into its cell. Faces that look up after turning give the high ends, the others, upright
// sides included, the low ends. Corners are relative to the object's origin and are turned before
// they are moved to place.
void CAIMap::SampleBox(const CVector corners[8], const CQuaternion& orientation, const CVector& place, uint8_t kind,
                       uint8_t transparency, CCellSet& set)
{
    CVector world[8];
    for (int i = 0; i < 8; ++i) {
        const CVector turned = orientation.Rotate(corners[i]);
        world[i] = {turned.x + place.x, turned.y + place.y, turned.z + place.z};
    }
    // Corner i has bit 0 = high x, bit 1 = high y, bit 2 = high z. Each face: its first corner, the
    // corners at the ends of its two edges, and its outward normal before turning.
    struct SFace {
        int p0, p1, p2;
        CVector normal;
    };
    static const SFace kFaces[6] = {
        {0, 2, 4, {-1, 0, 0}}, {1, 3, 5, {1, 0, 0}}, {0, 1, 4, {0, -1, 0}},
        {2, 3, 6, {0, 1, 0}},  {0, 1, 2, {0, 0, -1}}, {4, 5, 6, {0, 0, 1}},
    };
    for (const SFace& face : kFaces) {
        const CVector p0 = world[face.p0];
        const CVector e1{world[face.p1].x - p0.x, world[face.p1].y - p0.y, world[face.p1].z - p0.z};
        const CVector e2{world[face.p2].x - p0.x, world[face.p2].y - p0.y, world[face.p2].z - p0.z};
        // Judged after turning: on an object lying upside down, the face that was the bottom gives
        // the high ends.
        const bool up = orientation.Rotate(face.normal).z > 0.0f;
        // Samples follow an edge's length on the ground, so an upright edge gets the least number,
        // two. An edge of 2 units gives k = 6 and eight samples 0.25 apart, from 0.125 to 1.875.
        // Below the limit the gap stays under a third of a unit, less than the half-unit cell, so
        // no cell along the edge is stepped over.
        const int k = std::clamp(aimap::RoundEven(2.0f * 1.5f * std::sqrt(e1.x * e1.x + e1.y * e1.y)), 0, kMaxEdgeSamples);
        const int l = std::clamp(aimap::RoundEven(2.0f * 1.5f * std::sqrt(e2.x * e2.x + e2.y * e2.y)), 0, kMaxEdgeSamples);
        for (int a = 0; a <= k + 1; ++a) {
            const float s = (static_cast<float>(a) + 0.5f) / static_cast<float>(k + 2);
            for (int b = 0; b <= l + 1; ++b) {
                const float t = (static_cast<float>(b) + 0.5f) / static_cast<float>(l + 2);
                const float x = p0.x + s * e1.x + t * e2.x;
                const float y = p0.y + s * e1.y + t * e2.y;
                const float z = p0.z + s * e1.z + t * e2.z;
                // A body part that overhangs the map's edge keeps its spans inside the map: an
                // object standing at the edge is still an obstacle and stays in the object grid.
                const int column = aimap::CellOf(x);
                const int row = aimap::CellOf(y);
                if (!InMap(column, row))
                    continue;
                const int height = std::clamp(aimap::RoundEven(z * m_HeightFactor), 0, kMaxSpanHeight);
                if (up)
                    set.MergeHigh(column, row, height, kind, transparency);
                else
                    set.MergeLow(column, row, height, kind, transparency);
            }
        }
    }
}

// Adds the spans of the object's parts to m_FloorSet and m_ObstacleSet without clearing them, so
// the caller clears both first. Part names come from the link resource if it gives any, else from
// the object.
void CAIMap::CollectBodyParts(CMapObject* object)
{
    std::vector<std::string> linkNames;
    if (object->GetLinkResource() != nullptr)
        object->GetLinkResource()->GetPartNames(linkNames);
    const std::vector<std::string>& names = linkNames.empty() ? object->GetPartNames() : linkNames;
    const std::vector<CNodeRecord>& parts = object->GetNodeRecords();
    const CVector position = object->m_LocalPosition;
    // The object's z counts from the ground under it, not from the map's zero.
    const CVector place{position.x, position.y, GetGroundUnder(position) + position.z};
    for (const std::string& name : names) {
        const int index = object->FindPartIndex(name.c_str());
        if (index < 0 || static_cast<size_t>(index) >= parts.size()) {
            // The object stands without that part's footprint; play goes on.
            UnfilteredOut() << "Bodypart \"" << name << "\" for object \"" << object->GetModelName() << "\" not found"
                            << std::endl;
            continue;
        }
        const CNodeRecord& part = parts[static_cast<size_t>(index)];
        if (part.flags & kPartIgnored)
            continue;
        // Kind is bits 3 to 5 of the flags and transparency bits 6 and 7: flags 0x458 give kind 3,
        // transparency 1 and, by bit 10, a floor.
        const uint8_t kind = static_cast<uint8_t>((part.flags >> 3) & 7);
        const uint8_t transparency = static_cast<uint8_t>((part.flags >> 6) & 3);
        // The part's shift goes in before the object's turn, so the part swings round with the
        // object.
        const CVector shift{part.offset.x + part.position.x, part.offset.y + part.position.y,
                            part.offset.z + part.position.z};
        const CVector low{part.boxLow.x + shift.x, part.boxLow.y + shift.y, part.boxLow.z + shift.z};
        const CVector high{part.boxHigh.x + shift.x, part.boxHigh.y + shift.y, part.boxHigh.z + shift.z};
        CVector corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
        SampleBox(corners, object->m_LocalOrientation, place, kind, transparency,
                  (part.flags & kPartFloor) ? m_FloorSet : m_ObstacleSet);
    }
}

// Chosen by what the unit does now. A unit's stamp must be lifted before it starts or stops, or
// the lift goes to the store that does not hold it.
CStampStore& CAIMap::StoreOf(CUnit* unit)
{
    return unit->IsAtRest() ? m_StandingStamps : m_MovingStamps;
}

// Lifts, lays or relays the unit's 16 x 16 pattern, whose corner is eight cells before the unit's
// own. The cell comes from the present position, so a lift belongs before the unit moves. Dead
// units and radii without a pattern are passed over at every step, and that counts as success.
bool CAIMap::StampUnit(CUnit* unit, StampStep step)
{
    if (unit->IsDead())
        return true;
    const CStampPattern* pattern = GetStampPattern(unit->GetRadius());
    if (pattern == nullptr)
        return true;
    const int c = aimap::CellOf(unit->m_LocalPosition.x);
    const int r = aimap::CellOf(unit->m_LocalPosition.y);
    CStampStore& store = StoreOf(unit);
    if (step == StampStep::Lift)
        store.Remove(c - 8, r - 8, unit->GetKey());
    else if (step == StampStep::Lay)
        store.AddShared(*pattern, c - 8, r - 8, unit->GetKey());
    else
        store.Relay(*pattern, c - 8, r - 8, unit->GetKey());
    return true;
}

bool CAIMap::RestampInCell(CMapObject* object)
{
    CUnit* unit = object != nullptr ? AsAIUnit(object) : nullptr;
    if (unit == nullptr)
        return false;
    // As StampObject leaves them, twice over.
    m_ObstacleSet.Clear();
    m_FloorSet.Clear();
    return StampUnit(unit, StampStep::Relay);
}

// Marks the bounds changed with three cells more on each side. m_Live can be switched off for the
// length of the call, never on, and gets its old value back.
void CAIMap::RecalcAround(const CCellSet::SBounds& bounds, bool keepLive)
{
    const bool live = m_Live;
    m_Live = live && keepLive;
    MarkChanged(bounds.minX - 3, bounds.maxX + 3, bounds.minY - 3, bounds.maxY + 3);
    m_Live = live;
}

// Lays or erases what an object leaves on the map. For other objects than units nothing is
// remembered between the two: erasing works the spans out again from the object's present
// position, orientation and parts, so it must come before any of these change. The answer speaks
// for the obstacles alone, not for the floors.
bool CAIMap::StampObject(CMapObject* object, bool erase)
{
    m_ObstacleSet.Clear();
    m_FloorSet.Clear();
    if (object == nullptr)
        return false;
    if (CUnit* unit = AsAIUnit(object))
        return StampUnit(unit, erase ? StampStep::Lift : StampStep::Lay);
    CollectBodyParts(object);
    if (!m_FloorSet.Empty())
        ApplyFloors(m_FloorSet, erase);
    const bool result = ApplyObstacles(m_ObstacleSet, erase);
    const CCellSet::SBounds a = m_ObstacleSet.GetBounds();
    const CCellSet::SBounds b = m_FloorSet.GetBounds();
    // One call covers both sets, and it comes after both are applied, so it sees the finished
    // cells.
    RecalcAround({std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY), std::max(a.maxY, b.maxY)},
                 object->BlocksPath());
    return result;
}

// When the mark does not fit, its spans are taken back and false is returned. The area is marked
// changed either way, with m_Live off.
bool CAIMap::AddAreaMark(const CCellSet& set)
{
    const bool result = ApplyObstacles(set, false);
    RecalcAround(set.GetBounds(), false);
    return result;
}

// The set must hold the same cells, heights and kinds as when it was added, since spans are found
// by their values.
bool CAIMap::RemoveAreaMark(const CCellSet& set)
{
    const bool result = ApplyObstacles(set, true);
    RecalcAround(set.GetBounds(), false);
    return result;
}

bool CAIMap::HasAreaMark(int column, int row) const
{
    if (!InMap(column, row))
        return false;
    bool found = false;
    ForEachSpan(column, row, [&](int, int, int kind, int) { found = found || kind == kAreaMarkKind; });
    return found;
}

bool CAIMap::IsInAreaMark(const CVector& point) const
{
    return HasAreaMark(aimap::CellOf(point.x), aimap::CellOf(point.y));
}

// Returns how many spans the cell has, which can be more than were written: with five spans and a
// capacity of three, out gets three and the answer is 5. Callers read no further than the smaller
// of the two.
int CAIMap::GetSpans(int column, int row, SSpan* out, int capacity) const
{
    int count = 0;
    if (!InMap(column, row))
        return 0;
    ForEachSpan(column, row, [&](int top, int bottom, int kind, int transparency) {
        if (count < capacity)
            out[count] = {top, bottom, kind, transparency};
        ++count;
    });
    return count;
}

// A stamp blocks when it is above the unit's tolerance; an equal value lets it stand. The reason
// is 1 for the cell's own stamp field and 2 for the standing field. It stays 0 when the cell is
// off the map, so false with reason 0 means that.
bool CAIMap::CanUnitStand(CMapObject* object, int column, int row, int& reason) const
{
    reason = 0;
    if (!InMap(column, row))
        return false;
    CUnit* unit = AsAIUnit(object);
    if (unit == nullptr)
        return true;
    const int tolerance = GetUnitTolerance(unit);
    if (tolerance < Cell(column, row).stamp) {
        reason = 1;
        return false;
    }
    if (tolerance < Standing(column, row)) {
        reason = 2;
        return false;
    }
    return true;
}

bool CAIMap::CanUnitStep(CUnit* unit, int column, int row, int& reason) const
{
    reason = 0;
    if (!InMap(column, row))
        return false;
    if (unit == nullptr)
        return true;
    const int tolerance = GetUnitTolerance(unit);
    const int uc = aimap::CellOf(unit->m_LocalPosition.x);
    const int ur = aimap::CellOf(unit->m_LocalPosition.y);
    const bool ownInMap = InMap(uc, ur);
    // A unit already standing in a stamp may go on through values no higher than its own cell's.
    const int moving = Cell(column, row).stamp;
    // With tolerance 20, a cell of 40 blocks a unit whose own cell holds 30 but not one whose cell
    // holds 40. Each field is compared with the same field of the unit's cell, and a unit off the
    // map gets no such leave.
    if (tolerance < moving && !(ownInMap && Cell(uc, ur).stamp >= moving)) {
        reason = 1;
        return false;
    }
    const int standing = Standing(column, row);
    if (tolerance < standing && !(ownInMap && Standing(uc, ur) >= standing)) {
        reason = 2;
        return false;
    }
    return true;
}

// Tests a place with the unit itself out of the grid, then puts it back. It goes back only if it
// was taken here, so a unit that was not in the grid does not end up in it.
bool CAIMap::CanUnitStandAt(CMapObject* object, const CVector& point)
{
    CUnit* unit = AsAIUnit(object);
    if (unit == nullptr)
        return true;
    const bool taken = unit->inAIGrid && m_ObjectGrid.Remove(unit);
    const int c = aimap::CellOf(point.x);
    const int r = aimap::CellOf(point.y);
    int reason = 0;
    const int k = unit->movementClass;
    // The order matters: CanUnitStand turns down cells off the map and the class is checked
    // against its range before GetPassability gets either.
    const bool result = CanUnitStand(unit, c, r, reason) && k >= 0 && k < aimap::kClassCount && GetPassability(k, c, r) != 0;
    if (taken)
        m_ObjectGrid.Insert(unit);
    return result;
}

// Names a unit that stands in the way, the first that the grid lists and not the nearest. The
// other must be within both radii of the point, and its stamp must reach the tolerance in the cell
// where the asking unit is now.
CUnit* CAIMap::FindBlockingUnit(CUnit* unit, const CVector& point)
{
    if (unit == nullptr)
        return nullptr;
    // A working list shared with CheckStep, so its contents last only until the next such query.
    std::vector<CUnit*>& near = m_NearUnits;
    m_ObjectGrid.FindUnitsInRadius(point, near, 10.0f);
    const int tolerance = GetUnitTolerance(unit);
    const int uc = aimap::CellOf(unit->m_LocalPosition.x);
    const int ur = aimap::CellOf(unit->m_LocalPosition.y);
    for (CUnit* other : near) {
        if (other == unit || other->IsDead())
            continue;
        const float dx = other->m_LocalPosition.x - point.x;
        const float dy = other->m_LocalPosition.y - point.y;
        const float reach = unit->GetRadius() + other->GetRadius();
        if (!(dx * dx + dy * dy < reach * reach))
            continue;
        const CStampPattern* pattern = GetStampPattern(other->GetRadius());
        if (pattern == nullptr)
            continue;
        const int ox = uc - aimap::CellOf(other->m_LocalPosition.x);
        const int oy = ur - aimap::CellOf(other->m_LocalPosition.y);
        // The pattern covers offsets -8 to 7 from its owner's cell, and beyond them the index
        // would leave it. An offset of 2 columns and -1 rows reads entry 7 x 16 + 10 = 122.
        if (ox < -8 || ox > 7 || oy < -8 || oy > 7)
            continue;
        if ((*pattern)[static_cast<size_t>((oy + 8) * 16 + ox + 8)] >= tolerance)
            return other;
    }
    return nullptr;
}

namespace {

// The distance of a point from the centre of the cell where a unit lays its stamp, and the value of
// the stamp's cone there, 16 x (2 + R - d), R the radius of the unit's pattern.
float StampDistance(CUnit* unit, const CVector& point)
{
    const float cx = aimap::CellCentre(aimap::CellOf(unit->m_LocalPosition.x));
    const float cy = aimap::CellCentre(aimap::CellOf(unit->m_LocalPosition.y));
    return std::hypot(point.x - cx, point.y - cy);
}

// A unit of radius 0.5 gets R = 0.6, since a tenth is added and the sum rounded to tenths. At
// distance 1 the value is 16 x 1.6 = 25.6. It reaches 0 at 2.6 and is negative further out, where
// the stamp itself has nothing.
float StampValue(CUnit* unit, float distance)
{
    const float radius = static_cast<float>(aimap::RoundEven(10.0f * unit->GetRadius() + 1.0f)) * 0.1f;
    return 16.0f * (2.0f + radius - distance);
}

} // namespace

// Says whether a unit may step to the point: Free, Wait for a blocker that is moving, or Reroute
// round one at rest. The passing unit is not counted. The blocker is set for the last two answers
// and null for Free.
CAIMap::StepAnswer CAIMap::CheckStep(CUnit* unit, const CVector& point, CUnit* passing, CUnit*& blocker)
{
    blocker = nullptr;
    if (unit == nullptr)
        return StepAnswer::Free;
    // The grid's answer for the step (as CanUnitStep gives it: a stamp value above the unit's
    // tolerance blocks unless the unit already stands in at least as much of it), taken stamp by
    // stamp so that the walker's own stamp hides nothing and the unit in the way is known. Each
    // cone is read at the points themselves rather than at their cells: a route between cells that
    // the search allowed may cut the corner of a cell that it did not.
    // Every walker asks this every tick, so only the grid blocks under the square that a stamp can
    // reach from are read (a stamp reaches 2 + R; a world unit more for units that moved a little
    // since the grid placed them), not the radius query's ring of blocks.
    constexpr float kReach = 5.0f;
    const float tolerance = static_cast<float>(GetUnitTolerance(unit));
    // The fields answer first: a cone read at a point lies at most 6 above the field's value in the
    // point's cell (the point is at most half a cell's diagonal, 0.35, from the cell's centre, and
    // the field rounds), so where both fields stay further under the tolerance nothing blocks.
    constexpr int kPointSlack = 7;
    const int nc = aimap::CellOf(point.x);
    const int nr = aimap::CellOf(point.y);
    // With tolerance 20, fields of up to 13 answer at once. A point off the map has no field to
    // read and goes on to the units.
    if (InMap(nc, nr) && Cell(nc, nr).stamp + kPointSlack <= tolerance && Standing(nc, nr) + kPointSlack <= tolerance)
        return StepAnswer::Free;
    const int bx0 = aimap::CellOf(point.x - kReach) / CAIObjectGrid::kBlockCells;
    const int bx1 = aimap::CellOf(point.x + kReach) / CAIObjectGrid::kBlockCells;
    const int by0 = aimap::CellOf(point.y - kReach) / CAIObjectGrid::kBlockCells;
    const int by1 = aimap::CellOf(point.y + kReach) / CAIObjectGrid::kBlockCells;
    std::vector<CUnit*>& near = m_NearUnits;
    near.clear();
    for (int by = by0; by <= by1; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
            if (const std::vector<CMapObject*>* list = m_ObjectGrid.GetBlockUnits(bx, by))
                for (CMapObject* object : *list)
                    if (std::fabs(object->m_LocalPosition.x - point.x) < kReach &&
                        std::fabs(object->m_LocalPosition.y - point.y) < kReach)
                        near.push_back(static_cast<CUnit*>(object));
    for (CUnit* other : near) {
        if (other == unit || other == passing || other->IsDead() || !(other->GetRadius() > 0.2f))
            continue;
        const float next = StampDistance(other, point);
        // The second test lets a unit that is already inside a cone walk out or keep its distance;
        // only a step nearer to the centre is blocked. With R = 0.6 and tolerance 20 the cone
        // blocks inside 1.35 units, where 16 x (2.6 - 1.35) = 20.
        if (!(StampValue(other, next) > tolerance) || !(next < StampDistance(other, unit->m_LocalPosition)))
            continue;
        blocker = other;
        // The field that holds the blocker's stamp tells whether it walks on or stands in the way.
        return other->IsAtRest() ? StepAnswer::Reroute : StepAnswer::Wait;
    }
    return StepAnswer::Free;
}

// Asks whether the unit, where it is now, is outside the other's cone. The margin makes the other
// seem nearer, so a larger one is harder to pass: with R = 0.6 and tolerance 20 the unit is clear
// from 1.35 units, with a margin of 0.25 from 1.6. A missing unit, or an other of radius 0.2 or
// less, is clear.
bool CAIMap::IsClearOf(CUnit* unit, CUnit* other, float margin) const
{
    if (unit == nullptr || other == nullptr || !(other->GetRadius() > 0.2f))
        return true;
    const float distance = StampDistance(other, unit->m_LocalPosition) - margin;
    return !(StampValue(other, distance) > static_cast<float>(GetUnitTolerance(unit)));
}

// Copies the standing field around a point into the moving stamps, or takes that copy out. The
// copy holds the values of the moment it was added and does not follow later changes. Removing
// works out corner and key from the point again, so it needs a point of the same cell.
void CAIMap::CopyStandingStamps(const CVector& point, bool add)
{
    // Points far off the map touch no cell (and must not overflow the cell arithmetic).
    if (!(std::fabs(point.x) < 1.0e6f) || !(std::fabs(point.y) < 1.0e6f))
        return;
    const int column = static_cast<int>(2.0f * point.x);
    const int row = static_cast<int>(2.0f * point.y);
    const int x0 = std::max(0, column - 7);
    // The window runs from seven cells before the point to six after it, 14 at most, and so fits
    // the pattern's 16 a side.
    const int x1 = std::min(m_Width - 1, column + 7) - 1;
    const int y0 = std::max(0, row - 7);
    const int y1 = std::min(m_Height - 1, row + 7) - 1;
    const int32_t key = (row + 2048) * 65536 + column;
    if (!add) {
        m_MovingStamps.Remove(x0, y0, key);
        return;
    }
    CStampPattern pattern{};
    // The pattern starts at the clipped corner, not at a fixed distance from the point: at column
    // 3 the window begins at cell 0, and that is its first column. Entries outside the window stay
    // zero.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            pattern[static_cast<size_t>((y - y0) * 16 + (x - x0))] = Standing(x, y);
    m_MovingStamps.Add(pattern, x0, y0, key);
}

// The object leaves the grid under its old orientation and returns under the new one, because
// SampleBox works footprints out from the orientation and one laid at another angle would not be
// matched. An object outside the grid is just turned.
void CAIMap::SetObjectOrientation(CMapObject* object, const CQuaternion& orientation)
{
    if (object == nullptr)
        return;
    const bool taken = object->inAIGrid && m_ObjectGrid.Remove(object);
    object->m_LocalOrientation = orientation;
    object->m_WorldOrientation = orientation;
    if (taken)
        m_ObjectGrid.Insert(object);
}
