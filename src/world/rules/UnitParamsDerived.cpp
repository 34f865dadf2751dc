// Derived values of the parameter record: current stats, maximum hit points and mana, body-part
// maxima, speeds, damage-level factors; experience and healing.
#include <algorithm>
#include <cmath>

#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RuleUnit.h"
#include "world/rules/UnitParams.h"

namespace {

// Experience gained grows by 4% for each point of intelligence above the centre: ten points give
// about 1.48 times the amount.
constexpr float kExperienceFactorBase = 1.04f;
constexpr float kVitalityCoefficient = 0.005f;
constexpr float kStrengthCoefficient = 0.003f;
constexpr float kLoadPerStrength = 12.0f;
constexpr float kUnnamedActionSpeed = 15.0f;
constexpr float kUnnamedLoadLimit = 1000000.0f;
// Lies below every possible cosine, which ends at -1.
constexpr float kNoSightLimit = -2.0f;
constexpr float kHealingThreshold = 0.001f;
// Size of the effect table in Recalculate; every effect constant used as an index there must stay
// below it.
constexpr int kEffectTypes = 40;
constexpr int32_t kRegenerationPeriod = 15;

float Percent(float bonus) { return 1.0f + 0.01f * bonus; }

// base ^ log_logBase(experience / divisor). Experience 0 or below has no logarithm: it grows
// nothing (the limit at 0 for a base above 1) instead of giving NaN.
float GrowthTerm(float experience, float divisor, float base, float logBase)
{
    if (!(experience > 0.0f))
        return 0.0f;
    // The result multiplies by base whenever experience multiplies by logBase. With base 1.5 and
    // logBase 2, experience of four times the divisor gives 1.5 squared, 2.25; at the divisor
    // itself it gives 1.
    return std::pow(base, std::log(experience / divisor) / std::log(logBase));
}

// Negative effects count as zero here, unlike in the vitality and strength factors, which read the
// raw value.
float EffectOf(const CRuleUnit* unit, int type) { return unit != nullptr ? std::max(0.0f, unit->GetEffectValue(type)) : 0.0f; }

// Parts tried, in order, when a blow lands on a part that is not intact.
constexpr int kEnd = -1;
// Every row must end in kEnd, the only thing that stops the search in ChooseHitLocation.
constexpr int kFallback[kBodyPartCount][6] = {
    {1, 2, 3, kEnd},       // head
    {0, 2, 3, 4, 5, kEnd}, // body
    {3, 1, kEnd},          // left hand
    {2, 1, kEnd},          // right hand
    {5, 1, kEnd},          // left leg
    {4, 1, kEnd},          // right leg
};

} // namespace

// A ratio, so strengthening and weakening of equal size cancel out. Strengthening of 40 alone
// gives 1.2; weakening of 100 alone gives 1 / 1.5, about 0.67.
float GetVitalityFactor(const CRuleUnit* unit)
{
    if (unit == nullptr)
        return 1.0f;
    return (1.0f + kVitalityCoefficient * unit->GetEffectValue(EFFECT_STRENGTHEN)) /
           (1.0f + kVitalityCoefficient * unit->GetEffectValue(EFFECT_WEAKEN));
}

// The lower bound of 1 keeps a weakened unit from ending up with a maximum of zero.
float ApplyVitalityFactor(const CRuleUnit* unit, float value) { return std::max(1.0f, value * GetVitalityFactor(unit)); }

float ApplyStrengthFactor(const CRuleUnit* unit, float value)
{
    float factor = 1.0f;
    if (unit != nullptr)
        factor = (1.0f + kStrengthCoefficient * unit->GetEffectValue(EFFECT_STRENGTHEN)) /
                 (1.0f + kStrengthCoefficient * unit->GetEffectValue(EFFECT_WEAKEN));
    return std::max(1.0f, value * factor);
}

// Reads the current strength, perks included, so the current stats must be reset before this is
// called. Effects are not counted: callers apply the vitality factor themselves.
float CUnitParams::GetMaxHitPoints() const
{
    const CGameRules& r = g_gameRules;
    return GrowthTerm(experience, r.hpVal[2], r.hpVal[3], r.hpVal[4]) * (strength / r.hpVal[0]) * r.hpVal[1] *
           Percent(GetPerkBonus(PERK_HIT_POINTS));
}

float CUnitParams::GetMaxMana() const
{
    const CGameRules& r = g_gameRules;
    return GrowthTerm(experience, r.mpVal[2], r.mpVal[3], r.mpVal[4]) * (dexterity / r.mpVal[0]) * r.mpVal[1] *
           Percent(GetPerkBonus(PERK_MANA));
}

