// What clients know of a map object's hit points, mana and protections: the rounded 24-byte body
// of update channel 0.
#pragma once
#include <cstdint>

#include "world/units/DamageKind.h"

struct CHitPointSummary {
    static constexpr int kSize = 24;

    uint8_t kindByte = 0; // not written by the fill from a defence record
    int16_t hitPoints = 0;
    int16_t maxHitPoints = 0;
    int16_t mana = 0;
    int16_t maxMana = 0;
    int16_t protection[kDamageKindCount] = {};

    void Clear() { *this = CHitPointSummary(); }
    void Write(uint8_t bytes[kSize]) const;
    void Read(const uint8_t bytes[kSize]);
};
