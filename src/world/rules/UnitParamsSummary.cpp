/*
 * Turns the unit summary into its 264-byte image and back, and derives from its fields the
 * protection, attack skill and other figures a client needs. Write and Read spell out the same
 * byte offsets, so a change to one must be matched in the other and in the struct's layout. Clear
 * sets the starting state, and Read applies it before filling the fields. The calculations leave
 * the summary unchanged; between them they draw on the perks database, the settings, the game
 * rules and the hit point summary passed in.
 */
#include "world/rules/UnitParamsSummary.h"

#include <algorithm>
#include <cstring>

#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "world/rules/HitPointSummary.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/RuleMath.h"

namespace {

// How much each kind of body part counts in the protection a client shows.
constexpr float kDisplayWeights[kBodyPartKindCount] = {10.0f, 30.0f, 15.0f, 15.0f, 15.0f, 35.0f};

// Level bytes count from 1, with 0 for no perk, so level 1 of group 2 is record 2 *
// kPerkLevelsPerGroup and level 2 is the one after it. A group out of range, level 0 or a missing
// record adds nothing.
float GetPerkBonusFromBytes(const uint8_t* levels, int group)
{
    if (group < 0 || group >= kPerkGroupCount || levels[group] == 0)
        return 0.0f;
    const CPerkRecord* record = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * group + levels[group] - 1);
    return record != nullptr ? static_cast<float>(record->bonus) : 0.0f;
}

// The governing stat byte of skill n, or null without one.
const uint8_t* GoverningStatByte(const CUnitParamsSummary& s, int n)
{
    const CSkillRecord* definition = g_perksDatabase.GetSkillDefinition(n);
    // The switch reads the first letter of the first word, so both must be known to exist before
    // it.
    if (definition == nullptr || definition->statWords.empty() || definition->statWords[0].empty())
        return nullptr;
    switch (definition->statWords[0][0]) {
    case 's': return &s.strength;
    case 'd': return &s.dexterity;
    case 'i': return &s.intelligence;
    default: return nullptr;
    }
}

} // namespace

void CUnitParamsSummary::Clear()
{
    // Zeroes the padding as well as the fields. The weapon class and the part kinds do not start
    // at zero, so they are set after this; the other order would wipe them.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    lastHitWeaponClass = kNoWeaponClass;
    for (CSummaryBodyPart& part : bodyParts)
        part.kind = BODY_PART_RESET;
}

void CUnitParamsSummary::Write(uint8_t b[kSize]) const
{
    // Bytes 1 to 3, 46 and 47 belong to no field and are not written below, so this fill is what
    // makes equal summaries give equal images.
    std::memset(b, 0, kSize);
    b[0] = zero;
    PutI32(b + 4, experience);
    PutI32(b + 8, freeExperience);
    // These ten bytes land on 12 to 21 in array order, so the order here is part of the format.
    const uint8_t bytes12[] = {strength, dexterity, intelligence, movementType, modeFactors[0], modeFactors[1],
                               modeFactors[2], modeFactors[3], moveSpeed, actionSpeed};
    std::memcpy(b + 12, bytes12, sizeof bytes12);
    PutI16(b + 22, loadLimit);
    const uint8_t bytes24[] = {naturalReach, naturalAttack, naturalSpread, naturalDefence,
                               naturalSpeed, naturalMinDamage, naturalDamageRange, naturalWeaponType};
    std::memcpy(b + 24, bytes24, sizeof bytes24);
    PutU16(b + 32, lastHitWeaponClass);
    std::memcpy(b + 34, senses, kSenseCount);
    std::memcpy(b + 40, presence, kSenseCount);
    for (int p = 0; p < kBodyPartCount; ++p) {
        // Parts lie 28 bytes apart: part 2 starts at 48 + 56 = 104, and the sixth and last ends at
        // 216, where the use skills begin.
        uint8_t* e = b + 48 + 28 * p;
        const CSummaryBodyPart& part = bodyParts[p];
        PutI32(e, part.kind);
        e[4] = part.instantMask;
        e[5] = part.zero;
        for (int k = 0; k < kDamageKindCount; ++k)
            PutI16(e + 6 + 2 * k, part.protection[k]);
        PutI32(e + 20, part.state);
        PutI16(e + 24, part.hitPoints);
        PutI16(e + 26, part.maxHitPoints);
    }
    std::memcpy(b + 216, useSkills, kUseSkillCount);
    std::memcpy(b + 219, skills, kSkillCount);
    std::memcpy(b + 227, perkBytes, kPerkBytes);
    b[263] = hitFlags;
}

