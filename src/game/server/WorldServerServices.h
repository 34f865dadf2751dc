// The services that the server world offers the objects, units, records and items living in it.
// Two of the interfaces name an operation alike with different answers (the AI map as units and as
// static objects see it; the item manager as items and as units see it), so each is reached here
// under a name of its own and handed on by a final override.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "ai/brain/WorldBrainLink.h"
#include "game/players/DeploymentRecord.h"
#include "world/effects/EffectWorld.h"
#include "world/items/ItemOwner.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/records/MobServices.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/units/UnitServices.h"
#include "world/units/server/ServerUnitServices.h"

class CAIMap;
class CUnitItemManager;

// One exit of the zone, as the map list describes it.
struct SZoneExit {
    float passTime = 0.0f;
    float deployRect[4] = {};
    float removeRect[4] = {};
    float rectAngle = 0.0f;
    std::string zoneName;
    int32_t entrance = 0;
    float viewAngle = 0.0f;
    uint8_t deployAngleGiven = 0;
    float deployAngle = 0.0f;
};

class CServerUnitWorldBridge : public CServerUnitWorld {
public:
    CAIMap* GetAIMap() final { return GetUnitAIMap(); }
    virtual CAIMap* GetUnitAIMap() = 0;
};

class CStaticObjectWorldBridge : public CStaticObjectWorld {
public:
    CAIMapServices* GetAIMap() final { return GetObjectAIMap(); }
    virtual CAIMapServices* GetObjectAIMap() = 0;
};

class CMobRecordWorldBridge : public CMobRecordWorld {
public:
    CAIMapServices* GetAIMap() final { return GetObjectAIMap(); }
    virtual CAIMapServices* GetObjectAIMap() = 0;
};

class CUnitWorldBridge : public CUnitWorld {
public:
    CUnitItemManager* GetItemManager() final { return GetUnitItemManager(); }
    virtual CUnitItemManager* GetUnitItemManager() = 0;
    float GetNightFactor() final { return GetUnitNightFactor(); }
    virtual float GetUnitNightFactor() = 0;
};

class CItemOwnerBridge : public CItemOwner {
public:
    CItemManager* GetItemManager() final { return GetWorldItemManager(); }
    virtual CItemManager* GetWorldItemManager() = 0;
    CItem* DuplicateItem(const CItem& item) final { return DuplicateWorldItem(item); }
    virtual CItem* DuplicateWorldItem(const CItem& item) = 0;
};

class CWorldServerServices : public CEffectWorld,
                             public CServerUnitWorldBridge,
                             public CStaticObjectWorldBridge,
                             public CMobRecordWorldBridge,
                             public CUnitWorldBridge,
                             public CItemOwnerBridge,
                             public CMapObjectWorld {};
