// The motion state machine of a server unit: animation sequences timed in world ticks, postures and
// their changes, running, route planning and the walk along a route of the AI's path finder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/navigation/map/AIMap.h"
#include "core/math/Quaternion.h"
#include "runtime/GameRules.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

namespace {

// Numbers handed to PlayAck: the first when a new posture does not fit the ground, the others when
// a wish to run is refused or the mana for it runs out.
constexpr int kPostureRefusedAck = 13;
constexpr int kOverloadedAck = 20;
constexpr int kLegsHurtAck = 21;
constexpr int kExhaustedAck = 29;
// Running stops after the AI map refused it this many ticks.
constexpr int32_t kRunBlockedTicks = 5;
// The share of maxMana that one charged tick of running costs, 1/150. A pool of 150 loses 1 per
// tick, so a full pool without refill lasts about 150 ticks whatever its size.
constexpr float kRunManaShare = 0.006666666666666666f;
// The game type under which running is free.
constexpr int32_t kFreeRunningGame = 3;
// How far past the edge of a unit's stamp a walker going round it must be before it counts again.
constexpr float kPassedMargin = 0.5f;

// Flag words of the animation database.
constexpr uint32_t kStandingFlags = 0x80580000u;
constexpr uint32_t kWalkFlags = 0x140000u;
constexpr uint32_t kRunFlags = 0x100000u;
constexpr uint32_t kHurtWalkFlags = 0x940000u;
constexpr uint32_t kBadlyHurtWalkFlags = 0x540000u;
constexpr uint32_t kTransitionFlags = 0x240000u;
constexpr uint32_t kWalkEntryBit = 0x80000000u;
constexpr uint32_t kStartWalkBit = 0x40000000u;


// The orientation whose forward axis (the negated Y axis) points along the direction.
void FaceAlong(CUnit& unit, float dx, float dy)
{
    // A zero direction has no angle, yet atan2 would still return one and turn the unit. The old
    // orientation is kept instead.
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Turning the forward axis (0, -1) by an angle a gives (sin a, -cos a), hence the swapped and
    // negated arguments. Direction (1, 0) gives a quarter turn, which carries (0, -1) to (1, 0).
    CQuaternion::SetAngleAxis(unit.m_LocalOrientation, std::atan2(dx, -dy), {0.0f, 0.0f, 1.0f});
}

} // namespace

// Converts a frame field of an animation entry to world ticks by dividing it by the unit's speed
// factor for that entry. A factor of zero or less counts as 1, and the fraction is cut off: 25
// frames at factor 2 last 12 ticks.
int32_t CUnitServer::EntryTicks(const uint8_t* entry, int frameField) const
{
    if (entry == nullptr || m_Unit == nullptr)
        return 0;
    const float speed = m_Unit->GetAnimationSpeedFactor(entry);
    return static_cast<int32_t>(static_cast<float>(AnimationEntryInt(entry, frameField)) / (speed > 0.0f ? speed : 1.0f));
}

int32_t CUnitServer::EntryLength(const uint8_t* entry) const
{
    return EntryTicks(entry, kFrameCountAt);
}

// --- Sequences --------------------------------------------------------------------------------

void CUnitServer::ApplyFirstStep()
{
    if (m_Sequence.Empty())
        return;
    const CSequenceStep& first = m_Sequence.steps.front();
    // A step with neither an entry nor a follow-up changes nothing on the unit, so the animation
    // already shown goes on.
    if (first.entry == CSequenceStep::kNone && first.followUp == CSequenceStep::kNone)
        return;
    m_Unit->SetAnimationState(first.entry, first.followUp, m_Sequence.startTick, first.mark);
}

// Drops the steps whose time has run out by now; one call may pass several. startTick always
// belongs to the first remaining step. With start 100 and durations 10 and 20, a call at 115 drops
// the first step, moves the start to 110 and keeps the second until 130.
void CUnitServer::AdvanceSequence(int32_t now)
{
    bool changed = false;
    while (!m_Sequence.Empty()) {
        CSequenceStep& first = m_Sequence.steps.front();
        // A duration of -1 marks an open step, which stays until another sequence replaces it.
        if (first.duration == -1 || m_Sequence.startTick + first.duration > now)
            break;
        const int32_t end = m_Sequence.startTick + first.duration;
        if (m_Sequence.steps.size() > 1) {
            CSequenceStep& second = m_Sequence.steps[1];
            if (second.entry == CSequenceStep::kNone && second.followUp == CSequenceStep::kNone) {
                // A step without an entry continues the animation before it.
                second.entry = first.entry;
                second.followUp = first.followUp;
                // The start tick stays where it was, so the second step's time must include the
                // first's. Start 100 with durations 10 and 5 becomes one step of 15 that ends at
                // 115.
                second.duration = second.duration == -1 ? -1 : second.duration + first.duration;
                // In mode 1 the start also moves by the ticks passed since the old end, at most by
                // the first step's duration. With the end at 110 and now at 112, a start of 100
                // becomes 102.
                if (second.mode == 1) {
                    const int32_t overshoot = std::min(now - end, first.duration);
                    m_Sequence.startTick += overshoot > 0 ? overshoot : 0;
                }
            } else {
                m_Sequence.startTick = end;
            }
        } else {
            m_Sequence.startTick = end;
        }
        // The erase invalidates the references to both steps, so whatever is needed from them has
        // to be read before it.
        m_Sequence.steps.erase(m_Sequence.steps.begin());
        changed = true;
    }
    // The unit is told once after the loop, so steps that were passed over in the same call are
    // never shown. When the list has run empty, the last animation state stays on the unit.
    if (changed)
        ApplyFirstStep();
}

