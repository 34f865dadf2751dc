// Rating the options against targets and carrying out the best one that the unit can use.
#include <algorithm>
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/CombatOptions.h"
#include "ai/perception/SenseValues.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitOrder.h"

namespace {

constexpr int32_t kWholeBody = 6;
// Friends that are not big units keep area spells this far from them.
constexpr float kAreaFriendDistance = 7.0f;

// A unit without a brain view yields default-constructed facts, so the helpers below can read the
// result without a check of their own.
SCombatFacts FactsOf(CUnit* unit)
{
    SCombatFacts facts;
    if (CAIBrainView* brain = GetBrainView(unit))
        brain->GetCombatFacts(facts);
    return facts;
}

// A big unit on the ground: area spells and missiles treat it as a large target.
bool IsBigGroundUnit(CUnit* unit)
{
    // The null test comes first because TryAttack passes the result of AsUnit straight in; null
    // counts as not big.
    return unit != nullptr && unit->movementClass == 0 && FactsOf(unit).sizeValue >= 0.5f;
}

// The damage after the target's armour, summed over the seven kinds.
int32_t DamageAfterArmour(const SCombatOption& option, const SCombatFacts& target)
{
    int32_t sum = 0;
    // Each kind is clamped at zero on its own, so strong protection against one kind does not eat
    // into another. Damage 10 and 4 against protection 6 and 9 gives 4 + 0 = 4, not -1. The index
    // starts at 1 because damage[0] is the first word, not a damage kind.
    for (int k = 0; k < 7; ++k)
        sum += std::max(0, static_cast<int32_t>(option.damage[1 + k]) - target.protection[k]);
    return sum;
}

// A negative slot means the weapon and gives an attack order; for a use order the slot itself
// travels in param.
CUnitOrder MakeOrder(int32_t slot, CMapObject* target)
{
    CUnitOrder order;
    if (slot < 0) {
        order.type = OrderType::Attack;
        order.param = kWholeBody;
    } else {
        order.type = OrderType::Use;
        order.param = slot;
    }
    order.target = target;
    return order;
}

struct SCandidate {
    SCombatChoice choice;
    float score;
};

} // namespace

