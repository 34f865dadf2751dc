// The character sheet of one unit: experience, stats, speeds, carrying limit, the six body parts
// with their armour layers, skills and perk levels. The unit's server half owns it and saves it as
// its 1796-byte image; clients see the rounded copy CUnitParamsSummary. Every rule that reads or
// changes a unit's character goes through it. The rules work in 32-bit floats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/rules/BodyPart.h"

class CDataStream;
class CRuleItem;
class CRuleUnit;
struct CDamageRecord;
struct CDefenceRecord;
struct CPerkRecord;
struct CUnitParamsSummary;

constexpr int kUseSkillCount = 3;
constexpr int kSkillCount = 8;
constexpr int kPerkGroupCount = 26;
constexpr int kPerkTailBytes = 11;
constexpr int kSenseCount = 6;
// The value of a main stat that neither raises nor lowers what is reckoned from it.
constexpr float kStatCentre = 25.0f;
// The weapon class of fighting with bare hands.
constexpr int kUnarmedClass = 8;

enum UseSkillIndex : int { USE_SKILL_SCIENCE = 0, USE_SKILL_STEALING = 1, USE_SKILL_TAMING = 2 };
enum SkillIndex : int {
    SKILL_MELEE = 0,
    SKILL_ARCHERY = 1,
    SKILL_BACKSTAB = 2,
    SKILL_ELEMENTAL = 3,
    SKILL_SENSE = 4,
    SKILL_ASTRAL = 5,
    SKILL_STEALTH = 6,
    SKILL_AWARENESS = 7,
};

// Perk groups whose bonus the rules read outside the weapon and spell groups.
enum PerkGroup : int {
    PERK_SENSES = 15,
    PERK_HIT_POINTS = 16,
    PERK_MANA = 17,
    PERK_HIT_POINT_REGENERATION = 18,
    PERK_MANA_REGENERATION = 19,
    PERK_ACTION_SPEED = 20,
    PERK_LOAD_LIMIT = 21,
    PERK_BACKSTAB = 22,
    PERK_STRENGTH = 23,
    PERK_DEXTERITY = 24,
    PERK_INTELLIGENCE = 25,
};

// Effect types whose values the rules read.
enum RuleEffect : int {
    EFFECT_FIRE_SHIELD = 9,
    EFFECT_LIGHT_SHIELD = 10,
    EFFECT_POISON_SHIELD = 11,
    EFFECT_EAGLE_SIGHT = 12,
    EFFECT_INFRAVISION = 13,
    EFFECT_DETECT_LIFE = 14,
    EFFECT_INVISIBILITY = 15,
    EFFECT_SILENCE = 16,
    EFFECT_LICHDOM = 17,
    EFFECT_STENCH = 19,
    EFFECT_ANTIMAGIC = 26,
    EFFECT_STRENGTHEN = 29,
    EFFECT_WEAKEN = 30,
    EFFECT_REGENERATION = 31,
    EFFECT_SPEED = 33,
    EFFECT_SLOW = 34,
};

// Acknowledgements the rules play through the unit's server half.
enum RuleAck : int {
    ACK_ARM_CRIPPLED = 30,
    ACK_LEG_CRIPPLED = 31,
    ACK_ARMOUR_BROKEN = 35,
    ACK_WEAPON_BROKEN = 36,
    ACK_ARMOUR_CRITICAL = 37,
    ACK_WEAPON_CRITICAL = 38,
};

// hitFlags bits.
enum HitFlag : int32_t {
    HIT_FLAG_EXTRA_MULTIPLIER = 1,
    HIT_FLAG_HEAD = 2,
    HIT_FLAG_ELECTRICAL = 4,
    HIT_FLAG_ALIVE = 8,
};

struct CSenseValue {
    float base;
    float current;
};

// Eight 16-bit values: 0 a defence value of the server half, 1..7 the seven body protections.
struct CProtectionTail {
    int16_t values[8] = {};
};
// Over the seven protection words: the sum of a - b where it is positive (16-bit arithmetic).
int SumPositiveDifferences(const CProtectionTail& a, const CProtectionTail& b);
// The largest of the seven protection words, as unsigned 16-bit values.
int GetMaxProtection(const CProtectionTail& tail);

