// The map-object manager's prototype operations: defaults for objects without a prototype, the fill
// of a unit's defence and parameter records from its prototype, base record and hero template, the
// fill of a new hero, and the equipment and spells that a prototype gives.
#include <cmath>

#include "core/base/ReportError.h"
#include "world/rules/DefenceRecord.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectManager.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/RuleMath.h"
#include "world/rules/UnitParams.h"
#include "world/rules/UnitsDatabase.h"

namespace {

constexpr float kDefaultObjectValue = 1000.0f;
constexpr float kDefaultRegeneration = 10.0f;
constexpr float kDefaultProtection = 100.0f;
constexpr float kDefaultStat = 50.0f;
constexpr float kDefaultModeFactor = 0.13333334f; // 2/15
constexpr float kDefaultSense = 100.0f;
constexpr float kDefaultPartHitPoints = 100.0f;
constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// A prototype whose base record is missing reads a record of zeros.
const CUnitBaseRecord& BaseOf(const CUnitPrototype& prototype)
{
    // Static because a reference to it leaves the function, and const because every prototype
    // without a base record shares it.
    static const CUnitBaseRecord kEmpty;
    const CUnitBaseRecord* base = g_unitsDatabase.GetBaseRecord(prototype.baseIndex);
    return base != nullptr ? *base : kEmpty;
}

// Hit points and mana come from the prototype, regeneration and protection from its base record.
// The prototype scales the protection: a base of 40 with a multiplier of 1.5 gives 60, stored in
// both halves of the pair.
void FillDefenceFromPrototype(CDefenceRecord& defence, const CUnitPrototype& prototype)
{
    const CUnitBaseRecord& base = BaseOf(prototype);
    defence.Clear();
    defence.hitPoints = defence.maxHitPoints = prototype.hitPoints;
    defence.hitPointRegeneration = base.hitPointRegeneration;
    defence.mana = defence.maxMana = prototype.mana;
    defence.manaRegeneration = base.manaRegeneration;
    for (int k = 0; k < kDamageKindCount; ++k)
        defence.kinds[k].first = defence.kinds[k].protection = base.protection[k] * prototype.protectionMultiplier;
}

// A hero template replaces the prototype's skill levels altogether. Without one, a general level
// goes into every slot first and the special slots are overwritten afterwards, so the fills must
// stay ahead of the single assignments.
void FillSkills(CUnitParams& params, const CUnitPrototype& prototype, const CHeroTemplate* hero)
{
    if (hero != nullptr) {
        std::copy(std::begin(hero->useSkills), std::end(hero->useSkills), params.useSkills);
        std::copy(std::begin(hero->skills), std::end(hero->skills), params.skills);
        return;
    }
    uint8_t level = RoundToByte(prototype.skillLevel);
    std::fill(std::begin(params.useSkills), std::end(params.useSkills), level);
    std::fill(std::begin(params.skills), std::end(params.skills), level);
    params.useSkills[USE_SKILL_SCIENCE] = params.useSkills[USE_SKILL_STEALING] = RoundToByte(prototype.useSkillLevel);
    params.useSkills[USE_SKILL_TAMING] = RoundToByte(prototype.tamingLevel);
    // These three go through truncation and a cast that keeps the low 8 bits, not through
    // RoundToByte like the levels above.
    params.skills[SKILL_ELEMENTAL] = static_cast<uint8_t>(TruncateToInt32(prototype.magicSkills[0]));
    params.skills[SKILL_SENSE] = static_cast<uint8_t>(TruncateToInt32(prototype.magicSkills[1]));
    params.skills[SKILL_ASTRAL] = static_cast<uint8_t>(TruncateToInt32(prototype.magicSkills[2]));
}

// Relies on the caller having cleared the record: an absent part gets only its state, and a part
// whose index is outside the table gets no kind or mask, so the rest keeps its cleared values.
void FillBodyParts(CUnitParams& params, const CUnitBaseRecord& base)
{
    for (int k = 0; k < kBodyPartCount; ++k) {
        CBodyPart& part = params.bodyParts[k];
        const CBaseBodyPart& source = base.bodyParts[k];
        // A base maximum of exactly 0 is how a base record says that the creature lacks this part.
        if (source.baseMax == 0.0f) {
            part.state = HL_ABSENT;
            continue;
        }
        const auto& records = g_unitsDatabase.BodyParts();
        // The sign is tested before the cast because a negative index would turn into a huge
        // unsigned number.
        if (source.index >= 0 && static_cast<size_t>(source.index) < records.size()) {
            part.kind = records[static_cast<size_t>(source.index)].kind;
            part.instantMask = records[static_cast<size_t>(source.index)].instantMask;
        }
        part.baseMax = source.baseMax;
        part.share = source.share;
        for (CArmourLayer& layer : part.layers) {
            layer.itemMask = 0;
            layer.active = 0;
        }
        part.state = HL_INTACT;
    }
}

// The parameter record of a prototype. A hero's record has every base and current pair alike; a
// creature's current values are left to the unit's own recalculation.
void FillParams(CUnitParams& params, const CUnitPrototype& prototype, const CHeroTemplate* hero, bool heroPairs)
{
    const CUnitBaseRecord& base = BaseOf(prototype);
    // Writes the base value every time and the current one only for heroPairs. That flag is
    // independent of the template: GetPrototypeDefence passes false even when it has found one.
    auto pair = [heroPairs](float& baseValue, float& current, float value) {
        baseValue = value;
        if (heroPairs)
            current = value;
    };
    // Without a template the stats are derived: 90 hit points and 60 mana give a strength of about
    // 30 and a dexterity of about 20, with intelligence fixed at 25. Unlike the values that go
    // through pair, base and current are both set for creatures as well.
    float strength = hero != nullptr ? hero->strength : prototype.hitPoints * 0.33333334f;
    float dexterity = hero != nullptr ? hero->dexterity : prototype.mana * 0.33333334f;
    float intelligence = hero != nullptr ? hero->intelligence : 25.0f;
    params.strengthBase = params.strength = strength;
    params.dexterityBase = params.dexterity = dexterity;
    params.intelligenceBase = params.intelligence = intelligence;
    pair(params.moveSpeedBase, params.moveSpeed, prototype.moveSpeed);
    // Half the dexterity for a template, so 30 gives 15, which is also the flat value used without
    // one.
    pair(params.actionSpeedBase, params.actionSpeed, hero != nullptr ? dexterity * 0.5f : 15.0f);
    params.naturalAttackPeriod = prototype.naturalAttackPeriod;
    // The base record lists the factors in the opposite order: its element 0 goes to factor 3 and
    // its element 3 to factor 0.
    params.modeFactor3 = base.modeFactors[0];
    params.modeFactor2 = base.modeFactors[1];
    params.modeFactor1 = base.modeFactors[2];
    params.modeFactor0 = base.modeFactors[3];
    for (int i = 0; i < kSenseCount; ++i) {
        pair(params.senses[i].base, params.senses[i].current, prototype.senses[i]);
        pair(params.presence[i].base, params.presence[i].current, prototype.presence[i]);
    }
    // The record holds the full sight angle, while the cosine is that of half of it, measured from
    // the middle: 120 degrees gives cos 60 = 0.5.
    params.sightCosine = static_cast<float>(std::cos(Radians(static_cast<double>(base.sightAngle) * 0.5)));
    params.sightExtra = prototype.sightExtra;
    params.auxCosine = static_cast<float>(std::cos(Radians(90.0)));
    params.movementType = base.movementType;
    FillSkills(params, prototype, hero);
    params.reachFactor = base.reachFactor;
    params.speedClass1 = static_cast<uint16_t>(base.speedClass1);
    params.speedClass2 = static_cast<uint16_t>(base.speedClass2);
    // The base record's second speed word starts both the second and the third class.
    params.speedClass3 = static_cast<uint16_t>(base.speedClass2);
    FillBodyParts(params, base);
    params.naturalReach = prototype.naturalReach;
    params.naturalAttack = prototype.naturalAttack;
    params.naturalSpread = prototype.naturalSpread;
    params.naturalDefence = prototype.naturalDefence;
    params.naturalSpeed = prototype.naturalSpeed;
    params.naturalMinDamage = prototype.naturalMinDamage;
    params.naturalDamageRange = prototype.naturalDamageRange;
    std::copy(std::begin(base.naturalDamageShares), std::end(base.naturalDamageShares), params.naturalDamageShares);
    params.naturalWeaponType = prototype.naturalWeaponType;
    params.experienceSpent = 0.0f;
    // Creatures without a template end here, with no experience added and no perks learned.
    if (hero == nullptr)
        return;
    params.AddExperience(hero->startExperience);
    // A perk name that the database doesn't know is skipped without an error.
    for (const std::string& name : hero->perks)
        if (const CPerkRecord* perk = g_perksDatabase.FindPerk(name))
            params.LearnPerk(*perk);
    // Comes after AddExperience so that it copies the final total: the starting experience counts
    // as already spent, and a new hero has none of it left over.
    params.experienceSpent = params.experience;
}

} // namespace

