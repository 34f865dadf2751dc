// One effect (a spell or a state) lying on a map object. Saves carry 14 bytes of it; update
// channel 3 carries type, power, the low half of the remaining ticks and the flag byte.
#pragma once
#include <cstdint>

class CDataStream;

struct CMapObjectEffect {
    static constexpr int kSavedSize = 14;

    uint8_t type = 0;
    uint8_t power = 0;
    int32_t remainingTicks = 0;
    float value = 0.0f;
    int32_t furtherValue = 0;
    uint8_t flags = 0;

    // Everything but the further value to 0.
    void Clear();
    // Type, power, remaining ticks, value, further value: 14 bytes, without the flag byte.
    void Write(CDataStream& stream) const;
    void Read(CDataStream& stream);
    // Counts the remaining ticks down by one; 1 while some remain, else 0.
    int Tick();
    bool operator==(const CMapObjectEffect&) const = default;
};
