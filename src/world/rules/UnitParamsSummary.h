// The rounded 264-byte copy of a unit's parameter record that clients receive in unit update
// channel 4. Its bytes go as they are to the update coder, so Write and Read give the exact image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/rules/BodyPart.h"
#include "world/rules/UnitParams.h"

struct CHitPointSummary;

struct CSummaryBodyPart {
    int32_t kind;
    uint8_t instantMask;
    uint8_t zero;
    int16_t protection[kDamageKindCount]; // the three layers summed, rounded
    int32_t state;
    int16_t hitPoints;
    int16_t maxHitPoints;
};
static_assert(sizeof(CSummaryBodyPart) == 28);

// A weapon prototype's bonus bytes as a client knows them.
struct CWeaponBonus {
    uint8_t melee = 0;
    uint8_t ranged = 0;
};

struct CUnitParamsSummary {
    static constexpr int kSize = 264;
    static constexpr int kPerkBytes = 36;
    // The weapon class word when no attacker's weapon is known.
    static constexpr uint16_t kNoWeaponClass = 7;

    uint8_t zero;
    uint8_t padding1[3];
    int32_t experience;
    int32_t freeExperience;
    uint8_t strength;
    uint8_t dexterity;
    uint8_t intelligence;
    uint8_t movementType;
    uint8_t modeFactors[4]; // modes 3, 2, 1, 0
    uint8_t moveSpeed;
    uint8_t actionSpeed;
    int16_t loadLimit;
    uint8_t naturalReach;
    uint8_t naturalAttack;
    uint8_t naturalSpread;
    uint8_t naturalDefence;
    uint8_t naturalSpeed;
    uint8_t naturalMinDamage;
    uint8_t naturalDamageRange;
    uint8_t naturalWeaponType;
    uint16_t lastHitWeaponClass; // written by the server half when a blow lands
    uint8_t senses[kSenseCount];
    uint8_t presence[kSenseCount];
    uint8_t padding2[2];
    CSummaryBodyPart bodyParts[kBodyPartCount];
    uint8_t useSkills[kUseSkillCount];
    uint8_t skills[kSkillCount];
    uint8_t perkBytes[kPerkBytes]; // the 26 perk levels and the bytes after them
    uint8_t hitFlags;

    CUnitParamsSummary() { Clear(); }
    void Clear();
    void Write(uint8_t bytes[kSize]) const;
    void Read(const uint8_t bytes[kSize]);

    // What a client shows as the unit's protection per damage kind.
    void GetProtection(const CHitPointSummary& hitPoints, float out[kDamageKindCount], bool named) const;
    // The named-unit attack skill computed from the summary; weapon null for none.
    float GetAttackSkill(int weaponClass, const CWeaponBonus* weapon) const;
    float GetScaledValue(float t) const;
    float GetManaCostFactor() const;
};
static_assert(offsetof(CUnitParamsSummary, lastHitWeaponClass) == 32);
static_assert(offsetof(CUnitParamsSummary, bodyParts) == 48);
static_assert(offsetof(CUnitParamsSummary, useSkills) == 216);
static_assert(offsetof(CUnitParamsSummary, perkBytes) == 227);
static_assert(offsetof(CUnitParamsSummary, hitFlags) == 263);
static_assert(sizeof(CUnitParamsSummary) == CUnitParamsSummary::kSize);
