/*
 * Passes footsteps on as sound and answers what a unit perceives from the perception held by its
 * brain. The two queries leave their output untouched when the unit has no brain.
 */
#include "ai/perception/PerceptionService.h"

#include <cstring>

#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "world/units/Unit.h"

void EmitUnitFootstep(CAIMap* map, CUnit* unit, float loudness, int32_t delay)
{
    CAIPerception::PropagateSound(map, unit, loudness, delay, nullptr);
}

void UpdateUnitPerception(CUnit* unit)
{
    CAIBrainView* brain = GetBrainView(unit);
    if (brain == nullptr)
        return;
    SDetectionSummary summary;
    brain->GetPerception().FillDetectionSummary(unit, summary);
    const float values[5] = {summary.sight, summary.smell, summary.hearing, summary.unused, summary.senseLife};
    static_assert(sizeof values == CUnit::kPerceptionSize);
    for (int i = 0; i < 5; ++i) {
        // Shifting the bits out one byte at a time fixes the byte order whatever the machine: 1.0
        // is 0x3f800000 and is stored as 00 00 80 3f.
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            unit->perception[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

void CollectPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out)
{
    CAIBrainView* brain = GetBrainView(unit);
    if (brain == nullptr)
        return;
    // Units are appended, so earlier content of the list stays; seen objects that are not units
    // are skipped.
    for (const auto& ref : brain->GetPerception().GetSeen())
        if (CUnit* seen = AsUnit(ref.Get()))
            out.push_back(seen);
}
