// Watching the action in progress, following, calls for help, free points and the look planner.
#include <algorithm>
#include <cmath>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "ai/perception/AILog.h"
#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

using namespace brain_math;

namespace {

// Drives a unit's action tick by tick and supplies the helpers that start or aim one. WatchAction
// dispatches on m_Action, and the attack, follow and look-around updates compare the orders on
// m_Half with what the action needs, then continue, reorder or stop. PlanLookAround fills a stop
// with looks, BeginLookAround copies it into m_Stop and sends the unit there, and UpdateLookAround
// plays the looks on later ticks. SetTarget records what the unit attends to and spreads the news
// through CallForHelp, which makes friendly brains nearby hear a sound.
constexpr int32_t kFollowWait = 8;
constexpr int32_t kFollowPredict = 5;
// The counter after a follow order: the next look comes two ticks later.
constexpr int32_t kFollowResume = 6;
constexpr int32_t kStepAsidePredict = 40;
constexpr float kStepAsideLength = 1.365f;
constexpr int32_t kLostTargetLevel = 1000;
constexpr int32_t kLostTargetChange = -2;
constexpr int32_t kFailedUseIgnore = 15;
constexpr float kSteepLimit = 0.3f;
constexpr int32_t kMaxProbeCoolDown = 10;
constexpr float kEyeHeight = 1.4f;
constexpr int kLookDraws = 7;
constexpr float k2Pow32 = 4294967296.0f;

// A uniform value in [0, 1) from one random word.
float RandomUnit()
{
    return static_cast<float>(GetIsaacRandom().Next()) / k2Pow32;
}

} // namespace

// Any missing link, from the unit's half to its world to its map, gives null, as does a map that
// is not loaded yet, so callers need a single null check.
CAIMap* LoadedMapOf(CUnitServer* half)
{
    CServerUnitWorld* world = half != nullptr ? half->GetServerWorld() : nullptr;
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    return map != nullptr && map->IsLoaded() ? map : nullptr;
}

// The path keeps its goal in half-unit steps, so goalX 7 becomes x 3.5. Height is left at 0, which
// suits the flat distance tests made with the result.
CVector SettledGoal(const CUnitPath& path)
{
    return Vec(path.goalX * 0.5f, path.goalY * 0.5f, 0.0f);
}

// Only attacking, using and following keep m_ActionObject from tick to tick; the other actions
// clear it here.
void CUnitBrain::WatchAction()
{
    switch (m_Action) {
    case BrainAction::Idle:
        m_ActionObject.Reset();
        // An idle brain cancels the unit's order each time it is watched, so code that gives an
        // order must also set a matching action or the order is lost.
        m_Half->CancelOrder();
        return;
    case BrainAction::Moving:
        m_ActionObject.Reset();
        if (!HasOrder({OrderType::Move, OrderType::Turn}))
            m_Action = BrainAction::Idle;
        return;
    case BrainAction::LookingAround:
        m_ActionObject.Reset();
        UpdateLookAround();
        return;
    case BrainAction::Attacking:
        UpdateAttack();
        return;
    case BrainAction::Using:
        // The use of a trap item became the use on oneself; it is watched alike, or the brain's
        // idle stop would replace it before it starts.
        if (HasOrder({OrderType::UseAt, OrderType::Use, OrderType::UseSelf}))
            return;
        // A failed route makes perception ignore the object for a while, so it is not picked again
        // at once. This has to happen before the reference is reset.
        if (m_ActionObject && m_Half->IsRouteFailed())
            m_Perception.Ignore(m_ActionObject.Get(), kFailedUseIgnore);
        m_ActionObject.Reset();
        m_Action = BrainAction::Idle;
        return;
    case BrainAction::Interacting:
        m_ActionObject.Reset();
        if (!HasOrder({OrderType::Interact}))
            m_Action = BrainAction::Idle;
        return;
    case BrainAction::Following:
        UpdateFollow();
        return;
    }
}

