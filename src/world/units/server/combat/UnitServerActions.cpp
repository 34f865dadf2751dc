// The actions of a server unit: the plan of a blow, cast or skill use from where the unit stands,
// the approach while it cannot start yet, the attack timing, and the action state in which the
// swing or cast plays out until it lands.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/navigation/map/AIMap.h"
#include "core/math/Quaternion.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatHelpers.h"
#include "world/units/server/combat/CombatMath.h"

using namespace combat;

namespace {

constexpr int kSpellUnpaidAck = 15;
constexpr int kItemUnpaidAck = 17;
constexpr int kTargetLostAck = 18;
// Attacks at a unit this close need no line of fire (squared 2D distance).
constexpr float kPointBlankSquared = 10.0f;
constexpr float kMinVisibility = 0.1f;
constexpr int32_t kBusyTicks = 10;

bool IsUse(OrderType type)
{
    return type == OrderType::UseAt || type == OrderType::Use;
}

// A unit faces along its negative Y axis. StepActionState turns it by the same convention, so the
// two must agree.
CVector Forward(const CUnit& unit)
{
    CVector axis;
    CQuaternion::GetAxisY(unit.m_LocalOrientation, axis);
    return axis.Negated();
}

float Length2D(const CVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The effect ids of the casting effect by spell school.
int32_t CastEffectId(int32_t school)
{
    static const int32_t kIds[] = {8231, 8232, 8233, 8235, 8234, 8237, 8238, 8236};
    // A school outside the table, including kNoSchool, gets the general effect.
    return school >= 0 && school < 8 ? kIds[school] : 8203;
}

} // namespace

// Defined beside the order validation and declared here by hand, so both signatures must change
// together.
CVector RouteEnd(const CUnitPath& path, const CVector& from);

int32_t GetSpellSchool(const CSpell& spell)
{
    const CSpellPrototype* prototype = GetSpellPrototype(spell);
    return prototype != nullptr ? prototype->school : CActionPlan::kNoSchool;
}

// The greatest distance between the two positions at which the order can be carried out, in world
// units. Planning, pursuit and the arrival estimate all ask here, so a unit stops walking where it
// can act.
float CUnitServer::GetActionReach(const CUnitOrder& order)
{
    if (order.useSpot)
        return 0.2f;
    CMapObject* target = order.target.Get();
    CUnit* unit = AsUnit(target);
    if (IsUse(order.type)) {
        // An ownerless unit with natural weapon type 16 casts at its natural reach, whatever range
        // the spell has.
        if (!m_Unit->HasOwner() && m_Params.naturalWeaponType == 16)
            return m_Params.naturalReach;
        auto* spell = dynamic_cast<CSpell*>(GetActionSpell(order.param));
        return spell != nullptr ? spell->range : 10.0f;
    }
    // Looting counts less than a third of the target's radius, so the unit steps well in: radii
    // 0.5 and 1.0 give 0.8.
    if (order.type == OrderType::Interact && order.param == CUnitOrder::kLootKind)
        return m_Unit->GetRadius() + (target != nullptr ? target->GetRadius() : 0.0f) * 0.3f;
    if (order.type == OrderType::Interact) {
        if (unit != nullptr)
            return m_Unit->clearance + unit->clearance + 0.6f;
        return (target != nullptr ? target->GetRadius() : 0.0f) + m_Unit->GetRadius() - 0.1f;
    }
    const float w = GetWeaponReach();
    if (unit != nullptr) {
        // The weapon's reach has a lower bound, smaller between two owned units. With clearances
        // of 0.3 each and a weapon reach of 0.4, the result is 1.0 between owned units and 1.2
        // otherwise.
        const float g = m_Unit->HasOwner() && unit->HasOwner() ? 0.2f : 0.6f;
        return m_Unit->clearance + unit->clearance + std::max(g, w);
    }
    return (target != nullptr ? target->GetRadius() : 0.0f) + m_Unit->GetRadius() + w;
}

// Looks ahead tick by tick, with the unit staying where it stands, for the first tick at which the
// target is in reach and the turn towards it is done. On true the plan holds the start, the hit
// and the steps; on false it may be half filled and must not be used.
bool CUnitServer::PlanAction(const CUnitOrder& order, CActionPlan& plan)
{
    if (m_Unit == nullptr)
        return false;
    const int32_t now = Now();
    const CVector here = m_Unit->m_LocalPosition;
    CMapObject* target = order.target.Get();
    CUnit* targetUnit = AsUnit(target);
    const float reach = GetActionReach(order);
    // An order with a use spot cannot be planned until the unit stands within 0.2 of that spot.
    if (order.useSpot &&
        DistanceSquared2D(here, CVector{order.point[0], order.point[1], 0.0f}) > reach * reach)
        return false;
    plan.Clear();
    int32_t length = 0;
    CSpell* spell = IsUse(order.type) ? dynamic_cast<CSpell*>(GetActionSpell(order.param)) : nullptr;
    if (order.type == OrderType::Attack) {
        plan.location = order.param;
        length = ChooseSwing(plan, plan.sequence, target);
    } else if (IsUse(order.type)) {
        // An action speed of 15 leaves casting times as they are; 30 halves them, so 40 ticks
        // become 20. Speed 0 gives a casting time of 0 instead of a division by zero.
        const float t = m_Params.actionSpeed != 0.0f ? 15.0f / m_Params.actionSpeed : 0.0f;
        const float castTime = spell != nullptr ? static_cast<float>(spell->castingTime) : 0.0f;
        plan.sequence = BuildCastSequence(static_cast<int32_t>(std::lround(t * castTime)), length);
    } else {
        plan.sequence = BuildActionSequence(order.type, order.param, length);
    }
    // The hit comes at least one tick after the start, even when no animation was found.
    length = std::max(length, 1);
    // Once the unit is on its use spot, the distance to the target itself no longer matters.
    const float r = order.useSpot ? 1e10f : reach;
    const CVector forward = Forward(*m_Unit);
    float rate = m_Unit->GetMotion().GetTurnRate();
    // Written as a negation so that a rate that is not a number is replaced as well; the rate is a
    // divisor below.
    if (!(rate > 0.0f))
        rate = 0.1f;
    // The search covers the time of a half turn and three ticks more: at 0.1 radians per tick that
    // is 31 + 3 = 34 attempts.
    const int32_t halfTurn = static_cast<int32_t>(std::lround(std::numbers::pi_v<float> / rate));
    const int32_t attempts = halfTurn + 3;
    CVector aim = target != nullptr ? target->m_LocalPosition : CVector{order.point[0], order.point[1], order.point[2]};
    bool predict = false;
    float extended = r;
    int32_t lead = 0;
    if (targetUnit != nullptr && !order.useSpot) {
        const CVector d = Minus(aim, here);
        const float distance = Length2D(d);
        const float along = d.x * forward.x + d.y * forward.y;
        // A target also counts as outside when it lies 60 degrees or more off the heading, because
        // the unit must turn first and the target may have moved by then.
        const bool outside = DistanceSquared2D(aim, here) > r * r || distance * 0.5f >= along;
        const bool moving = targetUnit->IsMoving() != 0;
        if (outside) {
            extended = r + 0.5f;
            predict = moving;
        } else {
            const float s = targetUnit->GetMoveSpeed();
            // The margin grows with the way the target can cover meanwhile: speed 0.2, a length of
            // 10 and 34 attempts add 0.2 * 27 * 0.5 + 0.5 = 3.2 to the reach.
            extended = s * static_cast<float>(length + attempts / 2) * 0.5f + r + 0.5f;
        }
        if (IsUse(order.type) && moving) {
            predict = true;
            // A missile is aimed ahead by its flight time less three ticks: distance 20 at speed
            // 10 gives 20 * 15 / 10 - 3 = 27. At very short distances the lead becomes slightly
            // negative.
            if (spell != nullptr && (spell->flags & CSpell::kMissile) && spell->speed > 0.0f)
                lead = static_cast<int32_t>(distance * 15.0f / spell->speed - 3.0f);
        }
    }
    // A negative value marks that there is no earlier distance to compare with yet.
    float previous = -1.0f;
    for (int32_t e = 0; e < attempts; ++e) {
        // The target is judged where it will be when the blow lands, not when the swing begins.
        if (predict)
            aim = targetUnit->GetPredictedPosition(now + e + length + lead);
        const float u = DistanceSquared2D(aim, here);
        // A still target between the reach and the extended reach uses up the attempts, and the
        // plan fails after the loop.
        if (u > r * r) {
            // A target that comes no farther may still come into reach; one that leaves the
            // extended reach will not.
            const bool approaching = previous >= 0.0f && !(u > previous);
            previous = u;
            if (!approaching && u >= extended * extended)
                return false;
            continue;
        }
        previous = u;
        // The unit itself, or a target on the very same spot, has no direction to turn to, and the
        // length would be a zero divisor.
        if (target != m_Unit && u > 0.0f) {
            const CVector d = Minus(aim, here);
            const float len = Length2D(d);
            // Rounding can push the quotient just past 1, where acos has no result.
            const float cosine = std::clamp((d.x * forward.x + d.y * forward.y) / len, -1.0f, 1.0f);
            const float angle = std::acos(cosine);
            // Waits out the turn: an angle of 0.35 at rate 0.1 takes floor(3.5) + 1 = 4 ticks, so
            // the action starts at now + 4 at the earliest. Below 0.01 radians no turn is needed.
            if (angle > 0.01f && e < static_cast<int32_t>(std::floor(angle / rate)) + 1)
                continue;
        }
        // Asked once, at the first tick that fits. A refusal ends the planning, and the unit goes
        // on approaching instead of waiting for the way to clear.
        if (!CanActFrom(order, aim, now + e + length))
            return false;
        plan.targetKey = target != nullptr ? target->GetKey() : -1;
        plan.startTick = now + e;
        plan.hitTick = now + e + length;
        // Kept for IsActionStillValid, which measures the target against the reach planned here
        // even if the unit's reach changes meanwhile.
        plan.reachSquared = r * r;
        plan.calledShot = order.param != 6 ? 1 : 0;
        plan.targetVector = Minus(aim, here);
        if (IsUse(order.type)) {
            plan.casts = 1;
            // An area spell lands where it was aimed, whatever stood there: it follows no target.
            if (spell != nullptr && (spell->flags & CSpell::kMissile))
                plan.targetKey = -1;
            const int index = spell != nullptr ? spell->GetPrototypeIndex() : -1;
            // Two prototypes show the casting effect of a fixed school in place of their own.
            plan.school = index == 40 ? 1 : index == 41 ? 0 : spell != nullptr ? GetSpellSchool(*spell) : CActionPlan::kNoSchool;
        }
        return true;
    }
    return false;
}

// Tells whether something hinders the action although the target is in reach. The point is where
// the target is expected at the given tick, and the other units are judged at that same tick.
bool CUnitServer::CanActFrom(const CUnitOrder& order, const CVector& point, int32_t tick)
{
    CMapObject* target = order.target.Get();
    if (target == m_Unit || order.useSpot)
        return true;
    const CVector here = m_Unit->m_LocalPosition;
    const float distanceSquared = DistanceSquared2D(point, here);
    // Units without an owner must be able to notice the point themselves, with five percent to
    // spare; for owned units StepAction tests separately whether the target is still known.
    if (!m_Unit->HasOwner()) {
        // Entry 0 of the senses is the sight range, entry 2 the range of sensing life (entry 1 is
        // the share of sight kept at night, not a range).
        const float range = 1.05f * std::max(m_Params.senses[2].current, m_SightFactor * m_Params.senses[0].current);
        if (distanceSquared > range * range)
            return false;
    }
    CServerUnitWorld* world = GetServerWorld();
    // Weapons that reach 3 units or more strike past others, so bystanders are ignored for them as
    // for bows.
    const bool melee = order.type == OrderType::Attack && !IsRangedType(GetAttackWeaponType()) && GetWeaponReach() < 3.0f;
    if ((melee || order.type == OrderType::Interact) && world != nullptr && distanceSquared > 0.0f) {
        std::vector<CUnit*> seen;
        world->GetPerceivedUnits(m_Unit, seen);
        // Each bystander is measured against the line to the point: m is how far along it stands
        // and q how far aside, both as fractions of the distance. With the point 2 units ahead,
        // someone 1 ahead and 0.4 aside has m = 0.5 and q = 0.2 and blocks the way; at 0.8 aside q
        // is 0.4 and the way is free.
        const CVector line = Minus(point, here);
        for (CUnit* other : seen) {
            // The dead, the target and the unit itself never block.
            if (other == nullptr || other == target || other == m_Unit || other->dead)
                continue;
            const CVector at = Minus(other->GetPredictedPosition(tick), here);
            const float m = (at.x * line.x + at.y * line.y) / distanceSquared;
            const float q = (at.y * line.x - at.x * line.y) / distanceSquared;
            if (m > 0.1f && m < 0.9f && q > -0.3f && q < 0.3f)
                return false;
        }
    }
    if (IsUse(order.type) && (m_Unit->GetState() & kSilenced))
        return false;
    return HasLineOfFireFrom(order, here, point);
}

// Marks the order as done and empties it. CancelOrder is called only when no further order waits
// in m_Next.
void CUnitServer::EndActionOrder()
{
    m_OrderFinished = 1;
    m_Current.Clear();
    if (m_Next.type == OrderType::None)
        CancelOrder();
}

// Decides whether the current order may go on. If it may, BeginAction does the work; otherwise the
// reason is acknowledged, the order ends and the action is aborted.
void CUnitServer::StepAction()
{
    CMapObject* target = m_Current.target.Get();
    CUnit* targetUnit = AsUnit(target);
    bool lost = false;
    // An owned unit loses its target when its own brain does not see it and its player does not
    // know it either. One of the two is enough to go on.
    if (m_Unit->HasOwner() && targetUnit != nullptr) {
        CCombatBrain* brain = GetCombatBrain();
        CServerUnitWorld* world = GetServerWorld();
        if ((brain == nullptr || !brain->Sees(targetUnit)) && world != nullptr &&
            !world->PlayerKnowsObject(m_Unit->GetOwnerPlayer(), targetUnit))
            lost = true;
    }
    const bool silenced = (m_Unit->GetState() & kSilenced) != 0;
    bool valid = !(IsUse(m_Current.type) && silenced);
    if (valid) {
        // Looting and interactions of kind 0 may have a dead target; for the other actions the
        // target's death ends the order.
        const bool worksOnDead =
            m_Current.type == OrderType::Interact && (m_Current.param == CUnitOrder::kLootKind || m_Current.param == 0);
        auto* spell = IsUse(m_Current.type) ? dynamic_cast<CSpell*>(GetActionSpell(m_Current.param)) : nullptr;
        // A missile spell needs no target to fly at, so it goes on after its target is gone.
        const bool area = target == nullptr && spell != nullptr && (spell->flags & CSpell::kMissile);
        valid = (target != nullptr && (!target->IsDead() || worksOnDead)) || area ||
                (target == nullptr && m_Current.type == OrderType::UseAt);
    }
    if (valid && !lost && !m_RouteFailed) {
        BeginAction();
        return;
    }
    if (m_RouteFailed)
        PlayAck(m_Current.type == OrderType::Attack ? kAttackUnreachableAck : kUnreachableAck);
    if (lost)
        PlayAck(kTargetLostAck);
    // The order ends first; the soft abort then still lets a swing that has begun play out.
    EndActionOrder();
    AbortAction(false);
}

// Tries to start the current order. Each obstacle has its own way out: out of reach or too early
// leads to pursuit, a wrong posture is changed first, and a lasting hindrance ends the order. Only
// when all are passed is the plan stored and the action state entered.
void CUnitServer::BeginAction()
{
    m_ActionStarted = 0;
    const int32_t now = Now();
    // While the next blow is not due, the unit keeps following its target.
    if (m_Current.type == OrderType::Attack && now < m_NextAttackTick) {
        PursueTarget();
        return;
    }
    // The weapon is changed before planning, because the reach, the swing and the attack period
    // depend on the one in hand.
    if (m_WantedWeapon >= 0 && m_WantedWeapon != m_Unit->currentWeapon)
        SelectWeapon(m_WantedWeapon);
    CActionPlan plan;
    if (!PlanAction(m_Current, plan)) {
        PursueTarget();
        return;
    }
    // Two units do not loot the same corpse at once. If a perceived unit is already busy with it,
    // this one keeps pursuing and asks again later.
    if (m_Current.type == OrderType::Interact && m_Current.param == CUnitOrder::kLootKind) {
        std::vector<CUnit*> seen;
        if (CServerUnitWorld* world = GetServerWorld())
            world->GetPerceivedUnits(m_Unit, seen);
        for (CUnit* other : seen) {
            CUnitServer* half = ServerHalf(other);
            if (half != nullptr && half->m_Current.type == OrderType::Interact && half->m_Current.param == CUnitOrder::kLootKind &&
                half->m_Current.target.Get() == m_Current.target.Get() &&
                (half->m_MotionState == MotionState::Action || half->m_OrderFinished)) {
                PursueTarget();
                return;
            }
        }
    }
    int32_t wantedMode = -1;
    // A human casts in any mode but 0 and rises to mode 1 from there. Attacks, and casts by other
    // kinds, need mode 2.
    if (IsUse(m_Current.type) && m_Unit->GetType() == CUnit::kHumanKind) {
        if (m_Posture.mode == 0)
            wantedMode = 1;
    } else if (m_Current.type == OrderType::Attack || IsUse(m_Current.type)) {
        if (m_Posture.mode != 2)
            wantedMode = 2;
    }
    if (wantedMode >= 0) {
        m_Unit->wantedMovementMode = wantedMode;
        ReadPosture();
        // While the change of posture plays, the order stays and the action is tried again later.
        // The plan made above is dropped, since it was made for the old posture.
        if (ChangePosture()) {
            m_ActionStarted = 1;
            return;
        }
        // The posture neither changes nor fits, so the order could never start.
        if (m_Posture.mode != wantedMode) {
            EndActionOrder();
            return;
        }
    }
    if (!CanReachTarget(m_Current)) {
        PlayAck(kTooHighAck);
        EndActionOrder();
        return;
    }
    if (m_Current.type == OrderType::Attack) {
        if (plan.startTick < m_NextAttackTick) {
            PursueTarget();
            return;
        }
        const CUnitItem* weapon = GetWieldedWeapon();
        const auto* weaponItem = dynamic_cast<const CItemWeapon*>(weapon);
        const CWeaponPrototype* prototype = weaponItem != nullptr ? weaponItem->GetWeaponPrototype() : nullptr;
        // The weapon prototype's kind field serves as the attack period here. Without a positive
        // one the natural period is used, cut to whole ticks.
        const float q = prototype != nullptr && prototype->kind > 0 ? static_cast<float>(prototype->kind)
                                                                     : std::trunc(m_Params.naturalAttackPeriod);
        const float f = m_Params.actionSpeed != 0.0f ? 15.0f / m_Params.actionSpeed : 0.0f;
        // Counted from now, not from the hit: period 20 at action speed 30 allows the next blow
        // after 10 ticks. The larger value wins, so a delay already set is not shortened.
        m_NextAttackTick = std::max(m_NextAttackTick, now + static_cast<int32_t>(std::lround(q * f)));
    }
    if (IsUse(m_Current.type) && !CanPay(m_Current)) {
        // The order may have been accepted without the means to pay, so this is where the player
        // hears of it.
        PlayAck(static_cast<uint32_t>(m_Current.param) & kQuickSlotBit ? kItemUnpaidAck : kSpellUnpaidAck);
        EndActionOrder();
        return;
    }
    m_Plan = plan;
    CUnit* targetUnit = AsUnit(m_Current.target.Get());
    bool miss = false;
    // Whether the blow hits is settled here, before the swing plays. The damage waits in
    // m_PendingDamage until LandAction delivers it.
    if (m_Current.type == OrderType::Attack && targetUnit != nullptr) {
        CUnitServer* targetHalf = ServerHalf(targetUnit);
        // A blow from behind a victim that does not stand ready for it is a backstab.
        const bool backstab = !IsRangedType(GetAttackWeaponType()) && targetHalf != nullptr &&
                              !targetHalf->m_WantedPosture.stance && m_Unit->IsFacedBy(*targetUnit);
        BuildDamageRecord(m_PendingDamage, backstab, m_Plan.location, m_Plan.calledShot != 0);
        if (targetHalf != nullptr)
            miss = !targetHalf->ResolveHit(m_PendingDamage, m_Unit);
    }
    CUnitServer* targetHalf = ServerHalf(targetUnit);
    // If the target's own order is aimed at this unit, facing is not timed from the planned start,
    // and 0 is passed on instead.
    const bool trackFromStart = !(targetHalf != nullptr && targetHalf->m_Current.target.Get() == m_Unit);
    EnterActionState(trackFromStart, miss);
}

// Takes over the stored plan: the steps are marked as a hit or a miss, the path is set to turn the
// unit, and the swing itself waits for StepActionState to reach the start tick.
void CUnitServer::EnterActionState(bool trackFromStart, bool miss)
{
    for (CSequenceStep& step : m_Plan.sequence.steps)
        step.mark = miss ? 1 : 0;
    // Whatever else was playing is replaced by the standing sequence; the three states named here
    // can go straight into the action.
    if (m_MotionState != MotionState::Walking && m_MotionState != MotionState::Turning &&
        m_MotionState != MotionState::Standing)
        PlayStandingSequence();
    m_MotionState = MotionState::Action;
    const int32_t now = Now();
    m_BusyUntil = now + kBusyTicks;
    CMapObject* target = m_Plan.targetKey != -1 ? m_Current.target.Get() : nullptr;
    // A target with a key is followed while the unit turns. Missile spells, which carry no key,
    // and actions on the unit itself use the direction fixed in the plan.
    if (target != nullptr && target != m_Unit)
        m_Path.BeginTarget(trackFromStart ? m_Plan.startTick : 0, m_Unit, target->GetKey(), m_Plan.hitTick, 0);
    else
        m_Path.BeginFacingTarget(m_Plan.startTick, m_Unit, m_Plan.targetVector, m_Plan.hitTick, 0);
    m_Unit->RestartMotion();
    SetMoving(false);
    m_Unit->SetChanged(CUnit::kChannelMotionFlags);
}

// Must run on every tick of the action: the sequence starts only when the tick equals the planned
// start, so a skipped tick would lose the animation.
void CUnitServer::StepActionState()
{
    const int32_t now = Now();
    if (now == m_BusyUntil)
        m_Unit->UpdateMetrics();
    if (now == m_Plan.startTick) {
        // A copy is played, so the plan keeps its full list of steps for AbortAction to consult.
        CUnitSequence sequence = m_Plan.sequence;
        sequence.startTick = now;
        PlaySequence(sequence);
        const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
        CServerUnitWorld* world = GetServerWorld();
        // Only unit kinds whose record shows casting effects glow while they cast.
        if (m_Plan.casts && base != nullptr && base->castingEffects != 0 && world != nullptr && m_CastEffect == -1)
            m_CastEffect = world->AddCastEffect(m_Unit, CastEffectId(m_Plan.school), 1.0f);
    }
    if (now < m_Plan.hitTick) {
        // Until the hit the unit turns as its path says. Direction (0, -1) gives angle 0, in
        // keeping with Forward; a zero direction leaves the orientation alone.
        CMotionState state = m_Unit->EvaluateMotion(now);
        if (state.direction.x != 0.0f || state.direction.y != 0.0f)
            CQuaternion::SetAngleAxis(m_Unit->m_LocalOrientation, std::atan2(state.direction.x, -state.direction.y),
                                      {0.0f, 0.0f, 1.0f});
        SetMoving(false);
        return;
    }
    // The plan is cleared only after landing, which needs its location.
    LandAction(m_Plan.location);
    m_Plan.Clear();
    // Landing may have put the unit in another motion state, which must not be overwritten.
    // Otherwise the rest of the swing plays out as a one-shot.
    if (m_MotionState == MotionState::Action) {
        m_MotionState = MotionState::OneShot;
        RemoveCastEffect();
    }
    StopFacing();
}

bool CUnitServer::IsActionStillValid()
{
    const OrderType type = m_Current.type;
    if (IsUse(type) && (m_Unit->GetState() & kSilenced))
        return false;
    // These two need no target, so nothing can move out of reach.
    if (type == OrderType::UseAt || type == OrderType::UseSelf)
        return true;
    if (type != OrderType::Attack && type != OrderType::Use && type != OrderType::Interact)
        return false;
    CMapObject* target = m_Current.target.Get();
    // An attack needs its target to the end; a use or an interaction may finish without one.
    if (target == nullptr)
        return type != OrderType::Attack;
    if (target->IsDead())
        return type == OrderType::Interact && (m_Current.param == CUnitOrder::kLootKind || m_Current.param == 0);
    // Measured where the target will be at the hit, against the reach stored in the plan.
    const CVector at = target->GetPredictedPosition(m_Plan.hitTick);
    return DistanceSquared2D(at, m_Unit->m_LocalPosition) <= m_Plan.reachSquared;
}

// Carries out the effect at the hit tick. An attack order stays and leads to the next blow; the
// other kinds handled here end their order.
void CUnitServer::LandAction(int32_t location)
{
    CMapObject* target = m_Current.target.Get();
    switch (m_Current.type) {
    case OrderType::Attack: {
        DeliverHit(target, m_PendingDamage);
        CUnitServer* half = ServerHalf(AsUnit(target));
        // Once the called body part is no longer intact, the standing order goes over to location
        // 6, as OrderAttack would have it. The order is left alone if it names another location by
        // now.
        if (half != nullptr && location >= 0 && location < 6 &&
            half->m_Params.bodyParts[location].state != HL_INTACT && location == m_Current.param)
            m_Current.param = 6;
        break;
    }
    case OrderType::UseAt:
    case OrderType::Use:
        // The spell is cast first, because ending the order empties the m_Current that names it.
        CastOrderSpell();
        EndActionOrder();
        break;
    case OrderType::Interact:
        UseSkill(target);
        EndActionOrder();
        break;
    case OrderType::UseSelf: {
        if (IsTrapQuickItem(m_Current.param)) {
            const int slot = static_cast<int>(static_cast<uint32_t>(m_Current.param) & 0x7FFFFFFFu);
            // The trap is taken hold of before its slot is emptied; afterwards the slot no longer
            // leads to it.
            CInstanceRef<CUnitItem> trap(m_Unit->quickItems[slot].Get());
            m_Unit->RemoveQuickItem(slot);
            if (CServerUnitWorld* world = GetServerWorld())
                world->LayTrap(m_Unit, trap.Get());
        }
        EndActionOrder();
        break;
    }
    default:
        break;
    }
}

// A hard abort, or one before the start, drops everything at once. After the start the animation
// is allowed to finish, but the plan is gone, so its effect no longer lands.
void CUnitServer::AbortAction(bool hard)
{
    const int32_t now = Now();
    if (hard || now < m_Plan.startTick) {
        SetMotionState(MotionState::Idle);
        m_Plan.Clear();
        return;
    }
    // A step of negative duration has no end to wait for, so such a sequence is cut off instead of
    // played out.
    const bool broken = std::any_of(m_Sequence.steps.begin(), m_Sequence.steps.end(),
                                    [](const CSequenceStep& step) { return step.duration < 0; });
    if (broken) {
        SetMotionState(MotionState::Idle);
        m_Plan.Clear();
        StopFacing();
        return;
    }
    // A long cast has three steps. If the playing sequence holds just two, the recovery step is
    // appended with the duration of the last one present, so the unit does not stop in the held
    // frame. This must come before the plan is cleared.
    if (m_Plan.sequence.steps.size() == 3 && m_Sequence.steps.size() == 2) {
        CSequenceStep recovery = m_Plan.sequence.steps.back();
        recovery.duration = m_Sequence.steps.back().duration;
        m_Sequence.steps.push_back(recovery);
    }
    SetMotionState(MotionState::OneShot);
    m_Plan.Clear();
    StopFacing();
}

// Brings the unit to where it can act, or lets it stand if it is there already. It is called again
// and again, so most of the tests serve to avoid planning a new route each time.
void CUnitServer::PursueTarget()
{
    const int32_t now = Now();
    CMapObject* target = m_Current.target.Get();
    CUnit* targetUnit = AsUnit(target);
    const float r = GetActionReach(m_Current);
    const CVector here = m_Unit->m_LocalPosition;
    const bool walking = m_MotionState == MotionState::Walking;
    if (target != nullptr && !m_Current.useSpot) {
        const bool moving = targetUnit != nullptr && targetUnit->IsMoving() != 0;
        const CVector at = target->m_LocalPosition;
        // A still target within reach needs no walking; the unit stands and waits, for instance
        // for its next attack tick.
        if (!moving && DistanceSquared2D(at, here) <= r * r && CanActFrom(m_Current, at, now)) {
            if (m_MotionState != MotionState::Standing) {
                PlayStandingSequence();
                StopFacing();
                m_MotionState = MotionState::Standing;
            }
            return;
        }
        const float speed = std::max(m_Unit->GetMoveSpeed(), 0.01f);
        if (moving) {
            // A moving target is awaited if its gap can be closed before 16 ticks after the next
            // blow is due. With 10 ticks left h is 26; a gap of 1.0 at speed 0.1 takes 1.0 / 0.05
            // = 20 ticks, so the unit stands.
            const int32_t h = m_NextAttackTick - now + 16;
            if (h > 0) {
                const CVector future = targetUnit->GetPredictedPosition(m_NextAttackTick + 16);
                if ((std::sqrt(DistanceSquared2D(future, here)) - r) / (speed * 0.5f) < static_cast<float>(h)) {
                    if (m_MotionState != MotionState::Standing) {
                        PlayStandingSequence();
                        StopFacing();
                        m_MotionState = MotionState::Standing;
                    }
                    return;
                }
            }
        }
        // Despite its name the field holds a future tick, the expected arrival. A walking unit
        // keeps its route while that is more than 15 ticks away.
        if (walking && m_LastPursuitTick - now > 15)
            return;
        const float distance = std::sqrt(DistanceSquared2D(at, here));
        float closing = speed;
        if (moving) {
            const CVector d = Minus(at, here);
            const CVector ahead = Minus(targetUnit->GetPredictedPosition(now + 1), at);
            // Only the part of the target's movement along the line between them counts: against a
            // target fleeing straight at 0.05, a speed of 0.2 closes at 0.15.
            closing = distance > 0.0f ? speed - (ahead.x * d.x + ahead.y * d.y) / distance : speed;
        }
        closing = std::max(closing, 0.1f);
        // The ticks to close the gap, kept between 2 and 64: from distance 5 with reach 1, closing
        // at 0.15 gives 27. The target is then met where it will be at that time.
        const int32_t w = std::clamp(static_cast<int32_t>(std::lround((distance - r) / closing)), 2, 64);
        const CVector aim = moving ? targetUnit->GetPredictedPosition(now + w) : at;
        // The tolerance grows with the distance: from 9 units away the aim may drift by 1.0 before
        // a new route is planned.
        if (walking && std::sqrt(DistanceSquared2D(aim, m_Path.target)) < (distance + 1.0f) * 0.1f) {
            // The route still leads there: it is kept until the unit is about to arrive.
            m_LastPursuitTick = now + ArrivalEstimate() + 5;
            return;
        }
        CServerUnitWorld* world = GetServerWorld();
        CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
        // The target must not block the route to itself. It is put back before the result is
        // looked at, so a failed search cannot leave it out of the grid.
        const bool inGrid = map != nullptr && map->IsLoaded() && map->GetObjectGrid().Remove(target);
        // The goal is pulled slightly towards the unit, by 0.01 at a distance of 10.
        const CVector goal{aim.x * 0.999f + here.x * 0.001f, aim.y * 0.999f + here.y * 0.001f, aim.z};
        const bool found = PlanRoute(goal, kSearchLimit);
        if (inGrid)
            map->GetObjectGrid().Insert(target);
        if (!found) {
            // The order is not ended here; StepAction finds the flag, plays the acknowledgement
            // and ends it.
            m_RouteFailed = 1;
        } else if (DistanceSquared2D(RouteEnd(m_Path, here), aim) > r * r) {
            // A route that ends out of reach of the aim counts as failed too, and the unit does
            // not set out on it.
            StopFacing();
            m_MotionState = MotionState::Idle;
            m_RouteFailed = 1;
        }
        m_LastPursuitTick = now + w;
        return;
    }
    // From here on the unit goes to a fixed place: a use spot, or the point of an order without a
    // target.
    const CVector point{m_Current.point[0], m_Current.point[1], m_Current.point[2]};
    // 0.09 is 0.3 squared; a unit already walking that close to the point keeps its route.
    if (walking && DistanceSquared2D(point, m_Path.target) < 0.09f)
        return;
    const bool found = PlanRoute(point, kSearchLimit);
    const CVector end = RouteEnd(m_Path, here);
    // The route is accepted only if it ends at the point and the action could start from there.
    // Otherwise the order ends at once, since a fixed point will not come nearer.
    if (found && DistanceSquared2D(end, point) < 0.09f && CanReachTarget(m_Current) &&
        CanAttackTargetFrom(m_Current, end))
        return;
    PlayAck(m_Current.type == OrderType::Attack ? kAttackUnreachableAck : kUnreachableAck);
    EndActionOrder();
}

int32_t CUnitServer::ArrivalEstimate()
{
    // A route started at tick 100 that takes 60.5 ticks has 40 left at tick 120. A route that is
    // over gives 0.
    const float end = static_cast<float>(m_Path.goal.startTick) + m_Unit->GetMotion().GetRouteTime();
    const float left = end - static_cast<float>(Now());
    // A route far longer than any pursuit is held no longer than the int range allows.
    return left > 0.0f ? static_cast<int32_t>(std::min(left, 1.0e6f)) : 0;
}

// Tells whether the aim can be seen from a place where the unit may not stand yet. Attacks on
// units need sight beyond point-blank distance, spells if their prototype says so, and nothing
// else does.
bool CUnitServer::HasLineOfFireFrom(const CUnitOrder& order, const CVector& from, const CVector& aim)
{
    CUnit* targetUnit = AsUnit(order.target.Get());
    bool needsSight = order.type == OrderType::Attack && targetUnit != nullptr;
    if (IsUse(order.type)) {
        auto* spell = dynamic_cast<CSpell*>(GetActionSpell(order.param));
        const CSpellPrototype* prototype = spell != nullptr ? GetSpellPrototype(*spell) : nullptr;
        needsSight = prototype != nullptr && prototype->needsSight != 0;
    }
    if (!needsSight || (order.type == OrderType::Attack && DistanceSquared2D(aim, from) < kPointBlankSquared))
        return true;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    // Without a loaded map nothing can block the view, so the action is allowed.
    if (map == nullptr || !map->IsLoaded())
        return true;
    // The unit's launch point as it would stand there.
    const CVector saved = m_Unit->m_LocalPosition;
    // The eye point depends on the unit's position, so the unit is moved for that one call and put
    // back directly after it.
    m_Unit->m_LocalPosition = {from.x, from.y, saved.z};
    const CVector eye = m_Unit->GetEyePoint();
    m_Unit->m_LocalPosition = saved;
    CVector to = aim;
    // Aims at the middle of a unit, or one unit above the ground otherwise: surface height 2, no
    // height of its own and a body of 1.8 give 2.9.
    to.z = map->GetSurfaceHeight(aim) +
           (targetUnit != nullptr ? targetUnit->m_LocalPosition.z + targetUnit->GetFullHeight() * 0.5f : 1.0f);
    return map->GetVisibility(eye, to) >= kMinVisibility;
}

// Walks the route in advance, in steps of 5 ticks, until the action would be possible. It runs on
// copies of the motion and the goal, so the unit itself does not move. A result is a multiple of
// 5; after 2000 ticks there is none.
float CUnitServer::EstimateApproachTime(const CUnitOrder& order, const CUnitPath& path)
{
    CUnitMotion motion;
    motion.SetSpeeds(m_Unit->GetMotion().GetMoveSpeed(), m_Unit->GetMotion().GetTurnSpeed());
    CPathGoal goal = path.goal;
    motion.Start(goal);
    const float r = GetActionReach(order);
    CMapObject* target = order.target.Get();
    CUnit* targetUnit = AsUnit(target);
    CMotionWorld* world = GetUnitWorld(*m_Unit);
    CVector last;
    for (int32_t t = 0; t < 2000; t += 5) {
        CMotionState state;
        const bool going = motion.Evaluate(world, goal, goal.startTick + t, state);
        // Motion positions count in half units and are halved to compare with world positions.
        const CVector at{state.position.x * 0.5f, state.position.y * 0.5f, 0.0f};
        // No progress since the last sample means that the walk is over. The first sample has
        // nothing to compare with.
        if (t > 0 && at.x == last.x && at.y == last.y)
            return static_cast<float>(t);
        last = at;
        CVector aim = target != nullptr ? target->m_LocalPosition : CVector{order.point[0], order.point[1], 0.0f};
        if (targetUnit != nullptr && targetUnit->IsMoving())
            aim = targetUnit->GetPredictedPosition(goal.startTick + t);
        // In reach is not enough for a shot or a sighted spell: the aim must be seen from there.
        if (DistanceSquared2D(at, aim) <= r * r && HasLineOfFireFrom(order, at, aim))
            return static_cast<float>(t);
        if (!going)
            return static_cast<float>(t);
    }
    return kNoEstimate;
}

void CUnitServer::RemoveCastEffect()
{
    if (m_CastEffect == -1)
        return;
    if (CServerUnitWorld* world = GetServerWorld())
        world->RemoveEffect(m_CastEffect);
    // -1 means that no effect is running; StepActionState adds one only then.
    m_CastEffect = -1;
}

// Starts a use that needs no target with the animation of interaction kind 0. The cleared plan has
// no target key, so the unit follows nobody. If no animation is found the length stays 0, and
// start and hit fall on the same tick.
void CUnitServer::BeginSelfUse()
{
    int32_t length = 0;
    m_Plan.Clear();
    m_Plan.sequence = BuildActionSequence(OrderType::Interact, 0, length);
    m_Plan.startTick = Now();
    m_Plan.hitTick = Now() + length;
    EnterActionState(true, false);
}
