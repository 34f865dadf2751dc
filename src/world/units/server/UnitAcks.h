// The alert state of a server unit: the alert level it shouts and passes on to its friends for a
// while, so that a group raises its alarm together and only one of them shouts it.
#pragma once
#include <cstdint>

class CDataStream;
class CUnitServer;

class CUnitAcks {
public:
    // Ticks for which an active level is passed on.
    static constexpr int32_t kPassOnTicks = 20;

    void Clear() { heard = requested = active = countdown = 0; }
    void Reset() { Clear(); }
    void RaiseLevel(int32_t level)
    {
        if (level > requested)
            requested = level;
    }
    // Once per server tick.
    void Update(CUnitServer& half);
    void Save(CDataStream& stream) const;
    // False (and nothing changed) on a short stream.
    bool Load(CDataStream& stream);

    // The highest level passed on by allies during the last tick.
    int32_t heard = 0;
    int32_t requested = 0;
    int32_t active = 0;
    int32_t countdown = 0;
};

// The log text of an alert level.
const char* AlertLevelText(int32_t level);