// (1 + 0.005 x effect 29) / (1 + 0.005 x effect 30); 1.0 without a unit.
float GetVitalityFactor(const CRuleUnit* unit);
float ApplyVitalityFactor(const CRuleUnit* unit, float value);
float ApplyStrengthFactor(const CRuleUnit* unit, float value);
// The experience curve of skills and perks.
float GetExperienceForLevel(float level);
int GetSkillCost(int from, int to);
class CUnitParams;
int GetPerkCost(const CUnitParams& params, const CPerkRecord& perk);
// Prices are shown rounded to one or two significant digits; nothing (or less) costs 0.
int RoundPerkPrice(float c);
// The unit's regeneration step on its defence record, run every server tick; acts on every 15th
// call. True when something changed.
bool RegenerateDefence(CDefenceRecord& defence, CUnitParams& params, const CRuleUnit* unit, bool busy);
// Wears an item by an amount and plays the acknowledgement of breaking or of falling below the
// critical durability.
void WearItem(CRuleItem* item, CRuleUnit* unit, float amount, int brokenAck, int criticalAck);

class CUnitParams {
public:
    static constexpr int kImageSize = 1796;
    // Saves of older versions hold shorter images.
    static int GetImageSize(int32_t version);

    // ---- the image (field order is the save format) ----
    int32_t reserved;
    float experience;
    float experienceSpent;
    float strengthBase;
    float strength;
    float dexterityBase;
    float dexterity;
    float intelligenceBase;
    float intelligence;
    float moveSpeedBase;
    float moveSpeed;
    float actionSpeedBase;
    float actionSpeed;
    float modeFactor3;
    float modeFactor2;
    float modeFactor1;
    float modeFactor0;
    float sightCosine;
    float sightExtra;
    float auxCosine;
    float load;
    float loadLimit;
    float legFactor;
    float armFactor;
    int32_t movementType; // 1: walks on legs
    float reachFactor;
    uint16_t speedClass1;
    uint16_t padding;
    uint16_t speedClass2;
    uint16_t speedClass3;
    float naturalReach;
    float naturalAttack;
    float naturalSpread;
    float naturalDefence;
    float naturalSpeed;
    float naturalMinDamage;
    float naturalDamageRange;
    float naturalAttackPeriod;
    float naturalDamageShares[kDamageKindCount];
    int32_t naturalWeaponType;
    CSenseValue senses[kSenseCount];
    CSenseValue presence[kSenseCount];
    CBodyPart bodyParts[kBodyPartCount];
    uint8_t useSkills[kUseSkillCount];
    uint8_t skills[kSkillCount];
    uint8_t perkLevels[kPerkGroupCount];
    uint8_t perkTail[kPerkTailBytes]; // zero; counted in the perk total
    int32_t hitFlags;
    float fixedMaxHitPoints;
    float pendingExperience;

    // Every field zero.
    CUnitParams();

    // ---- the record (UnitParams.cpp) ----
    void Clear();
    void Save(CDataStream& stream) const;
    // Reads the image of the stream's version (older versions are shorter; what they lack keeps its
    // value, pendingExperience becomes 0). False, with the record unchanged and a reason, when the
    // stream holds too few bytes or the image holds body-part states or perk levels that no unit has.
    bool Load(CDataStream& stream, std::string* error = nullptr);
    void FillNetworkSummary(CUnitParamsSummary& summary) const;
    void SumBodyProtection(const CRuleUnit* unit, const CDefenceRecord& defence, CProtectionTail& out) const;
    void ClearArmour();
    void AddArmour(const CRuleItem& item);
    void RebuildArmour(CRuleUnit& unit);
    void GetMorphValues(float& a, float& b) const;
    bool GiveStrength(int n, CRuleUnit* unit);
    bool GiveDexterity(int n, CRuleUnit* unit);
    bool GiveIntelligence(int n, CRuleUnit* unit);
    float GetManaCostFactor() const;
    float GetStrengthRatio() const;
    float GetDexterityRatio() const;

