// How the server world meets the magic: the magic effects ask the zone's AI map under the same
// name as the units and the static objects do, so the world answers them under a name of its own.
#pragma once
#include "world/effects/EffectWorld.h"
#include "world/magic/MagicWorld.h"

class CMapObject;

class CMagicWorldBridge : public CMagicWorld {
public:
    CAIMap* GetAIMap() final { return GetMagicAIMap(); }
    // The zone's AI map while one is loaded, else null.
    virtual CAIMap* GetMagicAIMap() = 0;
};
