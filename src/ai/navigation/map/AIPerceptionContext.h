// The zone-wide part of perception, owned by the AI map: a store of timed perception events that
// a saved zone may hold (nothing in the running game makes new ones; they are kept until their slot
// comes round again or their unit leaves, and written back), and the map on which the visibility
// display draws what one observer would see of one target (MakeVisibilityMap, with perception).
#pragma once
#include <cstdint>
#include <vector>

class CAIMap;
class CDataStream;
class CUnit;

class CAIPerceptionContext {
public:
    static constexpr int32_t kSlots = 1024;
    static constexpr int32_t kSides = 16;
    // World units a side of an event grid cell.
    static constexpr float kGridCell = 8.0f;

    struct SEvent {
        float x = 0.0f;
        float y = 0.0f;
        uint8_t first[8] = {};
        int32_t slot = 0;
        uint8_t second[8] = {};
        int32_t unitKey = 0;
        int32_t side = 0;
        // Where it is kept: the slot list and the grid cell.
        int32_t list = 0;
        int32_t cellX = 0;
        int32_t cellY = 0;
    };

    // Empty, sized for a map of width x height world units.
    void Reset(CAIMap* map, float width, float height);
    // The slot becomes the tick; the events of its list are dropped.
    void AdvanceSlot(int32_t tick);
    void RemoveUnitEvents(const CUnit& unit);
    void Save(CDataStream& stream) const;
    // False when the stream ends before the closing byte (the events read so far are kept).
    bool Load(CDataStream& stream);

    int32_t GetSlot() const { return m_Slot; }
    CAIMap* GetMap() const { return m_Map; }
    const std::vector<SEvent>& GetEvents() const { return m_Events; }

private:
    CAIMap* m_Map = nullptr;
    int32_t m_Slot = -1;
    int32_t m_GridX = 0;
    int32_t m_GridY = 0;
    std::vector<SEvent> m_Events;
};
