// What the standing orders share: the idle talk and support choice of every tick, and the look
// around at a stop point that walking guards, patrols and sentries end with.
#pragma once

class CUnitBrain;

namespace standing_orders {

// Idle talk (1 in 1001) and a support action for the unit or a friend, such as healing.
void IdleTalkAndSupport(CUnitBrain& brain);

} // namespace standing_orders
