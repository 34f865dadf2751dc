// Sounds that units make and who hears them, and the detection summary of a player's unit.
#include <algorithm>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AILog.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/SenseValues.h"
#include "world/units/Unit.h"

// The point only decides who is near enough to hear. A hearer is told the emitter's own position,
// even when another point was given.
void CAIPerception::PropagateSound(CAIMap* map, CUnit* emitter, float loudness, int32_t delay, const CVector* point)
{
    if (map == nullptr || emitter == nullptr)
        return;
    const CVector p = point != nullptr ? *point : emitter->m_LocalPosition;
    std::vector<CUnit*> hearers;
    // However loud the noise, no unit beyond kHearingRadius is considered; loudness only scales
    // each hearer's reach inside it.
    map->GetObjectGrid().FindUnitsInRadius(p, hearers, kHearingRadius);
    for (CUnit* h : hearers) {
        if (h == emitter || !h->IsHostileTo(*emitter))
            continue;
        // Out of hearing first: it is cheaper than finding the hearer's brain, and both only skip.
        if (!(GetHearingReach(*h) * loudness > Distance3(p, h->m_LocalPosition)))
            continue;
        CAIBrainView* brain = GetBrainView(h);
        // A hearer with a suspicion of 900 or more ignores the noise: one that lost an enemy at
        // 1000, decaying by 2 per tick, takes no new sound until it falls to 898.
        if (brain == nullptr || brain->GetPerception().GetSuspicionLevel() >= kSoundLevel)
            continue;
        std::string text;
        if (IsAiOutputOn())
            text = FormatAiText("Unit %i heard unit %i from %fm distance", h->GetKey(), emitter->GetKey(),
                                static_cast<double>(Distance3(h->m_LocalPosition, emitter->m_LocalPosition)));
        brain->GetPerception().HearSound(emitter->m_LocalPosition, delay, text);
    }
}

void CAIPerception::EmitFootstep(CAIMap* map, const CVector& position, CUnit* unit)
{
    if (map == nullptr || unit == nullptr)
        return;
    const SSenseValues senses = GetSenseValues(*unit);
    const float stepSound = map->IsLoaded() ? map->GetTileRecord(position).StepSound : 1.0f;
    // The position only picks the tile; with a null point the noise spreads from where the unit
    // stands. A product of 0 reaches nobody, as the distance test is strict.
    PropagateSound(map, unit, senses.noiseFactor * senses.noise * stepSound, kFootstepDelay, nullptr);
}

namespace {

// Distance over reach, capped at 3.0 (3.0 for no reach).
float Ratio(float d, float reach)
{
    if (reach == 0.0f)
        return 3.0f;
    return std::min(d / reach, 3.0f);
}

} // namespace

// Turns the senses round: each hostile candidate's senses are measured against this unit's
// presence. The smallest ratio wins per sense, so the values can come from different enemies.
void CAIPerception::FillDetectionSummary(CUnit* unit, SDetectionSummary& summary) const
{
    summary = SDetectionSummary{};
    CAIMap* map = GetUnitAIMap(unit);
    const SSenseValues own = GetSenseValues(*unit);
    const CVector eye = GetAIEyePoint(map, unit);
    for (CUnit* s : m_CandidateUnits) {
        if (s == nullptr || s->IsDead() || !unit->IsHostileTo(*s))
            continue;
        const SSenseValues enemy = GetSenseValues(*s);
        const float d = Distance3(unit->m_LocalPosition, s->m_LocalPosition);
        const float g = SightReach(enemy, own);
        // Visibility is looked up only within reach. At distance 10, reach 20 and visibility 0.5
        // the ratio is 10 / 10 = 1.0; visibility 0 gives 3.0.
        if (d < g) {
            const float visibility = map != nullptr ? map->GetVisibility(eye, GetAIEyePoint(map, s)) : 1.0f;
            summary.sight = std::min(summary.sight, Ratio(d, visibility * g));
        }
        summary.senseLife = std::min(summary.senseLife, Ratio(d, SenseLifeReach(enemy, own)));
        summary.smell = std::min(summary.smell, Ratio(d, enemy.smell * own.scent));
        summary.hearing =
            std::min(summary.hearing, Ratio(d, enemy.hearingFactor * own.noiseFactor * enemy.hearing * own.noise));
    }
}
