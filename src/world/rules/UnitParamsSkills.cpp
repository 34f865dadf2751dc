// Skills and perks: the values combat, magic and the use skills read, the experience curve, perk
// prices and prerequisites, learning a perk and the script's skill gifts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>

#include "runtime/GameRules.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/RuleItem.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RuleUnit.h"
#include "world/rules/UnitParams.h"

namespace {

// A fixed constant of the curve, not "HP Val 5".
constexpr float kCurveBase = 1.61f;
constexpr int kSkillByteLimit = 255;
constexpr int kCountedTailBytes = 36 - kPerkGroupCount;

bool NamesSomething(const std::string& text) { return !text.empty() && text != "none"; }

// The stat that governs skill n: the first character of the first stat word of its definition.
const float* GoverningStat(const CUnitParams& p, int n)
{
    const CSkillRecord* definition = g_perksDatabase.GetSkillDefinition(n);
    if (definition == nullptr || definition->statWords.empty() || definition->statWords[0].empty())
        return nullptr;
    switch (definition->statWords[0][0]) {
    case 's': return &p.strength;
    case 'd': return &p.dexterity;
    case 'i': return &p.intelligence;
    default: return nullptr;
    }
}

bool IsMeleeClass(int weaponClass) { return weaponClass >= 0 && weaponClass <= 4; }
bool IsRangedClass(int weaponClass) { return weaponClass == 5 || weaponClass == 6; }

} // namespace

float GetExperienceForLevel(float level)
{
    return g_gameRules.skillVal[0] * std::pow(kCurveBase, level / g_gameRules.skillVal[1]);
}

// Past level 184 or so the curve leaves the range of an int: such costs are held at its ends.
int GetSkillCost(int from, int to)
{
    const int64_t cost = TruncateToInt(GetExperienceForLevel(static_cast<float>(to)) -
                                       GetExperienceForLevel(static_cast<float>(from)));
    return static_cast<int>(std::clamp<int64_t>(cost, INT32_MIN, INT32_MAX));
}

int RoundPerkPrice(float c)
{
    // A level without a price (cost level 0) or a curve that falls has no logarithm: it costs nothing.
    if (!(c > 0.0f))
        return 0;
    float p = std::pow(10.0f, std::floor(std::log10(c)));
    const float q = c / p;
    float result;
    if (q >= 4.0f) {
        result = std::floor(q + 0.5f) * p;
    } else if (p <= 10.0f) {
        result = std::ceil(c);
    } else {
        p = p / 10.0f;
        result = std::floor(c / p + 0.5f) * p;
    }
    return static_cast<int>(TruncateToInt(result));
}

int GetPerkCost(const CUnitParams& params, const CPerkRecord& perk)
{
    const int i = g_perksDatabase.IndexOfPerk(&perk);
    if (i < 0)
        return 0;
    float base;
    if (i % kPerkLevelsPerGroup == 0) {
        base = static_cast<float>(TruncateToInt(GetExperienceForLevel(static_cast<float>(perk.costLevel)) -
                                                GetExperienceForLevel(0.0f)));
    } else {
        const CPerkRecord* previous = g_perksDatabase.GetPerk(i - 1);
        base = static_cast<float>(TruncateToInt(GetExperienceForLevel(static_cast<float>(perk.costLevel)) -
                                                GetExperienceForLevel(static_cast<float>(previous->costLevel))));
    }
    const float c = base * std::pow(g_gameRules.perkPowerBase, static_cast<float>(params.CountPerkBytes()));
    return RoundPerkPrice(c);
}

int CUnitParams::CountPerkBytes() const
{
    uint8_t sum = 0;
    for (uint8_t level : perkLevels)
        sum = static_cast<uint8_t>(sum + level);
    // The perk total counts the ten bytes after the levels too (they are zero in every record).
    for (int i = 0; i < kCountedTailBytes; ++i)
        sum = static_cast<uint8_t>(sum + perkTail[i]);
    return sum;
}

const CPerkRecord* CUnitParams::GetPerkRecord(int group) const
{
    if (group < 0 || group >= kPerkGroupCount || perkLevels[group] == 0)
        return nullptr;
    return g_perksDatabase.GetPerk(kPerkLevelsPerGroup * group + perkLevels[group] - 1);
}

