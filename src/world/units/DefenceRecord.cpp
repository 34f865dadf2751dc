/*
 * Keeps a map object's hit points, mana and protections, and carries them through damage,
 * regeneration, network summary and save image. ApplyDamage lowers hitPoints here directly, while
 * Regenerate heals through the unit's parameter record and copies the resulting total back, so for
 * a unit the two records must be passed as a pair. Save and Load must keep the same field order.
 */
#include "world/units/DefenceRecord.h"

#include <algorithm>

#include "core/DataStream.h"
#include "world/units/DamageRecord.h"
#include "world/units/HitPointSummary.h"
#include "world/units/RuleMath.h"
#include "world/units/RuleUnit.h"
#include "world/units/UnitParams.h"

namespace {

constexpr float kDestroyedDepth = -5.0f;

// Keeps the low 16 bits, so a value outside the int16 range wraps instead of clamping: 40000
// becomes -25536.
int16_t RoundToInt16(float value) { return static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(value))); }

} // namespace

void CDefenceRecord::Clear()
{
    const int32_t keptFlags = flags;
    *this = CDefenceRecord();
    flags = keptFlags;
}

int CDefenceRecord::ApplyDamage(const CDamageRecord& damage)
{
    for (int k = 0; k < kDamageKindCount; ++k) {
        // Each kind is reduced by its own protection. With amount 0.5, power 20 and protection 4,
        // the loss is 6; a result of zero or less heals nothing.
        const float t = damage.amounts[k] * damage.power - protection[k].current;
        if (t > 0.0f)
            hitPoints -= t;
    }
    // Hit points may go below zero, but no deeper than five times the maximum: -500 for a maximum
    // of 100.
    hitPoints = std::max(hitPoints, kDestroyedDepth * maxHitPoints);
    return 1;
}

bool CDefenceRecord::Regenerate(CUnitParams& params, const CRuleUnit* unit, bool busy)
{
    // The counter wraps like the 32-bit word it is; after a wrap the step acts at once.
    const uint32_t counter = static_cast<uint32_t>(tickCounter) + 1u;
    tickCounter = static_cast<int32_t>(counter);
    // Counts 1 to 14 only wait; 15 acts and starts over. A wrapped, negative count also falls
    // through.
    if (tickCounter >= 1 && tickCounter < static_cast<int32_t>(kRegenerationPeriod))
        return false;
    tickCounter = 0;

    bool changed = false;
    if (!busy && mana < maxMana) {
        // The rate is a share of the maximum: 0.02 with a 50 percent perk bonus and 200 mana adds
        // 6 per step.
        mana = std::min(maxMana, mana + manaRegeneration * (1.0f + 0.01f * params.GetPerkBonus(PERK_MANA_REGENERATION)) *
                                            maxMana);
        changed = true;
    }
    if (hitPoints < maxHitPoints) {
        float rate = hitPointRegeneration * (1.0f + 0.01f * params.GetPerkBonus(PERK_HIT_POINT_REGENERATION));
        if (unit != nullptr && unit->GetEffectValue(EFFECT_REGENERATION) > 0.0f)
            rate *= unit->GetEffectValue(EFFECT_REGENERATION);
        // The parameter record spreads the healing; the total is then read back from it, which
        // keeps both records in agreement.
        params.Heal(maxHitPoints, maxHitPoints * rate);
        hitPoints = params.GetCurrentHitPoints(maxHitPoints);
        changed = true;
    }
    return changed;
}

void CDefenceRecord::FillSummary(CHitPointSummary& summary) const
{
    summary.hitPoints = RoundToInt16(hitPoints);
    summary.maxHitPoints = RoundToInt16(maxHitPoints);
    summary.mana = RoundToInt16(mana);
    summary.maxMana = RoundToInt16(maxMana);
    for (int k = 0; k < kDamageKindCount; ++k)
        summary.protection[k] = RoundToInt16(protection[k].current);
}

void CDefenceRecord::Save(CDataStream& stream) const
{
    stream.WriteInt32(flags);
    stream.WriteInt32(tickCounter);
    for (float value : {hitPoints, maxHitPoints, hitPointRegeneration, mana, maxMana, manaRegeneration})
        stream.WriteFloat(value);
    for (const CProtectionPair& pair : protection) {
        stream.WriteFloat(pair.base);
        stream.WriteFloat(pair.current);
    }
}

bool CDefenceRecord::Load(CDataStream& stream)
{
    // Checked before the first read, so a short stream can't leave the record half filled: 2
    // integers, 6 floats and 14 protection floats make 88 bytes.
    if (stream.GetRemaining() < kImageSize)
        return false;
    flags = stream.ReadInt32();
    tickCounter = stream.ReadInt32();
    for (float* value : {&hitPoints, &maxHitPoints, &hitPointRegeneration, &mana, &maxMana, &manaRegeneration})
        *value = stream.ReadFloat();
    for (CProtectionPair& pair : protection) {
        pair.base = stream.ReadFloat();
        pair.current = stream.ReadFloat();
    }
    return true;
}
