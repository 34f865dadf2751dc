/*
 * Turns a player's orders into actions of the server unit and then watches over them tick by tick.
 * An order sets the mode, target or leader and starts an action; Update later compares the mode
 * with the brain's action state to end a walk, hold a group walk until followers catch up, follow
 * the leader or hand over to AutoDefend. During a group walk the z of m_MovePoint is shared state:
 * 1 while walking, 0 while waiting. A set m_Target marks an attack the player ordered; AutoDefend
 * clears it when it picks a target itself.
 */
#include "ai/brain/PlayerMotivation.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "ai/perception/SenseValues.h"
#include "runtime/GameRules.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

using namespace brain_math;

namespace {

constexpr int32_t kDangerLevel = 2;
constexpr int32_t kAttentionAck = 32;
constexpr int32_t kWaitAck = 33;
constexpr int32_t kPlayerAttackAck = 2;
constexpr float kLimit = 1000000.0f;
constexpr float kNoPreview = -1313.0f;

// The unit an object's brain follows: its Player motivation's leader, or what it follows.
CUnit* LeaderOf(CUnit* unit)
{
    CUnitBrain* brain = GetUnitBrain(unit);
    if (brain == nullptr)
        return nullptr;
    // The motivation's leader wins; the followed object counts only when no such leader is set.
    if (CUnit* leader = brain->GetPlayerLeader())
        return leader;
    if (brain->GetActionState() == BrainAction::Following)
        return AsUnit(brain->GetActionObject());
    return nullptr;
}

void PlayerUnits(CUnit* unit, std::vector<CUnit*>& out)
{
    // Cleared first, so a unit without an owner or world yields an empty list, not the caller's
    // old content.
    out.clear();
    CBrainWorld* world = GetBrainWorld(unit);
    if (world != nullptr && unit->GetOwnerPlayer() != nullptr)
        world->GetPlayerUnits(unit->GetOwnerPlayer(), out);
}

} // namespace

CPlayerMotivation* FindPlayerMotivationOf(CUnit* unit)
{
    CUnitBrain* brain = GetUnitBrain(unit);
    return brain != nullptr ? brain->GetPlayerMotivation() : nullptr;
}

CPlayerMotivation::~CPlayerMotivation()
{
    m_Leader.Reset();
    m_Target.Reset();
}

void CPlayerMotivation::Reset()
{
    m_Leader.Reset();
    m_Target.Reset();
    m_MovePoint = Vec();
    m_Mode = kIdle;
    m_OrderFlag = 0;
}

int32_t CPlayerMotivation::GetPower(CUnitBrain& brain)
{
    (void)brain;
    // Below the 50 of a standing order, so a unit that holds both lets the order win.
    return kPlayerPower;
}

CUnit* CPlayerMotivation::GetLeaderUnit() const
{
    return AsUnit(m_Leader.Get());
}

void CPlayerMotivation::OnObjectRemoved(CMapObject* object)
{
    // Target and leader are tested separately because the same object can be both.
    if (m_Target.Get() == object)
        m_Target.Reset();
    if (m_Leader.Get() == object)
        m_Leader.Reset();
}

bool CPlayerMotivation::InDanger(CUnitBrain& brain) const
{
    CUnit* unit = brain.GetUnit();
    // A unit without an owner or world counts as not in danger.
    CUnitOwner* owner = unit != nullptr ? unit->GetOwnerPlayer() : nullptr;
    CBrainWorld* world = owner != nullptr ? GetBrainWorld(unit) : nullptr;
    return world != nullptr && world->GetDangerLevel(owner) == kDangerLevel;
}

// ---- Orders ----

bool CPlayerMotivation::IsFormationPlaceReachable(CUnitBrain& brain, const CVector& point, const CVector& place)
{
    // Offsets shorter than 0.1 are refused, so BeginMove keeps the plain point: 0.05 squared is
    // 0.0025, below 0.01.
    const float dx = place.x - point.x;
    const float dy = place.y - point.y;
    if (dx * dx + dy * dy < 0.01f)
        return false;
    CUnit* unit = brain.GetUnit();
    CAIMap* map = LoadedMapOf(brain.GetHalf());
    if (unit == nullptr || map == nullptr)
        return false;
    // The search has to start at the ordered point, so the unit is moved there in the grid for its
    // duration. Each path after a successful move must put it back.
    const CVector saved = unit->m_LocalPosition;
    CAIObjectGrid& grid = map->GetObjectGrid();
    if (!grid.Move(unit, point))
        return false;
    CUnitPath scratch;
    // The search gets twice the straight distance: an offset of (3, 4) on level ground is 5 long,
    // so 10 is passed.
    const bool found = map->FindPathEnd(unit, place, scratch, 2.0f * Distance3D(point, place), 0.0f);
    grid.Move(unit, saved);
    // Written back explicitly so that the unit ends on exactly the position it had.
    unit->m_LocalPosition = saved;
    return found;
}