float CUnitParams::GetPerkBonus(int group) const
{
    const CPerkRecord* record = GetPerkRecord(group);
    return record != nullptr ? static_cast<float>(record->bonus) : 0.0f;
}

float CUnitParams::GetSkill(int n) const { return n >= 0 && n < kSkillCount ? skills[n] : 0.0f; }

float CUnitParams::GetSkillWithStat(int n) const
{
    const float* stat = GoverningStat(*this, n);
    return stat != nullptr ? GetSkill(n) + (*stat - kStatCentre) : GetSkill(n);
}

float CUnitParams::GetUseSkill(int n) const { return n >= 0 && n < kUseSkillCount ? useSkills[n] : 0.0f; }

float CUnitParams::GetUseSkillValue(int n) const
{
    switch (n) {
    case USE_SKILL_SCIENCE: return useSkills[0] + dexterity - kStatCentre;
    case USE_SKILL_STEALING: return useSkills[1] + dexterity - kStatCentre;
    case USE_SKILL_TAMING: return useSkills[2] + intelligence - kStatCentre;
    default: return 0.0f;
    }
}

float CUnitParams::GetUseSkillWithItems(int n, CRuleUnit* unit) const
{
    if (unit == nullptr || !unit->IsNamed())
        return GetUseSkill(n);
    int best = 0;
    if (n >= 0 && n < kUseSkillCount) {
        for (int slot = 0; slot < kQuickSlotCount; ++slot) {
            const CRuleItem* item = unit->GetQuickItem(slot);
            if (item != nullptr && item->GetCount() > 0)
                best = std::max(best, static_cast<int>(item->GetUseSkillBonus(n)));
        }
    }
    return n >= 0 && n < kUseSkillCount ? best + GetUseSkillValue(n) : static_cast<float>(best);
}

float CUnitParams::GetWeaponSkillBase(int weaponClass) const
{
    if (IsMeleeClass(weaponClass) || weaponClass == kUnarmedClass)
        return skills[SKILL_MELEE];
    if (IsRangedClass(weaponClass))
        return skills[SKILL_ARCHERY];
    return 0.0f;
}

float CUnitParams::GetAttackSkill(int weaponClass, CRuleUnit* unit) const
{
    const bool named = unit != nullptr && unit->IsNamed();
    const CRuleItem* weapon = named ? unit->GetWeapon() : nullptr;
    if (weaponClass == kUnarmedClass) {
        if (!named)
            return skills[SKILL_MELEE];
        return GetSkillWithStat(SKILL_MELEE) + (weapon != nullptr ? weapon->GetMeleeBonus() : 0);
    }
    if (!IsMeleeClass(weaponClass) && !IsRangedClass(weaponClass))
        return 0.0f;
    const bool ranged = IsRangedClass(weaponClass);
    const int skill = ranged ? SKILL_ARCHERY : SKILL_MELEE;
    const float base = skills[skill] + GetPerkBonus(weaponClass);
    if (!named)
        return base;
    float result = base;
    if (weapon != nullptr)
        result += ranged ? weapon->GetRangedBonus() : weapon->GetMeleeBonus();
    if (const float* stat = GoverningStat(*this, skill))
        result += *stat - kStatCentre;
    return result;
}

float CUnitParams::GetSkillValue(int school) const
{
    int mapped = school;
    if (school == 4)
        mapped = 3;
    else if (school == 6 || school == 7)
        mapped = 5;
    float base;
    if (mapped >= 0 && mapped <= 2)
        base = skills[SKILL_ELEMENTAL];
    else if (mapped == 3)
        base = skills[SKILL_SENSE];
    else if (mapped == 5)
        base = skills[SKILL_ASTRAL];
    else
        return 0.0f; // not a school of magic
    return base + GetPerkBonus(7 + mapped) + intelligence - kStatCentre;
}

