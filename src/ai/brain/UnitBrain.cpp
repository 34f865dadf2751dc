/*
 * Runs a brain's lifetime, tick and orders. Update ages the alarm and the pace, refreshes
 * perception and lets ChooseMotivation switch m_Current to the strongest motivation, which then
 * acts through the order methods; these note the action in m_Action and m_ActionObject and hand
 * the order to the unit or to m_Actions. WatchAction closes the tick. Motivations are counted
 * references and may leave the list while it is being walked, so ChooseMotivation and
 * OnObjectRemoved work on copies.
 */
#include "ai/brain/UnitBrain.h"

#include <algorithm>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/BrainMath.h"
#include "ai/brain/BrainServices.h"
#include "ai/brain/CorpseWatcherMotivation.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/perception/AILog.h"
#include "ai/perception/SenseValues.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

using namespace brain_math;

namespace {

// The attack order's acknowledgement, and none for a player's unit that can strike at once.
constexpr int32_t kAttackAck = 28;
constexpr int32_t kNoAck = 255;
constexpr int32_t kAttackLocation = 6;
// Looting a dead unit, beside the brain's interaction kinds.
constexpr int32_t kLoot = 101013;
// The pace factor moves 1/31 of the way back to 1.0 every tick.
constexpr float kPaceStep = 0.032258064f;
constexpr int32_t kAlarmAckLevel = 8;

} // namespace

CUnitBrain::CUnitBrain() : m_Actions(&GetServerUnitActions())
{
    Reset();
}

CUnitBrain::CUnitBrain(CUnitServer* half) : CUnitBrain()
{
    SetUnit(half);
}

CUnitBrain::~CUnitBrain()
{
    // Detached first, so a motivation calling back while it closes finds no unit to act on.
    m_Half = nullptr;
    ResetMotivations();
    m_Perception.Reset();
}

std::unique_ptr<CUnitBrainLink> MakeUnitBrain(CUnitServer* half)
{
    return std::make_unique<CUnitBrain>(half);
}

CUnitBrain* GetUnitBrain(CUnit* unit)
{
    CUnitServer* half = ServerHalfOf(unit);
    if (half == nullptr || half->GetBrain() == nullptr)
        return nullptr;
    return half->GetBrain()->AsUnitBrain();
}

void CUnitBrain::ResetMotivations()
{
    for (CSharedRef<CMotivation>& motivation : m_Motivations)
        motivation.ReleaseAndClose();
    m_Motivations.clear();
    m_HasPlayerMotivation = false;
    m_Current.Release();
    SetLeashes(kNoLeash, kNoLeash);
    m_Pace = 1.0f;
}

// Leaves the records, alarm, alert state and call radius alone; Reset clears those as well.
void CUnitBrain::ResetAfterDeath()
{
    ResetMotivations();
    m_Action = BrainAction::Idle;
    m_Perception.Reset();
    m_Stop = CPointQuery();
    m_ActionObject.Reset();
    m_Attention.Reset();
}

void CUnitBrain::Reset()
{
    // The unit resets its brain in place: it stays attached, as if it had attached itself anew.
    CUnitServer* half = m_Half;
    ResetAfterDeath();
    // SetUnit returns early for an unchanged half, so without this the waypoints would stay at
    // zero instead of being marked unset.
    m_Half = nullptr;
    m_Alerted = 0;
    m_AlarmSlot = 0;
    m_AlarmCountdown = 1;
    m_RecordIndex = 0;
    m_LookTimer = kNoLook;
    m_EnemyInSight = 0;
    m_Records.clear();
    m_CallRadius = kDefaultCallRadius;
    m_PreviousWaypoint = m_CurrentWaypoint = Vec();
    m_AlertMode = 0;
    m_WakesOnAlarm = 0;
    m_ProbeCoolDown = 0;
    m_FollowCounter = 0;
    SetUnit(half);
}

void CUnitBrain::SetUnit(CUnitServer* half)
{
    if (half == m_Half)
        return;
    m_Half = half;
    m_PreviousWaypoint = m_CurrentWaypoint = Vec(kUnset, 0.0f, 0.0f);
}

CUnit* CUnitBrain::GetUnit() const
{
    return m_Half != nullptr ? m_Half->GetUnit() : nullptr;
}