void CPlayerMotivation::BeginMove(CUnitBrain& brain, int32_t mode, const CVector& point, bool orderFlag,
                                  const CVector& offset)
{
    m_Mode = mode;
    m_MovePoint = point;
    const CVector place = point + offset;
    // The offset place is taken only if it can be reached from the point; otherwise the unit heads
    // for the point itself.
    if (IsFormationPlaceReachable(brain, point, place))
        m_MovePoint = place;
    m_OrderFlag = orderFlag ? 1 : 0;
    // A move order outside danger ends following; in danger the leader is kept, so Update can
    // return to it afterwards.
    if (!InDanger(brain))
        m_Leader.Reset();
    m_Target.Reset();
}

void CPlayerMotivation::OrderMove(CUnitBrain& brain, const CVector& point, bool several, bool orderFlag,
                                  const CVector& offset)
{
    BeginMove(brain, kWalking, point, orderFlag, offset);
    brain.SetActionState(BrainAction::Moving);
    brain.GetHalf()->OrderMoveTo(m_MovePoint, m_OrderFlag != 0, several, kLimit);
}

void CPlayerMotivation::OrderMove2(CUnitBrain& brain, const CVector& point, bool several, bool orderFlag,
                                   const CVector& offset)
{
    BeginMove(brain, kWalkingTogether, point, orderFlag, offset);
    // Walks at once in danger or when the followers are near enough. Otherwise the route is only
    // planned and z stays 0 until Update finds the group together.
    if (InDanger(brain) || IsGroupTogether(brain, true)) {
        m_MovePoint.z = 1.0f;
        brain.SetActionState(BrainAction::Moving);
        brain.GetHalf()->OrderMoveTo(m_MovePoint, m_OrderFlag != 0, several, kLimit);
        return;
    }
    m_MovePoint.z = 0.0f;
    brain.GetActions().PlanMoveTo(*brain.GetHalf(), m_MovePoint, several, false, kLimit);
}

// Measures only units of the same player whose leader is this unit. A unit without followers or
// without an owner is therefore together at once.
bool CPlayerMotivation::IsGroupTogether(CUnitBrain& brain, bool loose)
{
    CUnit* unit = brain.GetUnit();
    if (unit == nullptr || !unit->HasOwner())
        return true;
    // The loose limit is wider, so a group that starts walking under the tight one does not stop
    // again at the first small gap. With followMaxDist 10 the limits are 15 and 21.
    const float limit = g_gameRules.followMaxDist * (loose ? 2.0f : 1.4f) + 1.0f;
    std::vector<CUnit*> units;
    PlayerUnits(unit, units);
    for (CUnit* other : units) {
        CPlayerMotivation* player = other != unit ? FindPlayerMotivationOf(other) : nullptr;
        if (player == nullptr || player->GetLeader() != unit)
            continue;
        if (Distance3D(other->m_LocalPosition, unit->m_LocalPosition) > limit)
            return false;
    }
    return true;
}

void CPlayerMotivation::OrderAttack(CUnitBrain& brain, CMapObject* target, int32_t location, bool flag)
{
    CUnit* unit = brain.GetUnit();
    if (target == nullptr || target == unit)
        return;
    m_Mode = kIdle;
    m_Target = target;
    CUnit* other = AsUnit(target);
    // An ownerless unit does not attack a unit it has not perceived; the target is already stored
    // at this point.
    if (!unit->HasOwner() && other != nullptr && !brain.GetPerception().IsKnown(unit, other))
        return;
    brain.SetActionState(BrainAction::Attacking);
    brain.SetActionObject(target);
    brain.GetActions().OrderAttack(*brain.GetHalf(), target, location, flag, kPlayerAttackAck);
}

