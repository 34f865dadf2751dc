// How fit a unit is to keep its distance in a fight: the AI lets only an unhurt, unburdened unit
// with sound legs retreat to shoot again.
#include "runtime/GameRules.h"
#include "world/rules/UnitParams.h"

// 2 when the unit carries more than it can, 1 when any of its body parts has fallen below the
// fraction of its hit points at which legs can no longer run, else 0. A part that the unit does not
// have, or one without hit points to lose, is no wound.
int CUnitParams::GetWoundLevel() const
{
    if (load > loadLimit)
        return 2;
    for (const CBodyPart& part : bodyParts) {
        if (part.state == HL_ABSENT || part.maxHitPoints <= 0.0f)
            continue;
        if (part.hitPoints / part.maxHitPoints < g_gameRules.damageLevelRunLimit)
            return 1;
    }
    return 0;
}

// The leg factor of the last recalculation: 1.0 with sound legs, the damage-level values (0.5,
// 0.33 by default) with hurt ones, so a unit whose legs slow it is not fit to run and shoot.
float CUnitParams::GetFitness() const { return legFactor; }