void CUnitServer::PlaySequence(const CUnitSequence& sequence)
{
    const int32_t now = Now();
    // Playing erases steps and alters times, so it works on a copy. The cached standing and walk
    // sequences, which are handed in by reference, stay whole.
    m_Sequence = sequence;
    // A start of -1 means from now on. A start in the past is allowed as well: the AdvanceSequence
    // below drops the steps that are already over.
    if (m_Sequence.startTick == -1)
        m_Sequence.startTick = now;
    ApplyFirstStep();
    AdvanceSequence(now);
}

// The state lasts until the steps have run out; StepMotion then sees the empty sequence and makes
// the unit idle. A sequence that ends in an open step would never leave this state by itself.
void CUnitServer::PlayOneShot(const CUnitSequence& sequence)
{
    PlaySequence(sequence);
    SetMotionState(MotionState::OneShot);
}

// Unlike a one-shot, this state does not watch for the end of its sequence. StepMotion treats it
// like standing, so reactions may interrupt it and the weapon may be switched.
void CUnitServer::PlayLooped(const CUnitSequence& sequence)
{
    PlaySequence(sequence);
    SetMotionState(MotionState::Looped);
}

// Called once per held tick. Moving the start and end times along with the clock keeps the time
// that is left unchanged, so after the hold everything goes on where it stopped. The sequence now
// playing is not moved here, because under m_HoldAction it keeps running.
void CUnitServer::ShiftAllTimes()
{
    m_Path.goal.ShiftTimes(1);
    m_Unit->SetChanged(CUnit::kChannelGoal);
    // The -1 that stands for an unset start must survive; adding to it would turn it into tick 0,
    // a real and long past time.
    if (m_NextSequence.startTick != -1)
        m_NextSequence.startTick += 1;
    // A held swing or cast starts and lands that much later (an empty plan has no ticks to move).
    if (m_Plan.hitTick != 0) {
        m_Plan.startTick += 1;
        m_Plan.hitTick += 1;
    }
}

// Carries out the hold flags that StepMotion sets, so it has to see them from the same tick.
// m_HoldAll freezes the walk, the plan and the picture; m_HoldAction freezes the walk and the plan
// while the current sequence plays on.
void CUnitServer::StepAnimation()
{
    if (m_HoldAll) {
        m_Unit->SetMotionHeld(1);
        m_Unit->SetAnimMode(1);
        ShiftAllTimes();
        // The sequence and the unit's own animation start move together here, otherwise steps
        // would expire while the picture stands still.
        if (m_Sequence.startTick != -1)
            m_Sequence.startTick += 1;
        m_Unit->animStartTick += 1;
        m_Unit->SetChanged(CUnit::kChannelAnimation);
        return;
    }
    if (m_HoldAction) {
        ShiftAllTimes();
        m_Unit->SetMotionHeld(1);
    } else {
        m_Unit->SetMotionHeld(0);
    }
    AdvanceSequence(Now());
    if (m_Sequence.Empty()) {
        m_Unit->SetAnimMode(0);
        return;
    }
    CSequenceStep& first = m_Sequence.steps.front();
    if (first.mode == 1) {
        // A held frame keeps its end tick while the frame stays.
        m_Sequence.startTick += 1;
        // Start up by one and duration down by one cancel out: start 100 with duration 10 becomes
        // 101 with 9, and the end stays 110. An open step keeps its -1.
        if (first.duration > 0)
            first.duration -= 1;
    }
    m_Unit->SetAnimMode(first.mode);
}

void CUnitServer::SetMotionState(MotionState state)
{
    m_MotionState = state;
    // Entering an action leaves early, because the cast glow removed below may belong to the
    // action that is just beginning. It also marks the unit busy for the next 10 ticks.
    if (state == MotionState::Action) {
        m_BusyUntil = Now() + 10;
        return;
    }
    m_Unit->UpdateMetrics();
    // Whatever ends or interrupts a cast takes its glow away.
    RemoveCastEffect();
}

// Replaces the route by a goal that stands at the present spot and looks the present way. This
// clears the whole path, so a caller that still needs something from m_Path must save it first, as
// StopRoute does with the target.
void CUnitServer::StopFacing()
{
    CVector facing;
    CQuaternion::GetAxisY(m_Unit->m_LocalOrientation, facing);
    const PathGoalType before = m_Path.goal.type;
    const int32_t startBefore = m_Path.goal.startTick;
    m_Path.Clear();
    m_Path.BeginHere(m_Unit);
    // The forward axis is the negated Y axis, so the Y axis read from the orientation is turned
    // round before it becomes the facing.
    m_Path.goal.Set(m_Unit->m_LocalPosition, facing.Negated(), Now());
    // Motion restarts only if the goal's type or start tick really changed, so a repeated stop
    // that yields the same goal does not begin again.
    if (before != m_Path.goal.type || startBefore != m_Path.goal.startTick)
        m_Unit->RestartMotion();
    SetMoving(false);
    m_Unit->SetChanged(CUnit::kChannelMotionFlags);
}