void CPlayerMotivation::OrderInteract(CUnitBrain& brain, CMapObject* target, int32_t kind, int32_t value, bool flag)
{
    // Leaving the walking modes keeps Update from handling the interaction as a walk.
    m_Mode = kIdle;
    brain.OrderInteract(target, kind, value, flag);
}

void CPlayerMotivation::OrderCastAtObject(CUnitBrain& brain, int32_t action, CMapObject* target, bool flag)
{
    (void)flag;
    m_Mode = kIdle;
    // An instant quick item leaves the action state alone, so the brain does not count the unit as
    // busy using something.
    if (!brain.IsInstantQuickItem(action))
        brain.SetActionState(BrainAction::Using);
    brain.SetActionObject(target);
    brain.SetActionSlot(action);
    brain.OrderUse(action, target, m_OrderFlag);
}

void CPlayerMotivation::OrderCastAtPoint(CUnitBrain& brain, int32_t action, const CVector& point, bool flag)
{
    (void)flag;
    m_Mode = kIdle;
    if (!brain.IsInstantQuickItem(action))
        brain.SetActionState(BrainAction::Using);
    brain.SetActionSlot(action);
    brain.GetActions().OrderUseAt(*brain.GetHalf(), action, point, m_OrderFlag != 0);
}

void CPlayerMotivation::SetLeader(CUnitBrain& brain, CMapObject* leader)
{
    CUnit* unit = brain.GetUnit();
    // Naming the unit itself as leader means following nobody.
    if (leader != nullptr && leader == unit) {
        m_Leader.Reset();
        return;
    }
    if (CUnit* first = AsUnit(leader)) {
        // A chain that comes back to this unit would make a loop of leaders: the new leader's
        // chain is cut here, and a walk stops at any unit it has seen before.
        std::unordered_set<CUnit*> visited{unit};
        // If B follows C and C follows this unit, making B the leader walks B, then C, and clears
        // C's leader. The chain then runs from this unit to B to C and ends.
        for (CUnit* link = first; link != nullptr && visited.insert(link).second;) {
            CPlayerMotivation* player = FindPlayerMotivationOf(link);
            CUnit* next = player != nullptr ? player->GetLeaderUnit() : nullptr;
            if (next == unit) {
                player->m_Leader.Reset();
                break;
            }
            link = next;
        }
    }
    // Ends a walk in progress, since Update returns early in the walking modes and would not begin
    // to follow.
    if (brain.GetActionState() == BrainAction::Moving) {
        m_Mode = kIdle;
        brain.StopAction();
    }
    m_Leader = leader;
}

// ---- The party ----

void CPlayerMotivation::CollectParty(CUnitBrain& brain, std::vector<CUnit*>& list)
{
    list.clear();
    CUnit* unit = brain.GetUnit();
    if (unit == nullptr)
        return;
    list.push_back(unit);
    if (!unit->HasOwner())
        return;
    auto contains = [&](CUnit* u) { return std::find(list.begin(), list.end(), u) != list.end(); };
    // The contains test also ends the climb when the leaders form a loop.
    for (CUnit* leader = LeaderOf(unit); leader != nullptr && !contains(leader); leader = LeaderOf(leader))
        list.push_back(leader);
    std::vector<CUnit*> units;
    PlayerUnits(unit, units);
    // Passes repeat until one adds nobody, because a follower may be listed before its leader.
    // With units C, B where B follows A and C follows B, the first pass adds B, the second C, and
    // the third ends the loop.
    for (bool added = true; added;) {
        added = false;
        for (CUnit* other : units) {
            if (contains(other))
                continue;
            CUnit* leader = LeaderOf(other);
            if (leader != nullptr && contains(leader)) {
                list.push_back(other);
                added = true;
            }
        }
    }
}

// Adds the units that nearby units of the same player are attacking, so this unit joins their
// fights. Targets of the same owner are skipped, and a unit already in the list is not added
// twice.
void CPlayerMotivation::AddPartyAttackers(CUnitBrain& brain, std::vector<CUnit*>& list)
{
    CUnit* unit = brain.GetUnit();
    CAIMap* map = LoadedMapOf(brain.GetHalf());
    if (unit == nullptr || map == nullptr)
        return;
    std::vector<CUnit*> near;
    map->GetObjectGrid().FindUnitsInRadius(unit->m_LocalPosition, near, g_gameRules.playerCallForHelp);
    for (CUnit* member : near) {
        if (member == unit || member->GetOwnerPlayer() != unit->GetOwnerPlayer())
            continue;
        CUnitBrain* other = GetUnitBrain(member);
        if (other == nullptr || other->GetActionState() != BrainAction::Attacking)
            continue;
        CUnit* attacked = AsUnit(other->GetActionObject());
        if (attacked == nullptr || attacked->GetOwnerPlayer() == unit->GetOwnerPlayer())
            continue;
        if (std::find(list.begin(), list.end(), attacked) == list.end())
            list.push_back(attacked);
    }
}

