// The damage model: a blow loses the unit's protections kind by kind, the armour layers of the
// struck part absorb what is left, armour and weapon wear by what they absorbed, and the part loses
// hit points, dies or is crippled.
#include <algorithm>
#include <cstring>
#include <ostream>

#include "runtime/ConsoleStream.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "world/rules/DamageRecord.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/RuleItem.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RuleUnit.h"
#include "world/rules/UnitParams.h"

namespace {

// Multiple of a part's maximum that marks the crippling depth: a part with a maximum of 20 is
// crippled once it falls below -100.
constexpr float kCrippleDepth = -5.0f;

// Equipment positions worn when a layer of a part absorbs damage (the reverse of the coverage);
// -1 ends a list. Layer 0 wears nothing.
constexpr int kWear[kBodyPartCount][kArmourLayerCount][2] = {
    {{-1, -1}, {-1, -1}, {0, -1}}, // head
    {{-1, -1}, {3, -1}, {1, -1}},  // body
    {{-1, -1}, {3, 6}, {1, -1}},   // left hand
    {{-1, -1}, {3, 6}, {1, -1}},   // right hand
    {{-1, -1}, {4, 5}, {2, -1}},   // left leg
    {{-1, -1}, {4, 5}, {2, -1}},   // right leg
};

// Scales protection for units without an owner. A difficulty outside the table counts as 1, so it
// is never used as an index.
float GetAbsorption()
{
    const int difficulty = g_settings.difficulty;
    if (difficulty < 0 || difficulty >= kDifficultyLevels)
        return 1.0f;
    return g_gameRules.absorption[difficulty];
}

bool IsNamed(const CRuleUnit* unit) { return unit != nullptr && unit->IsNamed(); }

} // namespace

// Hardness divides the wear: an amount of 12 on hardness 4 costs 3 durability, while hardness of
// zero or less lets the full 12 through. Durability changes on any unit, but the acknowledgements
// play only on a server unit.
void WearItem(CRuleItem* item, CRuleUnit* unit, float amount, int brokenAck, int criticalAck)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // amounts.
    if (item == nullptr || unit == nullptr || !(amount > 0.0f))
        return;
    const float critical = item->GetMaxDurability() * g_gameRules.itemDurabilityCritical;
    const float old = item->GetDurability();
    const int32_t hardness = item->GetHardness();
    item->SetDurability(hardness > 0 ? old - amount / static_cast<float>(hardness) : old - amount);
    if (!unit->IsServerUnit())
        return;
    // Broken takes precedence and can sound again on later wear, whereas the critical call needs
    // the value to cross the threshold during this very call.
    if (RoundToInt(item->GetDurability()) <= 0)
        unit->PlayAck(brokenAck);
    else if (old >= critical && item->GetDurability() < critical)
        unit->PlayAck(criticalAck);
}

void CUnitParams::WearArmour(CRuleUnit* unit, int location, int layer, float amount)
{
    if (!IsNamed(unit) || layer < LAYER_INNER || layer > LAYER_OUTER || location < 0 || location >= kBodyPartCount)
        return;
    // Each listed position takes the full amount; it is not split. Layer 1 of the left hand wears
    // positions 3 and 6 alike.
    for (int position : kWear[location][layer]) {
        if (position >= 0)
            WearItem(unit->GetEquipment(position), unit, amount, ACK_ARMOUR_BROKEN, ACK_ARMOUR_CRITICAL);
    }
}

// Returns true only if some part lost hit points. The unit's protections are taken off here once,
// then DamageLocation runs the remainder through the layers of one part or, for a whole-body blow,
// of each part in turn.
bool CUnitParams::ApplyDamage(CRuleUnit* unit, CDefenceRecord& defence, const CDamageRecord& blow, CRuleItem* weapon)
{
    if (blow.location < 0 || blow.location > kWholeBody)
        return false;
    // Both flags are set before any protection is counted, so they stay on the unit even when the
    // blow is fully absorbed.
    if (blow.location == ToIndex(HitLocation::Head))
        hitFlags |= HIT_FLAG_HEAD;
    if (blow.amounts[kDamageElectrical] != 0.0f)
        hitFlags |= HIT_FLAG_ELECTRICAL;

    CDamageRecord reduced = blow;
    // A blow without power has to leave here, because the remaining amounts are divided by the
    // power below.
    if (reduced.power == 0.0f)
        return false;
    const float difficulty = unit != nullptr && unit->HasOwner() ? 1.0f : GetAbsorption();
    float total = 0.0f;
    for (int k = 0; k < kDamageKindCount; ++k) {
        // With power 10, amount 0.5, armour factor 1, protection 2 and difficulty 1, 5 - 2 = 3
        // gets through. It is stored as 0.3, so that amount times power gives 3 again in
        // DamageLocation.
        const float t = blow.power * blow.amounts[k] - blow.armourFactor * defence.kinds[k].protection * difficulty;
        const float h = std::max(0.0f, t);
        total += h;
        reduced.amounts[k] = h / blow.power;
        if (weapon != nullptr)
            WearItem(weapon, unit, blow.amounts[k] * blow.power - h, ACK_WEAPON_BROKEN, ACK_WEAPON_CRITICAL);
    }
    if (total <= 0.0f)
        return false;

    bool result = false;
    if (blow.location < kWholeBody) {
        result = DamageLocation(unit, defence, reduced, weapon);
    } else {
        float shares = 0.0f;
        for (const CBodyPart& part : bodyParts) {
            if (part.state > HL_CRIPPLED)
                shares += part.share;
        }
        // Without a living part or hit points to spread the blow over there is nothing to hit.
        const float spread = shares * defence.maxHitPoints;
        if (spread > 0.0f) {
            // Power is dealt by part size: power 30 over shares of 1 and 100 hit points gives 0.3,
            // so a part with a maximum of 20 receives 6. If the living shares sum to 0.5, the same
            // part receives 12.
            const float g = blow.power / spread;
            for (int p = 0; p < kBodyPartCount; ++p) {
                reduced.location = p;
                reduced.power = g * bodyParts[p].maxHitPoints;
                // The armour factor shrinks in the same proportion as the power (6 of 30 leaves a
                // fifth), otherwise every part's layers would absorb as if they met the whole
                // blow.
                reduced.armourFactor = bodyParts[p].maxHitPoints * blow.armourFactor * g / blow.power;
                // The call stands before the "or": the other way round, the first part hit would
                // short-circuit the rest and leave them unharmed.
                result = DamageLocation(unit, defence, reduced, weapon) || result;
            }
        }
    }
    // Done once after the last part, since the loop above still works with the equipment and the
    // weapon.
    if (unit != nullptr)
        unit->ReleaseBrokenItems();
    return result;
}

