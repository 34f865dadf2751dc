// Sight: the candidates near the unit, the seen units it keeps or loses, new sightings through the
// vision cone, peripheral vision and the sense of life, and the forced sight of an attacker.
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/map/VisibleCellGrid.h"
#include "ai/navigation/map/AIPerceptionContext.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AILog.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/SenseValues.h"
#include "core/math/CrtRand.h"
#include "core/math/Quaternion.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// The object flag that asks for one thorough pass of new sightings (corpses and unrelated units).
constexpr uint32_t kThoroughSight = 0x2000000;

std::string DistanceText(float d)
{
    return FormatAiText("%f", static_cast<double>(d));
}

// Whether the brain's unit is busy attacking or using something on the observer.
bool IsBusyWith(CAIBrainView& brain, CUnit* observer)
{
    const BrainAction state = brain.GetActionState();
    return (state == BrainAction::Attacking || state == BrainAction::Using) && brain.GetActionObject() == observer;
}

} // namespace

void CAIPerception::UpdateSight(CUnit* unit)
{
    CAIMap* map = GetUnitAIMap(unit);
    const SSenseValues senses = GetSenseValues(*unit);
    RefreshCandidates(unit, map, senses);
    CheckSeen(unit, senses);
    FindNewSightings(unit, map, senses);
}

void CAIPerception::RefreshCandidates(CUnit* unit, CAIMap* map, const SSenseValues& senses)
{
    const int32_t before = m_CandidateCountdown;
    m_CandidateCountdown = before - 1;
    if (before >= 2)
        return;
    // The unit's own update then shares its hostility with the units around it.
    unit->SetState(unit->GetState() | CUnit::kHostilityChanged);
    m_CandidateCountdown = (CrtRand() & 3) | 8;
    m_Candidates.clear();
    m_CandidateUnits.clear();
    if (map == nullptr)
        return;
    const float reach = PerceptionReach(senses) * 2.0f / 32.0f;
    const COffsetTable& table = COffsetTable::Get();
    const int n = table.CountWithin(reach);
    const int column = aimap::RoundEven(2.0f * unit->m_LocalPosition.x - 0.5f);
    const int row = aimap::RoundEven(2.0f * unit->m_LocalPosition.y - 0.5f);
    CAIObjectGrid& grid = map->GetObjectGrid();
    for (int i = 0; i < n; ++i) {
        const COffsetTable::SOffset& o = table.GetOffsets()[static_cast<size_t>(i)];
        const auto* units = grid.GetBlockUnits(column / CAIObjectGrid::kBlockCells + o.dx,
                                               row / CAIObjectGrid::kBlockCells + o.dy);
        if (units == nullptr)
            continue;
        for (CMapObject* object : *units)
            if (object != unit)
                m_Candidates.emplace_back(object);
    }
    CacheCandidateUnits();
}