// ---- The tick ----

void CPlayerMotivation::Update(CUnitBrain& brain)
{
    const bool danger = InDanger(brain);
    CUnit* unit = brain.GetUnit();
    // Only units that do not defend themselves call out, as AutoDefend handles the flag value 1.
    if (brain.GetAttentionTarget() != nullptr && unit->commandFlag != 1)
        brain.GetHalf()->PlayAck(kAttentionAck);
    const BrainAction action = brain.GetActionState();
    switch (m_Mode) {
    case kWalking:
        // Idle means the walk has ended. A plain walk returns in either case, so the unit does not
        // defend itself on the way.
        if (action == BrainAction::Idle) {
            m_Mode = kIdle;
            brain.StopAction();
        }
        return;
    case kWalkingTogether:
        if (m_MovePoint.z != 1.0f) {
            // Waiting: the walk starts under the tight limit, or at once in danger.
            if (danger || IsGroupTogether(brain, false)) {
                m_MovePoint.z = 1.0f;
                brain.SetActionState(BrainAction::Moving);
                // The route planned by the group order is walked as it is.
                brain.GetHalf()->OrderMoveTo(Vec(m_MovePoint.x, m_MovePoint.y, kNoPreview), false, false, kLimit);
            }
        } else {
            if (action == BrainAction::Idle) {
                m_Mode = kIdle;
                brain.StopAction();
                return;
            }
            // Walking: the unit halts when a follower falls outside the loose limit. Danger
            // overrides this and the walk goes on.
            if (!danger && !IsGroupTogether(brain, true)) {
                brain.GetHalf()->PlayAck(kWaitAck);
                m_MovePoint.z = 0.0f;
                brain.StopAction();
            }
        }
        if (m_Mode == kWalkingTogether)
            AutoDefend(brain);
        return;
    case kIdle:
        break;
    // Load takes the mode from the stream unchecked, so an unknown value ends here as idle.
    default:
        m_Mode = kIdle;
        brain.StopAction();
        return;
    }
    CMapObject* leader = m_Leader.Get();
    // The leader is gone, so following it must end before the state is read again below.
    if (leader == nullptr && action == BrainAction::Following)
        brain.StopAction();
    // Attacking without m_Target is a fight AutoDefend chose, so the choice is made anew each
    // tick. An attack ordered by the player has a target and falls through to the busy test.
    if (brain.GetActionState() == BrainAction::Attacking && !m_Target) {
        AutoDefend(brain);
        return;
    }
    const BrainAction now = brain.GetActionState();
    // Any other action runs to its end undisturbed; only idling and following a leader go on from
    // here.
    if (now != BrainAction::Idle && !(now == BrainAction::Following && leader != nullptr))
        return;
    if (leader == nullptr) {
        AutoDefend(brain);
        return;
    }
    if (!danger) {
        brain.SetActionState(BrainAction::Following);
        brain.SetActionObject(leader);
    }
    CPlayerMotivation* leaders = FindPlayerMotivationOf(AsUnit(leader));
    // While the leader is on a plain walk the unit keeps up with it and starts no fights.
    if (leaders != nullptr && leaders->GetMode() == kWalking)
        return;
    AutoDefend(brain);
}

