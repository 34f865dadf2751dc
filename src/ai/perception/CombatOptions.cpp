// The options of a unit: building them from its weapon and spells, and their save.
#include "ai/perception/CombatOptions.h"

#include <algorithm>

#include "ai/perception/AIBrainView.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

namespace {

constexpr int16_t kSpellFirstWord = 0x7fff;
// A body without a weapon option; its spells reach as far as its natural reach.
constexpr int32_t kWeaponlessBody = 16;

bool IsDamageType(CombatOptionType type)
{
    return type == CombatOptionType::DamageSingle || type == CombatOptionType::DamageArea ||
           type == CombatOptionType::DamageAreaLasting;
}

} // namespace

// The results are the numeric values of CombatOptionType, which Rebuild casts directly. 0 is not
// among them because it stands for the weapon.
int32_t CCombatOptions::ClassifySpell(int32_t p)
{
    switch (p) {
    case 0: case 1: case 2: case 40: case 41:
        return 1;
    case 3: case 4: case 5:
        return 2;
    case 6: case 7: case 8:
        return 3;
    case 25: case 30: case 32:
        return 4;
    case 9: case 10: case 11: case 26: case 29:
        return 5;
    case 12: case 13: case 14: case 15: case 16: case 17: case 31: case 33:
        return 6;
    case 24:
        return 7;
    default:
        return -1;
    }
}

float CCombatOptions::OptionValue(const SCombatOption& option)
{
    // The first word is skipped: for spells it is 0x7fff and would win over every real damage
    // value.
    const int16_t* kinds = option.damage + 1;
    // Takes the largest single kind, not the sum, and ignores armour since no target is known. A
    // spell doing 10 is worth 13, a weapon doing 10 is worth 10.
    const float largest = static_cast<float>(*std::max_element(kinds, kinds + 7));
    switch (option.type) {
    case CombatOptionType::Weapon:
        return largest;
    case CombatOptionType::DamageSingle:
    case CombatOptionType::DamageArea:
    case CombatOptionType::DamageAreaLasting:
        return largest * 1.3f;
    case CombatOptionType::Healing:
        return 10.0f;
    default:
        return 1.0f;
    }
}

void CCombatOptions::Clear()
{
    m_Attack.clear();
    m_Support.clear();
    m_Threat = 0.0f;
}

// Starts from nothing, so it can be called again whenever the weapon or spells change. Without a
// unit the lists stay empty and the threat 0.
void CCombatOptions::Rebuild(CAIBrainView& brain)
{
    Clear();
    CUnit* unit = brain.GetUnit();
    if (unit == nullptr)
        return;
    SCombatFacts facts;
    brain.GetCombatFacts(facts);
    // A named unit gets its weapon whatever its body kind, and no spell options at all.
    if (unit->IsNamed() || facts.bodyKind != kWeaponlessBody) {
        SCombatOption weapon;
        weapon.range = facts.weaponRange;
        // Copying from the second word on leaves the first at 0, the mark of a weapon.
        std::copy(facts.weaponDamage, facts.weaponDamage + 7, weapon.damage + 1);
        m_Attack.push_back(weapon);
    }
    if (!unit->IsNamed()) {
        for (int32_t slot = 0; slot < CUnit::kSpellSlots; ++slot) {
            SSpellFacts spell;
            if (!brain.GetSpellFacts(slot, spell))
                continue;
            // Types 1 to 4 end up in the attack list and 5 to 7 in the support list, so the
            // numbering decides which targets an option is rated against.
            const int32_t type = ClassifySpell(spell.prototypePosition);
            if (type < 0)
                continue;
            SCombatOption option;
            option.type = static_cast<CombatOptionType>(type);
            option.slot = slot;
            option.range = facts.bodyKind == kWeaponlessBody ? facts.naturalRange : spell.range;
            // The spell's count includes the main target, so 3 targets mean 2 extra ones; the
            // clamp turns a count of 0 into 0 rather than -1.
            option.extraTargets = std::max(spell.targetCount - 1, 0);
            option.damage[0] = kSpellFirstWord;
            if (option.type == CombatOptionType::DamageArea || option.type == CombatOptionType::DamageAreaLasting)
                option.radiusOrAmount = spell.effectRadius;
            else if (option.type == CombatOptionType::Healing)
                option.radiusOrAmount = spell.effectAmount;
            // One field serves two uses: Score shortens or lengthens a lasting area's worth by the
            // duration, and hands the prototype position of effect types to HasEffect.
            if (option.type == CombatOptionType::DamageAreaLasting)
                option.effectValue = static_cast<int32_t>(spell.effectDuration);
            else if (type >= 4 && type <= 6)
                option.effectValue = spell.prototypePosition;
            // The amount goes to one kind only, so kind 2 fills damage[3]. A kind outside 0 to 6
            // leaves all the damage at zero instead of writing past the array.
            if (IsDamageType(option.type) && spell.damageKind >= 0 && spell.damageKind < 7)
                option.damage[1 + spell.damageKind] = static_cast<int16_t>(spell.effectAmount);
            (type <= 4 ? m_Attack : m_Support).push_back(option);
        }
    }
    // Only attacks count towards the threat, so a pure healer has 0. Score reads this value from a
    // badly hurt patient to decide how much saving it is worth.
    for (const SCombatOption& option : m_Attack)
        m_Threat = std::max(m_Threat, OptionValue(option));
}

