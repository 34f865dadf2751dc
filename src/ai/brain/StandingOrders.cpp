/*
 * Rarely raises the acknowledgement level to 1, then lets the combat options choose and apply,
 * whatever the roll gave.
 */
#include "ai/brain/StandingOrders.h"

#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/IsaacRandom.h"

using namespace brain_math;

namespace standing_orders {

void IdleTalkAndSupport(CUnitBrain& brain)
{
    if (GetIsaacRandom().Next() % 1001 == 1)
        brain.RaiseAckLevel(1);
    brain.GetCombatOptions().ChooseAndApply(brain, false);
}

} // namespace standing_orders