// Rates one option against one target t, higher being better. kNoScore rules the pair out and lies
// below kThreshold, so Choose drops it without a special case. The candidates only matter for how
// many units an effect could reach. The tests with <= further down rely on the numeric order of
// CombatOptionType.
float CCombatOptions::Score(const CVector& reference, CAIBrainView& caster, const std::vector<CUnit*>& candidates,
                            CMapObject* currentTarget, CUnit* t, float threshold, const SCombatOption& option)
{
    const int32_t n = static_cast<int32_t>(candidates.size());
    // The bonus keeps a unit on its present target when scores are close: at 25 points per unit of
    // distance, 10 points outweigh an enemy that is 0.4 nearer.
    const float bonus = t == currentTarget ? 10.0f : 0.0f;
    const SCombatFacts facts = FactsOf(t);
    const int32_t d = DamageAfterArmour(option, facts);
    const int32_t cap = option.extraTargets;
    float score = 0.0f;
    switch (option.type) {
    case CombatOptionType::Weapon:
        score = bonus + static_cast<float>(d);
        break;
    case CombatOptionType::DamageSingle:
        // With d = 10, three candidates and one extra target this gives 13 + 3 + 10 * min(2, 1) =
        // 26 before the bonus. The target itself is taken off the count because the first term
        // already covers it.
        score = bonus + 1.3f * static_cast<float>(d) + 3.0f + static_cast<float>(d * std::min(n - 1, cap));
        break;
    case CombatOptionType::DamageArea:
    case CombatOptionType::DamageAreaLasting: {
        int32_t s = 0;
        // Sums the damage over the candidates within the radius around t, each with its own
        // armour. The target counts whatever the radius is.
        for (CUnit* other : candidates)
            if (other == t || Distance2(other->m_LocalPosition, t->m_LocalPosition) <= option.radiusOrAmount)
                s += DamageAfterArmour(option, FactsOf(other));
        if (option.type == CombatOptionType::DamageAreaLasting) {
            // A lasting area is only worth it against a target that is busy and stays put.
            if (facts.unitActionState == 0)
                return kNoScore;
            // Both divisions are whole-number ones: a duration of 20 gives 5 / 2 = 2, and one
            // below 8 gives 0, which leaves only the bonus and the constant 3.
            s *= (option.effectValue / 4) / 2;
        }
        score = bonus + 1.3f * static_cast<float>(s) + 3.0f + static_cast<float>(s * std::min(n, cap));
        break;
    }
    case CombatOptionType::EnemyEffect:
    case CombatOptionType::FriendEffect:
    case CombatOptionType::FriendEffectNotSupport:
        // An effect that the target already has would gain nothing, so the pair is ruled out. For
        // these types effectValue holds the spell's prototype position.
        if (t->HasEffect(static_cast<uint8_t>(option.effectValue)))
            return kNoScore;
        score = bonus + 1.0f + static_cast<float>(std::min(n - 1, cap));
        break;
    case CombatOptionType::Healing: {
        const int32_t h = facts.hitPoints;
        const int32_t m = facts.healthyMaxHitPoints;
        // Healing needs at least 2 missing points: with a healthy maximum of 40, a unit at 39 is
        // passed over and one at 38 is considered.
        if (h > m - 2)
            return kNoScore;
        // Below a third of its health a patient is rated by how dangerous it is in a fight. A
        // threat of 20 gives 60, or 80 when the healer itself is at full health. The bonus for the
        // current target plays no part here.
        if (3 * h < m) {
            CAIBrainView* patient = GetBrainView(t);
            const float threat = patient != nullptr ? patient->GetCombatOptions().GetThreat() : 0.0f;
            SCombatFacts own;
            caster.GetCombatFacts(own);
            score = 3.0f * threat + (own.hitPoints == own.maxHitPoints ? threat : 0.0f);
        } else {
            score = bonus + 3.0f + 2.0f + static_cast<float>(2 * std::min(n - 1, cap));
        }
        break;
    }
    }
    // What follows only subtracts, so a score already under the threshold cannot recover.
    if (score < threshold)
        return score;
    // Distance is measured on the ground plane from the reference point, which the caller may set
    // elsewhere than at the unit.
    const float distance = Distance2(reference, t->m_LocalPosition);
    // Options against enemies pay for every unit of distance, while support is free within its
    // range and then costs ten times as much. An enemy 2 away costs 50; a friend 6 away with a
    // range of 5 costs 250.
    if (option.type <= CombatOptionType::EnemyEffect)
        score -= 25.0f * std::max(0.0f, distance);
    else
        score -= 250.0f * std::max(0.0f, distance - option.range);
    if (option.type <= CombatOptionType::DamageAreaLasting && !(score < threshold)) {
        // Estimates the hits needed to kill, each costing 2 points: 30 hit points against a damage
        // of 8 is 3 hits, so 6 points. Zero damage counts as 20 hits, which also avoids a division
        // by zero.
        const int32_t k = d == 0 ? 20 : facts.hitPoints / d;
        score -= 2.0f * static_cast<float>(k);
    }
    return score;
}

// Translates the brain's action into a choice so that it can be compared with new ones. In any
// state other than attacking or using, the target stays null, meaning no current choice.
SCombatChoice CCombatOptions::GetCurrentChoice(CAIBrainView& brain)
{
    SCombatChoice current;
    const BrainAction state = brain.GetActionState();
    if (state == BrainAction::Attacking || state == BrainAction::Using) {
        current.slot = state == BrainAction::Attacking ? -1 : brain.GetActionSlot();
        current.target = AsUnit(brain.GetActionObject());
    }
    return current;
}