bool CUnitParams::DamageLocation(CRuleUnit* unit, CDefenceRecord& defence, const CDamageRecord& blow, CRuleItem* weapon)
{
    if (blow.location < 0 || blow.location >= kBodyPartCount)
        return false;
    CBodyPart& part = bodyParts[blow.location];
    // Checked once per blow: a part crippled by one kind of damage still takes the remaining kinds
    // of the same blow.
    if (part.state < HL_DEAD)
        return false;
    const bool named = IsNamed(unit);
    bool result = false;
    for (int k = 0; k < kDamageKindCount; ++k) {
        float d = blow.amounts[k] * blow.power;
        if (d <= 0.0f)
            continue;
        if (named) {
            // Layers work from the outside in, each on what the previous one let through: 10
            // against protections 4 and 3 leaves 3. Units that are not named skip the layers
            // altogether.
            for (int layer = LAYER_OUTER; layer >= LAYER_NATURAL; --layer) {
                if (!part.layers[layer].IsActive())
                    continue;
                d = d - blow.armourFactor * part.layers[layer].protection[k];
                WearArmour(unit, blow.location, layer, std::max(0.0f, d));
                if (d <= 0.0f)
                    break;
            }
        }
        if (weapon != nullptr)
            WearItem(weapon, unit, blow.amounts[k] * blow.power - std::max(0.0f, d), ACK_WEAPON_BROKEN,
                     ACK_WEAPON_CRITICAL);
        if (d <= 0.0f)
            continue;
        result = true;
        // Applied after the armour, so it enlarges only what got through; a multiplier of 1 or
        // less changes nothing here.
        if (blow.extraMultiplier > 1.0f)
            d = d * blow.extraMultiplier;
        part.hitPoints -= d;
        const float floor = kCrippleDepth * part.maxHitPoints;
        // One kind can cripple outright if its damage reaches the part's maximum and its bit is in
        // the mask. A full part of 20 struck for 20 is then crippled at once; without the bit it
        // stands at 0 and is dead.
        const bool instant = d >= part.maxHitPoints && (part.instantMask & (1 << k)) != 0;
        if (instant || part.hitPoints < floor) {
            if (part.state > HL_CRIPPLED && unit != nullptr && unit->IsServerUnit()) {
                if (part.kind == BODY_PART_ARM)
                    unit->PlayAck(ACK_ARM_CRIPPLED);
                else if (part.kind == BODY_PART_LEG)
                    unit->PlayAck(ACK_LEG_CRIPPLED);
            }
            part.state = HL_CRIPPLED;
            // Held exactly at the floor, the part drops below it again on a later kind of this
            // blow and so stays crippled instead of turning merely dead.
            part.hitPoints = floor;
        } else if (part.hitPoints <= 0.0f) {
            part.state = HL_DEAD;
        }
        std::ostream& out = RpgOut();
        out << GetDamageKindWord(k) << " passed damage = " << d;
        if (part.state == HL_CRIPPLED)
            out << " HL was crippled";
        else if (part.state == HL_DEAD)
            out << " HL is dead";
        out << std::endl;
    }
    uint32_t multiplierBits;
    const float one = 1.0f;
    std::memcpy(&multiplierBits, &blow.extraMultiplier, 4);
    uint32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    // Compares the bits, so every value other than exactly 1.0 sets the flag, even one below 1
    // that did not change the damage.
    if (multiplierBits != oneBits)
        hitFlags |= HIT_FLAG_EXTRA_MULTIPLIER;
    // The record's total is derived from the parts, so it must be refreshed after they change.
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
    return result;
}
