#include "ai/perception/AIBrainView.h"

#include "ai/perception/SenseValues.h"

#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

CAIBrainView* GetBrainView(CUnit* unit)
{
    CUnitServer* half = ServerHalfOf(unit);
    return half != nullptr ? dynamic_cast<CAIBrainView*>(half->GetBrain()) : nullptr;
}
