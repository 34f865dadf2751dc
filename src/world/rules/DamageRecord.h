// One blow, spell hit, trap or script-made injury as it reaches a world object: the share of the
// blow per damage kind and the blow's power. The damage of kind k is amounts[k] x power. Built by
// combat, spells, traps and scripts; objects without body parts take it through their defence
// record, units through their character rules.
#pragma once
#include <cstdint>

class CDataStream;

// The seven damage kinds; every protection vector, share and amount is indexed by them.
enum DamageKind : int32_t {
    kDamageImpaling = 0,
    kDamageSlashing = 1,
    kDamageCrushing = 2,
    kDamageThermal = 3,
    kDamageChemical = 4,
    kDamageElectrical = 5,
    kDamageGeneral = 6,
    kDamageKindCount = 7,
};

struct CDamageRecord {
    float amounts[kDamageKindCount];
    int32_t weaponValue;
    float attackValue;
    float power;
    float armourFactor;
    int32_t location; // 0..5 a body part, 6 the whole body
    int32_t extraWord;
    float extraMultiplier;
    int32_t sourceValue;

    CDamageRecord() { Init(); }
    // The overwhelming blow: every share 1.0 and a power that no protection stops.
    void Init();
};
static_assert(sizeof(CDamageRecord) == 60);

// The empty pending blow: every value 0 but the armour factor, 1.0.
void ClearDamageRecord(CDamageRecord& record);
CDamageRecord MakeEmptyDamageRecord();
// The record as 60 bytes, field by field, as saves and effects carry it.
void SaveDamageRecord(CDataStream& stream, const CDamageRecord& record);
CDamageRecord LoadDamageRecord(CDataStream& stream);