// m_LookTimer is the state: kNoLook means ready for the next look, kTurning means a turn was
// ordered, and other values are the tick until which the look is held. Nothing advances while a
// move or turn order remains, so the walk to the stop finishes before the first look.
void CUnitBrain::UpdateLookAround()
{
    if (HasOrder({OrderType::Move, OrderType::Turn}))
        return;
    CUnit* unit = GetUnit();
    // A failed route is accepted when the unit ended within one unit of the stop; farther away the
    // looks would happen in the wrong place, so the action ends.
    if (m_Half->IsRouteFailed() && Distance2DSquared(unit->m_LocalPosition, m_Stop.point) > 1.0f) {
        StopAction();
        return;
    }
    if (m_LookTimer == kNoLook) {
        if (m_Stop.looks.empty()) {
            StopAction();
            return;
        }
        m_LookTimer = kTurning;
        const SLookStep& step = m_Stop.looks.front();
        const CVector& at = unit->m_LocalPosition;
        // The turn order takes a point, not an angle, so the heading becomes a point one unit away
        // from the unit.
        m_Half->OrderTurnTo(Vec(at.x + std::cos(step.heading), at.y + std::sin(step.heading), at.z),
                            static_cast<int32_t>(step.turnParameter));
        return;
    }
    if (m_LookTimer == kTurning) {
        if (m_Stop.looks.empty()) {
            m_LookTimer = kNoLook;
            return;
        }
        const SLookStep step = m_Stop.looks.front();
        if (step.posture)
            m_Half->OrderPosture4();
        // The look is held from the end of the turn. A stay of 40 beginning at tick 100 stores
        // 140, and the timer is released at tick 141.
        m_LookTimer = Now() + static_cast<int32_t>(std::lround(step.stay));
        m_Stop.looks.erase(m_Stop.looks.begin());
        return;
    }
    if (Now() > m_LookTimer)
        m_LookTimer = kNoLook;
}

void CUnitBrain::UpdateAttack()
{
    CMapObject* target = m_ActionObject.Get();
    if (target == nullptr || target->IsDead()) {
        StopAction();
        return;
    }
    CUnit* unit = GetUnit();
    // Only a unit without an owner gives up when it no longer knows of its target. It leaves a
    // suspicion at the target's position before stopping; an owned unit keeps attacking.
    if (!unit->HasOwner()) {
        CUnit* other = AsUnit(target);
        if (other != nullptr && !m_Perception.IsKnown(unit, other)) {
            m_Perception.NoteSuspicion(other->m_LocalPosition, kLostTargetLevel, kLostTargetChange);
            StopAction();
            return;
        }
    }
    // The attack may be running or still queued, so both orders are checked against this target. A
    // use order also counts, whatever it is aimed at.
    const CUnitOrder& current = m_Half->GetCurrentOrder();
    const CUnitOrder& next = m_Half->GetNextOrder();
    const bool attacking = (current.type == OrderType::Attack && current.target.Get() == target) ||
                           (next.type == OrderType::Attack && next.target.Get() == target) ||
                           HasOrder({OrderType::UseAt, OrderType::Use});
    if (!attacking)
        m_Action = BrainAction::Idle;
}