// --- Sequence builders ------------------------------------------------------------------------

int32_t CUnitServer::PostureBits(const CPosture& posture) const
{
    // There is no case for mode 3, because ReadPosture splits it into mode 2 plus the run flag. A
    // human in mode 2 without stance adds no bits.
    switch (posture.mode) {
    case 0:
        return 0x30000;
    case 1:
        return 0x20000;
    case 2:
        return m_Unit->GetType() == CUnit::kHumanKind && !posture.stance ? 0 : 0x10000;
    case 4:
        return 0x8000;
    default:
        return 0;
    }
}

const CUnitSequence& CUnitServer::GetStandingSequence()
{
    const uint32_t flags = kStandingFlags | static_cast<uint32_t>(PostureBits(m_Posture));
    if (m_StandingCache.flags != flags) {
        m_StandingCache.flags = flags;
        m_StandingCache.sequence.Clear();
        // The step has no entry of its own, only a follow-up, and stays open. The unit therefore
        // goes straight to the resting animation and keeps it.
        m_StandingCache.sequence.Append(CSequenceStep::kNone, -1);
        const uint8_t* entry = m_Unit->FindAnimation(flags, true);
        uint8_t followUp = entry != nullptr ? AnimationEntryIndex(entry) : CSequenceStep::kNone;
        if (m_Posture.mode == 2 && !m_Posture.stance)
            followUp = CSequenceStep::kWeaponStance;
        m_StandingCache.sequence.steps.back().followUp = followUp;
    }
    return m_StandingCache.sequence;
}

// Builds the walk as an optional starting step followed by an open looping step, and keeps it
// until the flag word changes. Posture, leg damage and weapon all go into that word, so a change
// in one of them leads to a new lookup on the next call. A running unit does not limp.
const CUnitSequence& CUnitServer::GetWalkSequence()
{
    uint32_t walk = m_Posture.run ? kRunFlags : kWalkFlags;
    if (!m_Posture.run && m_Unit->GetType() == CUnit::kHumanKind) {
        // Humans with hurt legs limp, the worse hurt the more.
        if (m_Params.legFactor <= g_gameRules.damageLevel2Value)
            walk = kBadlyHurtWalkFlags;
        else if (m_Params.legFactor <= g_gameRules.damageLevel1Value)
            walk = kHurtWalkFlags;
    }
    // The weapon bit as every action's word carries it: a database with walks for the weapon in
    // hand keeps it shown on the way, one without falls back to the plain walk.
    const uint32_t flags = walk | static_cast<uint32_t>(PostureBits(m_Posture)) | GetWeaponBit();
    if (m_WalkCache.flags != flags) {
        m_WalkCache.flags = flags;
        CUnitSequence& sequence = m_WalkCache.sequence;
        sequence.Clear();
        if (m_Unit->GetType() == CUnit::kHumanKind) {
            // The start animation is optional: without an entry for it the sequence consists of
            // the loop alone.
            if (const uint8_t* start = m_Unit->FindAnimation(flags | kStartWalkBit, false))
                sequence.Append(AnimationEntryIndex(start), EntryLength(start));
        }
        sequence.Append(CSequenceStep::kNone, -1);
        const uint8_t* entry = m_Unit->FindAnimation(flags | kWalkEntryBit, true);
        sequence.steps.back().followUp = entry != nullptr ? AnimationEntryIndex(entry) : CSequenceStep::kNone;
        sequence.SetMode(2);
    }
    return m_WalkCache.sequence;
}

// Returns the animation that leads from one posture to another, or an empty sequence if none
// applies or the database has none. ChangePosture then switches without a transition. Units that
// are not human get one only into or out of mode 4.
CUnitSequence CUnitServer::BuildTransitionSequence(const CPosture& from, const CPosture& to)
{
    CUnitSequence sequence;
    if (m_Unit->GetType() != CUnit::kHumanKind && from.mode != 4 && to.mode != 4)
        return sequence;
    // The stance makes a difference only within mode 2; between other equal modes there is nothing
    // to play.
    if (from.mode == to.mode && (from.mode != 2 || from.stance == to.stance))
        return sequence;
    uint32_t target = 0;
    switch (to.mode) {
    case 0:
        target = 0x1000000;
        break;
    case 1:
        target = 0xC00000;
        break;
    case 2:
        target = to.stance || m_Unit->GetType() != CUnit::kHumanKind ? 0x800000 : 0x400000;
        break;
    case 4:
        target = 0x1400000;
        break;
    default:
        break;
    }
    // The word joins the posture to reach with the bits of the one being left. A human going from
    // mode 2 with stance to mode 1 looks up 0x240000 | 0xC00000 | 0x10000 = 0xE50000.
    const uint8_t* entry = m_Unit->FindAnimation(kTransitionFlags | target | static_cast<uint32_t>(PostureBits(from)), false);
    if (entry != nullptr)
        sequence.Append(AnimationEntryIndex(entry), EntryLength(entry));
    return sequence;
}

// --- Postures and running ---------------------------------------------------------------------

