/*
 * Builds an animation sequence from its end: Append adds a step, and the setters then change steps
 * already there, so they come after the steps they are meant for.
 */
#include "world/units/server/UnitSequence.h"

#include <algorithm>

void CUnitSequence::Append(uint8_t entry, int32_t duration, int32_t mode)
{
    if (steps.size() == steps.capacity()) {
        // Sequences stay short; grow in small steps rather than doubling.
        const size_t grow = std::max<size_t>(4, std::min<size_t>(1024, steps.size() / 8));
        // Below 40 steps this adds room for 4; at 80 it adds 10.
        steps.reserve(steps.size() + grow);
    }
    CSequenceStep step;
    step.entry = entry;
    step.duration = duration;
    step.mode = mode;
    steps.push_back(step);
}

void CUnitSequence::SetFollowUp(uint8_t followUp)
{
    // The step added here has duration -1, so TotalLength returns -1 from then on.
    if (steps.empty() || steps.back().followUp != CSequenceStep::kNone)
        Append(CSequenceStep::kNone, -1);
    steps.back().followUp = followUp;
}

void CUnitSequence::SetMode(int32_t mode)
{
    for (CSequenceStep& step : steps)
        step.mode = mode;
}

int32_t CUnitSequence::TotalLength() const
{
    int32_t total = 0;
    for (const CSequenceStep& step : steps) {
        if (step.duration == -1)
            return -1;
        total += step.duration;
    }
    return total;
}
