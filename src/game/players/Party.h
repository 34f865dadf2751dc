// A player's hero party. For now it holds the unit keys of its heroes and travels in the party
// stream as their count and keys; hero records, items, money and named values join it with the
// players subsystem.
#pragma once
#include <cstdint>
#include <vector>

#include "core/streams/DataStream.h"

class CParty {
public:
    static constexpr int kClassId = 9;
    void Init() { initialized = true; }
    void Done() { initialized = false; }
    void Clear() { heroUnitKeys.clear(); }
    int GetHeroCount() const { return static_cast<int>(heroUnitKeys.size()); }
    // The party stream (with or without the named values).
    void Save(CDataStream& stream, bool withValues) const
    {
        (void)withValues;
        stream.WriteInt32(static_cast<int32_t>(heroUnitKeys.size()));
        for (int32_t key : heroUnitKeys)
            stream.WriteInt32(key);
    }
    // False (party unchanged) when the stream does not hold the announced heroes.
    bool Load(CDataStream& stream, bool withValues)
    {
        (void)withValues;
        int32_t count = stream.ReadInt32();
        if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / 4) {
            stream.SetOk(false);
            return false;
        }
        std::vector<int32_t> keys(static_cast<size_t>(count));
        for (int32_t& key : keys)
            key = stream.ReadInt32();
        heroUnitKeys = std::move(keys);
        return true;
    }

    bool initialized = false;
    std::vector<int32_t> heroUnitKeys;
};