void CUnitServer::ReadPosture()
{
    // An attack order demands the stance, and an owned unit loses it with other orders. A unit
    // without an owner keeps the stance it last wanted.
    const bool owned = m_Unit->HasOwner();
    if (m_Current.type == OrderType::Attack)
        m_WantedPosture.stance = 1;
    else if (owned)
        m_WantedPosture.stance = 0;
    // The unit stores running as movement mode 3. Here it is split into mode 2 and a run flag, so
    // the rest of the code can compare postures without regard to running.
    m_Posture.mode = m_Unit->movementMode == 3 ? 2 : m_Unit->movementMode;
    m_Posture.run = m_Unit->movementMode == 3 ? 1 : 0;
    const int32_t wanted = m_Unit->wantedMovementMode;
    m_WantedPosture.mode = wanted == 3 ? 2 : wanted;
    m_WantedPosture.run = wanted == 3 ? kRunBit : 0;
    // The order's wish to run has its own bit beside the player's. ChangePosture writes only
    // kRunBit back to the unit, so a run asked for by an order does not become the unit's lasting
    // setting.
    if (m_Current.run && m_Posture.mode == 2)
        m_WantedPosture.run |= kOrderRunBit;
    if (!owned && m_WantedPosture.stance)
        m_WantedPosture.run |= kRunBit;
}

bool CUnitServer::CanTakePosture(int32_t mode)
{
    // Running takes the same posture as mode 2, so both get the same answer.
    if (mode == 3)
        mode = 2;
    if (mode == m_Posture.mode)
        return true;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    if (map == nullptr || !map->IsLoaded())
        return true;
    // The stamp leaves the grid before the trial, since the metrics change under it and the unit
    // must not collide with itself. The result tells whether it was there, so a unit outside the
    // grid is not put in at the end.
    const bool inGrid = map->GetObjectGrid().Remove(m_Unit);
    const int32_t oldMode = m_Unit->movementMode;
    m_Unit->movementMode = mode;
    m_Unit->UpdateMetrics();
    const bool fits = map->IsUnitPassable(m_Unit);
    // The old mode and metrics come back before the stamp returns to the grid; this method only
    // asks and leaves the posture as it was.
    m_Unit->movementMode = oldMode;
    m_Unit->UpdateMetrics();
    if (inGrid)
        map->GetObjectGrid().Insert(m_Unit);
    return fits;
}

bool CUnitServer::ChangePosture()
{
    // Returns true only if the posture changed. The run flag is not compared, because starting and
    // stopping a run is the work of ManageRunning.
    if (m_Posture.mode == m_WantedPosture.mode && m_Posture.stance == m_WantedPosture.stance)
        return false;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    const bool hasMap = map != nullptr && map->IsLoaded();
    const bool inGrid = hasMap && map->GetObjectGrid().Remove(m_Unit);
    // A unit that did not fit even before may change anyway; otherwise one that is already stuck
    // could not leave its posture.
    const bool fittedBefore = !hasMap || map->IsUnitPassable(m_Unit);
    const CPosture old = m_Posture;
    const int32_t oldMode = m_Unit->movementMode;
    m_Posture.mode = m_WantedPosture.mode;
    m_Posture.stance = m_WantedPosture.stance;
    m_Unit->movementMode = m_Posture.mode == 2 && m_Posture.run ? 3 : m_Posture.mode;
    m_Unit->UpdateMetrics();
    bool fits = true;
    // A change of stance alone is not tested against the map, only a change of mode.
    if (old.mode != m_Posture.mode && hasMap)
        fits = map->IsUnitPassable(m_Unit) || !fittedBefore;
    if (fits) {
        if (inGrid)
            map->GetObjectGrid().Insert(m_Unit);
        m_Unit->SetChanged(CUnit::kChannelModes);
        // The route was planned for the old posture, so the walk ends here. The order put into
        // m_Next below can then start afresh.
        if (m_MotionState == MotionState::Walking && old.mode != m_Posture.mode) {
            StopFacing();
            SetMotionState(MotionState::Idle);
        }
        if (m_Current.type != OrderType::Attack) {
            CUnitSequence transition = BuildTransitionSequence(old, m_Posture);
            if (!transition.Empty()) {
                StopFacing();
                PlayOneShot(transition);
            }
        }
        m_Unit->UpdateMetrics();
        if (m_Next.type == OrderType::None)
            m_Next = m_Current; // the interrupted order starts again after the change
        return true;
    }
    m_Posture = old;
    m_Unit->movementMode = oldMode;
    // The refused wish is given up, here and in the unit's wantedMovementMode below. ReadPosture
    // reads that field, so leaving it would bring the same refusal back.
    m_WantedPosture = m_Posture;
    if (m_Posture.mode != 2)
        m_WantedPosture.run = 0;
    m_Unit->wantedMovementMode = (m_WantedPosture.run & kRunBit) ? 3 : m_WantedPosture.mode;
    m_Unit->UpdateMetrics();
    if (inGrid)
        map->GetObjectGrid().Insert(m_Unit);
    PlayAck(kPostureRefusedAck);
    return false;
}

// Withdraws only the wish to run. The posture still says running until the next ManageRunning sees
// the missing wish and takes the unit back to its walking mode.
void CUnitServer::StopRunning(bool ack)
{
    if (ack)
        PlayAck(kExhaustedAck);
    m_Current.run = 0;
    m_WantedPosture.run = 0;
    m_Unit->wantedMovementMode = m_WantedPosture.mode;
    m_Unit->SetChanged(CUnit::kChannelModes);
}