int32_t GetUnitKind(const char* name)
{
    return g_unitsDatabase.GetUnitKind(name != nullptr ? name : "");
}

// Fills one record or the other, not both. With a parameter record the defence record is left
// untouched, so a caller that may need either calls twice, as ApplyDefaultParameters does.
int CMapObjectManager::FillDefaultParameters(CDefenceRecord& defence, CUnitParams* params)
{
    if (params == nullptr) {
        defence.hitPoints = defence.maxHitPoints = kDefaultObjectValue;
        defence.hitPointRegeneration = kDefaultRegeneration;
        defence.mana = defence.maxMana = kDefaultObjectValue;
        defence.manaRegeneration = kDefaultRegeneration;
        for (CDefencePair& pair : defence.kinds)
            pair.first = pair.protection = kDefaultProtection;
        return 1;
    }
    CUnitParams& p = *params;
    p.experience = 0.0f;
    p.experienceSpent = 0.0f;
    // Only the base values of the stats and speeds are set here; the current ones keep what the
    // record held before.
    p.strengthBase = p.dexterityBase = p.intelligenceBase = kDefaultStat;
    p.moveSpeedBase = 0.2f;
    p.actionSpeedBase = 1.0f;
    p.modeFactor0 = p.modeFactor1 = p.modeFactor2 = p.modeFactor3 = kDefaultModeFactor;
    p.loadLimit = 0.0f;
    p.movementType = 0;
    for (int i = 0; i < kSenseCount; ++i) {
        p.senses[i] = {kDefaultSense, kDefaultSense};
        p.presence[i] = {kDefaultSense, kDefaultSense};
    }
    for (CBodyPart& part : p.bodyParts) {
        part.kind = 1;
        part.instantMask = 0;
        part.state = HL_INTACT;
        part.hitPoints = part.maxHitPoints = kDefaultPartHitPoints;
        for (CArmourLayer& layer : part.layers) {
            layer.itemMask = 0;
            std::fill(std::begin(layer.protection), std::end(layer.protection), 0.0f);
            layer.active = 0;
        }
    }
    return 1;
}