int32_t CUnitBrain::Now() const
{
    CUnit* unit = GetUnit();
    CUnitWorld* world = unit != nullptr ? GetUnitWorld(*unit) : nullptr;
    return world != nullptr ? world->GetCurrentTick() : 0;
}

void CUnitBrain::SetLeashes(float nearLeash, float farLeash)
{
    m_NearLeash = nearLeash;
    m_FarLeash = farLeash;
}

void CUnitBrain::RaiseAckLevel(int32_t level)
{
    if (m_Half != nullptr)
        m_Half->GetAcks().RaiseLevel(level);
}

bool CUnitBrain::HasOrder(std::initializer_list<OrderType> types) const
{
    if (m_Half == nullptr)
        return false;
    const OrderType current = m_Half->GetCurrentOrder().type;
    const OrderType next = m_Half->GetNextOrder().type;
    return std::any_of(types.begin(), types.end(), [&](OrderType t) { return t == current || t == next; });
}

bool CUnitBrain::IsUnitAlive(CMapObject* object) const
{
    return object != nullptr && !object->IsDead();
}

bool CUnitBrain::IsFriendly(CUnit* other) const
{
    CUnit* unit = GetUnit();
    return unit != nullptr && other != nullptr && IsFriendlySide(unit, other->side);
}

// ---- The tick ----

void CUnitBrain::Update()
{
    CUnit* unit = GetUnit();
    if (unit == nullptr)
        return;
    // Counts down only on alerted ticks and stops at 0, so a countdown goes off once: 3 fires on
    // the third such tick. Slot 0 means there is no alarm to invoke.
    if (m_Alerted && m_AlarmCountdown > 0) {
        --m_AlarmCountdown;
        if (m_AlarmCountdown == 0 && m_AlarmSlot != 0) {
            if (CBrainWorld* world = GetBrainWorld(unit))
                world->InvokeAlarm(m_AlarmSlot, unit->m_LocalPosition, false);
            RaiseAckLevel(kAlarmAckLevel);
        }
    }
    // A pace of 2.0 becomes 61/31, about 1.97, and 1.0 stays where it is.
    m_Pace = (m_Pace * 30.0f + 1.0f) * kPaceStep;
    // Forced into view ahead of the perception's own update; the list serves one tick and is then
    // emptied.
    for (CUnit* watched : m_Watch)
        if (!watched->IsDead() && !m_Perception.IsSeen(watched))
            m_Perception.ForceSee(unit, watched);
    m_Watch.clear();
    m_Perception.Update(unit);
    m_EnemyInSight = 0;
    for (const CInstanceRef<CMapObject>& seen : m_Perception.GetSeen()) {
        CUnit* other = AsUnit(seen.Get());
        if (other != nullptr && unit->IsHostileTo(*other) && !other->IsDead()) {
            m_EnemyInSight = 1;
            break;
        }
    }
    // Casting or using: nothing below may disturb it.
    if (m_Half->GetMotionState() == MotionState::Action)
        return;
    // Modes 0 and 2 are alerted by the sight of an enemy; in other modes this step leaves the unit
    // unalerted.
    if (m_EnemyInSight && !m_Alerted && (m_AlertMode == 0 || m_AlertMode == 2))
        m_Alerted = 1;
    ChooseMotivation();
    if (m_Current) {
        // The motivation may replace itself; it runs under its own count.
        CSharedRef<CMotivation> current(m_Current);
        current->Update(*this);
    } else {
        m_ActionObject.Reset();
        m_Action = BrainAction::Idle;
    }
    // Cleared after the choice, because GetPower may read the attention target. A tick that
    // returned early for a cast keeps both for the next one.
    m_Attention.Reset();
    m_Perception.GetNewFriendCorpses().clear();
    WatchAction();
}

