// A placed unit's behaviour records as its brain takes them: the objects file stores each as a route
// (its field chunks), the brain reads them as AI records. The two hold the same fields in the same
// order; this turns one into the other.
#pragma once
#include "ai/records/UnitAIRecord.h"
#include "world/motion/UnitRoute.h"

CUnitAIRecord MakeAIRecord(const CUnitRoute& route);