// Tells whether the option still exists and, for area spells, whether friends and the caster are
// far enough from the target. Reach is not tested here; TryAttack does that.
bool CCombatOptions::CanUse(CAIBrainView& brain, const SCombatChoice& choice) const
{
    // An empty choice passes, so Choose can hand over the current one without checking it first.
    if (choice.target == nullptr)
        return true;
    const SCombatOption* option = FindOption(choice.slot);
    if (option == nullptr)
        return false;
    if (option->type != CombatOptionType::DamageArea && option->type != CombatOptionType::DamageAreaLasting)
        return true;
    CUnit* caster = brain.GetUnit();
    // A big caster on the ground skips both the test for friends and the one for itself.
    if (IsBigGroundUnit(caster))
        return true;
    const CVector at = choice.target->m_LocalPosition;
    for (const auto& ref : brain.GetPerception().GetCandidates()) {
        CUnit* other = AsUnit(ref.Get());
        if (other != nullptr && IsFriendlySide(caster, other->side) &&
            Distance2(other->m_LocalPosition, at) < kAreaFriendDistance && !IsBigGroundUnit(other))
            return false;
    }
    // The caster must stand outside the effect's own radius, while friends are kept at the fixed
    // distance. Standing exactly on the edge is allowed.
    return !(Distance2(caster->m_LocalPosition, at) < option->radiusOrAmount);
}

// Only asks whether the attack would work and gives no order. The question is put for the place
// where the unit would end up after walking towards the target, or for where it stands if it acts
// from here, targets itself, has no map or finds no path.
bool CCombatOptions::TryAttack(CAIBrainView& brain, const SCombatChoice& choice, bool actFromHere) const
{
    CUnit* unit = brain.GetUnit();
    CMapObject* target = choice.target;
    if (unit == nullptr || target == nullptr)
        return false;
    if (choice.slot >= 0) {
        SSpellFacts spell;
        if (brain.GetSpellFacts(choice.slot, spell) && spell.missile && IsBigGroundUnit(AsUnit(target)))
            return false;
    }
    CVector place = unit->m_LocalPosition;
    if (target != unit && !actFromHere) {
        CAIMap* map = GetUnitAIMap(unit);
        if (map != nullptr) {
            const float d = Distance3(unit->m_LocalPosition, target->m_LocalPosition);
            // The grid is shared, so the target has to go back in before anything returns. wasIn
            // makes sure that a target which was not in the grid is not added by this search.
            CAIObjectGrid& grid = map->GetObjectGrid();
            // The target's own stamp must not keep the search away from it.
            const bool wasIn = target->inAIGrid && grid.Remove(target);
            CUnitPath scratch;
            const bool found = map->FindPathEnd(unit, target->m_LocalPosition, scratch, unit->GetPathLengthLimit(d),
                                             target->GetRadius() + unit->GetRadius());
            if (wasIn)
                grid.Insert(target);
            // The path's goal is in steps of half a world unit: goalX 41 becomes 20.5.
            if (found)
                place = {scratch.goalX * 0.5f, scratch.goalY * 0.5f, 0.0f};
        }
    }
    return brain.CanAttackTargetFrom(MakeOrder(choice.slot, target), place);
}