void CUnitServer::ManageRunning()
{
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    const int limit = m_Params.GetMovementLimit(true);
    if (limit != 0 && m_WantedPosture.run) {
        PlayAck(limit == 1 ? kLegsHurtAck : kOverloadedAck);
        StopRunning(false);
    }
    // A tile with speed 0 does not allow running. Without a loaded map nothing forbids it.
    const bool allowed = map == nullptr || !map->IsLoaded() || map->GetTileRecord(m_Unit->m_LocalPosition).Speed != 0;
    const int32_t before = m_Unit->movementMode;
    if (m_Posture.run) {
        if (m_WantedPosture.run && allowed && limit == 0) {
            m_RunBlocked = 0;
            return;
        }
        m_RunBlocked += 1;
        // A run already under way survives short stretches of refusing ground: it goes on through
        // five blocked ticks and ends on the sixth. If the wish itself is gone, as after
        // StopRunning, it ends at once.
        if (m_WantedPosture.run && m_RunBlocked <= kRunBlockedTicks)
            return;
        m_Posture.run = 0;
        m_Unit->movementMode = m_Posture.mode;
    } else {
        if (m_Posture.mode != 2 || !m_WantedPosture.run)
            return;
        CUnitPlayerLink* link = GetPlayerLink();
        // A run may start for a unit without an owner, for one whose player has a protection
        // level, or while there is mana left to pay for it.
        const bool mayRun = !m_Unit->HasOwner() || (link != nullptr && link->GetProtectionLevel() != 0) ||
                            m_Unit->GetDefence().mana > 0.0f;
        if (!mayRun || !allowed || limit != 0)
            return;
        m_RunBlocked = 0;
        m_Posture.run = 1;
        m_Unit->movementMode = 3;
    }
    if (m_Unit->movementMode != before)
        m_Unit->SetChanged(CUnit::kChannelModes);
    m_Unit->UpdateMetrics();
    // The change of pace makes the route out of date, so the next walking tick plans again.
    m_Replan = 1;
}

void CUnitServer::ChargeRunning()
{
    // Charges a tick only while an owned unit runs and still wants mode 2, so a unit about to
    // change posture pays nothing.
    if (!m_Posture.run || m_Posture.mode != 2 || m_WantedPosture.mode != 2 || !m_Unit->HasOwner())
        return;
    CServerUnitWorld* world = GetServerWorld();
    CUnitPlayerLink* link = GetPlayerLink();
    if ((link != nullptr && link->GetProtectionLevel() != 0) || (world != nullptr && world->GetGameType() == kFreeRunningGame))
        return;
    CDefenceRecord& defence = m_Unit->GetDefence();
    // With nothing left to take, the run ends silently. The acknowledgement is played below, in
    // the tick that uses up the last mana: 0.4 left against a cost of 1 becomes 0 and is
    // announced.
    if (defence.mana <= 0.0f) {
        StopRunning(false);
        return;
    }
    defence.mana -= defence.maxMana * kRunManaShare;
    if (defence.mana < 0.0f) {
        defence.mana = 0.0f;
        StopRunning(true);
    }
    m_Unit->SetChanged(CMapObject::kChannelSummary);
}

// --- Routes and walking -----------------------------------------------------------------------

bool CUnitServer::PlanRoute(const CVector& point, float parameter)
{
    // This comes before m_Replan is cleared, because a change of pace in it sets that flag. The
    // route below is already planned for the new pace, so the request is settled.
    ManageRunning();
    m_Replan = 0;
    m_RouteFailed = 0;
    StopWaiting();
    m_Path.Clear();
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    bool found = false;
    if (map != nullptr && map->IsLoaded()) {
        map->SetWorldTick(Now() + 1);
        // The units standing around count for the search as well as those walking; the unit's own
        // stamp is out of the grid first, so that it does not count.
        const bool taken = m_Unit->inAIGrid && map->GetObjectGrid().Remove(m_Unit);
        map->CopyStandingStamps(m_Unit->m_LocalPosition, true);
        found = map->FindPath(m_Unit, point, m_Path, parameter, 0.0f);
        // The second call undoes the first, so the standing stamps count for this one search only;
        // nothing may return between the two.
        map->CopyStandingStamps(m_Unit->m_LocalPosition, false);
        if (taken)
            map->GetObjectGrid().Insert(m_Unit);
    }
    if (!found) {
        // StopRoute carries the target over from m_Path, so the point that could not be reached
        // has to be stored there first.
        m_Path.target = point;
        StopRoute(m_Path.incomplete);
        return false;
    }
    m_Path.goal.param3 = 0;
    m_Path.maxLength = parameter;
    m_RunBlocked = 0;
    m_Unit->RestartMotion();
    // Coming from an action, a one-shot or idleness, the standing animation replaces what was
    // playing. The walk animation follows in WalkStep, once the unit is really under way.
    if (m_MotionState != MotionState::Walking && m_MotionState != MotionState::Turning &&
        m_MotionState != MotionState::Standing)
        PlayStandingSequence();
    m_MotionState = MotionState::Walking;
    if (m_WalkAnimationSet) {
        const CUnitSequence& walk = GetWalkSequence();
        // Playing the same walk again would restart its steps, so a new plan during a walk changes
        // the animation only if the sequence differs.
        if (!(walk == m_Sequence))
            PlaySequence(walk);
    }
    return true;
}

