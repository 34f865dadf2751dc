// What the objects-file records need of the worlds: the server world creates and removes what a
// record describes, finds the effects it made, and lends its AI map; the client world finds its
// copy of an object and answers the terrain height. The worlds implement this; a record is handed
// the world it applies to.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

class CAIMapServices;
class CMapObject;
class CMobRecord;

// A server effect made from a point record (a light, a sound or a particle source), as the record
// steers it; the world's effects implement it.
class CMobEffect {
public:
    virtual ~CMobEffect() = default;
    virtual void SetPosition(const CVector& position) = 0;
    virtual void SetLight(const CVector& colour, float radius) = 0;
    virtual void SetParticle(float scale, int32_t kind) = 0;
    // Marks the effect changed for its clients.
    virtual void SetChanged() = 0;
    // Shows or hides the effect to its clients.
    virtual void SetShown(bool shown) = 0;
};

class CMobRecordWorld {
public:
    virtual ~CMobRecordWorld() = default;
    // Creates the object or effect the record describes (writing a chosen key back into the record
    // and storing the object in it); the new key, or -1 when the world refuses the record.
    virtual int32_t CreateObjectFromRecord(CMobRecord& record) = 0;
    virtual void RemoveObject(int32_t key) = 0;
    virtual void RemoveEffect(int32_t key) = 0;
    // The server effect under the key, or null.
    virtual CMobEffect* FindEffect(int32_t key) = 0;
    virtual CAIMapServices* GetAIMap() = 0;
    // Cancels every order of a unit.
    virtual void ResetOrders(CMapObject* unit) = 0;
    // The client world's object under the key, or null.
    virtual CBaseObject* FindClientObject(int32_t key) = 0;
    // The client's terrain height.
    virtual float GetTerrainHeight(float x, float y) = 0;
};
