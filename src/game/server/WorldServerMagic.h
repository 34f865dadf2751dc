// How the server world meets the magic: the magic effects ask the zone's AI map under the same
// name as the units and the static objects do, so the world answers them under a name of its own;
// and a cast through a player's eyes reads the player's visible group.
#pragma once
#include <set>

#include "world/effects/EffectWorld.h"
#include "world/magic/MagicWorld.h"

class CMapObject;

class CMagicWorldBridge : public CMagicWorld {
public:
    CAIMap* GetAIMap() final { return GetMagicAIMap(); }
    // The zone's AI map while one is loaded, else null.
    virtual CAIMap* GetMagicAIMap() = 0;
};

// The objects of a player's visible group, as a cast asks them: the world points it at the group of
// the casting unit's player for the cast at hand.
class CVisibleGroupViewer : public CEffectViewer {
public:
    bool SeesObject(const CMapObject& object) const override
    {
        return group != nullptr && group->count(const_cast<CMapObject*>(&object)) != 0;
    }

    const std::set<CMapObject*>* group = nullptr;
};
