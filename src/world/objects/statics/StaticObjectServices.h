// What the static world objects (traps, magic traps, levers, torches) and the objects-file records
// need of the subsystems built on top of them: the AI map with its object grid, the zone script,
// the spells, the worlds' per-object lists and the sound. The worlds implement these; the objects
// call nothing else of theirs. A world object reaches them through the owner of its manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

class CMapObject;

// The AI map of the zone and its object grid, as world objects use them.
class CAIMapServices {
public:
    virtual ~CAIMapServices() = default;
    // The units within the radius of the point, in the grid's order; empty when none.
    virtual void FindUnitsInRadius(const CVector& point, float radius, std::vector<CMapObject*>& units) = 0;
    // Puts the object into its cell and stamps it into the map (levers change passability this way).
    virtual void Insert(CMapObject* object) = 0;
    virtual void Remove(CMapObject* object) = 0;
    // False when the grid refuses the position.
    virtual bool Move(CMapObject* object, const CVector& position) = 0;
    // Bracket changes of objects in the map; the changed cells are recalculated at the end.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Whether objects stamped from now on block the cells they cover.
    virtual void SetStampingFlag(uint8_t flag) = 0;
    virtual bool HasFreeNeighbour(CMapObject* unit) = 0;
    // The centre of the nearest free cell of the unit's area.
    virtual CVector FindNearestFreePoint(CMapObject* unit, const CVector& point) = 0;
};

// A spell as traps keep it: the world's spells implement it on their counted instances.
class CObjectSpell {
public:
    // Cast at units only, never at fixed points.
    static constexpr uint32_t kAtUnitsOnly = 0x10000000;

    virtual ~CObjectSpell() = default;
    virtual uint32_t GetFlagWord() const = 0;
    // The counted instance of the spell manager that holds the spell.
    virtual CBaseObject& GetSpellObject() = 0;
};

// The world's spell manager and the server world's casting.
class CSpellServices {
public:
    virtual ~CSpellServices() = default;
    // A new spell (the caller takes one count), or null when the name makes none.
    virtual CObjectSpell* CreateSpell(const std::string& name) = 0;
    // The spell registered under the key, or null.
    virtual CObjectSpell* FindSpell(int32_t key) = 0;
    // One spell effect from the source point, at the target object or the aim point.
    virtual void CastSpell(CObjectSpell* spell, CMapObject* caster, const CVector& source, CMapObject* target,
                           const CVector& aim, int flag) = 0;
};

// The world as the static objects see it (besides CObjectWorld).
class CStaticObjectWorld {
public:
    virtual ~CStaticObjectWorld() = default;
    virtual bool IsServer() const = 0;
    // The world's tick counter, the "now" of every timing rule.
    virtual int32_t GetTick() = 0;
    // The sampled ground height (the flight base).
    virtual float SampleHeight(float x, float y) = 0;
    // Server: the AI map of the zone (null without one).
    virtual CAIMapServices* GetAIMap() = 0;
    virtual CSpellServices* GetSpells() = 0;
    // Server: compiles the text into the zone script machine and, with flag 1, runs it.
    virtual void RunZoneScript(const std::string& text, int flag) = 0;
    // Server: cancels every order of a unit (its server half's ResetOrders).
    virtual void ResetOrders(CMapObject* unit) = 0;
    // Client: the object's segment runs every client segment until it answers 0.
    virtual void ActivateObject(CMapObject* object) = 0;
    // Client: drops the client world's per-object records of the object.
    virtual void UnlinkObject(CMapObject* object) = 0;
    // Client: a positioned sound; the sound id, -1 for none.
    virtual int PlaySound3D(const std::string& name, const CVector& position, float inner, float outer) = 0;
};

// The static-object world of a registered instance, or null.
inline CStaticObjectWorld* GetStaticObjectWorld(const CBaseObject& object)
{
    return dynamic_cast<CStaticObjectWorld*>(object.GetOwner());
}
