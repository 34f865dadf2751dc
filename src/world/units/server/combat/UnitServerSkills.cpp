// What a server unit does when an action lands that is not a blow (a cast, a skill used on a
// target), the spells that fire without an order (worn magic items, on-hit spells, the wielded
// weapon's spell), taming, and the small rule services that the brain and the protocol ask.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "ai/navigation/map/AIMap.h"
#include "runtime/ConsoleStream.h"
#include "core/objects/ClassIds.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/MapObjectManager.h"
#include "world/units/Unit.h"
#include "world/rules/LockRecord.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatHelpers.h"

using namespace combat;

namespace {

// Turns orders, blows and timed checks into spell casts and skill results for one unit, which the
// world object carries out. The number in m_Current.param goes through GetActionSpell: plain
// numbers are spell slots, and those carrying kQuickSlotBit name a quick slot. Item spells are
// paid from the item's charge through SpendItemCharge, while owned units pay for slot spells with
// mana. RebuildItemSpells keeps the list in m_ItemSpells, which RunItemSpells then counts down.
// Taming climbs through m_TameStage from 0 to 3, and Untame drops it back to 0.
constexpr int kScienceFailedAck = 17;
constexpr int kTameFailedAck = 22;
constexpr int kNothingToStealAck = 34;
constexpr int kSkillNoisePriority = 26;
constexpr uint32_t kActsByItself = 0x20000;
constexpr uint32_t kFiresOnBlow = 0x10000;
// The healing spell prototype.
constexpr int kHealingPrototype = 24;

CSpell* AsSpell(CUnitSpell* spell)
{
    return dynamic_cast<CSpell*>(spell);
}

// Null covers a missing item as well as a record that is not a CSpell, so callers that find a
// spell may read the item without testing it again.
CSpell* SpellOf(CUnitItem* item)
{
    return item != nullptr ? AsSpell(item->GetSpellRecord()) : nullptr;
}

const char* SkillWord(int32_t kind)
{
    switch (kind) {
    case 0:
        return "science";
    case 1:
        return "stealing";
    case 2:
        return "tame";
    default:
        return "unknown";
    }
}

// The item in the quick slot that a quick-slot code names, or null.
CUnitItem* QuickSlotItem(CUnit* unit, int32_t code)
{
    if (unit == nullptr || !(static_cast<uint32_t>(code) & kQuickSlotBit))
        return nullptr;
    const int slot = static_cast<int>(static_cast<uint32_t>(code) & 0x7FFFFFFFu);
    return slot < CUnit::kQuickSlots ? unit->quickItems[slot].Get() : nullptr;
}

} // namespace

int32_t GetSpellCastingType(const CSpell& spell)
{
    const CSpellPrototype* prototype = GetSpellPrototype(spell);
    // Aimed spells are previewed like an attack; the others are cast quietly.
    return prototype != nullptr && prototype->delivery == CSpellPrototype::kMissile ? 0 : 1;
}

// Lets through only the two kinds that can be cast, so traps come back as null. GetActionSpell and
// CastOrderSpell both look the item up here, which keeps the spell cast and the charge spent on
// the same item.
CUnitItem* CUnitServer::GetUsableQuickItem(int32_t code)
{
    CUnitItem* item = QuickSlotItem(m_Unit, code);
    if (item == nullptr || item->GetClassId() != ClassId::CItemQuick)
        return nullptr;
    const int32_t kind = item->GetPrototypeKind();
    return kind == CUnitItem::kWandKind || kind == CUnitItem::kSpellQuickKind ? item : nullptr;
}

bool CUnitServer::IsInstantQuickItem(int32_t code)
{
    CUnitItem* item = GetUsableQuickItem(code);
    return item != nullptr && item->GetPrototypeKind() == CUnitItem::kSpellQuickKind;
}

bool CUnitServer::IsTrapQuickItem(int32_t code)
{
    CUnitItem* item = QuickSlotItem(m_Unit, code);
    return item != nullptr && item->GetPrototypeKind() == CUnitItem::kTrapKind;
}

// Without the quick-slot bit, the number must lie from 0 to kSpellSlots - 1. The value -1 carries
// that bit and turns into slot 0x7FFFFFFF, past the last one, so it yields null.
CUnitSpell* CUnitServer::GetActionSpell(int32_t code)
{
    if (m_Unit == nullptr)
        return nullptr;
    if (static_cast<uint32_t>(code) & kQuickSlotBit) {
        CUnitItem* item = GetUsableQuickItem(code);
        return item != nullptr ? item->GetSpellRecord() : nullptr;
    }
    return code >= 0 && code < CUnit::kSpellSlots ? m_Unit->GetSpellRecord(code) : nullptr;
}

