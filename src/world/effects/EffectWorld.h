// What the effect objects need of the world that owns them (server or client): the counters that
// stamp creation and change, objects and units by key, the ground, the units near a point, the hand
// of a unit, the delivery of damage and the view grid of a watched unit. The worlds implement it;
// an effect reaches its world through the owner of its manager.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

class CMapObject;
class CUnit;
class CVisibleCellGrid;
class IEffectClientWorld;
struct CDamageRecord;

class CEffectWorld {
public:
    virtual ~CEffectWorld() = default;
    virtual bool IsServer() const = 0;
    // The world's tick counter (world updates).
    virtual int32_t GetWorldTick() const = 0;
    // The change tick: raised by the server world at the end of every tick.
    virtual int32_t GetUpdateCounter() = 0;
    // The object registered under the key, or null.
    virtual CMapObject* GetObject(int32_t key) = 0;
    // The surface height at x, y, bridges included.
    virtual float GetSurfaceHeight(float x, float y) = 0;
    // Server: the units whose horizontal distance from the point is below r, in the grid's order.
    virtual void FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units) = 0;
    // Server: the target takes the blow through its damage operation; attacker and source may be null.
    virtual void DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker,
                               CMapObject* source) = 0;
    // Client: where the unit holds its weapon.
    virtual CVector GetHandPosition(CUnit& unit) = 0;
    // Server: the cells in which the watched unit would see the caster.
    virtual void ComputeViewGrid(CUnit& watched, CUnit& caster, CVisibleCellGrid& grid) = 0;
    // Client: where the effects present themselves; a server world has no presentation.
    virtual IEffectClientWorld* AsEffectClientWorld() { return nullptr; }
};

// The objects a player currently sees; the server's per-player effect test asks it.
class CEffectViewer {
public:
    virtual ~CEffectViewer() = default;
    virtual bool SeesObject(const CMapObject& object) const = 0;
};

// The effect world of a registered instance, or null.
inline CEffectWorld* GetEffectWorld(const CBaseObject& object)
{
    return object.GetManager() != nullptr ? dynamic_cast<CEffectWorld*>(object.GetOwner()) : nullptr;
}