// Each present part takes away its share in proportion to its loss: with a maximum of 100, a part
// of share 0.25 standing at 5 of 20 costs 100 * 0.25 * 0.75 = 18.75. A part below zero costs its
// whole share and no more, however deep it lies.
float CUnitParams::GetCurrentHitPoints(float maximum) const
{
    float lost = 0.0f;
    for (const CBodyPart& part : bodyParts) {
        if (part.state <= HL_ABSENT)
            continue;
        float fraction = 1.0f;
        if (part.hitPoints >= 0.0f)
            // A part without a maximum has nothing to lose (and 0 / 0 would poison the sum).
            fraction = part.maxHitPoints > 0.0f ? (part.maxHitPoints - part.hitPoints) / part.maxHitPoints : 0.0f;
        lost += maximum * part.share * fraction;
    }
    return maximum - lost;
}

// Hit points are only cut to the new maximum, never raised with it, so repeated recalculation does
// not heal. With a body base of 40 and a maximum of 80 the ratio is 2, and a part with base 15
// gets 30.
void CUnitParams::SetBodyPartMaximum(float maximum)
{
    const float bodyBase = bodyParts[ToIndex(HitLocation::Body)].baseMax;
    if (!(bodyBase > 0.0f))
        return; // no body to measure the parts against: the maxima stay
    const float ratio = maximum / bodyBase;
    for (CBodyPart& part : bodyParts) {
        if (part.state <= HL_ABSENT)
            continue;
        part.maxHitPoints = ratio * part.baseMax;
        part.hitPoints = std::min(part.hitPoints, part.maxHitPoints);
    }
}

// Unlike SetBodyPartMaximum this keeps each part's fraction: 10 of 20 becomes 15 of 30. Negative
// values scale too, so a part crippled at -100 of 20 moves to -150 of 30 and stays at its floor.
void CUnitParams::ScaleBodyParts(float maximum)
{
    const float bodyBase = bodyParts[ToIndex(HitLocation::Body)].baseMax;
    if (!(bodyBase > 0.0f))
        return;
    const float ratio = maximum / bodyBase;
    for (CBodyPart& part : bodyParts) {
        if (part.state <= HL_ABSENT)
            continue;
        const float oldMaximum = part.maxHitPoints;
        part.maxHitPoints = ratio * part.baseMax;
        // A part that had no maximum has no fraction to keep: its hit points are only cut.
        float kept = oldMaximum > 0.0f ? part.hitPoints * part.maxHitPoints / oldMaximum : part.hitPoints;
        part.hitPoints = std::min(part.maxHitPoints, kept);
    }
}

// Crippled parts are passed over; RestoreBodyParts is what brings those back.
void CUnitParams::HealBodyParts()
{
    for (CBodyPart& part : bodyParts) {
        if (part.state > HL_CRIPPLED)
            part.hitPoints = part.maxHitPoints;
    }
}

void CUnitParams::RestoreBodyParts()
{
    for (CBodyPart& part : bodyParts) {
        if (part.state > HL_ABSENT) {
            part.state = HL_INTACT;
            part.hitPoints = part.maxHitPoints;
        }
    }
}

// Spreads the amount over the hurt parts that are not crippled. Healing 10 of a maximum of 100
// with hurt shares of 0.5 gives k = 0.2, so a part with a maximum of 20 gains 4. What would exceed
// a part's maximum is lost, not passed on to the others.
void CUnitParams::Heal(float maximum, float amount)
{
    if (std::fabs(amount) <= kHealingThreshold || !(maximum > 0.0f))
        return;
    bool hurt[kBodyPartCount] = {};
    float shares = 0.0f;
    for (int p = 0; p < kBodyPartCount; ++p) {
        const CBodyPart& part = bodyParts[p];
        hurt[p] = part.state > HL_CRIPPLED && part.hitPoints < part.maxHitPoints;
        if (hurt[p])
            shares += part.share;
    }
    // Nothing to heal, and the division below would be by zero.
    if (shares == 0.0f)
        return;
    const float k = amount / (shares * maximum);
    for (int p = 0; p < kBodyPartCount; ++p) {
        if (!hurt[p])
            continue;
        CBodyPart& part = bodyParts[p];
        part.hitPoints = std::min(part.maxHitPoints, part.hitPoints + k * part.maxHitPoints);
        // A part has to climb above zero to recover: one at -4 that gains 4 stands at 0 and keeps
        // its state until the next healing.
        if (part.hitPoints >= kHealingThreshold)
            part.state = HL_INTACT;
    }
}