// Keeps the unit between followMinDist and followMaxDist of its leader, with separate handling for
// a standing leader, one walking towards the unit and one walking elsewhere.
void CUnitBrain::UpdateFollow()
{
    CMapObject* leader = m_ActionObject.Get();
    if (leader == nullptr || leader->IsDead()) {
        StopAction();
        return;
    }
    // The counter rises on every call and values below 8 return early. After a reset to 0 eight
    // calls are skipped; after kFollowResume only those with 6 and 7 are. Without a new order it
    // keeps growing, so the unit then looks on every call.
    const int32_t c = m_FollowCounter++;
    if (c < kFollowWait)
        return;
    CUnit* unit = GetUnit();
    CUnit* leaderUnit = AsUnit(leader);
    const CVector& here = unit->m_LocalPosition;
    const CVector& there = leader->m_LocalPosition;
    const float d = Distance3D(there, here);
    const float minDist = g_gameRules.followMinDist;
    const float maxDist = g_gameRules.followMaxDist;
    // g starts as the unit's own position, so that is what gets compared if GetMoveTarget writes
    // nothing.
    CVector g = here;
    m_Half->GetMoveTarget(g);
    auto* leaderHalf = leaderUnit != nullptr ? dynamic_cast<CUnitServer*>(leaderUnit->GetHalf()) : nullptr;
    const bool leaderMoves = leaderHalf != nullptr && (leaderHalf->GetCurrentOrder().type == OrderType::Move ||
                                                       leaderHalf->GetNextOrder().type == OrderType::Move);
    if (!leaderMoves) {
        if (d * d < minDist * minDist) {
            m_Half->CancelOrder();
            return;
        }
        // The test uses where the unit is already heading, not where it stands, so a walk that
        // will end close enough is not ordered again.
        if (Distance2DSquared(g, there) > maxDist * maxDist) {
            m_Half->OrderMoveTo(there, false, false, 3.0f * d + 10.0f);
            m_FollowCounter = 0;
        }
        return;
    }
    const int32_t now = Now();
    // leaderUnit cannot be null here, because leaderMoves is true only when its server half was
    // found.
    const CVector p5 = leaderUnit->GetPredictedPosition(now + kFollowPredict);
    const float toP5 = Distance2DSquared(here, p5);
    if (toP5 < d * d && toP5 < minDist * minDist) {
        // The leader walks towards this unit: step aside where its path passes closest.
        float previous = toP5;
        for (int32_t t = kFollowPredict + 1; t < 100; ++t) {
            const float e = Distance2DSquared(leaderUnit->GetPredictedPosition(now + t), here);
            // Once the distance starts to grow, the leader has passed its closest point without
            // coming within about 1.14 units, so no step is needed.
            if (e > previous)
                return;
            previous = e;
            if (e >= 1.3f)
                continue;
            const CVector p40 = leaderUnit->GetPredictedPosition(now + kStepAsidePredict);
            // n is perpendicular to the leader's path. With the leader at (0, 0), p40 at (4, 0)
            // and the unit at (3, -0.5), n is first (0, 1.365), then flips to the unit's own side,
            // giving s = (4, -1.365).
            CVector n{-(p40.y - there.y), p40.x - there.x, 0.0f};
            const float length = std::sqrt(n.x * n.x + n.y * n.y);
            // A leader predicted to be back where it stands gives no direction, and the scaling
            // below would divide by zero.
            if (length == 0.0f)
                return;
            n = n * (kStepAsideLength / length);
            if ((here.x - p40.x) * n.x + (here.y - p40.y) * n.y < 0.0f)
                n = n * -1.0f;
            const CVector s = p40 + n;
            CAIMap* map = LoadedMapOf(m_Half);
            CUnitPath scratch;
            if (map != nullptr)
                map->FindPathEnd(unit, s, scratch, 10.0f, 0.0f);
            const CVector settled = SettledGoal(scratch);
            // The side point is used only if the path search ends practically on it. Otherwise the
            // unit heads for p40 on the leader's own path, unless it is already going close to
            // there.
            if (map != nullptr && Distance2DSquared(settled, s) <= 0.1f) {
                m_Half->OrderMoveTo(s, false, false, 10.0f);
                m_FollowCounter = kFollowResume;
            } else if (Distance2DSquared(g, p40) > 0.5f) {
                m_Half->OrderMoveTo(p40, false, false, 20.0f);
                m_FollowCounter = kFollowResume;
            }
            return;
        }
        return;
    }
    if (Distance2DSquared(g, p5) > maxDist * maxDist) {
        m_Half->OrderMoveTo(p5, false, false, 3.0f * d + 10.0f);
        m_FollowCounter = kFollowResume;
    }
}

