/*
 * Rates how strongly a unit wants to get away, and moves it. GetPower tests in a fixed order:
 * keeping a ranged fighter's distance, an enemy in sight, cover, and last the suspicion level; the
 * first that holds sets the power. It also changes state on the way, so calling it is not a mere
 * question: flee distance and step spread drift, suspicions are noted and the hiding place is
 * remembered. Update picks a threat point and walks, or else tries combat options and looks
 * around. KeepDistance hands its retreat point to Update through m_Retreat.
 */
#include "ai/brain/FearMotivation.h"

#include <algorithm>
#include <cmath>

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "runtime/GameRules.h"
#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

using namespace brain_math;

namespace {

// Marks an unset hiding place in m_Hiding.x; it must equal the initial value in the class.
constexpr float kUnset = -1313.0f;
// One thirty-first, for an average with weights 30 and 1.
constexpr float kRelax = 0.032258064f;
constexpr float kStepLength = 5.0f;
constexpr int32_t kMaxRangedClass = 6;
constexpr float kMinFitness = 0.6f;

// Keeps the direction and changes the length: (3, 4, 0) scaled to 10 gives (6, 8, 0). A zero
// vector comes back unchanged, which avoids a division by zero.
CVector ScaledTo(const CVector& v, float length)
{
    const float l = Length3(v);
    return l != 0.0f ? v * (length / l) : v;
}

// A uniform value in [-spread, spread) from one random word.
float Jitter(float spread)
{
    // With spread 3, the word 0 gives -3 and the word 2147483648 gives 0.
    return static_cast<float>(GetIsaacRandom().Next()) * (2.0f * spread) / 4294967296.0f - spread;
}

CAIMap* MapOf(CUnitBrain& brain)
{
    return LoadedMapOf(brain.GetHalf());
}

bool InCover(CUnitBrain& brain, const CVector& point)
{
    CBrainWorld* world = GetBrainWorld(brain.GetUnit());
    // Without a brain world no point counts as cover.
    return world != nullptr && world->IsInCover(point);
}

bool IsBig(CUnit* unit)
{
    const CUnitPrototype* prototype = unit->GetPrototype();
    return unit->movementClass == 0 && prototype != nullptr && prototype->size >= 0.5f;
}

} // namespace

void CFearMotivation::Activate(CUnitBrain& brain)
{
    brain.GetActions().SetCombatStance(*brain.GetHalf(), true);
    brain.StopAction();
}

void CFearMotivation::Deactivate(CUnitBrain& brain)
{
    brain.GetActions().SetCombatStance(*brain.GetHalf(), false);
}

// True if the unit should back off from this enemy. Either it is already moving, or a reachable
// point was found from which it can still attack; only the second case stores a retreat point.
bool CFearMotivation::KeepDistance(CUnitBrain& brain, CUnit* enemy)
{
    CUnit* unit = brain.GetUnit();
    CUnitServer& half = *brain.GetHalf();
    CBrainUnitActions& actions = brain.GetActions();
    const CUnitParams& params = half.GetParams();
    if (enemy == nullptr || !actions.HasRangedAttack(half) || unit->movementClass >= kMaxRangedClass ||
        unit->spells[0] || params.GetWoundLevel() != 0 || params.GetFitness() <= kMinFitness)
        return false;
    const CMotivation* current = brain.GetCurrentMotivation();
    const float m = current != nullptr && current->GetType() == MotivationType::Aggression
                        ? g_gameRules.rangedRunDist
                        : g_gameRules.rangedAttackDist;
    const CVector& here = unit->m_LocalPosition;
    const float dx = enemy->m_LocalPosition.x - here.x;
    const float dy = enemy->m_LocalPosition.y - here.y;
    // Measured in the plane and squared, so height does not count and no root is needed.
    if (dx * dx + dy * dy >= m * m)
        return false;
    // Leaves a move under way alone and saves a path search on each call.
    if (brain.HasOrder({OrderType::Move}))
        return true;
    const CVector v = ScaledTo(enemy->m_LocalPosition - here, kStepLength);
    // Drawn into separate variables to fix the order of the random words; within one expression
    // the compiler could choose it.
    const float j1 = Jitter(3.0f);
    const float j2 = Jitter(3.0f);
    // With the unit at the origin and the enemy at (10, 0, 0), v is (5, 0, 0) and t is (-5 + j1,
    // j2, 0).
    const CVector t = here - v + Vec(j1, j2, 0.0f);
    const float d = Length3(t - here);
    CAIMap* map = MapOf(brain);
    if (map == nullptr)
        return false;
    CUnitPath scratch;
    if (!map->FindPath(unit, t, scratch, 3.0f * d + 10.0f, 3.0f) ||
        static_cast<float>(scratch.smoothingCost) > 10000.0f * d)
        return false;
    // The attack is tested from where the path settles, which need not be the wanted point.
    const CVector settled = SettledGoal(scratch);
    CUnitOrder attack;
    attack.type = OrderType::Attack;
    attack.param = 6;
    attack.target = enemy;
    if (!actions.CanAttackTargetFrom(half, attack, settled))
        return false;
    const float gx = settled.x - t.x;
    const float gy = settled.y - t.y;
    // The settled point may lie at most 1 from the wanted one.
    if (gx * gx + gy * gy > 1.0f)
        return false;
    m_Retreat = t;
    m_RetreatPending = 1.0f;
    return true;
}

