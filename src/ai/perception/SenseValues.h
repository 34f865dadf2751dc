// The values of a unit that perception combines: how far it sees, senses life, hears and smells, and
// how strongly it is seen, sensed, heard and smelled. The unit's parameter record holds the ranges
// and strengths; its server half holds the factors that its movement changes.
#pragma once

#include <cmath>

#include "core/math/Vector.h"

class CUnit;
class CUnitServer;

// The unit's server half, or null. Perception asks it for every candidate every tick, so it is
// found by class id rather than by a run-time cast.
CUnitServer* ServerHalfOf(CUnit* unit);

struct SSenseValues {
    float sightRange = 0.0f;
    float sightFactor = 1.0f;
    float visibility = 0.0f;
    float visibilityFactor = 1.0f;
    float senseLifeRange = 0.0f;
    float lifeAura = 0.0f;
    float hearing = 0.0f;
    float hearingFactor = 1.0f;
    float noise = 0.0f;
    float noiseFactor = 1.0f;
    float smell = 0.0f;
    float scent = 0.0f;
    // Cosine of the half angle of the vision cone.
    float visionCone = 1.0f;
    float peripheralRadius = 0.0f;
};

// A unit without a server half has no senses and no presence.
SSenseValues GetSenseValues(CUnit& unit);

// What decides whether a unit is seen or its life sensed: the target's side of every sight test.
// Every unit tests dozens of candidates each tick and nearly all fall out of reach, so only these
// three values of theirs are read.
struct SPresence {
    float visibility = 0.0f;
    float visibilityFactor = 1.0f;
    float lifeAura = 0.0f;
};
SPresence GetPresence(CUnit& unit);

// How far the unit hears a noise of loudness 1: its hearing times its hearing factor. Every noise
// asks it of every hostile unit near it.
float GetHearingReach(CUnit& unit);

// The distance within which the observer sees the target (its sight range for that target). The
// target is either a unit's full values or just its presence.
template <class Target>
float SightReach(const SSenseValues& observer, const Target& target)
{
    return target.visibilityFactor * observer.sightFactor * target.visibility * observer.sightRange;
}
// The distance within which the observer senses the target's life.
template <class Target>
float SenseLifeReach(const SSenseValues& observer, const Target& target)
{
    return target.lifeAura * observer.senseLifeRange;
}
// The larger of the observer's sight (with its factor) and its sense-life range.
float PerceptionReach(const SSenseValues& observer);

inline float Distance3(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline float Distance2(const CVector& a, const CVector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
