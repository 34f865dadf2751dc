// What clients know of an object's hit points, mana and protections: rounded 16-bit copies of
// the server's defence record. Its 24-byte little-endian image is the body of update channel 0.
#pragma once
#include <array>
#include <cstdint>

struct CHitPointSummary {
    static constexpr int kSize = 24;

    uint8_t kind = 0;
    uint8_t padding = 0;
    int16_t hitPoints = 0;
    int16_t maxHitPoints = 0;
    int16_t mana = 0;
    int16_t maxMana = 0;
    int16_t protection[7] = {};

    void Clear() { *this = CHitPointSummary(); }
    std::array<uint8_t, kSize> ToBytes() const;
    void FromBytes(const uint8_t bytes[kSize]);
    bool operator==(const CHitPointSummary&) const = default;
};

// round(v) to nearest with halves to even, as the low 16 bits of the 32-bit integer (values
// beyond the 32-bit range give 0, as the processor's conversion does).
int16_t RoundToInt16(float v);
