// The starting parameters a unit placed in a zone may carry: a 172-byte parameter image, five lists
// of item names and the full-setup flag. The image comes from the zone's objects file, so it is
// read field by field at its offsets and its floats may hold anything.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/rules/RuleUnit.h"

class CUnitParams;

struct CStoredParameters {
    static constexpr int kImageSize = 172;

    // Offsets of the image's fields.
    static constexpr int kHitPoints = 0;
    static constexpr int kMaxHitPoints = 4;
    static constexpr int kMana = 8;
    static constexpr int kMaxMana = 12;
    static constexpr int kMoveSpeed = 16;
    static constexpr int kActionSpeed = 20;
    static constexpr int kModeFactors = 24; // modes 3, 2, 1, 0, then sightCosine, sightExtra, auxCosine
    static constexpr int kReachFactor = 52;
    static constexpr int kSpeedClass1 = 56;
    static constexpr int kSpeedClass2 = 57;
    static constexpr int kNatural = 60; // reach, attack, defence, speed, minimum damage, damage range
    static constexpr int kDamageShares = 84;
    static constexpr int kProtectionMultiplier = 112;
    static constexpr int kSenses = 116;
    static constexpr int kPresence = 140;
    static constexpr int kUseSkills = 164;

    uint8_t image[kImageSize] = {};
    // By StoredItemList: inventory, quick items, spells, weapons, equipment.
    std::vector<std::string> lists[kStoredItemListCount];
    int32_t fullSetup = 0;

    std::vector<std::string>& List(StoredItemList list) { return lists[static_cast<int>(list)]; }
    const std::vector<std::string>& List(StoredItemList list) const { return lists[static_cast<int>(list)]; }
    // The set takes the whole setup only with the flag and a maximum hit points, move speed or
    // action speed in the image; otherwise the unit gets only its quick and inventory items.
    bool IsFullSetup() const;
};

// Sets a unit up from its stored parameters when it is created from a zone's objects file: the full
// setup replaces its items, hit points, mana, speeds, natural attack, protections, senses, presence
// and use skills; otherwise it only receives its quick and inventory items.
void ApplyStoredParameters(const CStoredParameters& stored, CUnitParams& params, CRuleUnit& unit);