int CUnitParams::HealAndUpdate(CDefenceRecord& defence, float amount)
{
    Heal(defence.maxHitPoints, amount);
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
    return 1;
}

// The worst hit-point fraction among the living parts of a kind that are not at their maximum.
float CUnitParams::GetWorstPartFraction(int kind) const
{
    float worst = 1.0f;
    for (const CBodyPart& part : bodyParts) {
        // By state only absent parts drop out, so a part below zero gives a negative fraction; one
        // at the crippling floor gives -5. With no part to count the result stays 1.
        if (part.kind != kind || part.state == HL_ABSENT || part.hitPoints == part.maxHitPoints)
            continue;
        if (part.maxHitPoints > 0.0f)
            worst = std::min(worst, part.hitPoints / part.maxHitPoints);
    }
    return worst;
}

// The level 2 threshold is tested first, so a fraction under both takes the level 2 value. With
// thresholds of 0.25 and 0.5, 0.2 falls in level 2 and 0.4 in level 1.
float CUnitParams::GetDamageLevelFactor(int kind) const
{
    const float a = GetWorstPartFraction(kind);
    if (a <= g_gameRules.damageLevel2)
        return g_gameRules.damageLevel2Value;
    if (a <= g_gameRules.damageLevel1)
        return g_gameRules.damageLevel1Value;
    return 1.0f;
}

float CUnitParams::GetLegFactor() const { return GetDamageLevelFactor(BODY_PART_LEG); }

float CUnitParams::GetArmFactor() const { return GetDamageLevelFactor(BODY_PART_ARM); }

// Overload (2) outranks injured legs (1), and a load equal to the limit is still allowed. It
// compares the stored load and limit, so Recalculate or Update must have run first.
int CUnitParams::GetMovementLimit(bool checkLoad) const
{
    if (checkLoad && load > loadLimit)
        return 2;
    if (GetWorstPartFraction(BODY_PART_LEG) < g_gameRules.damageLevelRunLimit)
        return 1;
    return 0;
}

// Strength 10 carries 120, or 150 with a perk bonus of 25.
float CUnitParams::GetLoadLimit() const { return strength * kLoadPerStrength * Percent(GetPerkBonus(PERK_LOAD_LIMIT)); }

// Uses the stored arm factor, and applies neither the speed effects nor the lower bound that
// Recalculate puts on actionSpeed.
float CUnitParams::GetAttackSpeed() const
{
    return (10.0f + 0.2f * dexterity) * armFactor * Percent(GetPerkBonus(PERK_ACTION_SPEED));
}

float CUnitParams::GetBackstabBonus() const { return g_gameRules.backstabAdd + 0.01f * GetPerkBonus(PERK_BACKSTAB); }

// Only crippled parts take their share away: 100 with one crippled part of share 0.25 leaves 75,
// while a dead part costs nothing.
float CUnitParams::GetUncrippledShare(float x) const
{
    float crippled = 0.0f;
    for (const CBodyPart& part : bodyParts) {
        if (part.state == HL_CRIPPLED)
            crippled += x * part.share;
    }
    return x - crippled;
}

// Tries the wanted part, then its fallback row, then a random intact part; the body is the answer
// when none is intact. A left hand that is not intact passes the blow to the right hand, then to
// the body. A location outside the parts goes straight to the random pick.
int CUnitParams::ChooseHitLocation(int location) const
{
    if (location >= 0 && location < kBodyPartCount) {
        if (bodyParts[location].state == HL_INTACT)
            return location;
        for (int i = 0; kFallback[location][i] != kEnd; ++i) {
            if (bodyParts[kFallback[location][i]].state == HL_INTACT)
                return kFallback[location][i];
        }
    }
    int intact[kBodyPartCount];
    int count = 0;
    for (int p = 0; p < kBodyPartCount; ++p) {
        if (bodyParts[p].state == HL_INTACT)
            intact[count++] = p;
    }
    if (count == 0)
        return ToIndex(HitLocation::Body);
    // The generator is drawn only on this path, so blows settled above do not advance its
    // sequence. The check before it also keeps the remainder from dividing by zero.
    return intact[GetIsaacRandom().Next() % static_cast<uint32_t>(count)];
}

// A negative pending amount is a debt that gains pay off first. After spending 100, a gain of 60
// leaves -40 and experience unchanged; a further 50 clears the debt and adds 10.
void CUnitParams::AddExperienceRaw(float amount)
{
    pendingExperience += amount;
    if (pendingExperience > 0.0f) {
        experience += pendingExperience;
        pendingExperience = 0.0f;
    }
}