void CUnitParamsSummary::Read(const uint8_t b[kSize])
{
    // The image's padding bytes are not copied, so after this the struct's own padding is zero
    // whatever arrived.
    Clear();
    zero = b[0];
    experience = GetI32(b + 4);
    freeExperience = GetI32(b + 8);
    strength = b[12];
    dexterity = b[13];
    intelligence = b[14];
    movementType = b[15];
    std::memcpy(modeFactors, b + 16, 4);
    moveSpeed = b[20];
    actionSpeed = b[21];
    loadLimit = GetI16(b + 22);
    naturalReach = b[24];
    naturalAttack = b[25];
    naturalSpread = b[26];
    naturalDefence = b[27];
    naturalSpeed = b[28];
    naturalMinDamage = b[29];
    naturalDamageRange = b[30];
    naturalWeaponType = b[31];
    lastHitWeaponClass = GetU16(b + 32);
    std::memcpy(senses, b + 34, kSenseCount);
    std::memcpy(presence, b + 40, kSenseCount);
    for (int p = 0; p < kBodyPartCount; ++p) {
        const uint8_t* e = b + 48 + 28 * p;
        CSummaryBodyPart& part = bodyParts[p];
        part.kind = GetI32(e);
        part.instantMask = e[4];
        part.zero = e[5];
        for (int k = 0; k < kDamageKindCount; ++k)
            part.protection[k] = GetI16(e + 6 + 2 * k);
        part.state = GetI32(e + 20);
        part.hitPoints = GetI16(e + 24);
        part.maxHitPoints = GetI16(e + 26);
    }
    std::memcpy(useSkills, b + 216, kUseSkillCount);
    std::memcpy(skills, b + 219, kSkillCount);
    std::memcpy(perkBytes, b + 227, kPerkBytes);
    hitFlags = b[263];
}

// A named unit gets the weighted mean of its parts' protection plus the hit point summary's value;
// another unit gets that value alone, scaled by difficulty. With parts of kinds 0 and 1 (weights
// 10 and 30) and protection 8 and 4, the sum is 200 and the mean 200 / 40 = 5; a hit point
// protection of 3 makes it 8.
void CUnitParamsSummary::GetProtection(const CHitPointSummary& hitPoints, float out[kDamageKindCount], bool named) const
{
    std::fill(out, out + kDamageKindCount, 0.0f);
    float totalWeight = 0.0f;
    if (named) {
        for (const CSummaryBodyPart& part : bodyParts) {
            // A skipped part adds neither protection nor weight, so the mean is taken over the
            // remaining parts and is not pulled towards zero.
            if (part.state <= HL_CRIPPLED)
                continue;
            // The summary comes from the network: a kind outside the table counts for nothing.
            const float w = part.kind >= 0 && part.kind < kBodyPartKindCount ? kDisplayWeights[part.kind] : 0.0f;
            for (int k = 0; k < kDamageKindCount; ++k)
                out[k] += w * static_cast<float>(part.protection[k]);
            totalWeight += w;
        }
    }
    // Stays 0 when no part carried weight, which avoids a division by zero and leaves just the hit
    // point protection.
    const float b = named && totalWeight > 0.0f ? 1.0f / totalWeight : 0.0f;
    float c = 1.0f;
    if (!named) {
        const int difficulty = g_settings.difficulty;
        // A difficulty outside the table leaves the protection unscaled.
        c = difficulty >= 0 && difficulty < kDifficultyLevels ? g_gameRules.absorption[difficulty] : 1.0f;
    }
    for (int k = 0; k < kDamageKindCount; ++k)
        out[k] = c * (b * out[k] + static_cast<float>(hitPoints.protection[k]));
}

// Adds the skill, the perk bonus, the weapon's bonus and the governing stat's distance from
// kStatCentre. For class 0 with melee skill 40, perk bonus 10, weapon bonus 5 and a stat 3 above
// the centre, the result is 58; a stat below the centre lowers it. Classes 0 to 6 double as perk
// group numbers, and a class that matches no branch gives 0.
float CUnitParamsSummary::GetAttackSkill(int weaponClass, const CWeaponBonus* weapon) const
{
    const uint8_t* levels = perkBytes;
    int skill;
    float result;
    if (weaponClass >= 0 && weaponClass <= 4) {
        skill = SKILL_MELEE;
        result = skills[skill] + GetPerkBonusFromBytes(levels, weaponClass) + (weapon ? weapon->melee : 0);
    } else if (weaponClass == 5 || weaponClass == 6) {
        skill = SKILL_ARCHERY;
        result = skills[skill] + GetPerkBonusFromBytes(levels, weaponClass) + (weapon ? weapon->ranged : 0);
    } else if (weaponClass == kUnarmedClass) {
        skill = SKILL_MELEE;
        result = skills[skill];
        if (const uint8_t* stat = GoverningStatByte(*this, skill))
            result += *stat - kStatCentre;
        // Unarmed fighting takes no perk bonus. It returns here because the stat is already in;
        // the shared step below would add it twice.
        return result + (weapon ? weapon->melee : 0);
    } else {
        return 0.0f;
    }
    if (const uint8_t* stat = GoverningStatByte(*this, skill))
        result += *stat - kStatCentre;
    return result;
}

// Blends from senses[0] at t = 0 to senses[1] percent of it at t = 1. With senses 40 and 50 and t
// = 0.5 the factor is 0.25 + 0.5, giving 30.
float CUnitParamsSummary::GetScaledValue(float t) const
{
    return (static_cast<float>(senses[1]) * t * 0.01f + 1.0f - t) * static_cast<float>(senses[0]);
}

// The client's copy of the mana cost factor; an intelligence byte of 0 counts as 1.
float CUnitParamsSummary::GetManaCostFactor() const { return 25.0f / static_cast<float>(std::max<uint8_t>(1, intelligence)); }