// Tries the object as a unit first. SetUnitParams refuses anything else without changing it, and
// the object then gets the default defence record instead.
int CMapObjectManager::ApplyDefaultParameters(CMapObject* object)
{
    CDefenceRecord defence;
    // The default fill leaves some fields alone, the flags among them, so they need a defined
    // value beforehand.
    defence.Clear();
    CUnitParams params;
    FillDefaultParameters(defence, &params);
    CMapObjectUnitFactory* units = GetUnitFactory();
    if (units == nullptr || !units->SetUnitParams(object, params)) {
        FillDefaultParameters(defence, nullptr);
        object->SetDefenceRecord(defence);
    }
    // Has to follow the record that was just set, since the recalculation works from it.
    object->RecalculateParameters(false);
    object->SetUserValue(0);
    return 1;
}

// An unknown prototype is no failure: defaults are filled in and the result is still 1. Only a
// missing defence record gives 0.
int CMapObjectManager::GetPrototypeDefence(CDefenceRecord* defence, CUnitParams* params, const char* name)
{
    if (defence == nullptr)
        return 0;
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(name != nullptr ? name : "");
    if (prototype == nullptr) {
        FillDefaultParameters(*defence, params);
        return 1;
    }
    FillDefenceFromPrototype(*defence, *prototype);
    if (params == nullptr)
        return 1;
    params->Clear();
    // Set after Clear, which would otherwise wipe it, and after the defence fill, which supplies
    // the maximum.
    params->fixedMaxHitPoints = defence->maxHitPoints;
    FillParams(*params, *prototype, g_unitsDatabase.FindHeroTemplate(prototype->name), false);
    return 1;
}