// Friendly units within m_CallRadius that have a brain hear a sound at the given point, which may
// be the caller's position or the target's.
void CUnitBrain::CallForHelp(const CVector& point)
{
    CUnit* unit = GetUnit();
    CAIMap* map = LoadedMapOf(m_Half);
    if (unit == nullptr || map == nullptr)
        return;
    std::vector<CUnit*> near;
    map->GetObjectGrid().FindUnitsInRadius(unit->m_LocalPosition, near, m_CallRadius);
    // Friendship depends on the side alone and the units near are of few sides: a fighter calls
    // every tick, so the side's answer is kept while the next unit is of the same side.
    int32_t lastSide = 0;
    // The flag makes the first unit's side be asked for, even when it equals the initial lastSide
    // of 0.
    bool lastFriendly = false;
    bool known = false;
    for (CUnit* other : near) {
        if (other == unit)
            continue;
        if (!known || other->side != lastSide) {
            lastSide = other->side;
            lastFriendly = IsFriendly(other);
            known = true;
        }
        if (!lastFriendly)
            continue;
        CUnitBrain* brain = GetUnitBrain(other);
        if (brain == nullptr)
            continue;
        std::string text;
        // The text is formatted only while AI output is on, which spares the work for each
        // listener on each call.
        if (IsAiOutputOn())
            text = FormatAiText("Unit %i call for help unit %i from %fm distance", unit->GetKey(), other->GetKey(),
                                static_cast<double>(Distance3D(unit->m_LocalPosition, other->m_LocalPosition)));
        brain->m_Perception.HearSound(point, kCallDelay, text);
    }
}

// A null object still calls for help, to the unit's own position. A friendly unit as the object
// raises no call, but it is still marked as seen.
void CUnitBrain::SetTarget(CMapObject* object)
{
    CUnit* unit = GetUnit();
    if (unit == nullptr)
        return;
    m_Attention = object;
    CUnit* other = AsUnit(object);
    if (object == nullptr)
        CallForHelp(unit->m_LocalPosition);
    else if (other == nullptr || !IsFriendly(other))
        CallForHelp(object->m_LocalPosition);
    if (!m_Alerted && m_AlertMode == 1)
        m_Alerted = 1;
    if (other != nullptr)
        m_Perception.ForceSee(unit, other);
}

// Makes one attempt per call, so callers must be ready to try again. The point is written to out
// before the checks, so it means something only when the result is true.
bool CUnitBrain::FindFreePointNear(const CVector& centre, float radius, CVector& out)
{
    // After an expensive failure the next calls only count down, which spreads path searches over
    // time.
    if (m_ProbeCoolDown >= 1) {
        --m_ProbeCoolDown;
        return false;
    }
    CUnit* unit = GetUnit();
    CAIMap* map = LoadedMapOf(m_Half);
    if (unit == nullptr || map == nullptr)
        return false;
    float x = 0.0f;
    float y = 0.0f;
    // Draws from the enclosing square until one falls inside the circle. After eleven misses the
    // last draw is used as it is, so in that rare case the point can lie outside the radius.
    for (int draw = 0; draw <= 10; ++draw) {
        x = (RandomUnit() * 2.0f - 1.0f) * radius;
        y = (RandomUnit() * 2.0f - 1.0f) * radius;
        if (x * x + y * y <= radius * radius)
            break;
    }
    out = Vec(centre.x + x, centre.y + y, 0.0f);
    if (map->GetSteepness(out) > kSteepLimit)
        return false;
    std::vector<CUnit*> near;
    map->GetObjectGrid().FindUnitsInRadius(out, near, 2.5f * unit->GetRadius());
    // The unit itself counts as an obstacle, so a point too close to where it already stands is
    // refused.
    for (CUnit* other : near)
        if (other == unit || IsFriendly(other))
            return false;
    const float d = Distance3D(unit->m_LocalPosition, out);
    CUnitPath scratch;
    const bool found = map->FindPath(unit, out, scratch, 3.0f * d + 10.0f, 0.0f);
    if (!found || static_cast<float>(scratch.smoothingCost) > 10000.0f * d) {
        // The pause grows with distance: 12 units away gives 4 skipped calls, 60 would give 20 but
        // is capped at 10, and 1 rounds to none.
        m_ProbeCoolDown = std::min(static_cast<int32_t>(std::lround(d * 0.33333334f)), kMaxProbeCoolDown);
        return false;
    }
    return true;
}