void CUnitParams::AddExperience(float amount)
{
    AddExperienceRaw(amount * std::pow(kExperienceFactorBase, intelligence - kStatCentre));
}

// Leaves experience itself alone, so spending does not lower the maxima derived from it.
void CUnitParams::SpendExperience(float amount) { pendingExperience -= amount; }

// The order matters: new experience sets the maxima, the parts are scaled to them, and only then
// can the total be summed from the parts. Fractions are kept, so a wounded unit stays equally
// wounded.
void CUnitParams::GainExperience(CRuleUnit* unit, float amount)
{
    if (unit == nullptr || !unit->HasServerHalf())
        return;
    AddExperience(amount);
    CDefenceRecord& defence = unit->GetDefence();
    defence.maxHitPoints = std::max(1.0f, GetMaxHitPoints() * GetVitalityFactor(unit));
    defence.maxMana = GetMaxMana();
    ScaleBodyParts(defence.maxHitPoints);
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
}

// Units that are not named take the fixed maximum instead of the experience curve. The alive flag
// is only ever set here, never cleared.
void CUnitParams::RecomputeMaxHitPoints(CDefenceRecord& defence, const CRuleUnit* unit)
{
    const bool named = unit != nullptr && unit->IsNamed();
    defence.maxHitPoints = ApplyVitalityFactor(unit, named ? GetMaxHitPoints() : fixedMaxHitPoints);
    ScaleBodyParts(defence.maxHitPoints);
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
    if (defence.hitPoints > 0.0f)
        hitFlags |= HIT_FLAG_ALIVE;
}

// Current stats, senses and presence from their bases and the perks (no effects).
static void ResetCurrentValues(CUnitParams& p)
{
    // Starting from the bases each time keeps perk bonuses from piling up over repeated calls.
    p.strength = p.strengthBase;
    p.dexterity = p.dexterityBase;
    p.intelligence = p.intelligenceBase;
    for (int i = 0; i < kSenseCount; ++i) {
        p.senses[i].current = p.senses[i].base;
        p.presence[i].current = p.presence[i].base;
    }
    // This bonus is a percentage of the sense, while the stat perks below add flat points.
    p.senses[1].current += p.senses[1].current * 0.01f * p.GetPerkBonus(PERK_SENSES);
    p.strength += p.GetPerkBonus(PERK_STRENGTH);
    p.dexterity += p.GetPerkBonus(PERK_DEXTERITY);
    p.intelligence += p.GetPerkBonus(PERK_INTELLIGENCE);
}

// Steps build on one another: stats feed the maxima, load limit and action speed; the part maxima
// feed the leg and arm factors; the hit-point total comes last, after the parts have been cut to
// size.
void CUnitParams::Recalculate(CDefenceRecord& defence, CRuleUnit* unit)
{
    const bool named = unit != nullptr && unit->IsNamed();
    ResetCurrentValues(*this);
    // Protections go back to their first value before the shields are added, otherwise each call
    // would add them again.
    for (CDefencePair& pair : defence.kinds)
        pair.protection = pair.first;

    float e[kEffectTypes];
    for (int type = 0; type < kEffectTypes; ++type)
        e[type] = EffectOf(unit, type);
    // Antimagic does not stack with the matching shield, the stronger one counts: 30 and 20 add
    // 30, not 50.
    defence.kinds[kDamageThermal].protection += std::max(e[EFFECT_FIRE_SHIELD], e[EFFECT_ANTIMAGIC]);
    defence.kinds[kDamageElectrical].protection += std::max(e[EFFECT_LIGHT_SHIELD], e[EFFECT_ANTIMAGIC]);
    defence.kinds[kDamageChemical].protection += std::max(e[EFFECT_POISON_SHIELD], e[EFFECT_ANTIMAGIC]);
    senses[0].current += e[EFFECT_EAGLE_SIGHT];
    senses[1].current += e[EFFECT_INFRAVISION];
    senses[2].current += e[EFFECT_DETECT_LIFE];
    // Invisibility works in hundredths, so 50 takes off 0.5, while silence and lichdom are
    // subtracted whole. None of the three drops below zero.
    presence[0].current = std::max(0.0f, presence[0].current - 0.01f * e[EFFECT_INVISIBILITY]);
    presence[3].current = std::max(0.0f, presence[3].current - e[EFFECT_SILENCE]);
    presence[2].current = std::max(0.0f, presence[2].current - e[EFFECT_LICHDOM]);
    presence[4].current += e[EFFECT_STENCH];

    if (named) {
        defence.maxHitPoints = GetMaxHitPoints();
        defence.maxMana = GetMaxMana();
    } else {
        defence.maxHitPoints = fixedMaxHitPoints;
    }
    defence.maxHitPoints = ApplyVitalityFactor(unit, defence.maxHitPoints);
    SetBodyPartMaximum(defence.maxHitPoints);

    if (named) {
        sightCosine = kNoSightLimit;
        loadLimit = GetLoadLimit();
    } else {
        loadLimit = kUnnamedLoadLimit;
    }
    load = unit != nullptr ? unit->GetCarriedWeight() : 0.0f;
    // Leg injuries slow only movement type 1; other types keep their full base speed.
    legFactor = movementType == 1 ? GetLegFactor() : 1.0f;
    moveSpeed = moveSpeedBase * legFactor;
    armFactor = GetArmFactor();
    actionSpeedBase = named ? 10.0f + 0.2f * dexterity : kUnnamedActionSpeed;
    // Perk and arm injuries multiply, then the effects add flat points: 15 with a perk of 20 is
    // 18, and slowness of 20 would make it -2, which the lower bound lifts to 1.
    actionSpeed = std::max(1.0f, Percent(GetPerkBonus(PERK_ACTION_SPEED)) * armFactor * actionSpeedBase +
                                     e[EFFECT_SPEED] - e[EFFECT_SLOW]);
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
}

