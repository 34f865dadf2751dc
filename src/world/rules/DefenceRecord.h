// The authoritative hit points, mana and protections of a world object, held by its server
// map-object half and saved as one 88-byte little-endian block. A unit's whole hit points and
// mana live here too.
#pragma once
#include <cstdint>

#include "world/rules/DamageRecord.h"
#include "world/rules/HitPointSummary.h"

class CDataStream;

struct CDefencePair {
    float first = 0.0f;
    float protection = 0.0f; // what damage of the kind loses before it reaches the hit points
};

struct CDefenceRecord {
    static constexpr int kSize = 88;
    // Set when the record was filled from a unit prototype.
    static constexpr int32_t kFromPrototype = 0x1;

    int32_t flags = 0;
    int32_t regenerationTick = 0;
    float hitPoints = 0.0f;
    float maxHitPoints = 0.0f;
    float hitPointRegeneration = 0.0f;
    float mana = 0.0f;
    float maxMana = 0.0f;
    float manaRegeneration = 0.0f;
    CDefencePair kinds[kDamageKindCount];

    // Zeroes everything but the flag word.
    void Clear();
    // The rule for objects without body parts: each kind's amount x power beyond its protection
    // comes off the hit points, which go no lower than -5 x the maximum. Answers 1.
    int ApplyDamage(const CDamageRecord& damage);
    void FillSummary(CHitPointSummary& summary) const;

    void Write(CDataStream& stream) const;
    // Reads the 88 bytes; false (and nothing changed) when the stream holds fewer.
    bool Read(CDataStream& stream);
};
