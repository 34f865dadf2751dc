// The orders of a server unit: the issuing operations, which write only the next order, the start
// of the next order and the per-tick order step.
#include <cmath>
#include <cstring>

#include "ai/navigation/map/AIMap.h"
#include "core/math/IsaacRandom.h"
#include "world/objects/MapObjectManager.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// Orders pass through two slots: the issuing methods fill m_Next, and StartNextOrder moves it into
// m_Current through TakeNextOrder, then plans a route, a facing, a sequence or an action from it.
// StepOrder drives this: it first tries to start the waiting order, and only when that reports
// nothing under way does it change posture or carry on the current order. An order that ends with
// nothing waiting leaves Stop in m_Next, which brings the unit back to its standing sequence.
// m_MotionState ties the steps together, since a move or turn counts as over once it reads Idle.
constexpr int kRouteFoundAck = 1;
constexpr int kMoveModeAck = 9;
constexpr int kPosture4RefusedAck = 27;
// Bit 31 of an animation entry's selector word: the animation loops.
constexpr uint32_t kLoopedSelector = 0x80000000u;

float Distance2D(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// The fields of a Move differ from those of other orders: point[2] carries the search limit and
// not a height, param marks a group move, and word asks StartNextOrder for a route preview. The
// height of the given point only serves as a signal, where kNoPreview suppresses the preview.
void CUnitServer::OrderMoveTo(const CVector& point, bool run, bool groupMove, float limit)
{
    m_Next.Clear();
    m_Next.type = OrderType::Move;
    m_Next.point[0] = point.x;
    m_Next.point[1] = point.y;
    m_Next.point[2] = limit;
    m_Next.param = groupMove ? 1 : 0;
    m_Next.run = run ? 1 : 0;
    m_Next.word = 0;
    if (m_Unit == nullptr || !m_Unit->HasOwner() || point.z == CUnitOrder::kNoPreview)
        return;
    CServerUnitWorld* world = GetServerWorld();
    if (world != nullptr && world->IsPaused()) {
        // Nothing ticks while paused, so the player sees the route now; the unit itself does not
        // change until the order starts.
        CUnitPath planned;
        // The search fills a local path, so m_Path and the route being walked stay as they are.
        // With no loaded map, found stays false and the preview reports an unreachable goal.
        CAIMap* map = world->GetAIMap();
        bool found = false;
        if (map != nullptr && map->IsLoaded())
            found = map->FindPath(m_Unit, point, planned, limit, 0.0f);
        // Set by hand even after a failed search, because SendRoutePreview takes the goal from the
        // path.
        planned.target = point;
        SendRoutePreview(planned, found);
        return;
    }
    // Reached only when the world is not paused. The paused branch leaves word at 0, so the player
    // does not get the same preview again when the order starts.
    m_Next.word = 1;
}

void CUnitServer::OrderTurnTo(const CVector& point, int32_t value)
{
    m_Next.Clear();
    m_Next.type = OrderType::Turn;
    m_Next.point[0] = point.x;
    m_Next.point[1] = point.y;
    m_Next.point[2] = point.z;
    m_Next.word = value;
}

bool CUnitServer::OrderPlayAnimation(const char* name)
{
    if (m_Unit == nullptr || name == nullptr)
        return false;
    auto* manager = dynamic_cast<CMapObjectManager*>(m_Unit->GetManager());
    const uint8_t* entry = manager != nullptr ? manager->FindAnimationEntry(m_Unit->GetModelName().c_str(), name) : nullptr;
    return OrderPlayAnimationEntry(entry);
}

// The entry must hold at least 24 bytes: the index is read at offset 16 and the selector at 20, by
// memcpy, so the pointer needs no alignment. Only the low byte of the index is kept, since a
// sequence step stores it as a uint8_t; 0x105 becomes 5. A null entry returns false and leaves
// m_Next untouched, so a failed name lookup does not disturb a waiting order.
bool CUnitServer::OrderPlayAnimationEntry(const uint8_t* entry)
{
    if (m_Unit == nullptr || entry == nullptr)
        return false;
    uint32_t selector = 0;
    int32_t index = 0;
    std::memcpy(&index, entry + 16, 4);
    std::memcpy(&selector, entry + 20, 4);
    m_Next.Clear();
    m_Next.type = (selector & kLoopedSelector) ? OrderType::LoopedAnimation : OrderType::Animation;
    m_Next.word = index & 0xFF;
    return true;
}

void CUnitServer::OrderUseSelf(int32_t code)
{
    m_Next.Clear();
    m_Next.type = OrderType::UseSelf;
    m_Next.param = code;
}

void CUnitServer::OrderPosture4()
{
    if (m_Current.type == OrderType::Posture4)
        return;
    m_Next.Clear();
    m_Next.type = OrderType::Posture4;
}

// A unit already stopping keeps whatever waits in m_Next, and a waiting named animation is spared
// too. Callers that need the Stop written regardless of the running order clear m_Current first,
// as FinishOrder and ResetOrders do.
void CUnitServer::CancelOrder()
{
    if (m_Current.type == OrderType::Stop || m_Next.IsNamedAnimation())
        return;
    m_Next.Clear();
    m_Next.type = OrderType::Stop;
}

// Needs a valid m_Unit. m_Current is cleared before CancelOrder, which would otherwise return
// early for a unit whose current order is Stop and leave the waiting order in place.
void CUnitServer::ResetOrders()
{
    m_Current.Clear();
    CancelOrder();
    ReadPosture();
    m_Path.Clear();
    StopFacing();
    SetMoving(false);
    m_MotionState = MotionState::Idle;
    m_Unit->UpdateMetrics();
    m_WantedWeapon = 0;
    if (m_Unit->currentWeapon != 0)
        SelectWeapon(0);
    // The state was set to Idle above, so the sequence is played unless one of the calls in
    // between has already left the unit Standing.
    if (m_MotionState != MotionState::Standing)
        PlayStandingSequence();
    StopFacing();
    m_MotionState = MotionState::Standing;
}

void CUnitServer::BeginScriptedControl()
{
    m_MotionState = MotionState::Idle;
    m_Unit->UpdateMetrics();
    // A unit taken over mid-cast loses its glow, and its plan can no longer land.
    RemoveCastEffect();
    m_Plan.Clear();
    StopFacing();
    SetMoving(false);
    m_Current.Clear();
    m_Next.Clear();
    // Written directly and not through CancelOrder, which would spare a waiting named animation.
    // With the motion state Idle, starting this Stop plays the standing sequence.
    m_Next.type = OrderType::Stop;
}

void CUnitServer::SetMoveMode(int32_t mode)
{
    m_Unit->wantedMovementMode = mode;
    m_Unit->SetChanged(CUnit::kChannelModes);
    m_IdleCount = 0;
    // The acknowledgement is held back when the posture cannot be taken, and for mode 3 also when
    // the unit has a movement limit. The wanted mode is recorded in either case.
    if (CanTakePosture(mode) && !(mode == 3 && m_Params.GetMovementLimit(true) != 0))
        PlayAck(kMoveModeAck);
    // Only the running order loses its run flag. A waiting order keeps its own, and TakeNextOrder
    // may ask for mode 2 again when it starts.
    if (mode != 2 && mode != 3)
        m_Current.run = 0;
}

void CUnitServer::RequestWeapon(int32_t slot)
{
    m_WantedWeapon = slot;
    m_IdleCount = 0;
}

// The running move wins over a waiting one. The height is returned as zero because point[2] of a
// Move holds its search limit.
bool CUnitServer::GetMoveTarget(CVector& out) const
{
    const CUnitOrder* order = m_Current.type == OrderType::Move ? &m_Current
                              : m_Next.type == OrderType::Move  ? &m_Next
                                                                : nullptr;
    if (order == nullptr)
        return false;
    out = {order->point[0], order->point[1], 0.0f};
    return true;
}

void CUnitServer::SendRoutePreview(const CUnitPath& path, bool found)
{
    CUnitPlayerLink* link = GetPlayerLink();
    // Without a player link, or under script control, neither the preview nor an acknowledgement
    // goes out. A unit with a leader still sends its preview but plays no acknowledgement.
    if (link == nullptr || (m_Brain && m_Brain->GetState() == CUnitBrainLink::kScriptControlled))
        return;
    const bool led = m_Brain && m_Brain->GetLeader() != nullptr;
    const CVector goal = path.target;
    if (!found) {
        link->SendRoutePreview(m_Unit, {}, goal, RouteKind::None, 1, kNoEstimate);
        if (!led)
            PlayAck(kUnreachableAck);
        return;
    }
    // The whole remaining route, walkable at full speed: the stretches past the first are not yet
    // weighted.
    CPathGoal preview;
    path.CopyTo(preview);
    const CRouteList& cells = preview.cells;
    const float d = Distance2D(m_Unit->m_LocalPosition, goal);
    // Starting from the full distance makes an empty route count as not reaching the goal.
    float e = d;
    if (!cells.empty()) {
        // Cells are half a world unit; the last one's centre, in world units.
        const CVector last{(static_cast<float>(cells.back().x) + 0.5f) * 0.5f,
                           (static_cast<float>(cells.back().y) + 0.5f) * 0.5f, 0.0f};
        e = Distance2D(last, goal);
    }
    // The route reaches the goal when the gap left at its last cell is under a tenth of the
    // straight distance; squares spare the division. For a goal 10 units away and a gap of 0.8,
    // 0.64 is below 1.0, so it reaches; a gap of 2 gives 4 and does not.
    const bool reaches = e * e < 0.01f * d * d;
    link->SendRoutePreview(m_Unit, cells, goal, RouteKind::Move, reaches ? 0 : 1, kNoEstimate);
    if (!led)
        PlayAck(reaches ? kRouteFoundAck : kUnreachableAck);
}

CUnitActionRules* CUnitServer::GetActionRules() const
{
    CServerUnitWorld* world = GetServerWorld();
    return world != nullptr ? world->GetActionRules() : nullptr;
}

void CUnitServer::TakeNextOrder()
{
    m_Current = m_Next;
    m_Next.Clear();
    // A running order asks for mode 2 unless the unit already has it. An action keeps its pace
    // only if the rules exist and say it can act from here; a move has no such exception.
    if (m_Current.run && m_Posture.mode != 2) {
        // An action that can start from here keeps its pace.
        CUnitActionRules* rules = m_Current.IsAction() ? GetActionRules() : nullptr;
        if (rules == nullptr || !rules->CanActHere(*this))
            m_Unit->wantedMovementMode = 2;
    }
    ReadPosture();
}

bool CUnitServer::StartActionOrder()
{
    // Read before TakeNextOrder, which clears m_Next.
    const bool self = m_Next.type == OrderType::UseSelf;
    TakeNextOrder();
    m_OrderFinished = 0;
    m_RouteFailed = 0;
    CUnitActionRules* rules = GetActionRules();
    if (rules == nullptr) {
        // Nothing here carries actions out: the order ends at once.
        FinishOrder();
        return false;
    }
    if (self)
        rules->BeginSelfUse(*this);
    else
        rules->BeginAction(*this);
    return true;
}

void CUnitServer::PlayStandingSequence()
{
    CUnitSequence standing = GetStandingSequence();
    if (!(standing == m_Sequence)) {
        // Only a unit with an empty sequence and a start tick of -1 has its start moved back,
        // which spreads the phase of units that begin standing together. At tick 1000 with a
        // remainder of 20, the sequence starts at 980. A sequence equal to the one playing is not
        // restarted.
        if (m_Sequence.Empty() && m_Sequence.startTick == -1)
            standing.startTick = Now() - static_cast<int32_t>(GetIsaacRandom().Next() % 51);
        PlaySequence(standing);
    }
}

// An order already waiting is kept and started within this call; Stop is only filled in when the
// slot is empty. m_Current has to be cleared first so that CancelOrder does not return early.
void CUnitServer::FinishOrder()
{
    m_OrderFinished = 1;
    m_Current.Clear();
    if (m_Next.type == OrderType::None)
        CancelOrder();
    StartNextOrder();
}

// True tells StepOrder that something has begun and the rest of the tick is to be left alone.
// False covers an empty slot, a Stop and an order that ended as it started, after which StepOrder
// goes on with the posture and m_Current.
bool CUnitServer::StartNextOrder()
{
    if (m_Next.type == OrderType::None)
        return false;
    // Any order but Posture4 must first leave mode 4. While ChangePosture reports a change, the
    // order stays untaken in m_Next and is tried again at a later step.
    if (m_Next.type != OrderType::Posture4 && m_Posture.mode == 4) {
        m_WantedPosture.mode = 2;
        m_Unit->wantedMovementMode = 2;
        if (ChangePosture())
            return true;
    }
    switch (m_Next.type) {
    case OrderType::Stop:
        TakeNextOrder();
        if (m_MotionState != MotionState::Standing) {
            PlayStandingSequence();
            StopFacing();
            m_MotionState = MotionState::Standing;
        }
        return false;
    case OrderType::Move: {
        TakeNextOrder();
        m_IdleCount = 0;
        m_OrderFinished = 0;
        if (ChangePosture())
            return true;
        const CVector point{m_Current.point[0], m_Current.point[1], m_Unit->m_LocalPosition.z};
        const float dx = point.x - m_Unit->m_LocalPosition.x;
        const float dy = point.y - m_Unit->m_LocalPosition.y;
        // The squared distance is compared, so a goal nearer than about 0.14 units ends the move
        // at once. Offsets of 0.1 and 0.08 give 0.0164 and finish without a search.
        if (dx * dx + dy * dy < 0.02f) {
            FinishOrder();
            return false;
        }
        CServerUnitWorld* world = GetServerWorld();
        CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
        std::vector<CUnit*> removed;
        if (map != nullptr && map->IsLoaded()) {
            // Units moving with this one, and those it leads, do not block its search, however far
            // off they stand: the route may pass them anywhere.
            CAIObjectGrid& grid = map->GetObjectGrid();
            // The units are gathered before any is removed, so that the block lists do not change
            // while they are being walked.
            std::vector<CUnit*> all;
            for (int by = 0; by < grid.GetBlocksPerColumn(); ++by)
                for (int bx = 0; bx < grid.GetBlocksPerRow(); ++bx)
                    if (const std::vector<CMapObject*>* units = grid.GetBlockUnits(bx, by))
                        for (CMapObject* object : *units)
                            all.push_back(static_cast<CUnit*>(object));
            // Every unit of the zone is asked at each move that starts: the cheap questions first,
            // the half by the unit's own flag rather than a checked cast.
            for (CUnit* other : all) {
                if (other == m_Unit || !other->IsServerUnit())
                    continue;
                auto* half = static_cast<CUnitServer*>(other->GetHalf());
                // In a group move, any other server unit with a Move in either slot counts as
                // moving along, so units whose order has not started yet are covered too.
                const bool moving = m_Current.param != 0 && (half->m_Current.type == OrderType::Move ||
                                                             half->m_Next.type == OrderType::Move);
                if ((moving || (half->m_Brain && half->m_Brain->GetLeader() == m_Unit)) &&
                    map->GetObjectGrid().Remove(other))
                    removed.push_back(other);
            }
        }
        const bool found = PlanRoute(point, m_Current.point[2]);
        // The grid must be whole again before any of the returns below. Only units whose Remove
        // succeeded are listed, and the list is filled only when a map exists.
        for (CUnit* other : removed)
            map->GetObjectGrid().Insert(other);
        if (m_Current.word != 0) {
            m_Current.word = 0;
            if (found || Distance2D(point, m_Unit->m_LocalPosition) >= std::sqrt(0.001f))
                SendRoutePreview(m_Path, found);
        }
        if (found)
            return true;
        FinishOrder();
        return false;
    }
    case OrderType::Turn: {
        TakeNextOrder();
        m_IdleCount = 0;
        const CVector direction{m_Current.point[0] - m_Unit->m_LocalPosition.x,
                                m_Current.point[1] - m_Unit->m_LocalPosition.y, 0.0f};
        m_Path.BeginFacing(Now(), m_Unit, direction, m_Current.word);
        m_Unit->RestartMotion();
        // The unit turns in the stance of its posture.
        PlayStandingSequence();
        // StepOrder keeps the turn as the current order until this state becomes Idle.
        m_MotionState = MotionState::Turning;
        return true;
    }
    case OrderType::Animation:
    case OrderType::LoopedAnimation: {
        const bool looped = m_Next.type == OrderType::LoopedAnimation;
        TakeNextOrder();
        m_IdleCount = 0;
        CUnitSequence sequence;
        const uint8_t* entry = m_Unit->GetAnimationEntryAt(m_Current.word);
        sequence.Append(static_cast<uint8_t>(m_Current.word), looped ? -1 : EntryLength(entry));
        if (looped)
            PlayLooped(sequence);
        else
            PlayOneShot(sequence);
        return true;
    }
    case OrderType::Posture4:
        // With mode 4 already held, the order becomes Stop and the method runs again; the check at
        // its top then asks for mode 2.
        if (m_Posture.mode == 4) {
            m_Next.type = OrderType::Stop;
            return StartNextOrder();
        }
        m_WantedPosture.mode = 4;
        m_Unit->wantedMovementMode = 4;
        if (ChangePosture())
            return true;
        PlayAck(kPosture4RefusedAck);
        m_Next.Clear();
        m_Current.Clear();
        CancelOrder();
        return false;
    case OrderType::Attack:
    case OrderType::UseAt:
    case OrderType::Use:
    case OrderType::Interact:
    case OrderType::UseSelf:
        return StartActionOrder();
    default:
        return false;
    }
}

void CUnitServer::StepOrder()
{
    if (StartNextOrder()) {
        m_IdleCount = 0;
        return;
    }
    ReadPosture();
    // While the posture is changing, the current order is not advanced.
    if (ChangePosture())
        return;
    switch (m_Current.type) {
    case OrderType::Move:
    case OrderType::Turn:
        if (m_MotionState != MotionState::Idle)
            return;
        // The failure is announced only by a unit without a leader. Either way the order then
        // gives way to Stop, or to a waiting named animation.
        if (m_RouteFailed) {
            m_OrderFinished = 1;
            if (!(m_Brain && m_Brain->GetLeader() != nullptr))
                PlayAck(kUnreachableAck);
        }
        if (m_Current.type != OrderType::Stop && !m_Next.IsNamedAnimation()) {
            m_Next.Clear();
            m_Next.type = OrderType::Stop;
        }
        StartNextOrder();
        return;
    case OrderType::Attack:
    case OrderType::UseAt:
    case OrderType::Use:
    case OrderType::Interact:
        if (CUnitActionRules* rules = GetActionRules())
            rules->StepAction(*this);
        return;
    case OrderType::Animation:
        if (!m_Next.IsNamedAnimation()) {
            m_Next.Clear();
            m_Next.type = OrderType::Stop;
        }
        StartNextOrder();
        return;
    // A looped animation ends up here and so lasts until another order starts, unlike the one-shot
    // above, which gives way to Stop. UseSelf is not stepped here either.
    default:
        return;
    }
}