// The flag comes by value because callers pass m_Path.incomplete, and StopFacing clears that path.
// It is stored last, after the unit has been made idle.
void CUnitServer::StopRoute(uint8_t failed)
{
    StopWaiting();
    // The target stays known after the stop: previews and the brain read it.
    const CVector target = m_Path.target;
    m_WalkAnimationSet = 0;
    StopFacing();
    m_Path.target = target;
    SetMotionState(MotionState::Idle);
    m_RouteFailed = failed;
}

void CUnitServer::SetMoving(bool moving)
{
    // This runs at least once per motion step, so the channel is marked only when the flag really
    // changes.
    const int32_t flag = moving ? 1 : 0;
    if (m_Unit->moving != flag)
        m_Unit->SetChanged(CUnit::kChannelMotionFlags);
    m_Unit->moving = flag;
    // A unit that stands still leaves its stamp in the standing-unit field, where walkers see that
    // they must go round it rather than wait; the stamp changes field only while out of the grid.
    const int32_t rest = moving ? 0 : 1;
    if (m_Unit->atRest == rest)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    const bool taken = map != nullptr && m_Unit->inAIGrid && map->GetObjectGrid().Remove(m_Unit);
    m_Unit->atRest = rest;
    if (taken)
        map->GetObjectGrid().Insert(m_Unit);
}

// True if the unit should line up behind the blocker instead of passing it. Both must be on one
// side, of one movement class and after the same target, and the blocker must not be in the middle
// of its action, since it may then stay where it is.
bool CUnitServer::QueuesBehind(CUnit* blocker) const
{
    const auto* other = blocker->IsServerUnit() ? static_cast<const CUnitServer*>(blocker->GetHalf()) : nullptr;
    const auto attacksOrUses = [](const CUnitOrder& order) {
        return order.type == OrderType::Attack || order.type == OrderType::UseAt || order.type == OrderType::Use;
    };
    if (other == nullptr || blocker->side != m_Unit->side || !attacksOrUses(m_Current) ||
        !attacksOrUses(other->m_Current) || m_Current.target.Get() != other->m_Current.target.Get() ||
        blocker->movementClass != m_Unit->movementClass || other->m_MotionState == MotionState::Action)
        return false;
    // Near the target the unit goes round rather than queue.
    CMapObject* target = m_Current.target.Get();
    const CVector at = target != nullptr ? target->m_LocalPosition
                                         : CVector{m_Current.point[0], m_Current.point[1], m_Unit->m_LocalPosition.z};
    const float dx = at.x - m_Unit->m_LocalPosition.x;
    const float dy = at.y - m_Unit->m_LocalPosition.y;
    const float dz = at.z - m_Unit->m_LocalPosition.z;
    // The distance is compared squared, so the limit is about 7.7 units. An offset of (6, 5, 0)
    // gives 61 and the unit queues; (5, 5, 0) gives 50 and it goes round.
    return dx * dx + dy * dy + dz * dz > 60.0f;
}

bool CUnitServer::WaitsInCircle(CUnit* blocker) const
{
    // Each waiting unit waits for one other, so a chain that does not come back ends within as
    // many steps as there are units; the bound only guards against a ring that leaves us out.
    constexpr int kLongestChain = 4096;
    CMapObject* next = blocker;
    for (int i = 0; i < kLongestChain && next != nullptr; ++i) {
        if (next == m_Unit)
            return true;
        auto* unit = AsUnit(next);
        if (unit == nullptr || !unit->IsServerUnit())
            return false;
        const auto* half = static_cast<const CUnitServer*>(unit->GetHalf());
        // The waiting flag has to be tested before the blocking unit is followed, because that
        // field also names a unit which is merely being walked round.
        if (!half->m_Waiting)
            return false;
        next = half->m_BlockingUnit.Get();
    }
    return false;
}

void CUnitServer::StopWaiting()
{
    m_Waiting = 0;
    m_BlockingUnit.Reset();
}

// Decides between waiting and going round, and also breaks rings. If A waits for B, B for C and C
// would now wait for A, C goes round and A's wait is dropped too.
bool CUnitServer::WaitsFor(CUnit* blocker, bool walks)
{
    if (QueuesBehind(blocker)) {
        if (!WaitsInCircle(blocker))
            return true;
        // Units that wait for one another in a ring would wait for ever.
        static_cast<CUnitServer*>(blocker->GetHalf())->StopWaiting();
        StopWaiting();
        return false;
    }
    // A unit standing in the way is gone round; one walking on is waited for unless it is slower.
    return walks && blocker->GetMoveSpeed() >= m_Unit->GetMoveSpeed();
}

// Bends the present route round the obstacle. False means that no way was found and the route has
// been stopped, so the caller must not go on with it.
bool CUnitServer::Reroute(const CVector& obstacle)
{
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    if (map != nullptr && map->IsLoaded()) {
        map->SetWorldTick(Now() + 1);
        if (map->FindDetour(m_Unit, obstacle, m_Path)) {
            m_Unit->RestartMotion();
            return true;
        }
    }
    StopRoute(m_Path.incomplete);
    return false;
}

