#include "ai/perception/AIBrainView.h"

#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

CAIBrainView* GetBrainView(CUnit* unit)
{
    auto* half = unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    return half != nullptr ? dynamic_cast<CAIBrainView*>(half->GetBrain()) : nullptr;
}
