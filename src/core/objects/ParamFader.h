// A table of float parameters under integer keys that move linearly towards a target over a number
// of server ticks. Scripts start the fades, the server world steps and saves the table, and the
// client world applies each value by key to its environment layers.
#pragma once
#include <cstdint>
#include <vector>

class CDataStream;

// Whatever takes the faded values (the client world's environment).
class CParamTarget {
public:
    virtual ~CParamTarget() = default;
    virtual void SetParam(int32_t key, float value) = 0;
};

class CParamFader {
public:
    // 16 bytes in the stream form: key, steps left, value, step added per tick. The target is
    // kept beside them (not saved), so that the last step lands on it exactly: summed steps would
    // leave a fade to 0 at a tiny residue that never counts as finished.
    struct Entry {
        int32_t key = 0;
        int32_t stepsLeft = 0;
        float value = 0.0f;
        float step = 0.0f;
        float target = 0.0f;
    };
    static constexpr int kEntrySize = 16;

    // Steps below 1 count as 1. A new key starts from 0.
    void FadeTo(int32_t key, float target, int32_t steps);
    // Steps every running fade once; an entry that has finished at exactly 0 is dropped.
    // True when any value was stepped.
    bool Tick();
    void Clear() { m_Entries.clear(); }

    void Save(CDataStream& stream) const;
    // False (table unchanged, stream's ok flag cleared) when the count is negative or the stream
    // does not hold that many entries.
    bool Load(CDataStream& stream);
    // Load, then hand every value to the target in table order.
    bool LoadAndApply(CDataStream& stream, CParamTarget& target);

    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    // The entry of a key, or null.
    const Entry* Find(int32_t key) const;

private:
    static float LoadedTarget(const Entry& entry);

    std::vector<Entry> m_Entries;
};