// Slot -1 finds the weapon. The pointer leads into the option lists and goes stale once they are
// rebuilt, cleared or loaded.
const SCombatOption* CCombatOptions::FindOption(int32_t slot) const
{
    for (const auto* list : {&m_Attack, &m_Support})
        for (const SCombatOption& option : *list)
            if (option.slot == slot)
                return &option;
    return nullptr;
}

// ---- save ----

namespace {

// Six fields of four bytes and eight words of two make 40 bytes, which must stay equal to
// kSavedSize and in the order that LoadOptions reads.
void SaveOption(CDataStream& stream, const SCombatOption& o)
{
    stream.WriteInt32(static_cast<int32_t>(o.type));
    stream.WriteInt32(o.slot);
    stream.WriteFloat(o.range);
    stream.WriteInt32(o.extraTargets);
    stream.WriteFloat(o.radiusOrAmount);
    stream.WriteInt32(o.effectValue);
    for (int16_t word : o.damage)
        stream.WriteInt16(word);
}

bool LoadOptions(CDataStream& stream, std::vector<SCombatOption>& out, bool old)
{
    const int32_t n = stream.ReadInt32();
    const int32_t size = old ? SCombatOption::kOldSavedSize : SCombatOption::kSavedSize;
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause: with
    // 100 bytes left, at most two records of 40 are accepted.
    if (!stream.IsOk() || n < 0 || n > stream.GetRemaining() / size)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        SCombatOption o;
        if (old) {
            // Only the slot and the damage were kept then.
            o.slot = stream.ReadInt32();
            // This value is read and dropped to bring the stream to the damage words; slot, this
            // value and 16 bytes of damage make up the old 24.
            stream.ReadInt32();
            o.type = o.slot >= 0 ? CombatOptionType::DamageSingle : CombatOptionType::Weapon;
            o.range = 1.0f;
        } else {
            const int32_t type = stream.ReadInt32();
            // The range is checked before the cast, so no option carries a type that the switches
            // do not know.
            if (type < 0 || type > 7)
                return false;
            o.type = static_cast<CombatOptionType>(type);
            o.slot = stream.ReadInt32();
            o.range = stream.ReadFloat();
            o.extraTargets = stream.ReadInt32();
            o.radiusOrAmount = stream.ReadFloat();
            o.effectValue = stream.ReadInt32();
        }
        for (int16_t& word : o.damage)
            word = stream.ReadInt16();
        out.push_back(o);
    }
    // A stream that ran short during the loop is noticed here, and the caller then discards the
    // partly filled list.
    return stream.IsOk();
}

} // namespace

void CCombatOptions::Save(CDataStream& stream) const
{
    for (const auto* list : {&m_Attack, &m_Support}) {
        stream.WriteInt32(static_cast<int32_t>(list->size()));
        for (const SCombatOption& option : *list)
            SaveOption(stream, option);
    }
    stream.WriteFloat(m_Threat);
}

bool CCombatOptions::Load(CDataStream& stream)
{
    const int32_t version = stream.GetVersion();
    // Everything is read into locals and moved to the members only at the end, which keeps the
    // present options intact when a read fails.
    std::vector<SCombatOption> attack;
    std::vector<SCombatOption> support;
    float threat = 0.0f;
    // A version of 80 reads the attack list in the old form and leaves support empty; from 90 on
    // both lists use the full form.
    if (version >= kAttackArrayVersion && !LoadOptions(stream, attack, version < kSupportArrayVersion))
        return false;
    if (version >= kSupportArrayVersion) {
        if (!LoadOptions(stream, support, false))
            return false;
        threat = stream.ReadFloat();
        if (!stream.IsOk())
            return false;
    }
    m_Attack = std::move(attack);
    m_Support = std::move(support);
    m_Threat = threat;
    return true;
}