// Looks the prototype up by index rather than by pointer because the index is also kept on the
// object as its user value. An unknown name falls back to the defaults, which store 0 there.
int CMapObjectManager::ApplyPrototype(CMapObject* object, const char* name)
{
    std::string prototypeName = name != nullptr ? name : "";
    int index = g_unitsDatabase.FindPrototypeIndex(prototypeName);
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(index);
    if (prototype == nullptr)
        return ApplyDefaultParameters(object);
    if (CMapObjectUnitFactory* units = GetUnitFactory()) {
        CDefenceRecord defence;
        CUnitParams params;
        GetPrototypeDefence(&defence, &params, prototypeName.c_str());
        // Both marks are set after GetPrototypeDefence because it starts by clearing the two
        // records.
        defence.flags |= CDefenceRecord::kFromPrototype;
        params.reserved |= 1;
        units->ApplyUnitPrototype(object, *prototype, defence, params);
    }
    // Stored even when the world has no unit factory or the object is no unit, in which case
    // neither record was applied.
    object->SetUserValue(index);
    return 1;
}

// An unknown name returns before Clear, so the caller's parameters stay as they were.
int CMapObjectManager::FillHeroParameters(CUnitParams& params, const char* name)
{
    std::string prototypeName = name != nullptr ? name : "";
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(prototypeName);
    if (prototype == nullptr) {
        ReportError("Can't find prototype \"%s\" for new HERO.\n", prototypeName.c_str());
        return 0;
    }
    params.Clear();
    FillParams(params, *prototype, g_unitsDatabase.FindHeroTemplate(prototypeName), true);
    // FillBodyParts gives a part its base maximum and share but no hit points, so the record isn't
    // complete until these calls have run. The healing sits between two updates, and the order
    // should be kept.
    params.Update(1.0f);
    params.HealBodyParts();
    params.Update(1.0f);
    return 1;
}

int CMapObjectManager::EquipFromPrototype(CUnit* unit, const char* name)
{
    CMapObjectUnitFactory* units = GetUnitFactory();
    // A world without a unit factory equips nothing and gives 0, the same result as a failed
    // equip.
    return units != nullptr ? units->EquipFromPrototype(unit, name) : 0;
}

// On success the four outputs are overwritten, not added to. For an unknown prototype they keep
// their old contents, so the result must be checked before they are used.
int CMapObjectManager::GetPrototypeItems(const char* name, CStringArray& armours, std::string& weapon1,
                                         std::string& weapon2, CStringArray& spells)
{
    std::string prototypeName = name != nullptr ? name : "";
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(prototypeName);
    if (prototype == nullptr) {
        ReportError("Can't find prototype \"%s\".\n", prototypeName.c_str());
        return 0;
    }
    armours = prototype->armour;
    weapon1 = prototype->weapon1;
    weapon2 = prototype->weapon2;
    spells = prototype->spells;
    return 1;
}