void CAIPerception::CheckSeen(CUnit* unit, const SSenseValues& senses)
{
    const float keep = unit->HasOwner() ? 1.0f : 1.05f;
    for (size_t i = 0; i < m_Seen.size();) {
        CUnit* s = AsUnit(m_Seen[i].Get());
        if (s == nullptr) {
            m_Seen.erase(m_Seen.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (s->IsDead()) {
            if (IsFriendlySide(unit, s->side))
                RaiseSuspicion(s->m_LocalPosition, kCorpseLevel, kCorpseChange);
            RememberCorpse(unit, s);
            LoseSight(unit, i);
            continue;
        }
        if (StaysInSight(unit, s, senses, keep))
            ++i;
        else
            LoseSight(unit, i);
    }
}

bool CAIPerception::StaysInSight(CUnit* unit, CUnit* s, const SSenseValues& senses, float keep)
{
    // An AI unit never loses sight of a living enemy.
    if (unit->IsHostileTo(*s) && !unit->HasOwner())
        return true;
    const SPresence target = GetPresence(*s);
    const float d = Distance3(unit->m_LocalPosition, s->m_LocalPosition);
    if (d < keep * SightReach(senses, target) || d < keep * SenseLifeReach(senses, target))
        return true;
    // A unit that fights the observer stays in its sight: in its combat stance with the observer as
    // its action's object, or with the observer as the target of its current aggression.
    CAIBrainView* brain = GetBrainView(s);
    if (brain == nullptr)
        return false;
    const CUnitServer* half = ServerHalfOf(s);
    const bool stance = half != nullptr && half->GetWantedPosture().stance != 0;
    return (stance && brain->GetActionObject() == unit) || brain->GetAggressionTarget() == unit;
}

void CAIPerception::LoseSight(CUnit* unit, size_t index)
{
    CUnit* s = AsUnit(m_Seen[index].Get());
    WriteAiLine("Unit " + std::to_string(unit->GetKey()) + " lost from sight unit " + std::to_string(s->GetKey()));
    if (unit->IsHostileTo(*s))
        RaiseSuspicion(s->m_LocalPosition, kLostLevel, kLostChange);
    m_Seen.erase(m_Seen.begin() + static_cast<std::ptrdiff_t>(index));
}

void CAIPerception::RememberCorpse(CUnit* observer, CUnit* dead)
{
    WriteAiLine("Unit " + std::to_string(observer->GetKey()) + " sees corpse of unit " +
                std::to_string(dead->GetKey()));
    m_KnownCorpses.emplace_back(dead);
    if (IsFriendlySide(observer, dead->side))
        m_NewFriendCorpses.emplace_back(dead);
}

void CAIPerception::SeeCorpse(CUnit* observer, CUnit* dead)
{
    RememberCorpse(observer, dead);
}

void CAIPerception::FindNewSightings(CUnit* unit, CAIMap* map, const SSenseValues& senses)
{
    const bool thorough = unit->HasOwner() || (unit->GetState() & kThoroughSight) != 0;
    unit->SetState(unit->GetState() & ~kThoroughSight);
    bool facingReady = false;
    CVector eye;
    CVector facing;
    // Candidates can become corpses or seen units in this pass; the list itself stays as it is.
    for (size_t i = 0; i < m_Candidates.size(); ++i) {
        CUnit* s = m_CandidateUnits[i];
        if (s == nullptr)
            continue;
        const bool related = unit->IsHostileTo(*s) || s->HasOwner();
        const bool dead = s->IsDead();
        if (!thorough && (dead ? related : !related))
            continue;
        // Eyes stand over the positions, so the horizontal distance is known before them: a
        // candidate out of every reach needs no eyes, facing or line of sight. Nearly every
        // candidate ends here, so the lists of seen units and corpses are searched after it.
        const SPresence target = GetPresence(*s);
        const float range = SightReach(senses, target);
        const float lifeReach = dead ? 0.0f : SenseLifeReach(senses, target);
        const float d = Distance2(unit->m_LocalPosition, s->m_LocalPosition);
        if (d > range && !(senses.peripheralRadius > d) && !(lifeReach > d))
            continue;
        if (dead ? std::any_of(m_KnownCorpses.begin(), m_KnownCorpses.end(), [s](const auto& r) { return r.Get() == s; })
                 : IsSeen(s))
            continue;
        if (!facingReady) {
            eye = GetObserverEyePoint(map, unit);
            CQuaternion::GetAxisY(unit->m_LocalOrientation, facing);
            facing = facing.Negated();
            facingReady = true;
        }
        const CVector other = GetAIEyePoint(map, s);
        const CVector v{other.x - eye.x, other.y - eye.y, other.z - eye.z};
        const float along = v.Dot(facing);
        std::string how;
        bool seen = false;
        if (d <= range && along >= senses.visionCone * d && map != nullptr && map->GetVisibility(eye, other) * range > d) {
            seen = true;
        } else if (along >= 0.0f && senses.peripheralRadius > d) {
            WriteAiLine("Unit " + std::to_string(unit->GetKey()) + " sees unit " + std::to_string(s->GetKey()) +
                        " with peripheral vision");
            seen = true;
        } else if (lifeReach > d) {
            how = "using sense life ";
            seen = true;
        }
        if (!seen)
            continue;
        if (dead) {
            RememberCorpse(unit, s);
            continue;
        }
        m_Seen.emplace_back(s);
        WriteAiLine(how + "Unit " + std::to_string(unit->GetKey()) + " sees unit " + std::to_string(s->GetKey()) +
                    " from " + DistanceText(Distance3(unit->m_LocalPosition, s->m_LocalPosition)) + "m distance");
    }
}

void CAIPerception::ForceSee(CUnit* observer, CUnit* s)
{
    if (observer == nullptr || s == nullptr || IsSeen(s))
        return;
    const SSenseValues senses = GetSenseValues(*observer);
    const SPresence target = GetPresence(*s);
    const float d = Distance3(observer->m_LocalPosition, s->m_LocalPosition);
    // Within both ranges the normal sight update finds it, unless it is busy with the observer.
    CAIBrainView* brain = GetBrainView(s);
    const bool busy = brain != nullptr && IsBusyWith(*brain, observer);
    if (!busy && d < SightReach(senses, target) && d < SenseLifeReach(senses, target))
        return;
    if (s->IsDead()) {
        RememberCorpse(observer, s);
        return;
    }
    m_Seen.emplace_back(s);
    WriteAiLine("Unit " + std::to_string(observer->GetKey()) + " is forced to see unit " + std::to_string(s->GetKey()) +
                " from " + DistanceText(d) + "m distance");
}

void MakeVisibilityMap(const CAIPerceptionContext& context, CUnit& observer, CUnit& target, CVisibleCellGrid& map)
{
    CAIMap* aiMap = context.GetMap();
    if (aiMap == nullptr)
        return;
    const SSenseValues senses = GetSenseValues(observer);
    const SSenseValues seen = GetSenseValues(target);
    const CVector eye = GetObserverEyePoint(aiMap, &observer);
    CVector facing;
    CQuaternion::GetAxisY(observer.m_LocalOrientation, facing);
    facing = facing.Negated();
    // The target is seen at the height of its eyes above the ground it stands on.
    const float offset = target.GetEyeHeight();
    aiMap->MarkVisibleCells(eye, SightReach(senses, seen), facing, senses.visionCone, offset, map);
    aiMap->MarkVisibleCells(eye, SenseLifeReach(senses, seen), facing, -2.0f, offset, map);
    aiMap->MarkVisibleCells(eye, senses.peripheralRadius, facing, 0.0f, offset, map);
}