// Looks the spell up, takes its cost, hands it to the world and then clears the order's number. A
// wand with too little charge clears the number without casting; a spell that is not found leaves
// the order as it was.
void CUnitServer::CastOrderSpell()
{
    CUnitSpell* spell = GetActionSpell(m_Current.param);
    CSpell* record = AsSpell(spell);
    if (spell == nullptr || m_Unit == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CMapObject* target = m_Current.target.Get();
    const CVector aim = target != nullptr ? target->m_LocalPosition
                                          : CVector{m_Current.point[0], m_Current.point[1], m_Current.point[2]};
    const float cost = spell->GetManaCost();
    if (static_cast<uint32_t>(m_Current.param) & kQuickSlotBit) {
        CUnitItem* item = GetUsableQuickItem(m_Current.param);
        // Of the quick items only wands pay here; a kSpellQuickKind item is cast with nothing
        // taken. A charge equal to the cost is enough and leaves 0.
        if (item != nullptr && item->GetPrototypeKind() == CUnitItem::kWandKind) {
            if (cost > item->GetCharge()) {
                m_Current.param = -1;
                return;
            }
            SpendItemCharge(item, cost);
        }
    } else if (m_Unit->HasOwner()) {
        CDefenceRecord& defence = m_Unit->GetDefence();
        // Clamping stops mana at 0 without stopping the cast: 10 mana, a factor of 0.5 and a cost
        // of 30 give 10 - 15, stored as 0. Units without an owner pay nothing for their slot
        // spells.
        defence.mana = std::clamp(defence.mana - m_Params.GetManaCostFactor() * cost, 0.0f, defence.maxMana);
        m_Unit->SetChanged(CMapObject::kChannelSummary);
    }
    if (world != nullptr) {
        world->CastSpell(m_Unit, spell, target, aim);
        if (record == nullptr || GetSpellCastingType(*record) != 1)
            world->EmitFootstep(m_Unit, 2.0f * m_Params.presence[3].current, kSkillNoisePriority);
    }
    // GetActionSpell finds nothing for -1, so a second call for the same order neither casts nor
    // charges.
    m_Current.param = -1;
}

// Subtracts without checking what is left, so callers compare cost and charge first. The world is
// told after the new charge is in place.
void CUnitServer::SpendItemCharge(CUnitItem* item, float cost)
{
    auto* real = dynamic_cast<CItem*>(item);
    if (real == nullptr)
        return;
    real->charge -= cost;
    if (CServerUnitWorld* world = GetServerWorld())
        world->OnItemChanged(m_Unit, item);
}

// Applies the skill kind held in m_Current.param. Looting returns before skills are compared,
// stealing and taming must first beat the target's value, and science skips that contest and
// leaves the outcome to the target's ApplyScience.
void CUnitServer::UseSkill(CMapObject* target)
{
    if (m_Unit == nullptr || target == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CUnit* targetUnit = AsUnit(target);
    const int32_t kind = m_Current.param;
    if (kind == CUnitOrder::kLootKind) {
        if (targetUnit == nullptr || world == nullptr)
            return;
        // Goods must change hands before RemoveObject takes their source away. For a looter
        // without an owner nothing is handed over, yet the target is still removed.
        if (m_Unit->HasOwner())
            world->HandOverGoods(targetUnit, m_Unit->GetOwnerPlayer());
        world->RemoveObject(targetUnit);
        world->EmitFootstep(m_Unit, 1.5f * m_Params.presence[3].current, kSkillNoisePriority);
        return;
    }
    const float s = m_Params.GetUseSkillWithItems(USE_SKILL_SCIENCE, m_Unit);
    CUnitServer* targetHalf = ServerHalf(targetUnit);
    const float t = targetHalf != nullptr ? targetHalf->m_Params.GetUseSkillWithItems(USE_SKILL_SCIENCE, targetUnit) : 0.0f;
    std::ostream& out = AiOut();
    out << "Unit" << m_Unit->GetKey() << " is using skill " << SkillWord(kind) << " his_skill = " << s
        << " target_skill = " << t << "\n";
    out.flush();
    // A tie goes to the target: 30 against 30 fails and is reported as an attack, while 31 against
    // 30 goes on. A target without a server half counts as 0.
    if ((kind == 1 || kind == 2) && t >= s) {
        if (world != nullptr && targetUnit != nullptr)
            world->MarkAttacked(m_Unit, targetUnit, kAttackWeight);
        return;
    }
    if (kind == 0) {
        CLockRecord science;
        CLockRecord own;
        science.kindMask = 1;
        science.keyId = 0;
        science.level = 0;
        CBaseManager* manager = m_Unit->GetManager();
        auto* other = manager != nullptr ? dynamic_cast<CMapObject*>(manager->FindInstant(m_Current.word)) : nullptr;
        // A filled record from the object named by m_Current.word replaces the plain one, and the
        // skill is added to its level. Level 10 with a skill of 32.4 gives 42; without such an
        // object the level is 32.
        if (other != nullptr && other->CanApplyScience(&own) != 0 && own.kindMask != 0)
            science = own;
        science.level += static_cast<int32_t>(std::lround(s));
        if (!target->ApplyScience(&science, m_Unit))
            PlayAck(kScienceFailedAck);
        return;
    }
    if (kind == 1) {
        if (targetUnit == nullptr || targetUnit->HasOwner())
            return;
        CInstanceRef<CUnitItem> item = targetUnit->TakeItem();
        if (item) {
            std::ostream& log = AiOut();
            log << "Item has been stolen from\n";
            log.flush();
            if (m_Unit->HasOwner())
                m_Unit->GetOwnerPlayer()->AddItems({item.Get()}, 0);
            return;
        }
        // Goods are tried only when the target had no item to give. The acknowledgement follows if
        // that yields nothing either, or if the thief has no owner to receive them.
        if (m_Unit->HasOwner() && world != nullptr && world->HandOverGoods(targetUnit, m_Unit->GetOwnerPlayer()))
            return;
        PlayAck(kNothingToStealAck);
        return;
    }
    if (kind == 2) {
        if (targetHalf == nullptr)
            return;
        if (!targetHalf->Tame(m_Unit, s))
            PlayAck(kTameFailedAck);
    }
}

// Called on the target, and gains one stage per success: the tamer's side leaves the hostile
// filter, then the unit joins that side, then it gets the tamer's owner. A refusal returns false
// and, given a world, is reported as an attack on the unit.
bool CUnitServer::Tame(CUnit* tamer, float skill)
{
    if (m_Unit == nullptr || tamer == nullptr)
        return false;
    CServerUnitWorld* world = GetServerWorld();
    const float r = m_Params.GetUseSkillWithItems(USE_SKILL_TAMING, m_Unit);
    // Each stage asks for 10 more: with r at 20 the skill must exceed 20, then 30, then 40.
    const float threshold = 10.0f * static_cast<float>(m_TameStage) + r;
    // The last step hands over the tamer's owner, so a tamer without one gets no further than
    // stage 2.
    const bool canAdvance = m_TameStage < 2 || tamer->HasOwner();
    if (m_Unit->HasOwner() || !(skill > threshold) || !canAdvance || m_TameStage >= 3) {
        if (m_TameStage != 0 && m_TamerSide == tamer->side)
            Untame();
        if (world != nullptr)
            world->MarkAttacked(tamer, m_Unit, kAttackWeight);
        return false;
    }
    CCombatBrain* brain = GetCombatBrain();
    switch (m_TameStage) {
    case 0:
        m_Unit->SetHostileFilter(m_Unit->hostileFilter & ~(1u << (static_cast<uint32_t>(tamer->side) & 31u)));
        m_TameStage = 1;
        break;
    case 1:
        // Must be saved before SetSide overwrites it, because Untame restores the side from here.
        m_SavedSide = m_Unit->side;
        m_Unit->SetSide(tamer->side);
        m_TameStage = 2;
        break;
    default:
        if (world != nullptr)
            world->OnUnitTamed(m_Unit, tamer->GetOwnerPlayer());
        m_Unit->SetSide(tamer->side);
        m_Unit->SetOwner(tamer->GetOwnerPlayer());
        if (brain != nullptr) {
            brain->AddMotivation(CCombatBrain::kTamedMotivation, CCombatBrain::kTamedPower);
            brain->ClearMemory();
        }
        m_TameStage = 3;
        break;
    }
    m_TamerSide = tamer->side;
    if (brain != nullptr)
        brain->StopAction();
    // Queues a Stop to end the order in hand, unless one is already running or a named animation
    // waits next, which Clear would lose.
    if (m_Current.type != OrderType::Stop && !m_Next.IsNamedAnimation()) {
        m_Next.Clear();
        m_Next.type = OrderType::Stop;
    }
    return true;
}

// Does nothing at stage 0. The hostile filter goes back to all bits set, and the side is restored
// from stage 2 on, since m_SavedSide is filled only on the step from 1 to 2.
void CUnitServer::Untame()
{
    if (m_TameStage == 0 || m_Unit == nullptr)
        return;
    if (CCombatBrain* brain = GetCombatBrain())
        brain->RemoveMotivations(CCombatBrain::kTamedMotivation);
    m_Unit->SetOwner(nullptr);
    m_Unit->SetHostileFilter(0xFFFFFFFFu);
    if (m_TameStage > 1)
        m_Unit->SetSide(m_SavedSide);
    m_TameStage = 0;
}

// Matches m_ItemSpells to the unit's items by mark and sweep: marks are cleared, set again for
// items still present, and unmarked entries erased. Keeping old entries preserves their
// countdowns; a list built from scratch would let each spell fire at once.
void CUnitServer::RebuildItemSpells()
{
    if (m_Unit == nullptr)
        return;
    std::vector<CUnitItem*> items;
    std::vector<CUnitSpell*> spells;
    m_Unit->CollectItems(items, spells);
    CUnitItem* wielded = GetWieldedWeapon();
    for (CItemSpellEntry& entry : m_ItemSpells)
        entry.keep = 0;
    for (CUnitItem* item : items) {
        // A weapon counts only while wielded; putting it away leaves its entry unmarked and so
        // erased.
        if (item == nullptr || (item->GetClassId() == ClassId::CItemWeapon && item != wielded))
            continue;
        CSpell* spell = SpellOf(item);
        if (spell == nullptr || !(spell->flags & kActsByItself))
            continue;
        auto found = std::find_if(m_ItemSpells.begin(), m_ItemSpells.end(),
                                  [item](const CItemSpellEntry& entry) { return entry.item.Get() == item; });
        if (found != m_ItemSpells.end()) {
            found->keep = 1;
            continue;
        }
        CItemSpellEntry entry;
        entry.item.Assign(item);
        entry.keep = 1;
        m_ItemSpells.push_back(std::move(entry));
    }
    std::erase_if(m_ItemSpells, [](const CItemSpellEntry& entry) { return entry.keep == 0; });
}

int CUnitServer::OnItemsChanged()
{
    RebuildItemSpells();
    if (CCombatBrain* brain = GetCombatBrain())
        brain->ReevaluateArmament();
    return 1;
}

// Each call takes one step off every running countdown, and an entry at 0 tries to cast on the
// unit itself. One that cannot cast stays at 0 and tries again on the next call.
void CUnitServer::RunItemSpells()
{
    if (m_Unit == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    bool healed = false;
    for (CItemSpellEntry& entry : m_ItemSpells) {
        if (entry.countdown > 0) {
            entry.countdown -= 1;
            continue;
        }
        CUnitItem* item = entry.item.Get();
        CSpell* spell = SpellOf(item);
        // The charge must exceed the cost here, so 5 against 5 does not fire, whereas the spells
        // fired on blows accept an equal charge.
        if (spell == nullptr || !(spell->manaCost < item->GetCharge()))
            continue;
        if (spell->GetPrototypeIndex() == kHealingPrototype) {
            // Limits healing to one item per call and spends no charge at full hit points.
            if (healed || m_Unit->summary.hitPoints == m_Unit->summary.maxHitPoints)
                continue;
            healed = true;
        }
        SpendItemCharge(item, spell->manaCost);
        if (world != nullptr)
            world->CastSpell(m_Unit, spell, m_Unit, m_Unit->m_LocalPosition);
        // A duration of 10 sets 7, so the next cast can come on the eighth call after this one.
        // Durations below 4 leave no positive wait and get 8 instead.
        const int32_t duration = static_cast<int32_t>(spell->effect.duration) - 3;
        entry.countdown = duration > 0 ? duration : 8;
    }
}

void CUnitServer::CastWeaponSpell(CMapObject* target)
{
    CUnitItem* weapon = GetWieldedWeapon();
    CSpell* spell = SpellOf(weapon);
    if (spell == nullptr || !(spell->flags & kFiresOnBlow) || spell->manaCost > weapon->GetCharge() || target == nullptr)
        return;
    SpendItemCharge(weapon, spell->manaCost);
    if (CServerUnitWorld* world = GetServerWorld())
        world->CastSpell(m_Unit, spell, target, target->m_LocalPosition);
}

// Casts on the unit itself. There is no countdown as in RunItemSpells, so charge alone limits how
// often an item fires, and several may fire in one call.
void CUnitServer::CastItemSpells(bool onHit)
{
    if (m_Unit == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    for (int position = 0; position < CUnit::kEquipmentPositions; ++position) {
        CUnitItem* item = m_Unit->equipment[position].Get();
        CSpell* spell = SpellOf(item);
        if (spell == nullptr || !(spell->flags & kFiresOnBlow) || spell->manaCost > item->GetCharge())
            continue;
        const bool healing = spell->GetPrototypeIndex() == kHealingPrototype;
        // Skips when both flags agree: onHit true leaves the spells that do not heal, and false
        // leaves the healing ones.
        if (onHit == healing)
            continue;
        SpendItemCharge(item, spell->manaCost);
        if (world != nullptr)
            world->CastSpell(m_Unit, spell, m_Unit, m_Unit->m_LocalPosition);
    }
}

// Answers true when sight is not needed or cannot be checked, as with no prototype, no world or a
// map that is not loaded. Otherwise a visibility of 0.1 is enough.
bool CUnitServer::CanSeeSpellTarget(CUnitSpell* spell, const CVector& from, const CVector& to)
{
    CSpell* record = AsSpell(spell);
    const CSpellPrototype* prototype = record != nullptr ? GetSpellPrototype(*record) : nullptr;
    if (prototype == nullptr || prototype->needsSight == 0)
        return true;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    return map == nullptr || !map->IsLoaded() || map->GetVisibility(from, to) >= 0.1f;
}

bool CUnitServer::IsHarmfulOrder(const CUnitOrder& order)
{
    if (order.type == OrderType::Attack)
        return true;
    if (order.type != OrderType::UseAt && order.type != OrderType::Use)
        return false;
    // Use orders are judged by the spell they would cast, so quick items count like spell slots;
    // an order that finds no spell is not harmful.
    CSpell* spell = AsSpell(GetActionSpell(order.param));
    if (spell == nullptr)
        return false;
    const int index = spell->GetPrototypeIndex();
    return index < 9 || index == 26;
}

float CUnitServer::GetWeaponReach()
{
    const auto* weapon = dynamic_cast<const CItemWeapon*>(GetWieldedWeapon());
    return weapon != nullptr ? weapon->reach : m_Params.naturalReach;
}

bool CUnitServer::WieldsRangedWeapon() const
{
    const CUnitItem* weapon = GetWieldedWeapon();
    return weapon != nullptr &&
           (weapon->GetWeaponType() == CUnitItem::kBowType || weapon->GetWeaponType() == CUnitItem::kCrossbowType);
}

bool CUnitServer::IsRangedFighter()
{
    if (GetWieldedWeapon() != nullptr)
        return WieldsRangedWeapon();
    // Natural weapons decide only when nothing is wielded, and a reach of exactly 1.0 is not
    // ranged.
    return m_Params.naturalWeaponType != 16 && m_Params.naturalReach > 1.0f;
}

// Weapon figures apply only to named units; others are rated by natural damage even with a weapon
// in hand. Each share is multiplied by minimum plus range after strength: 4 + 6 gives 10 if
// strength changes nothing, and a share of 0.25 gives 2.5, rounded to 3. Kind k lands in out[k +
// 1], and out[0] is not written.
void CUnitServer::GetDamageByKind(int16_t out[8])
{
    const auto* weapon = dynamic_cast<const CItemWeapon*>(GetWieldedWeapon());
    float amounts[kDamageKindCount];
    float mean = 0.0f;
    if (weapon != nullptr && m_Unit != nullptr && m_Unit->IsNamed()) {
        weapon->GetPrototypeDamage(amounts);
        mean = ApplyStrengthFactor(m_Unit, weapon->minDamage + weapon->damageRange);
    } else {
        for (int k = 0; k < kDamageKindCount; ++k)
            amounts[k] = m_Params.naturalDamageShares[k];
        mean = ApplyStrengthFactor(m_Unit, m_Params.naturalMinDamage + m_Params.naturalDamageRange);
    }
    for (int k = 0; k < kDamageKindCount; ++k)
        out[k + 1] = static_cast<int16_t>(std::lround(amounts[k] * mean));
}

// Puts the whole amount under one kind, at index kind + 1, and leaves the other kinds at 0. The
// first entry becomes 0x7FFF even when the code names no spell.
void CUnitServer::GetSpellDamageByKind(int32_t code, int16_t out[8])
{
    std::fill(out, out + 8, int16_t{0});
    CSpell* spell = AsSpell(GetActionSpell(code));
    if (spell != nullptr) {
        const int kind = std::clamp(spell->GetDamageKind(), 0, kDamageKindCount - 1);
        out[kind + 1] = static_cast<int16_t>(spell->effect.amount);
    }
    out[0] = 0x7FFF;
}

void CUnitServer::AddExperience(float amount)
{
    m_Params.AddExperience(amount);
    RecalculateParameters(true);
}
