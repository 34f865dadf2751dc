// Hit points, mana, regeneration rates and the seven (base, current) protection pairs of a map
// object. A unit's whole hit points and mana live here; its body parts live in its parameter
// record. Saved as an 88-byte image, written field by field.
#pragma once
#include <cstdint>

#include "world/units/DamageKind.h"

class CDataStream;
class CRuleUnit;
class CUnitParams;
struct CDamageRecord;
struct CHitPointSummary;

struct CProtectionPair {
    float base;
    float current; // what damage of the kind loses before it reaches the hit points
};

struct CDefenceRecord {
    static constexpr int kImageSize = 88;
    // A unit's regeneration acts on every 15th call.
    static constexpr uint32_t kRegenerationPeriod = 15;

    int32_t flags = 0; // bit 0: filled from a unit prototype; Clear leaves it
    int32_t tickCounter = 0;
    float hitPoints = 0;
    float maxHitPoints = 0;
    float hitPointRegeneration = 0;
    float mana = 0;
    float maxMana = 0;
    float manaRegeneration = 0;
    CProtectionPair protection[kDamageKindCount] = {};

    void Clear();
    // The blow on an object without body parts (trees, buildings, levers); returns 1.
    int ApplyDamage(const CDamageRecord& damage);
    // The unit's regeneration step, run every server tick; true when something changed.
    bool Regenerate(CUnitParams& params, const CRuleUnit* unit, bool busy);
    // Offsets 2..23 of the summary; its kind byte is left alone.
    void FillSummary(CHitPointSummary& summary) const;

    void Save(CDataStream& stream) const;
    // False, and the record unchanged, when fewer than 88 bytes remain.
    bool Load(CDataStream& stream);
};