void CUnitBrain::ChooseMotivation()
{
    // A power of 1 or less never wins, so the unit can end up with no motivation.
    int32_t best = 1;
    CMotivation* chosen = nullptr;
    // Powers may change the list (a patrol without points reports itself); work on a copy.
    const std::vector<CSharedRef<CMotivation>> list = m_Motivations;
    CSharedRef<CMotivation> current = m_Current;
    if (current) {
        // The bonus of 100 stops the unit from flitting between near equals: a running power of 60
        // counts as 160, so a rival needs 161. It also carries a running motivation down to -98
        // before it drops out.
        const int32_t p = current->GetPower(*this) + 100;
        if (p > 1) {
            chosen = current.Get();
            best = p;
        }
    }
    for (const CSharedRef<CMotivation>& motivation : list) {
        // The copy can still hold a motivation that an earlier GetPower call removed; removal
        // closes it, and it must not be chosen.
        if (motivation.Get() == current.Get() || motivation->IsClosed())
            continue;
        const int32_t p = motivation->GetPower(*this);
        // Strictly greater, so between equal rivals the one earlier in the list wins.
        if (p > best) {
            best = p;
            chosen = motivation.Get();
        }
    }
    if (chosen == m_Current.Get())
        return;
    CSharedRef<CMotivation> keep(chosen);
    if (chosen != nullptr) {
        const int32_t type = static_cast<int32_t>(chosen->GetType());
        WriteAiLine(FormatAiText("Unit %i new motivation %s with power of %i", GetUnit()->GetKey(),
                                 CMotivation::TypeName(type), best));
        // In alert mode 2 a switch to one of these four kinds alerts the unit even with no enemy
        // in sight; the alarm countdown starts on the next tick.
        const bool alarming = type == 3 || type == 4 || type == 5 || type == 7;
        if (alarming && m_AlertMode == 2 && !m_Alerted)
            m_Alerted = 1;
    }
    // The old one ends before the new one starts, so a combat stance the old one switches off does
    // not cancel one the new one switches on. m_Current changes last: during Activate,
    // GetCurrentMotivation still gives the old one.
    if (m_Current)
        m_Current->Deactivate(*this);
    if (chosen != nullptr)
        chosen->Activate(*this);
    m_Current.Assign(chosen);
}

void CUnitBrain::OnObjectRemoved(CMapObject* object)
{
    const std::vector<CSharedRef<CMotivation>> list = m_Motivations;
    for (const CSharedRef<CMotivation>& motivation : list)
        motivation->OnObjectRemoved(object);
    if (m_ActionObject.Get() == object)
        m_ActionObject.Reset();
    if (m_Attention.Get() == object)
        m_Attention.Reset();
    // m_Watch holds plain pointers, and the next Update would read an object that is gone.
    std::erase(m_Watch, object);
    m_Perception.OnObjectRemoved(object);
}

// ---- Motivations ----

void CUnitBrain::RemoveAt(size_t index)
{
    CSharedRef<CMotivation> removed = std::move(m_Motivations[index]);
    m_Motivations.erase(m_Motivations.begin() + static_cast<std::ptrdiff_t>(index));
    m_HasPlayerMotivation = FindMotivation(MotivationType::Player) != nullptr;
    const bool wasCurrent = removed.Get() == m_Current.Get();
    removed.ReleaseAndClose();
    if (wasCurrent)
        m_Current.Release();
}

// A new motivation replaces the one of its type, and a new order replaces the order the unit had.
// Stopping at the first match is enough while the list keeps to that rule. Null is ignored.
void CUnitBrain::AddMotivation(CMotivation* motivation)
{
    if (motivation == nullptr)
        return;
    CSharedRef<CMotivation> added(motivation);
    for (size_t i = 0; i < m_Motivations.size(); ++i) {
        CMotivation* old = m_Motivations[i].Get();
        if (old->GetType() == motivation->GetType() || (motivation->IsOrder() && old->IsOrder())) {
            RemoveAt(i);
            break;
        }
    }
    m_Motivations.push_back(std::move(added));
    m_HasPlayerMotivation = m_HasPlayerMotivation || motivation->GetType() == MotivationType::Player;
}

void CUnitBrain::RemoveMotivationType(MotivationType type)
{
    // Backwards, because RemoveAt moves the later entries down by one.
    for (size_t i = m_Motivations.size(); i-- > 0;)
        if (m_Motivations[i]->GetType() == type)
            RemoveAt(i);
}

void CUnitBrain::RemoveAllMotivations()
{
    ResetMotivations();
}