void CPlayerMotivation::AutoDefend(CUnitBrain& brain)
{
    CUnit* unit = brain.GetUnit();
    if (unit->commandFlag != 1)
        return;
    // The player's last target comes first as long as it lives; if it cannot be attacked from
    // here, a threat is chosen below.
    if (m_Target && !m_Target->IsDead()) {
        SCombatChoice choice;
        choice.slot = -1;
        choice.target = m_Target.Get();
        // Only from where the unit stands: the defence does not walk after the player's old target.
        if (brain.GetCombatOptions().TryAttack(brain, choice, true)) {
            // The defence always strikes with the weapon.
            brain.OrderAttack(m_Target.Get());
            return;
        }
    }
    // A group walk looks for threats within swarmRadius of its destination. Otherwise the move
    // point is cleared and a radius of -1 is passed.
    CVector centre = m_MovePoint;
    float radius = g_gameRules.swarmRadius;
    if (m_Mode != kWalkingTogether) {
        m_MovePoint = Vec();
        centre = m_MovePoint;
        radius = -1.0f;
    }
    std::vector<CUnit*> threats;
    brain.GetPerception().CollectThreats(unit, threats, centre, radius);
    // Drops threats farther away than 1.1 times their own perception reach: with a reach of 20,
    // one at 22 stays and one at 23 goes. Height is ignored.
    std::erase_if(threats, [&](CUnit* t) {
        const float reach = PerceptionReach(GetSenseValues(*t));
        const float dx = t->m_LocalPosition.x - unit->m_LocalPosition.x;
        const float dy = t->m_LocalPosition.y - unit->m_LocalPosition.y;
        return std::sqrt(dx * dx + dy * dy) > 1.1f * reach;
    });
    // Added after the filter, so targets of the party count whatever their distance.
    AddPartyAttackers(brain, threats);
    unit->SetState(unit->GetState() | CUnit::kShortPaths);
    SCombatChoice choice;
    brain.GetCombatOptions().Choose(brain, choice, threats, unit->m_LocalPosition, false, false);
    // The state bit is meant for this one choice; a return added before this line would leave it
    // set.
    unit->SetState(unit->GetState() & ~CUnit::kShortPaths);
    CMapObject* target = choice.target;
    if (target == nullptr)
        return;
    // Outside danger the rest of the party drops walks and following, so that their own updates
    // can react to the fight. Members already attacking or using something are left alone.
    if (!InDanger(brain)) {
        std::vector<CUnit*> party;
        CollectParty(brain, party);
        for (CUnit* member : party) {
            CUnitBrain* other = member != unit ? GetUnitBrain(member) : nullptr;
            CPlayerMotivation* player = other != nullptr ? other->GetPlayerMotivation() : nullptr;
            if (player == nullptr || other->GetActionState() == BrainAction::Attacking ||
                other->GetActionState() == BrainAction::Using)
                continue;
            player->m_Mode = kIdle;
            other->StopAction();
        }
    }
    const SCombatChoice current = CCombatOptions::GetCurrentChoice(brain);
    // Ordering only on a change of target or slot keeps a running attack from being restarted
    // every tick.
    if (current.target != target || current.slot != choice.slot) {
        brain.OrderAttack(target);
    }
    // Marks the attack as self-chosen, which is what Update tests to come back here next tick.
    m_Target.Reset();
}

// ---- Save ----

bool CPlayerMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    const int32_t target = stream.ReadInt32();
    const int32_t leader = stream.ReadInt32();
    const CVector point = ReadSavedPoint(stream);
    const int32_t mode = stream.ReadInt32();
    const int32_t version = stream.GetVersion();
    if (stream.IsOk() && version >= kOldListFirstVersion && version <= kOldListLastVersion) {
        const int32_t count = stream.ReadInt32();
        // Each old reference takes 4 bytes, so a count of 10 needs 40 remaining; the 64-bit
        // product cannot overflow. The values are read only to move past them.
        if (!stream.IsOk() || count < 0 || stream.GetRemaining() < 4ll * count)
            return false;
        for (int32_t i = 0; i < count; ++i)
            stream.ReadInt32();
    }
    if (!stream.IsOk())
        return false;
    // Fields change only after every read has succeeded, so a short stream leaves the motivation
    // as constructed.
    m_Target = brain.FindObject(target);
    m_Leader = brain.FindObject(leader);
    m_MovePoint = point;
    m_Mode = mode;
    m_OrderFlag = 0;
    return true;
}

void CPlayerMotivation::Save(CDataStream& stream) const
{
    // Target, leader, point and mode must stay in the order Load reads them. The order flag is not
    // saved and loads as 0.
    stream.WriteInt32(m_Target.GetKey());
    stream.WriteInt32(m_Leader.GetKey());
    WriteSavedPoint(stream, m_MovePoint);
    stream.WriteInt32(m_Mode);
}
