// The root of every instance that lives in a world: counted, created by type number and
// registered under an integer key by its manager, handed back to the manager's free list when the
// last holder lets go, and saved and restored by key.
#pragma once
#include <cstdint>

#include "core/objects/ClassIds.h"

class CBaseManager;
class CDataStream;
class CBrainWorld;
class CObjectWorld;
class CUnitWorld;
class CWorld;

// What a manager's owner must answer: its world (a world answers itself). The worlds implement it.
class CManagerOwner {
public:
    virtual ~CManagerOwner() = default;
    virtual CWorld* GetWorld() = 0;
    // The owner as the world its objects and units see, answered by the server world itself: every
    // object asks on every change and every unit on every step, and a cross-cast costs a search of
    // the class tree. Null means "not known here": the callers then take the checked cast.
    virtual CObjectWorld* AsObjectWorld() { return nullptr; }
    virtual CUnitWorld* AsUnitWorld() { return nullptr; }
    virtual CBrainWorld* AsBrainWorld() { return nullptr; }
};

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    // Copies the state word, type number and user value (not the key, count or manager).
    virtual void Copy(const CBaseObject& other);
    // Called by the manager right after every registration; the manager ignores the result.
    virtual int Init() = 0;
    // Called when the instance leaves its manager; may come twice in a row and must tolerate it.
    virtual void Done() = 0;
    // Drops one count; at 0 the instance goes back to its manager.
    virtual void Release();
    // Derived classes let go here of the counted references they hold to other instances.
    virtual void DropReferences() {}
    // The per-tick update of classes that have one.
    virtual int Segment() { return 0; }
    virtual const char* GetName() { return "noname"; }
    virtual const char* GetDescription() { return "nodesc"; }
    virtual void Load(CDataStream& stream);
    virtual void Save(CDataStream& stream);
    virtual const char* GetClassName() const = 0;
    virtual ClassId GetClassId() const = 0;

    void AddRef() { ++m_RefCount; }
    int32_t GetRefCount() const { return m_RefCount; }
    // Used by the manager only.
    CBaseManager* SetManager(CBaseManager* manager);
    CBaseManager* GetManager() const { return m_Manager; }
    // The owner of the manager (normally the world); the instance must be registered.
    CManagerOwner* GetOwner() const;
    // The world of the instance, or null when its manager has no owner; it must be registered.
    CWorld* GetWorld() const;

    uint32_t GetState() const { return m_State; }
    void SetState(uint32_t state) { m_State = state; }
    int32_t GetKey() const { return m_Key; }
    int32_t GetType() const { return m_Type; }
    int32_t GetUserValue() const { return m_UserValue; }
    void SetUserValue(int32_t value) { m_UserValue = value; }

private:
    friend class CBaseManager;

    int32_t m_RefCount = 0;
    uint32_t m_State = 0;
    int32_t m_Key = -1;
    int32_t m_Type = 0;
    CBaseManager* m_Manager = nullptr;
    int32_t m_UserValue = 0;
};

// Releases the instance a plain pointer field holds as a counted reference, and clears the field.
template <class T>
void ReleaseObjectRef(T*& reference)
{
    if (reference != nullptr)
        reference->Release();
    reference = nullptr;
}

// The object's owner as one of the world interfaces: the owner's own answer through the hook when
// it knows it, else the checked cast; null without an owner.
template <class T>
T* OwnerAs(const CBaseObject& object, T* (CManagerOwner::*hook)())
{
    CManagerOwner* owner = object.GetOwner();
    if (owner == nullptr)
        return nullptr;
    if (T* world = (owner->*hook)())
        return world;
    return dynamic_cast<T*>(owner);
}