void CUnitBrain::SetGuardMode(const CVector& point, float radius)
{
    // Drops every earlier motivation, a player's included, and returns leashes and pace to their
    // defaults.
    ResetMotivations();
    AddMotivation(new CGuardMotivation(point, radius, -1.0f));
    AddMotivation(new CSuspectionMotivation());
    AddMotivation(new CAggressionMotivation(false));
    AddMotivation(new CCorpseWatcherMotivation());
    AddMotivation(new CFearMotivation(false));
    StopAction();
}

void CUnitBrain::SetSentryMode(const CVector& point)
{
    ResetMotivations();
    AddMotivation(new CSentryMotivation(point));
    AddMotivation(new CSuspectionMotivation());
    AddMotivation(new CAggressionMotivation(false));
    AddMotivation(new CCorpseWatcherMotivation());
    AddMotivation(new CFearMotivation(false));
    StopAction();
}

CMotivation* CUnitBrain::FindMotivation(MotivationType type) const
{
    for (const CSharedRef<CMotivation>& motivation : m_Motivations)
        if (motivation->GetType() == type)
            return motivation.Get();
    return nullptr;
}

CPlayerMotivation* CUnitBrain::GetPlayerMotivation() const
{
    if (!m_HasPlayerMotivation)
        return nullptr;
    return static_cast<CPlayerMotivation*>(FindMotivation(MotivationType::Player));
}

CUnit* CUnitBrain::GetPlayerLeader() const
{
    CPlayerMotivation* player = GetPlayerMotivation();
    return player != nullptr ? player->GetLeaderUnit() : nullptr;
}

CUnit* CUnitBrain::GetLeader()
{
    if (CUnit* leader = GetPlayerLeader())
        return leader;
    // Failing a player's leader, whoever the unit follows; null when that object is no unit.
    if (m_Action == BrainAction::Following)
        return AsUnit(m_ActionObject.Get());
    return nullptr;
}

CMapObject* CUnitBrain::GetAggressionTarget()
{
    CMotivation* aggression = FindMotivation(MotivationType::Aggression);
    // A target counts only while aggression is the running motivation; HasActiveAggression does
    // not ask for that.
    if (aggression == nullptr || aggression != m_Current.Get())
        return nullptr;
    return static_cast<CAggressionMotivation*>(aggression)->GetTarget();
}

bool CUnitBrain::HasActiveAggression()
{
    auto* aggression = static_cast<CAggressionMotivation*>(FindMotivation(MotivationType::Aggression));
    // An aggression that is not defensive counts even without a target, a defensive one once it
    // has one.
    return aggression != nullptr && (!aggression->IsDefensive() || aggression->GetTarget() != nullptr);
}

// ---- What fighting tells the brain ----

void CUnitBrain::AddMotivation(int32_t type, int32_t power)
{
    // Every kind has its own power; the one asked for is the kind's.
    (void)power;
    AddMotivation(CMotivation::Create(type));
}

void CUnitBrain::SetTarget(CUnit* target)
{
    SetTarget(static_cast<CMapObject*>(target));
}

bool CUnitBrain::Sees(CUnit* unit)
{
    return m_Perception.IsSeen(unit);
}

std::vector<CUnit*>& CUnitBrain::GetForcedWatch()
{
    // Starts from every unit in view. The caller gets the list itself, so what it adds or removes
    // decides whom the next Update forces into view.
    m_Watch.clear();
    for (const CInstanceRef<CMapObject>& seen : m_Perception.GetSeen())
        if (CUnit* unit = AsUnit(seen.Get()))
            m_Watch.push_back(unit);
    return m_Watch;
}

void CUnitBrain::HearClaim(uint32_t mask, int32_t priority, const char* text)
{
    m_Perception.AddEvent(static_cast<int32_t>(mask), priority, text != nullptr ? text : "");
}

void CUnitBrain::SeeCorpse(CUnit* corpse)
{
    if (GetUnit() != nullptr && corpse != nullptr)
        m_Perception.SeeCorpse(GetUnit(), corpse);
}

// ---- Orders ----

void CUnitBrain::StopAction()
{
    // Changes the brain's record alone; the order the unit is carrying out is not cancelled.
    m_ActionObject.Reset();
    m_Action = BrainAction::Idle;
}

void CUnitBrain::SetAction(BrainAction state, CMapObject* object, int32_t slot)
{
    m_Action = state;
    m_ActionObject = object;
    // One field holds both the look timer and the slot that GetActionSlot reads, so a slot
    // overwrites a running look count.
    m_LookTimer = slot;
}

