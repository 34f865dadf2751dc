/*
 * Keeps timed events in one flat vector and saves, reloads and drops them. Reset must come before
 * Load, because it sizes the grid against which Load checks each event. Load adds to what is held
 * and derives an event's list and cell anew, which is why Save leaves them out.
 */
#include "ai/navigation/map/AIPerceptionContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/navigation/map/AIMap.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

void CAIPerceptionContext::Reset(CAIMap* map, float width, float height)
{
    m_Map = map;
    m_Slot = -1;
    m_Events.clear();
    // The added 1 gives even a zero size one cell; width 100 gives 13.
    m_GridX = 1 + static_cast<int32_t>(std::floor(std::max(width, 0.0f) / kGridCell));
    m_GridY = 1 + static_cast<int32_t>(std::floor(std::max(height, 0.0f) / kGridCell));
}

void CAIPerceptionContext::AdvanceSlot(int32_t tick)
{
    m_Slot = tick;
    const int32_t list = tick & (kSlots - 1);
    std::erase_if(m_Events, [list](const SEvent& e) { return e.list == list; });
}

void CAIPerceptionContext::RemoveUnitEvents(const CUnit& unit)
{
    const int32_t key = unit.GetKey();
    const int32_t side = unit.side & (kSides - 1);
    // Sides are compared by their low four bits, so 17 matches 1.
    std::erase_if(m_Events, [key, side](const SEvent& e) { return (e.side & (kSides - 1)) == side && e.unitKey == key; });
}

void CAIPerceptionContext::Save(CDataStream& stream) const
{
    for (const SEvent& e : m_Events) {
        stream.WriteUInt8(1);
        stream.WriteFloat(e.x);
        stream.WriteFloat(e.y);
        stream.Write(e.first, 8);
        stream.WriteInt32(e.slot);
        stream.Write(e.second, 8);
        stream.WriteInt32(e.unitKey);
        stream.WriteInt32(e.side);
    }
    stream.WriteUInt8(0);
}

bool CAIPerceptionContext::Load(CDataStream& stream)
{
    for (;;) {
        const uint8_t more = stream.ReadUInt8();
        if (!stream.IsOk())
            return false;
        if (more == 0)
            return true;
        // One record is 4 + 4 + 8 + 4 + 8 + 4 + 4 = 36 bytes; checking ahead keeps a cut-off
        // record out.
        if (stream.GetRemaining() < 36) {
            stream.SetOk(false);
            return false;
        }
        SEvent e;
        e.x = stream.ReadFloat();
        e.y = stream.ReadFloat();
        stream.Read(e.first, 8);
        e.slot = stream.ReadInt32();
        stream.Read(e.second, 8);
        e.unitKey = stream.ReadInt32();
        e.side = stream.ReadInt32();
        // An event is filed one list before its slot: slot 1026 gives list 1, which AdvanceSlot
        // empties at tick 1025.
        e.list = (e.slot - 1) & (kSlots - 1);
        e.cellX = static_cast<int32_t>(std::nearbyint(e.x * 0.125f));
        e.cellY = static_cast<int32_t>(std::nearbyint(e.y * 0.125f));
        // An event outside the grid is dropped.
        if (e.cellX < 0 || e.cellY < 0 || e.cellX >= m_GridX || e.cellY >= m_GridY)
            continue;
        m_Events.push_back(e);
    }
}
