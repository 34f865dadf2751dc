// What the in-game screens show of a unit's attack: its weapon kind and damage, speed, spread and
// attack and defence values, from what the client knows of it (the replicated summary and the
// weapon in its current slot).
#include <algorithm>

#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/rules/UnitParams.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/BattleInfo.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

// Fills the battle values in three steps: the weapon kind, the base numbers, then the corrections
// for strength and difficulty. A named unit with a known weapon gets that weapon's numbers plus
// its skill; any other unit gets the natural values of its summary, even when the weapon kind
// shown is that of a weapon it holds. The result is reset first, so without a unit it keeps its
// defaults.
void CUnitClientSpecific::GetBattleInfo(CBattleInfo& out)
{
    out = CBattleInfo{};
    if (m_Unit == nullptr)
        return;
    const CUnitParamsSummary& summary = m_Unit->unitSummary;
    const int slot = m_Unit->currentWeapon;
    // The slot is checked before indexing, and one out of range counts as unarmed.
    const int32_t weaponId = slot >= 0 && slot < kWeaponIds ? m_WeaponIds[slot] : -1;
    IClientObjectWorld::SWeaponValues weapon;
    const bool armed = weaponId != -1 && ClientWorld() != nullptr && ClientWorld()->GetWeaponValues(weaponId, weapon);
    const bool named = m_Unit->IsNamed();

    if (armed) {
        out.weaponType = weapon.type;
        out.damageKind = weapon.damageKind;
    } else {
        out.weaponType = kUnarmedClass;
        if (const CUnitBaseRecord* base = m_Unit->GetBaseRecord()) {
            const float* shares = base->naturalDamageShares;
            // The first kind with a nonzero share is shown; if all shares are zero, damageKind
            // keeps its default.
            const auto first = std::find_if(shares, shares + kDamageKindCount, [](float v) { return v != 0.0f; });
            if (first != shares + kDamageKindCount)
                out.damageKind = static_cast<int32_t>(first - shares);
        }
    }
    if (armed && named) {
        const CWeaponBonus bonus{weapon.meleeBonus, weapon.rangedBonus};
        const float skill = summary.GetAttackSkill(out.weaponType, &bonus);
        out.speed = weapon.speed;
        out.minDamage = weapon.minDamage;
        out.maxDamage = weapon.maxDamage;
        // The skill is added before truncating, so fractions of both terms count.
        out.attack = static_cast<int32_t>(weapon.firstStat + skill);
        out.defence = static_cast<int32_t>(weapon.secondStat + skill);
    } else {
        out.speed = summary.naturalSpeed;
        out.minDamage = summary.naturalMinDamage;
        // The summary keeps the low end and the width: 4 with a range of 6 gives 10.
        out.maxDamage = static_cast<float>(summary.naturalMinDamage) + summary.naturalDamageRange;
        out.attack = summary.naturalAttack;
        out.defence = summary.naturalDefence;
    }
    // Bows and crossbows parry nothing.
    if (out.weaponType == CUnitItem::kBowType || out.weaponType == CUnitItem::kCrossbowType)
        out.defence = 0;
    out.maxDamage = ApplyStrengthFactor(m_Unit, out.maxDamage);
    out.minDamage = ApplyStrengthFactor(m_Unit, out.minDamage);
    out.spread = summary.naturalSpread;
    if (!named) {
        // Clamped because it indexes the rule tables. The scaled values are truncated: 15 at a
        // factor of 1.5 gives 22.
        const int difficulty = std::clamp(g_settings.difficulty, 0, kDifficultyLevels - 1);
        out.attack = static_cast<int32_t>(out.attack * g_gameRules.attack[difficulty]);
        out.defence = static_cast<int32_t>(out.defence * g_gameRules.defence[difficulty]);
    }
}
