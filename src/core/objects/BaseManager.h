// Owns the instances of one family within one world: creates them by type number through its
// factory, registers them under int32 keys, keeps them in registration order, recycles released
// instances per type number instead of deleting them, and saves and restores the key table and the
// instances' states. Keys name objects in saves and on the wire, so the key rules are part of both.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "core/objects/BaseObject.h"
#include "core/objects/KeyMap.h"

class CBaseManager : public CBaseObject {
public:
    static constexpr int32_t kDefaultMaxKey = 2000000000;
    // Ends an instance-state block; a real key of this value is followed by the escape byte 1.
    static constexpr int32_t kEndMarker = -1313;

    CBaseManager();
    ~CBaseManager() override;

    // Key bounds back to their defaults and every map emptied; answers 1.
    int Init() override;
    // The manager's Done is DestroyAll.
    void Done() override { DestroyAll(); }
    void Load(CDataStream& stream) override { LoadKeys(stream); }
    void Save(CDataStream& stream) override { SaveKeys(stream); }

    // Deletes every instance, registered or free, and forgets the owner.
    virtual void DestroyAll();
    // Stores the owner and runs Init; on failure the owner is cleared again and 0 answered.
    virtual int Create(CManagerOwner* owner);
    // Builds the class that belongs to the type number, or null for a number the manager does not build.
    virtual CBaseObject* CreateInstance(int32_t type) = 0;
    // Returns every instance that nobody else holds to the free lists; the free lists stay.
    virtual void ReleaseAll();

    // The resource operations; only resource managers implement them.
    virtual int AddResource(const char* name);
    virtual int RemoveResource(const char* name);
    virtual int RemoveAllResources();
    virtual const void* GetResource(const char* name, int* size);
    virtual bool CloseFile(const void* data);
    virtual int HasResource(const char* name);
    virtual void FlushAll() {}

    // Reuses the oldest released instance of the type number or builds a new one, registers it under
    // the key (-1: a new key) and runs its Init. Null when the factory builds nothing for the type.
    // A caller that gives a key must give one that is not in use.
    virtual CBaseObject* RegisterInstant(int32_t type, int32_t key);
    // For an instance whose count is 0: unlinks it, runs its Done and puts it on its free list.
    virtual void UnregisterInstant(CBaseObject* instance);

    CBaseObject* FindInstant(int32_t key) const;
    // Registers an instance built elsewhere under a new key; its state, type and Init are untouched.
    int32_t RegisterWithNewKey(CBaseObject* instance);
    // Sends every instance whose count never rose back to its free list.
    void ReleaseUnreferenced();
    // Puts an unregistered instance on the free list of its type number.
    void Recycle(CBaseObject* instance);
    void ClearFreeLists();

    void SetOwner(CManagerOwner* owner) { m_Owner = owner; }
    CManagerOwner* GetOwner() const { return m_Owner; }
    int GetInstanceCount() const { return static_cast<int>(m_List.size()); }
    int GetFreeCount(int32_t type) const;

    // The key table: int32 count, then (key, type number, user value) per instance in registration
    // order. Loading re-creates the instances under their keys. On bad data LoadKeys answers false,
    // clears the stream's ok flag, registers nothing and leaves the reason in GetLoadError.
    void SaveKeys(CDataStream& stream);
    bool LoadKeys(CDataStream& stream);
    // The instance-state block: key, escape byte after a key of -1313, then the instance's state,
    // for every instance; closed by -1313 and a byte 0. Reading stops quietly at a key that is not
    // registered; bad data answers false as LoadKeys does.
    void SaveInstances(CDataStream& stream);
    bool LoadInstances(CDataStream& stream);
    const std::string& GetLoadError() const { return m_LoadError; }

protected:
    // Moves a registered instance to another key, keeping its place in the registration order; the
    // largest-key mark rises with it. False for an instance of another manager or a key in use.
    bool MoveToKey(CBaseObject* instance, int32_t key);
    // Takes a registered instance out of the registration and the key table without running its
    // Done or recycling it; it keeps its manager link (for managers that keep released instances).
    void Detach(CBaseObject* instance);

    int32_t m_MinKey = 0;
    int32_t m_MaxKey = kDefaultMaxKey;

private:
    friend class CBaseManagerIterator;
    using List = std::list<CBaseObject*>;

    int32_t NewKey();
    CBaseObject* TakeFree(int32_t type);
    void Link(CBaseObject* instance, int32_t key);
    void Unlink(CBaseObject* instance);
    bool Fail(CDataStream& stream, std::string reason);

    KeyMap<CBaseObject*> m_KeyMap;
    List m_List;
    KeyMap<List::iterator> m_NodeMap;
    KeyMap<std::deque<CBaseObject*>> m_FreeLists;
    KeyMap<int32_t> m_FreeCounts;
    CManagerOwner* m_Owner = nullptr;
    std::string m_LoadError;
};

// Walks a manager's instances in registration order. It keeps a count on the manager while
// attached, and remembers the next position before it answers an instance, so the answered instance
// may leave the manager during the walk.
class CBaseManagerIterator {
public:
    CBaseManagerIterator() = default;
    CBaseManagerIterator(const CBaseManagerIterator&) = delete;
    CBaseManagerIterator& operator=(const CBaseManagerIterator&) = delete;
    ~CBaseManagerIterator() { Attach(nullptr); }

    CBaseObject* First(CBaseManager* manager);
    CBaseObject* Next();

private:
    void Attach(CBaseManager* manager);

    CBaseManager* m_Manager = nullptr;
    CBaseManager::List::iterator m_Next;
};