    // ---- derived values, experience and healing (UnitParamsDerived.cpp) ----
    float GetMaxHitPoints() const;
    float GetMaxMana() const;
    float GetCurrentHitPoints(float maximum) const;
    void SetBodyPartMaximum(float maximum);
    void ScaleBodyParts(float maximum);
    void HealBodyParts();
    void RestoreBodyParts();
    void Heal(float maximum, float amount);
    int HealAndUpdate(CDefenceRecord& defence, float amount);
    void Recalculate(CDefenceRecord& defence, CRuleUnit* unit);
    // The level that an amount of experience stands for on the game rules' consider curve, held
    // inside the 32-bit range (no experience at all is the lowest level there is).
    static int32_t LevelOfExperience(float experience);
    void Update(float newLoad);
    void RecomputeMaxHitPoints(CDefenceRecord& defence, const CRuleUnit* unit);
    float GetLegFactor() const;
    float GetArmFactor() const;
    int GetMovementLimit(bool checkLoad) const;
    // ---- how fit the unit is to keep its distance (UnitParamsWounds.cpp) ----
    int GetWoundLevel() const;
    float GetFitness() const;
    float GetLoadLimit() const;
    float GetAttackSpeed() const;
    float GetBackstabBonus() const;
    float GetUncrippledShare(float x) const;
    int ChooseHitLocation(int location) const;
    void AddExperience(float amount);
    void AddExperienceRaw(float amount);
    void GainExperience(CRuleUnit* unit, float amount);
    void SpendExperience(float amount);

    // ---- skills and perks (UnitParamsSkills.cpp) ----
    const CPerkRecord* GetPerkRecord(int group) const;
    float GetPerkBonus(int group) const;
    float GetSkill(int n) const;
    float GetSkillWithStat(int n) const;
    float GetUseSkill(int n) const;
    float GetUseSkillValue(int n) const;
    float GetUseSkillWithItems(int n, CRuleUnit* unit) const;
    float GetWeaponSkillBase(int weaponClass) const;
    float GetAttackSkill(int weaponClass, CRuleUnit* unit) const;
    float GetSkillValue(int school) const;
    bool CanTakePerk(const CPerkRecord& perk) const;
    void LearnPerk(const CPerkRecord& perk);
    bool GiveSkill(int n, int amount, CRuleUnit* unit);
    bool GiveUseSkill(int n, int amount, CRuleUnit* unit);
    // The script command: the word picks "science" or one of the eight skills, whatever the case.
    bool GiveSkillByWord(const std::string& word, int amount, CRuleUnit* unit);
    // The number of perk levels held: the byte sum of the 36 bytes from perkLevels on.
    int CountPerkBytes() const;

    // ---- the damage model (UnitParamsDamage.cpp) ----
    bool ApplyDamage(CRuleUnit* unit, CDefenceRecord& defence, const CDamageRecord& damage, CRuleItem* weapon);
    bool DamageLocation(CRuleUnit* unit, CDefenceRecord& defence, const CDamageRecord& damage, CRuleItem* weapon);
    void WearArmour(CRuleUnit* unit, int location, int layer, float amount);

private:
    template <class Visit>
    void ForEachField(Visit&& visit);
    float GetDamageLevelFactor(int kind) const;
    float GetWorstPartFraction(int kind) const;
    bool GiveStat(float& base, int n, CRuleUnit* unit);
    bool GiveSkillByte(uint8_t& skill, int amount, CRuleUnit* unit);
    void RecomputeFromGift(CRuleUnit& unit);
};

static_assert(offsetof(CUnitParams, movementType) == 96);
static_assert(offsetof(CUnitParams, speedClass1) == 104);
static_assert(offsetof(CUnitParams, naturalDamageShares) == 144);
static_assert(offsetof(CUnitParams, senses) == 176);
static_assert(offsetof(CUnitParams, presence) == 224);
static_assert(offsetof(CUnitParams, bodyParts) == 272);
static_assert(offsetof(CUnitParams, useSkills) == 1736);
static_assert(offsetof(CUnitParams, perkLevels) == 1747);
static_assert(offsetof(CUnitParams, hitFlags) == 1784);
static_assert(offsetof(CUnitParams, pendingExperience) == 1792);
static_assert(sizeof(CUnitParams) == CUnitParams::kImageSize);