bool CUnitParams::CanTakePerk(const CPerkRecord& perk) const
{
    if (perk.enabled == 0)
        return false;
    if (strength < perk.requiredStrength || dexterity < perk.requiredDexterity ||
        intelligence < perk.requiredIntelligence)
        return false;
    if (NamesSomething(perk.requiredSkill)) {
        // An index outside the skill bytes (a broken database) can never be met.
        if (perk.requiredSkillIndex < 0 || perk.requiredSkillIndex >= kSkillCount)
            return false;
        if (skills[perk.requiredSkillIndex] < perk.requiredSkillLevel)
            return false;
    }
    if (NamesSomething(perk.requiredPerk)) {
        // An unknown name gives -1, whose test reads group 0 and needs it empty.
        const int r = g_perksDatabase.FindPerkIndex(perk.requiredPerk);
        const int group = r >= 0 ? r / kPerkLevelsPerGroup : 0;
        const int level = r >= 0 ? r % kPerkLevelsPerGroup + 1 : 0;
        // A perk past the groups a unit has (a longer table) can never be held.
        if (group >= kPerkGroupCount || perkLevels[group] != level)
            return false;
    }
    const int own = g_perksDatabase.FindPerkIndex(perk.name);
    const int ownGroup = own >= 0 ? own / kPerkLevelsPerGroup : -1;
    for (int g = 0; g < kPerkGroupCount; ++g) {
        if (perkLevels[g] == 0)
            continue;
        const CPerkRecord* held = g_perksDatabase.GetPerk(kPerkLevelsPerGroup * g + perkLevels[g] - 1);
        if (held != nullptr && held->exclusiveClass == perk.exclusiveClass && g != ownGroup)
            return false;
    }
    // A perk past the groups a unit has could not be learned.
    if (own < 0 || own / kPerkLevelsPerGroup >= kPerkGroupCount)
        return false;
    return perkLevels[own / kPerkLevelsPerGroup] <= own % kPerkLevelsPerGroup;
}

void CUnitParams::LearnPerk(const CPerkRecord& perk)
{
    const int i = g_perksDatabase.IndexOfPerk(&perk);
    if (i < 0)
        return;
    const int group = i / kPerkLevelsPerGroup;
    const int level = i % kPerkLevelsPerGroup;
    if (group >= kPerkGroupCount)
        return; // the record lies past the groups a unit has
    if (perkLevels[group] != 0 && level <= perkLevels[group] - 1)
        return;
    perkLevels[group] = static_cast<uint8_t>(level + 1);
}

// A skill byte cannot hold more than 255: a gift that would pass it fills the byte and books only
// the experience of the levels actually gained.
bool CUnitParams::GiveSkillByte(uint8_t& skill, int amount, CRuleUnit* unit)
{
    if (unit == nullptr || !unit->HasServerHalf())
        return false;
    const int old = skill;
    const int target = std::min(old + static_cast<int>(static_cast<uint8_t>(amount)), kSkillByteLimit);
    skill = static_cast<uint8_t>(target);
    // Booked as a float: the cost of the highest levels does not fit an int.
    pendingExperience += std::trunc(GetExperienceForLevel(static_cast<float>(target)) -
                                    GetExperienceForLevel(static_cast<float>(old)));
    if (pendingExperience > 0.0f) {
        experience += pendingExperience;
        experienceSpent += pendingExperience;
        pendingExperience = 0.0f;
    }
    RecomputeFromGift(*unit);
    Recalculate(unit->GetDefence(), unit);
    return true;
}

bool CUnitParams::GiveSkill(int n, int amount, CRuleUnit* unit)
{
    if (n < 0 || n >= kSkillCount)
        return false;
    return GiveSkillByte(skills[n], amount, unit);
}

bool CUnitParams::GiveUseSkill(int n, int amount, CRuleUnit* unit)
{
    if (n < 0 || n >= kUseSkillCount)
        return false;
    return GiveSkillByte(useSkills[n], amount, unit);
}

bool CUnitParams::GiveSkillByWord(const std::string& word, int amount, CRuleUnit* unit)
{
    static const char* const kSkillWords[kSkillCount] = {"melee",  "archery", "backstab", "elemental",
                                                         "sense",  "astral",  "stealth",  "awareness"};
    if (strcasecmp(word.c_str(), "science") == 0)
        return GiveUseSkill(USE_SKILL_SCIENCE, amount, unit);
    for (int n = 0; n < kSkillCount; ++n) {
        if (strcasecmp(word.c_str(), kSkillWords[n]) == 0)
            return GiveSkill(n, amount, unit);
    }
    return false;
}