// Rates every permitted pair of option and target, then tries them from the best down until one
// passes CanUse and TryAttack. Rating is done first because the attack test may run a path search.
// If nothing better passes, the choice becomes the current action, whose target may be null.
void CCombatOptions::Choose(CAIBrainView& brain, SCombatChoice& choice, const std::vector<CUnit*>& enemies,
                            const CVector& reference, bool supportOnly, bool actFromHere)
{
    // Only the target is cleared; the slot keeps the caller's value, so callers must test the
    // target.
    if (m_Support.empty() && (enemies.empty() || m_Attack.empty())) {
        choice.target = nullptr;
        return;
    }
    CUnit* unit = brain.GetUnit();
    SCombatChoice current = GetCurrentChoice(brain);
    // A current action that has become unusable, for example because a friend walked into the
    // area, must not set the score to beat.
    if (!CanUse(brain, current))
        current.target = nullptr;
    float s0 = kThreshold;
    if (current.target != nullptr) {
        // With a single enemy and no support options the unit keeps what it is doing, even if
        // another attack would score higher.
        if (enemies.size() == 1 && m_Support.empty()) {
            choice = current;
            return;
        }
        const SCombatOption* option = FindOption(current.slot);
        CUnit* currentUnit = AsUnit(current.target);
        if (option == nullptr || currentUnit == nullptr) {
            current.target = nullptr;
        } else {
            // The current action's score becomes the bar that others must strictly exceed, so an
            // equal option does not cause a switch.
            s0 = Score(reference, brain, enemies, current.target, currentUnit, kThreshold, *option);
            if (s0 < kThreshold) {
                current.target = nullptr;
                s0 = kThreshold;
            }
        }
    }
    std::vector<SCandidate> list;
    if (!supportOnly)
        for (CUnit* enemy : enemies)
            for (const SCombatOption& option : m_Attack) {
                const float s = Score(reference, brain, enemies, current.target, enemy, kThreshold, option);
                if (s > s0)
                    list.push_back({{option.slot, enemy}, s});
            }
    if (!m_Support.empty()) {
        // The unit comes first in its own list of friends, which is how it can heal or strengthen
        // itself.
        std::vector<CUnit*> friends{unit};
        CAIPerception& perception = brain.GetPerception();
        for (const auto& ref : perception.GetCandidates()) {
            CUnit* other = AsUnit(ref.Get());
            if (other != nullptr && !other->IsDead() && !perception.IsIgnored(other) && IsFriendlySide(unit, other->side))
                friends.push_back(other);
        }
        for (CUnit* mate : friends)
            for (const SCombatOption& option : m_Support) {
                if (supportOnly && option.type == CombatOptionType::FriendEffectNotSupport)
                    continue;
                const float s = Score(reference, brain, friends, current.target, mate, kThreshold, option);
                if (s > s0)
                    list.push_back({{option.slot, mate}, s});
            }
    }
    while (!list.empty()) {
        // Takes the highest score left; on a tie the earlier entry wins, so attacks go before
        // support.
        auto best = list.begin();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->score > best->score)
                best = it;
        // This is a copy because it is still needed while best is a position in the list that the
        // erase below invalidates.
        const SCombatChoice entry = best->choice;
        // Reaching the current action means that no better entry passed, so it simply goes on.
        if (entry == current) {
            choice = current;
            return;
        }
        if (CanUse(brain, entry)) {
            bool reachable = true;
            // In support mode a target away from the route must be reachable from where the unit
            // stands, so that helping a friend does not draw it off its way.
            if (supportOnly && !brain.IsNearRoute(entry.target->m_LocalPosition, kRouteLeash))
                reachable = brain.CanAttackTargetFrom(MakeOrder(entry.slot, entry.target), unit->m_LocalPosition);
            if (reachable && TryAttack(brain, entry, actFromHere)) {
                choice = entry;
                return;
            }
        }
        // Failed entries are erased, so a count of 1 means that every other listed option for this
        // target has failed too. The count must be taken before this entry is erased. The current
        // target is exempt from being ignored.
        const bool lastForTarget = std::count_if(list.begin(), list.end(), [&](const SCandidate& c) {
                                       return c.choice.target == entry.target;
                                   }) == 1;
        if (lastForTarget && entry.target != current.target)
            brain.GetPerception().Ignore(entry.target, kIgnoreTicks);
        list.erase(best);
    }
    choice = current;
}

void CCombatOptions::Apply(CAIBrainView& brain, const SCombatChoice& choice)
{
    // Repeating the action in progress would issue its order again, so an equal choice does
    // nothing.
    if (choice.target == nullptr || GetCurrentChoice(brain) == choice)
        return;
    if (choice.slot == -1) {
        brain.OrderAttack(choice.target);
        return;
    }
    // An instant quick item leaves the brain's action state as it is; any other slot switches it
    // to Using, which GetCurrentChoice later reads back.
    const BrainAction state = brain.IsInstantQuickItem(choice.slot) ? brain.GetActionState() : BrainAction::Using;
    brain.SetAction(state, choice.target, choice.slot);
    brain.OrderUse(choice.slot, choice.target, 0);
}

void CCombatOptions::ChooseAndApply(CAIBrainView& brain, bool actFromHere)
{
    CUnit* unit = brain.GetUnit();
    if (unit == nullptr)
        return;
    SCombatChoice choice;
    // With no enemies and supportOnly set, only support options for the unit and its friends are
    // rated, with distances taken from the unit itself.
    Choose(brain, choice, {}, unit->m_LocalPosition, true, actFromHere);
    if (choice.target != nullptr && !(choice == GetCurrentChoice(brain)))
        Apply(brain, choice);
}
