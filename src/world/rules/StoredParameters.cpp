/*
 * Turns the parameters stored with a placed unit into the state of its character sheet, defence
 * record and items. IsFullSetup picks one of two paths: the short one only hands out quick and
 * inventory items, the full one empties the unit first, then writes hit points, sheet fields and
 * protections, and gives the five item lists last. The byte image is read through small accessors
 * at fixed offsets, so no struct is laid over it.
 */
#include "world/rules/StoredParameters.h"

#include "world/rules/DefenceRecord.h"
#include "world/rules/RuleMath.h"
#include "world/rules/UnitParams.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// The accessors do no range check; an offset plus the size of the value must stay inside the
// 172-byte image.
int32_t IntAt(const CStoredParameters& stored, int offset) { return GetI32(stored.image + offset); }
float FloatAt(const CStoredParameters& stored, int offset) { return GetF32(stored.image + offset); }
uint8_t ByteAt(const CStoredParameters& stored, int offset) { return stored.image[offset]; }

// Hit points and mana from the image's first four words; the body parts take the new maximum and
// are healed, and a unit that is not named keeps the maximum as its own.
void ApplyHitPoints(const CStoredParameters& stored, CUnitParams& params, CDefenceRecord& defence)
{
    // The image holds these four as 32-bit integers, while the rules work in floats.
    defence.hitPoints = static_cast<float>(IntAt(stored, CStoredParameters::kHitPoints));
    defence.maxHitPoints = static_cast<float>(IntAt(stored, CStoredParameters::kMaxHitPoints));
    defence.mana = static_cast<float>(IntAt(stored, CStoredParameters::kMana));
    defence.maxMana = static_cast<float>(IntAt(stored, CStoredParameters::kMaxMana));
    params.SetBodyPartMaximum(defence.maxHitPoints);
    params.HealBodyParts();
    params.fixedMaxHitPoints = defence.maxHitPoints;
}

void CopyImageFields(const CStoredParameters& stored, CUnitParams& p)
{
    using S = CStoredParameters;
    // Only the current speeds are written; moveSpeedBase and actionSpeedBase keep their values.
    p.moveSpeed = FloatAt(stored, S::kMoveSpeed);
    p.actionSpeed = FloatAt(stored, S::kActionSpeed);
    // The order of the pointers is the order in the image: modeFactor3 comes from offset 24 and
    // auxCosine, the seventh, from 24 + 4 * 6 = 48, just before reachFactor at 52.
    float* modeFields[] = {&p.modeFactor3, &p.modeFactor2, &p.modeFactor1, &p.modeFactor0,
                           &p.sightCosine, &p.sightExtra,  &p.auxCosine};
    for (int i = 0; i < 7; ++i)
        *modeFields[i] = FloatAt(stored, S::kModeFactors + 4 * i);
    p.reachFactor = FloatAt(stored, S::kReachFactor);
    p.speedClass1 = ByteAt(stored, S::kSpeedClass1);
    // One byte serves both classes; speedClass3 has no byte of its own in the image.
    p.speedClass2 = p.speedClass3 = ByteAt(stored, S::kSpeedClass2);
    // naturalSpread and naturalAttackPeriod are not in the image and stay as they were, so this
    // list cannot simply follow the field order of CUnitParams.
    float* naturalFields[] = {&p.naturalReach,  &p.naturalAttack,    &p.naturalDefence,
                              &p.naturalSpeed, &p.naturalMinDamage, &p.naturalDamageRange};
    for (int i = 0; i < 6; ++i)
        *naturalFields[i] = FloatAt(stored, S::kNatural + 4 * i);
    for (int k = 0; k < kDamageKindCount; ++k)
        p.naturalDamageShares[k] = FloatAt(stored, S::kDamageShares + 4 * k);
    for (int i = 0; i < kSenseCount; ++i) {
        float sense = FloatAt(stored, S::kSenses + 4 * i);
        // The stored number becomes both base and current value, so the unit starts without any
        // difference between them.
        p.senses[i] = {sense, sense};
        float presence = FloatAt(stored, S::kPresence + 4 * i);
        p.presence[i] = {presence, presence};
    }
    for (int i = 0; i < kUseSkillCount; ++i)
        p.useSkills[i] = ByteAt(stored, S::kUseSkills + i);
}

// The protections are a multiple of the unit kind's; a unit without a base record has none.
void ApplyProtections(const CStoredParameters& stored, const CUnitBaseRecord* base, CDefenceRecord& defence)
{
    float m = static_cast<float>(ByteAt(stored, CStoredParameters::kProtectionMultiplier));
    for (int k = 0; k < kDamageKindCount; ++k) {
        // A multiplier of 2 on a base protection of 10 gives 20; a multiplier of 0 leaves the unit
        // without protection of this kind.
        float protection = base != nullptr ? m * base->protection[k] : 0.0f;
        defence.kinds[k].first = protection;
        defence.kinds[k].protection = protection;
    }
}

} // namespace

bool CStoredParameters::IsFullSetup() const
{
    // The flag alone is not enough: an image with all three values zero counts as empty. A float
    // that is not a number compares unequal to zero and so counts as present.
    return fullSetup != 0 && (GetI32(image + kMaxHitPoints) != 0 || GetF32(image + kMoveSpeed) != 0.0f ||
                              GetF32(image + kActionSpeed) != 0.0f);
}

void ApplyStoredParameters(const CStoredParameters& stored, CUnitParams& params, CRuleUnit& unit)
{
    if (!stored.IsFullSetup()) {
        // On this path the sheet and the defence record are left alone, and items the unit already
        // has are not cleared.
        unit.GiveItems(StoredItemList::Quick, stored.List(StoredItemList::Quick));
        unit.GiveItems(StoredItemList::Inventory, stored.List(StoredItemList::Inventory));
        return;
    }
    // Must come before the lists are handed out below, or the clearing would take the new items as
    // well.
    unit.ClearItems();
    CDefenceRecord& defence = unit.GetDefence();
    ApplyHitPoints(stored, params, defence);
    CopyImageFields(stored, params);
    ApplyProtections(stored, unit.GetBaseRecord(), defence);
    for (StoredItemList list : {StoredItemList::Spells, StoredItemList::Quick, StoredItemList::Inventory,
                                StoredItemList::Equipment, StoredItemList::Weapons})
        unit.GiveItems(list, stored.List(list));
}
