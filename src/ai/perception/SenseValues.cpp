/*
 * Gathers perception values from two places in a unit's server half: ranges and strengths from its
 * parameter record, and factors from the half itself. Each query first looks up the half and falls
 * back to defaults or zero without one. Ranges and factors are handed out separately in the full
 * values, and the reach functions multiply them.
 */
#include "ai/perception/SenseValues.h"

#include <algorithm>
#include <cmath>

#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {
// Which entries of the parameter record's sense and presence tables the perception reads.
enum SenseEntry : int { kSight = 0, kSenseLife = 2, kHearing = 3, kSmell = 4 };
enum PresenceEntry : int { kVisibility = 0, kLifeAura = 2, kNoise = 3, kScent = 4 };

// Shared by GetPresence and GetSenseValues, so the short and the full form agree on these three
// values.
SPresence PresenceOf(CUnitServer& half)
{
    const CUnitParams& p = half.GetParams();
    return {p.presence[kVisibility].current, half.GetVisibilityFactor(), p.presence[kLifeAura].current};
}

} // namespace

CUnitServer* ServerHalfOf(CUnit* unit)
{
    if (unit == nullptr || !unit->IsServerUnit())
        return nullptr;
    // The static cast is valid only because IsServerUnit was checked just before; the two must
    // stay together.
    return static_cast<CUnitServer*>(unit->GetHalf());
}

SSenseValues GetSenseValues(CUnit& unit)
{
    SSenseValues v;
    CUnitServer* half = ServerHalfOf(&unit);
    if (half == nullptr)
        return v;
    const CUnitParams& p = half->GetParams();
    v.sightRange = p.senses[kSight].current;
    v.senseLifeRange = p.senses[kSenseLife].current;
    v.hearing = p.senses[kHearing].current;
    v.smell = p.senses[kSmell].current;
    const SPresence presence = PresenceOf(*half);
    v.visibility = presence.visibility;
    v.visibilityFactor = presence.visibilityFactor;
    v.lifeAura = presence.lifeAura;
    v.noise = p.presence[kNoise].current;
    v.scent = p.presence[kScent].current;
    v.visionCone = p.sightCosine;
    v.peripheralRadius = p.sightExtra;
    v.sightFactor = half->GetSightFactor();
    v.hearingFactor = half->GetHearingFactor();
    v.noiseFactor = half->GetNoiseFactor();
    return v;
}

SPresence GetPresence(CUnit& unit)
{
    CUnitServer* half = ServerHalfOf(&unit);
    return half != nullptr ? PresenceOf(*half) : SPresence{};
}

float GetHearingReach(CUnit& unit)
{
    CUnitServer* half = ServerHalfOf(&unit);
    if (half == nullptr)
        return 0.0f;
    // The factor is already applied here, unlike in GetSenseValues, so it must not be multiplied
    // in again.
    return half->GetHearingFactor() * half->GetParams().senses[kHearing].current;
}

float PerceptionReach(const SSenseValues& observer)
{
    // The factor scales sight alone: a sight range of 20 at factor 0.5 with a sense-life range of
    // 15 gives 15.
    return std::max(observer.sightFactor * observer.sightRange, observer.senseLifeRange);
}