void CUnitBrain::OrderMoveTo(const CVector& point, bool a, bool b)
{
    m_Action = BrainAction::Moving;
    if (m_Half != nullptr)
        m_Half->OrderMoveTo(point, a, b, 1000000.0f);
}

void CUnitBrain::OrderRotateTo(const CVector& direction, float parameter)
{
    m_Action = BrainAction::Moving;
    if (m_Half == nullptr || GetUnit() == nullptr)
        return;
    // The unit turns towards a point: one step along the direction.
    const CVector& at = GetUnit()->m_LocalPosition;
    // The parameter loses its fraction on the way: 2.9 is sent as 2.
    m_Half->OrderTurnTo(Vec(at.x + direction.x, at.y + direction.y, at.z + direction.z),
                        static_cast<int32_t>(parameter));
}

void CUnitBrain::OrderAttack(CMapObject* target)
{
    m_Action = BrainAction::Attacking;
    m_ActionObject = target;
    CUnit* unit = GetUnit();
    // GetUnit gives null without a half, so past this check m_Half can be dereferenced.
    if (unit == nullptr || target == nullptr)
        return;
    int32_t ack = kAttackAck;
    if (unit->HasOwner()) {
        CUnitOrder order;
        order.type = OrderType::Attack;
        order.param = kAttackLocation;
        order.target = target;
        if (m_Actions->CanAttackTarget(*m_Half, order))
            ack = kNoAck;
    }
    m_Actions->OrderAttack(*m_Half, target, kAttackLocation, false, ack);
}

void CUnitBrain::OrderUseAt(int32_t slot, const CVector& point, int32_t parameter)
{
    if (m_Half == nullptr)
        return;
    // An instant item leaves the action as it was, so a walk under way still counts as one.
    if (!m_Actions->IsInstantQuickItem(*m_Half, slot))
        m_Action = BrainAction::Using;
    m_LookTimer = slot;
    m_Actions->OrderUseAt(*m_Half, slot, point, parameter != 0);
}

void CUnitBrain::OrderUse(int32_t slot, CMapObject* target, uint8_t flag)
{
    if (m_Half != nullptr)
        m_Actions->OrderUse(*m_Half, slot, target, flag != 0);
}

int32_t CUnitBrain::OrderInteract(CMapObject* object, int32_t kind, int32_t value, bool flag)
{
    if (object == nullptr || m_Half == nullptr)
        return 0;
    m_Action = BrainAction::Interacting;
    m_ActionObject.Reset();
    // These kinds need a unit. Any other object gets no order, and its class id is returned.
    if (kind == kLivingUnit || kind == kOtherOwnersUnit || kind == kLoot) {
        if (AsUnit(object) == nullptr)
            return static_cast<int32_t>(object->GetClassId());
        return m_Actions->OrderInteract(*m_Half, object, kind, value, flag);
    }
    if (kind == kUseObject)
        return m_Actions->OrderInteract(*m_Half, object, kind, value, flag);
    // Other kinds send no order and come back as they are, or one lower when negative: -3 gives
    // -4.
    return kind < 0 ? kind - 1 : kind;
}

void CUnitBrain::OrderFollow(CMapObject* object)
{
    // No order goes out here; GetLeader can report the object as long as the state stays
    // Following.
    m_Action = BrainAction::Following;
    m_ActionObject = object;
}

bool CUnitBrain::IsInstantQuickItem(int32_t slot)
{
    return m_Half != nullptr && m_Actions->IsInstantQuickItem(*m_Half, slot);
}

bool CUnitBrain::CanAttackTargetFrom(const CUnitOrder& order, const CVector& place)
{
    return m_Half != nullptr && m_Actions->CanAttackTargetFrom(*m_Half, order, place);
}

bool CUnitBrain::GetSpellFacts(int32_t slot, SSpellFacts& out)
{
    return m_Half != nullptr && m_Actions->GetSpellFacts(*m_Half, slot, out);
}

void CUnitBrain::GetCombatFacts(SCombatFacts& out)
{
    // Without a half, out keeps what the caller put in it.
    if (m_Half != nullptr)
        m_Actions->GetCombatFacts(*m_Half, out);
}
