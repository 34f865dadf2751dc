// An animation sequence of a server unit: steps timed in world ticks from a start tick. The server
// plays them and replicates the first step through the unit's animation fields, so every client
// shows the same frame at the same tick.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// A 32-bit field of an animation-database entry, and the entry's own index (the low byte at 16).
inline int32_t AnimationEntryInt(const uint8_t* entry, int at)
{
    int32_t value = 0;
    std::memcpy(&value, entry + at, 4);
    return value;
}
inline uint8_t AnimationEntryIndex(const uint8_t* entry)
{
    return static_cast<uint8_t>(AnimationEntryInt(entry, 16) & 0xFF);
}

struct CSequenceStep {
    static constexpr uint8_t kNone = 255;
    static constexpr uint8_t kWeaponStance = 254;

    uint8_t entry = kNone;
    uint8_t followUp = kNone;
    // Action steps: 1 when the blow misses.
    uint8_t mark = 0;
    // Ticks; -1 lasts until replaced.
    int32_t duration = -1;
    // 0 advance by time, 1 hold the frame, 2 advance by time times the locomotion speed factor.
    int32_t mode = 0;

    bool operator==(const CSequenceStep& other) const
    {
        return entry == other.entry && followUp == other.followUp && mark == other.mark &&
               duration == other.duration && mode == other.mode;
    }
};

class CUnitSequence {
public:
    void Clear()
    {
        steps.clear();
        startTick = -1;
    }
    bool Empty() const { return steps.empty(); }
    void Append(uint8_t entry, int32_t duration, int32_t mode = 0);
    // The follow-up of the last step; a last step that already has one gets an empty step after it.
    void SetFollowUp(uint8_t followUp);
    void SetMode(int32_t mode);
    // The sum of the durations; -1 when any step lasts until replaced.
    int32_t TotalLength() const;
    // Steps alike; the start tick does not count.
    bool operator==(const CUnitSequence& other) const { return steps == other.steps; }

    std::vector<CSequenceStep> steps;
    int32_t startTick = -1;
};