int32_t CFearMotivation::GetPower(CUnitBrain& brain)
{
    CUnit* unit = brain.GetUnit();
    CAIPerception& perception = brain.GetPerception();
    // Moves the spread a third of the way back to 3, so 6 becomes 5. Update doubles it on each
    // flight attempt.
    m_StepSpread = (m_StepSpread * 2.0f + 3.0f) * 0.33333334f;
    if (CMapObject* attention = brain.GetAttentionTarget()) {
        perception.NoteSuspicion(attention->m_LocalPosition, CAIPerception::kLostLevel, CAIPerception::kLostChange);
        // Only ever raised here: attention at distance 20 makes the flee distance at least 30.
        m_FleeDistance = std::max(m_FleeDistance, 1.5f * Length3(attention->m_LocalPosition - unit->m_LocalPosition));
    }
    if (KeepDistance(brain, perception.NearestHostileSeen(unit)))
        return kKeepDistancePower;
    if (brain.IsEnemyInSight())
        return kEnemyPower;
    // A big unit finds no cover: the cover test, eight sight lines, is left out for it.
    if (!IsBig(unit) && InCover(brain, unit->m_LocalPosition)) {
        // Remembered so that the hiding power holds after the unit leaves this spot, as long as
        // the spot itself is still cover.
        m_Hiding = unit->m_LocalPosition;
        return kHidingPower;
    }
    if (m_Hiding.x != kUnset && InCover(brain, m_Hiding))
        return kHidingPower;
    // A coward shies from the nearest seen unit with an owner, hostile or not, once it is closer
    // than the flee distance.
    if (m_Coward) {
        CUnit* nearest = nullptr;
        float best = 0.0f;
        for (const CInstanceRef<CMapObject>& seen : perception.GetSeen()) {
            CUnit* other = AsUnit(seen.Get());
            if (other == nullptr || !other->HasOwner())
                continue;
            const float dx = other->m_LocalPosition.x - unit->m_LocalPosition.x;
            const float dy = other->m_LocalPosition.y - unit->m_LocalPosition.y;
            if (nearest == nullptr || dx * dx + dy * dy < best) {
                nearest = other;
                best = dx * dx + dy * dy;
            }
        }
        if (nearest != nullptr && best < m_FleeDistance * m_FleeDistance)
            perception.NoteSuspicion(nearest->m_LocalPosition, CAIPerception::kLostLevel, CAIPerception::kLostChange);
    }
    m_Hiding = Vec(kUnset, 0.0f, 0.0f);
    const int32_t level = perception.GetSuspicionLevel();
    if (level > 50) {
        // Once this motivation runs, distance no longer matters, so it does not stop merely
        // because the unit got away. A level of 300 gives power 50.
        const bool current = brain.GetCurrentMotivation() == this;
        if (current || Length3(perception.GetSuspicionPoint() - unit->m_LocalPosition) < m_FleeDistance)
            return level / 6;
    }
    // Drifts slowly back to 10 while nothing frightens the unit: 41 becomes 40.
    m_FleeDistance = (m_FleeDistance * 30.0f + 10.0f) * kRelax;
    return kNoPower;
}