// Works without a unit or defence record: no effects or vitality factor apply, the stats follow
// the rules for named units, and the caller supplies the load.
void CUnitParams::Update(float newLoad)
{
    ResetCurrentValues(*this);
    sightCosine = kNoSightLimit;
    SetBodyPartMaximum(GetMaxHitPoints());
    load = newLoad;
    loadLimit = GetLoadLimit();
    legFactor = GetLegFactor();
    moveSpeed = moveSpeedBase * legFactor;
    armFactor = GetArmFactor();
    actionSpeedBase = 10.0f + 0.2f * dexterity;
    actionSpeed = Percent(GetPerkBonus(PERK_ACTION_SPEED)) * armFactor * actionSpeedBase;
}

bool RegenerateDefence(CDefenceRecord& d, CUnitParams& params, const CRuleUnit* unit, bool busy)
{
    // The counter wraps like the 32-bit word it is; after a wrap the step acts at once.
    d.regenerationTick = static_cast<int32_t>(static_cast<uint32_t>(d.regenerationTick) + 1u);
    // Counts 1 to 14 return at once and the fifteenth call acts, so the rates below are per
    // fifteen calls.
    if (d.regenerationTick >= 1 && d.regenerationTick < kRegenerationPeriod)
        return false;
    d.regenerationTick = 0;

    bool changed = false;
    // Being busy holds back mana only; hit points still regenerate. The rate is a fraction of the
    // maximum: 0.02 of 50 restores 1 point a step.
    if (!busy && d.mana < d.maxMana) {
        d.mana = std::min(d.maxMana, d.mana + d.manaRegeneration * Percent(params.GetPerkBonus(PERK_MANA_REGENERATION)) *
                                                  d.maxMana);
        changed = true;
    }
    if (d.hitPoints < d.maxHitPoints) {
        float rate = d.hitPointRegeneration * Percent(params.GetPerkBonus(PERK_HIT_POINT_REGENERATION));
        // The effect multiplies the rate rather than adding to it: 3 triples it, and a unit whose
        // own rate is zero gains nothing.
        if (EffectOf(unit, EFFECT_REGENERATION) > 0.0f)
            rate *= EffectOf(unit, EFFECT_REGENERATION);
        params.Heal(d.maxHitPoints, d.maxHitPoints * rate);
        // Heal changes only the parts, so the total has to be summed again.
        d.hitPoints = params.GetCurrentHitPoints(d.maxHitPoints);
        changed = true;
    }
    return changed;
}

int32_t CUnitParams::LevelOfExperience(float experience)
{
    // Logarithm of experience relative to the modifier: with a modifier of 100 and a log base of
    // 2, experience 800 gives level 3.
    const float level = std::log(experience / g_gameRules.considerModifier) / std::log(g_gameRules.considerLogBase);
    const int64_t rounded = RoundToInt(level);
    // Clamped while still 64 bits wide, so that narrowing cannot wrap an extreme level round to
    // the other sign.
    return static_cast<int32_t>(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}
