// The small managers that the client world owns (the bolts' and the fog's come with the effects;
// the weather has its own folder):
// each exists from the client world's creation to its destruction, so that the code that reaches
// them through the client world finds them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/objects/BaseManager.h"
#include "effects/fog/VisibilityFog.h"
#include "effects/lightning/Lightning.h"

class CWorld;

