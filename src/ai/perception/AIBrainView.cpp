#include "ai/perception/AIBrainView.h"

#include "ai/brain/UnitBrain.h"
#include "ai/perception/SenseValues.h"

#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

CAIBrainView* GetBrainView(CUnit* unit)
{
    // The game's brains answer at once; other views of a brain (test doubles) take the checked cast.
    if (CUnitBrain* brain = GetUnitBrain(unit))
        return brain;
    CUnitServer* half = ServerHalfOf(unit);
    return half != nullptr ? dynamic_cast<CAIBrainView*>(half->GetBrain()) : nullptr;
}