bool CUnitBrain::IsNearRoute(const CVector& point, float radius) const
{
    const float r2 = radius * radius;
    if (Distance2DSquared(point, m_CurrentWaypoint) <= r2)
        return true;
    const CVector& a = m_PreviousWaypoint;
    const CVector& b = m_CurrentWaypoint;
    // Equal waypoints form no segment, and the waypoint itself was tested above.
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return false;
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // Projects the point on the segment and clamps to its ends. From (0, 0) to (10, 0), the point
    // (4, 3) gives t = 0.4 and a squared distance of 9, so it is near for a radius of 3. Waypoints
    // that differ only in height have zero flat length and use t = 0.
    float t = length2 > 0.0f ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return Distance2DSquared(point, Vec(a.x + t * dx, a.y + t * dy, 0.0f)) <= r2;
}

// Replaces the stop's looks with one to four random ones. A negative stayTime selects the default
// length, and bias pulls the directions towards one side.
void CUnitBrain::PlanLookAround(CPointQuery& stop, const CVector& bias, float stayTime, bool postureWanted)
{
    stop.looks.clear();
    int32_t n = static_cast<int32_t>(GetIsaacRandom().Next() & 3) + 1;
    CAIMap* map = LoadedMapOf(m_Half);
    const float ground = map != nullptr ? map->GetSurfaceHeight(stop.point) : 0.0f;
    const CVector eye{stop.point.x, stop.point.y, ground + kEyeHeight};
    float wait = stayTime < 0.0f ? 40.0f : stayTime * 15.0f;
    bool posture = postureWanted;
    if (posture) {
        CUnit* unit = GetUnit();
        const CUnitPrototype* prototype = unit != nullptr ? unit->GetPrototype() : nullptr;
        const bool human = prototype != nullptr && prototype->name.rfind("unhu", 0) == 0;
        if (m_Actions->HasCombatStance(*m_Half) || human) {
            posture = false;
        } else {
            // A posture look is a single long one that takes the time of all: three looks of 40
            // become one with an upper limit of 120.
            wait *= static_cast<float>(n);
            n = 1;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const float minimum = wait * 0.25f;
        CVector d;
        float stay = 0.0f;
        // Takes the first direction with full visibility two lengths out. The seventh draw is
        // accepted unchecked, so a closed-in stop still gets its looks; without a map the first
        // draw is. The stay lies between a quarter of wait and wait, such as 10 to 40.
        for (int draw = 1; draw <= kLookDraws; ++draw) {
            const float a = RandomUnit() * 6.3f;
            stay = minimum + RandomUnit() * (wait - minimum);
            d = Vec(std::cos(a) + bias.x, std::sin(a) + bias.y, bias.z);
            if (draw == kLookDraws || map == nullptr)
                break;
            if (map->GetVisibility(eye, eye + d * 2.0f) == 1.0f)
                break;
        }
        stop.looks.push_back({std::atan2(d.y, d.x), 0.0f, stay, static_cast<uint8_t>(posture ? 1 : 0)});
    }
}

void CUnitBrain::BeginLookAround(const CPointQuery& stop)
{
    m_ActionObject.Reset();
    m_Action = BrainAction::LookingAround;
    m_LookTimer = kNoLook;
    m_Stop = stop;
    m_Half->OrderMoveTo(m_Stop.point, false, false, 1000000.0f);
}

void CUnitBrain::ShiftWaypoints(const CVector& point)
{
    m_PreviousWaypoint = m_CurrentWaypoint;
    m_CurrentWaypoint = point;
    // On the first waypoint there is no previous one, so both become the same point and
    // IsNearRoute tests that point alone.
    if (m_PreviousWaypoint.x == kUnset)
        m_PreviousWaypoint = point;
}