void CFearMotivation::Update(CUnitBrain& brain)
{
    CUnit* unit = brain.GetUnit();
    CAIPerception& perception = brain.GetPerception();
    const CVector here = unit->m_LocalPosition;
    CVector threat = perception.GetSuspicionPoint();
    CUnit* enemy = brain.IsEnemyInSight() ? perception.NearestHostileSeen(unit) : nullptr;
    if (enemy != nullptr) {
        threat = enemy->m_LocalPosition;
        brain.CallForHelp(threat);
    } else if (InCover(brain, here)) {
        threat = here;
    } else if (m_Hiding.x != kUnset && InCover(brain, m_Hiding)) {
        threat = m_Hiding;
    } else if (!(m_Coward && perception.GetSuspicionLevel() > 500)) {
        // The threat point was copied above, so this update still uses it after the clearing.
        perception.ClearSuspicion();
    }
    if (Length3(threat - here) < m_FleeDistance && !brain.HasOrder({OrderType::Move})) {
        CVector flee;
        if (m_RetreatPending != 0.0f) {
            flee = Vec(m_Retreat.x, m_Retreat.y, 1.0f);
            // The retreat point serves one flight only; later ones are worked out from the threat.
            m_RetreatPending = 0.0f;
        } else {
            // At a flee distance of 10 the spread is held to 25, however often it was doubled.
            m_StepSpread = std::min(m_StepSpread, 2.5f * m_FleeDistance);
            const CVector d = ScaledTo(threat - here, kStepLength);
            const float j1 = Jitter(m_StepSpread);
            const float j2 = Jitter(m_StepSpread);
            flee = here - d + Vec(j1, j2, 0.0f);
        }
        CAIMap* map = MapOf(brain);
        CUnitPath scratch;
        // The path found here only proves that the point can be reached; the move order gets the
        // point itself.
        if (map != nullptr && map->FindPathEnd(unit, flee, scratch, 3.0f * Length3(flee - here) + 10.0f, 3.0f)) {
            brain.SetActionState(BrainAction::Moving);
            brain.GetHalf()->OrderMoveTo(flee, false, false, 1000000.0f);
        }
        // Doubled even when no path was found, so that the next attempt searches a wider area.
        m_StepSpread *= 2.0f;
    }
    if (brain.GetActionState() != BrainAction::Idle)
        return;
    SCombatChoice choice;
    // The options are weighed without enemies; being static, the empty list is built once.
    static const std::vector<CUnit*> kNoEnemies;
    brain.GetCombatOptions().Choose(brain, choice, kNoEnemies, here, true, true);
    brain.GetCombatOptions().Apply(brain, choice);
    if (brain.GetActionState() != BrainAction::Idle)
        return;
    CVector bias = threat - here;
    const float length = Length3(bias);
    // Half a unit long towards the threat, so (8, 0, 0) becomes (0.5, 0, 0); zero if the threat is
    // at the unit's own place.
    bias = length != 0.0f ? bias * (1.0f / (2.0f * length)) : Vec();
    CPointQuery stop;
    stop.point = here;
    brain.PlanLookAround(stop, bias, -1.0f, false);
    brain.BeginLookAround(stop);
}

bool CFearMotivation::Load(CDataStream& stream, CUnitBrain& brain)
{
    (void)brain;
    // Read into a temporary, so a failed stream changes nothing. Fields an older save lacks keep
    // the temporary's defaults: no coward and no pending retreat.
    CFearMotivation read(false);
    read.m_FleeDistance = stream.ReadFloat();
    read.m_StepSpread = stream.ReadFloat();
    read.m_Hiding = ReadSavedPoint(stream);
    if (stream.GetVersion() >= kCowardVersion)
        read.m_Coward = stream.ReadUInt8();
    if (stream.GetVersion() >= kRetreatVersion) {
        read.m_Retreat.x = stream.ReadFloat();
        read.m_Retreat.y = stream.ReadFloat();
        read.m_RetreatPending = stream.ReadFloat();
    }
    if (!stream.IsOk())
        return false;
    *this = read;
    return true;
}

// The order must match Load. The retreat point's z is not saved.
void CFearMotivation::Save(CDataStream& stream) const
{
    stream.WriteFloat(m_FleeDistance);
    stream.WriteFloat(m_StepSpread);
    WriteSavedPoint(stream, m_Hiding);
    stream.WriteUInt8(m_Coward);
    stream.WriteFloat(m_Retreat.x);
    stream.WriteFloat(m_Retreat.y);
    stream.WriteFloat(m_RetreatPending);
}