void CUnitServer::WalkStep()
{
    FindWorlds();
    CUnitWorld* unitWorld = m_UnitWorld;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    const bool hasMap = map != nullptr && map->IsLoaded();
    const int32_t now = Now();
    CMotionState state;
    const bool going = m_Unit->GetMotion().Evaluate(unitWorld, m_Path.goal, now, state);
    // The evaluated position is in half units, so 41 becomes 20.5 on the map. The height is left
    // as the unit has it.
    const CVector next{state.position.x * 0.5f, state.position.y * 0.5f, m_Unit->m_LocalPosition.z};
    if (m_MotionState == MotionState::Walking && going && !m_WalkAnimationSet) {
        m_WalkAnimationSet = 1;
        PlaySequence(GetWalkSequence());
    }
    if (m_ReactionRequest != -1) {
        if (going)
            MergeReactionIntoWalk();
        else if (!(m_Posture.mode == 0 && m_MotionState == MotionState::Walking))
            PlayReaction();
    }
    bool hold = false;
    // Looks at the next step before taking it. A free step is walked, a blocker worth waiting for
    // holds the unit, and otherwise the route is bent and the step is skipped for this tick.
    if (hasMap && going && m_MotionState == MotionState::Walking) {
        // The unit being gone round is left out until the walker is well clear of it: the way
        // round follows cells clear of its stamp, but the walk between them may brush its edge.
        CUnit* passing = m_Waiting ? nullptr : AsUnit(m_BlockingUnit.Get());
        if (passing != nullptr && map->IsClearOf(m_Unit, passing, kPassedMargin))
            passing = nullptr;
        CUnit* blocker = nullptr;
        const CAIMap::StepAnswer answer = map->CheckStep(m_Unit, next, passing, blocker);
        bool reroute = false;
        if (answer == CAIMap::StepAnswer::Free) {
            // While a unit is still being passed its name must stay in m_BlockingUnit, or the next
            // check would take its edge for a new obstacle.
            if (passing == nullptr)
                StopWaiting();
        } else if (WaitsFor(blocker, answer == CAIMap::StepAnswer::Wait)) {
            m_Waiting = 1;
            m_BlockingUnit = blocker;
            hold = true;
        } else {
            StopWaiting();
            reroute = true;
        }
        if (!hold && !reroute && m_Path.replans < CAIMap::kOccluderReplanLimit && !m_Posture.stance &&
            map->IsOccluded(m_Unit, next, m_Path.goal.cells)) {
            // Something was laid across the route since it was planned.
            reroute = true;
            // The count limits how often one path may be bent for this reason, so an obstruction
            // that detours cannot clear does not cause a new search every tick.
            m_Path.replans += 1;
        }
        if (reroute) {
            // The blocker is noted with m_Waiting off, which the next tick reads as a unit being
            // passed. This happens only after a successful detour, since a failed one has ended
            // the route.
            if (Reroute(blocker != nullptr ? blocker->m_LocalPosition : next) && blocker != nullptr)
                m_BlockingUnit = blocker;
            ChargeRunning();
            ManageRunning();
            return;
        }
    }
    if (!hold) {
        // For a unit in the grid, Move takes over the change of position and may refuse it, which
        // turns the step into a hold. Without a map or outside the grid the position is written
        // here.
        const bool moved = !hasMap || !m_Unit->inAIGrid || map->GetObjectGrid().Move(m_Unit, next);
        if (moved) {
            if (!hasMap || !m_Unit->inAIGrid)
                m_Unit->m_LocalPosition = next;
            FaceAlong(*m_Unit, state.direction.x, state.direction.y);
            m_Unit->SetChanged(CMapObject::kChannelPlacement);
            SetMoving(m_MotionState == MotionState::Walking);
            if (!going) {
                // The end of a stretch is not the end of the route: as long as the path is not
                // final the next stretch is planned and the unit walks on without becoming idle.
                if (m_Path.goal.type == PathGoalType::Route && !m_Path.final && hasMap) {
                    // The route goes on with its next stretch.
                    map->SetWorldTick(now + 1);
                    map->NextPathSegment(m_Unit, m_Path);
                    m_Unit->RestartMotion();
                } else {
                    FaceAlong(*m_Unit, state.direction.x, state.direction.y);
                    StopRoute(m_Path.incomplete);
                }
            }
        } else {
            hold = true;
        }
    }
    if (hold) {
        // Movement type 2 keeps its animation running while it waits; other units freeze in the
        // present frame.
        if (m_Params.movementType == 2)
            m_HoldAction = 1;
        else
            m_HoldAll = 1;
        SetMoving(false);
    }
    // Charging goes first: if it withdraws the wish to run, ManageRunning slows the unit down
    // within the same tick.
    ChargeRunning();
    ManageRunning();
}

void CUnitServer::StepMotion()
{
    // Holds last one tick. Each step starts without them and sets them again if their reason still
    // exists.
    m_HoldAll = 0;
    m_HoldAction = 0;
    // A unit placed or loaded stands in the stamp field that its moving flag says from its first tick.
    SetMoving(m_Unit->moving != 0);
    // An action whose conditions no longer hold is broken off before it can be frozen or stepped
    // further.
    CUnitActionRules* rules = m_MotionState == MotionState::Action ? GetActionRules() : nullptr;
    if (rules != nullptr && !rules->IsActionStillValid(*this))
        rules->AbortAction(*this, false);
    if (m_Unit->GetState() & CUnit::kFrozen) {
        m_HoldAll = 1;
        m_ReactionRequest = -1;
        return;
    }
    if (m_SwitchPending) {
        // A reaction has pushed the saved sequence aside. Until it has run out the state does not
        // advance; then the saved one resumes at the frame where it was interrupted, because
        // ShiftAllTimes moved its start by every held tick.
        if (!m_Sequence.Empty()) {
            m_HoldAction = 1;
            m_ReactionRequest = -1;
            return;
        }
        PlaySequence(m_NextSequence);
        m_SwitchPending = 0;
    }
    const bool switchesWeapon = m_MotionState == MotionState::Walking || m_MotionState == MotionState::Turning ||
                                m_MotionState == MotionState::Standing || m_MotionState == MotionState::Looped;
    if (switchesWeapon && m_WantedWeapon >= 0 && m_WantedWeapon != m_Unit->currentWeapon)
        SelectWeapon(m_WantedWeapon);
    switch (m_MotionState) {
    case MotionState::Walking:
        // A failed plan has already stopped the route and made the unit idle, so no step may
        // follow.
        if (m_Replan && !PlanRoute(m_Path.target, m_Path.maxLength))
            break;
        WalkStep();
        break;
    case MotionState::Turning:
        WalkStep();
        break;
    case MotionState::Standing:
    case MotionState::Looped:
        PlayReaction();
        break;
    case MotionState::OneShot:
        if (m_Sequence.Empty()) {
            SetMotionState(MotionState::Idle);
            // A conversation waiting for the unit hears of the end and its next order starts at
            // once; otherwise the idle unit takes its next order in the next tick's order step,
            // where an action's plan starts in the tick it was planned for.
            if (m_SequenceEnd) {
                m_SequenceEnd(m_Unit);
                StepOrder();
            }
        }
        break;
    case MotionState::Action:
        if (CUnitActionRules* actions = GetActionRules())
            actions->StepActionState(*this);
        break;
    default:
        break;
    }
    // A request is good for one tick: if the present state had no use for it, it is dropped rather
    // than played late.
    m_ReactionRequest = -1;
}

// --- Reactions --------------------------------------------------------------------------------

void CUnitServer::PlayReaction()
{
    if (m_ReactionRequest == -1)
        return;
    const CUnitSequence reaction = BuildReactionSequence(m_ReactionRequest, false, false);
    if (reaction.Empty())
        return;
    // A standing attacker does not let a flinch delay its next blow.
    if (m_Current.type == OrderType::Attack && m_MotionState == MotionState::Standing &&
        Now() + reaction.TotalLength() > m_NextAttackTick)
        return;
    m_SwitchPending = 1;
    // The current sequence is saved before PlaySequence overwrites it. StepMotion brings it back
    // when the reaction is over.
    m_NextSequence = m_Sequence;
    PlaySequence(reaction);
    m_HoldAction = 1;
}

// Puts the reaction in front of the walk's own steps, so the unit keeps moving and falls back into
// the walk animation by itself. Unlike PlayReaction it needs neither a hold nor a saved sequence.
void CUnitServer::MergeReactionIntoWalk()
{
    if (!m_Sequence.Empty()) {
        // A hit reaction that is still playing is not cut short by the next one.
        const uint8_t* playing = m_Unit->GetAnimationEntryAt(m_Sequence.steps.front().entry);
        if (playing != nullptr && (AnimationEntryInt(playing, 20) & 0x3C0000) == 0x200000 &&
            m_Sequence.startTick + AnimationEntryInt(playing, 32) > Now())
            return;
    }
    CUnitSequence merged = BuildReactionSequence(m_ReactionRequest, false, true);
    if (merged.Empty())
        return;
    const CUnitSequence& walk = GetWalkSequence();
    merged.steps.insert(merged.steps.end(), walk.steps.begin(), walk.steps.end());
    PlaySequence(merged);
}

// --- Load class -------------------------------------------------------------------------------

void CUnitServer::UpdateLoadClass()
{
    if (m_Unit == nullptr)
        return;
    // The load as a share of the limit; a unit without a limit counts as unloaded.
    const float load = m_Params.loadLimit > 0.0f ? m_Params.load / m_Params.loadLimit : 0.0f;
    const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
    // The walking factor of the unit's kind, scaled by how nimble the unit is.
    float b = m_Params.GetDexterityRatio() * (base != nullptr ? base->modeFactors[1] : 1.0f);
    // The cap lies just under the 1.9 at which class 4 begins, so a human never gets beyond class
    // 3 with a light load, however nimble.
    if (m_Unit->GetType() == CUnit::kHumanKind)
        b = std::min(b, 1.89f);
    // The load chooses the group and the speed the class within it: 1 to 4 up to a share of 0.85,
    // 5 or 6 up to 1.5, and 7 above that whatever the speed.
    const auto speedClass = [load](float v) -> uint16_t {
        if (load > 1.5f)
            return 7;
        if (load <= 0.85f)
            return v < 0.6f ? 1 : v < 1.2f ? 2 : v < 1.9f ? 3 : 4;
        return v > 1.7f ? 6 : 5;
    };
    if (m_Params.movementType == 2) {
        m_Params.speedClass1 = 0;
        m_Params.speedClass2 = 0;
    } else {
        m_Params.speedClass1 = speedClass(b);
        m_Params.speedClass2 = speedClass(0.2f * b);
    }
    // The three classes come from the full factor, a fifth of it and three fifths of it. With load
    // 0.5 and b 1.5 these are 1.5, 0.3 and 0.9, giving classes 3, 1 and 2. Movement type 2 has 0
    // for the first two.
    m_Params.speedClass3 = speedClass(0.6f * b);
}
