/*
 * Keeps registered instances in three structures that must agree: a key map for lookup, a list for
 * registration order, and a map from key to list node for quick removal. RegisterInstant takes an
 * instance from the free lists or the factory and links it; when a count falls to 0, Release calls
 * UnregisterInstant, which unlinks it, runs Done and pools it under its type number. Bulk releases
 * walk copied vectors, because each release can change the containers. LoadKeys must run before
 * LoadInstances, which finds the instances it fills by key.
 */
#include "core/objects/BaseManager.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/math/CrtRand.h"
#include "core/streams/DataStream.h"
#include "core/base/ReportError.h"

namespace {

// Bounds the random search in NewKey, so a range with nearly every key taken ends in -1 instead of
// looping on.
constexpr int kMaxKeyDraws = 100000;
constexpr int kKeyRecordBytes = 12;

template <class... Args>
std::string Format(const char* format, Args... args)
{
    // snprintf cuts longer text at 255 characters and still ends it with a null.
    char text[256];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

}  // namespace

CBaseManager::CBaseManager()
{
    m_KeyMap.Clear(100);
    m_NodeMap.Clear(100);
    m_FreeLists.Clear(100);
    m_FreeCounts.Clear(100);
}

CBaseManager::~CBaseManager()
{
    // Inside a destructor this virtual call reaches CBaseManager's own version, not an override in
    // a derived class.
    DestroyAll();
}

int CBaseManager::Init()
{
    // The bounds are reset on every call, so a derived class with bounds of its own has to set
    // them afterwards. Pooled instances are deleted here, registered ones only forgotten.
    m_MinKey = 0;
    m_MaxKey = kDefaultMaxKey;
    ClearFreeLists();
    m_List.clear();
    m_KeyMap.Clear(1024);
    m_NodeMap.Clear(1024);
    m_FreeLists.Clear(256);
    m_FreeCounts.Clear(256);
    return 1;
}

int CBaseManager::Create(CManagerOwner* owner)
{
    // Stored before Init runs, so an overriding Init can already ask for the owner.
    m_Owner = owner;
    if (Init() == 0) {
        m_Owner = nullptr;
        return 0;
    }
    return 1;
}

int CBaseManager::AddResource(const char*) { return 0; }
int CBaseManager::RemoveResource(const char*) { return 0; }
int CBaseManager::RemoveAllResources() { return 0; }
const void* CBaseManager::GetResource(const char*, int*) { return nullptr; }
bool CBaseManager::CloseFile(const void*) { return false; }
int CBaseManager::HasResource(const char*) { return 0; }

// The counter continues above the largest key stored while it stays within the bounds; beyond them
// keys are drawn at random, never 0 and never one in use.
int32_t CBaseManager::NewKey()
{
    int32_t largest = m_KeyMap.GetLargestKey();
    // With the default bounds, a largest key of 41 gives 42. At m_MaxKey the counter stops, since
    // the next key would pass the bound.
    if (m_MinKey <= largest && largest < m_MaxKey)
        return largest + 1;
    int64_t range = int64_t(m_MaxKey) - m_MinKey;
    for (int draw = 0; draw < kMaxKeyDraws && range > 0; ++draw) {
        int64_t high = CrtRand();
        int64_t low = CrtRand();
        // Two draws are joined in 64 bits, so the product cannot overflow: 2 and 5 give 65541,
        // which the default bounds leave unchanged. The remainder keeps the key below m_MaxKey.
        int64_t key = (high * 32768 + low) % range + m_MinKey;
        if (key != 0 && !m_KeyMap.Contains(static_cast<int32_t>(key)))
            return static_cast<int32_t>(key);
    }
    ReportError("CBaseManager::RegisterInstant.\n Can't find first free key.\n");
    return -1;
}

CBaseObject* CBaseManager::TakeFree(int32_t type)
{
    const int32_t* freeCount = m_FreeCounts.Find(type);
    auto* freeList = m_FreeLists.Find(type);
    if (freeCount == nullptr || *freeCount < 1 || freeList == nullptr || freeList->empty())
        return nullptr;
    CBaseObject* instance = freeList->front();
    freeList->pop_front();
    return instance;
}

void CBaseManager::Link(CBaseObject* instance, int32_t key)
{
    // The list grows only for a fresh key. With a key in use, the earlier instance keeps its node
    // while lookups turn to the new one, which is then missing from the registration order.
    if (!m_KeyMap.Contains(key)) {
        m_List.push_back(instance);
        m_NodeMap.Set(key, std::prev(m_List.end()));
    }
    m_KeyMap.Set(key, instance);
    instance->m_Key = key;
    instance->SetManager(this);
}

void CBaseManager::Unlink(CBaseObject* instance)
{
    List::iterator* node = m_NodeMap.Find(instance->m_Key);
    // The node is erased only if it holds this very instance, so another one registered under the
    // same key keeps its place.
    if (node != nullptr && **node == instance) {
        m_List.erase(*node);
        m_NodeMap.Remove(instance->m_Key);
        return;
    }
    // Left behind by a registration under a key that was already in use.
    auto it = std::find(m_List.begin(), m_List.end(), instance);
    if (it != m_List.end())
        m_List.erase(it);
}

CBaseObject* CBaseManager::RegisterInstant(int32_t type, int32_t key)
{
    // The key is drawn first so that a failed draw leaves no instance behind.
    if (key == -1) {
        key = NewKey();
        if (key == -1)
            return nullptr;
    }
    CBaseObject* instance = TakeFree(type);
    if (instance == nullptr) {
        instance = CreateInstance(type);
        if (instance == nullptr)
            return nullptr;
    }
    // A reused instance still carries its old state word. Init runs last and can rely on the key,
    // type and manager link being set.
    instance->m_State = 0;
    instance->m_Type = type;
    Link(instance, key);
    instance->Init();
    return instance;
}

bool CBaseManager::MoveToKey(CBaseObject* instance, int32_t key)
{
    if (instance == nullptr || instance->m_Manager != this || m_KeyMap.Find(instance->m_Key) == nullptr ||
        *m_KeyMap.Find(instance->m_Key) != instance)
        return false;
    if (key == instance->m_Key)
        return true;
    if (m_KeyMap.Contains(key))
        return false;
    List::iterator* node = m_NodeMap.Find(instance->m_Key);
    if (node != nullptr) {
        // The iterator is copied out before Remove drops the entry that holds it. List iterators
        // stay valid, so the instance keeps its position.
        List::iterator place = *node;
        m_NodeMap.Remove(instance->m_Key);
        m_NodeMap.Set(key, place);
    }
    m_KeyMap.Remove(instance->m_Key);
    m_KeyMap.Set(key, instance);
    instance->m_Key = key;
    return true;
}

int32_t CBaseManager::RegisterWithNewKey(CBaseObject* instance)
{
    int32_t key = NewKey();
    if (key != -1)
        Link(instance, key);
    return key;
}

void CBaseManager::UnregisterInstant(CBaseObject* instance)
{
    if (instance == nullptr || instance->m_RefCount != 0 || instance->m_Manager != this)
        return;
    // The order matters: Unlink needs the key, Done can still reach the owner through the manager
    // link, and clearing that link makes a repeated call return at the check above. Recycle comes
    // last because it resets the key.
    Unlink(instance);
    instance->Done();
    instance->SetManager(nullptr);
    Recycle(instance);
}

void CBaseManager::Detach(CBaseObject* instance)
{
    // The count is not consulted here. Both lookups need the old key, so it is reset last.
    Unlink(instance);
    CBaseObject** registered = m_KeyMap.Find(instance->m_Key);
    if (registered != nullptr && *registered == instance)
        m_KeyMap.Remove(instance->m_Key);
    instance->m_Key = -1;
}

void CBaseManager::Recycle(CBaseObject* instance)
{
    // The key is freed only when it leads to this instance; another one registered under it stays
    // findable.
    CBaseObject** registered = m_KeyMap.Find(instance->m_Key);
    if (registered != nullptr && *registered == instance)
        m_KeyMap.Remove(instance->m_Key);
    m_FreeLists[instance->m_Type].push_back(instance);
    instance->m_Key = -1;
    ++m_FreeCounts[instance->m_Type];
}

CBaseObject* CBaseManager::FindInstant(int32_t key) const
{
    CBaseObject* const* instance = m_KeyMap.Find(key);
    return instance != nullptr ? *instance : nullptr;
}

int CBaseManager::GetFreeCount(int32_t type) const
{
    const int32_t* count = m_FreeCounts.Find(type);
    return count != nullptr ? *count : 0;
}

void CBaseManager::ReleaseUnreferenced()
{
    std::vector<CBaseObject*> instances(m_List.begin(), m_List.end());
    for (CBaseObject* instance : instances) {
        // An earlier release may already have sent this one back through its references.
        if (instance->m_RefCount == 0 && instance->m_Manager == this) {
            // Release acts only when a count falls to 0, so an untouched count is raised to 1
            // first.
            instance->m_RefCount = 1;
            instance->Release();
        }
    }
}

void CBaseManager::ReleaseAll()
{
    std::vector<CBaseObject*> instances;
    for (auto& entry : m_KeyMap)
        instances.push_back(entry.second);
    // The extra count keeps every instance alive while the others drop their references in Done.
    for (CBaseObject* instance : instances)
        instance->AddRef();
    for (CBaseObject* instance : instances)
        instance->Done();
    for (CBaseObject* instance : instances)
        instance->Release();
    // An instance with other holders survives this with its count and manager link, though
    // FindInstant no longer knows it. Its last Release still brings it to the free list.
    m_KeyMap.Clear();
    m_List.clear();
    m_NodeMap.Clear();
}

void CBaseManager::DestroyAll()
{
    std::vector<std::pair<int32_t, CBaseObject*>> registered(m_KeyMap.begin(), m_KeyMap.end());
    for (auto& entry : registered)
        entry.second->AddRef();
    for (auto& entry : registered)
        entry.second->Done();
    for (auto& entry : registered) {
        // Looked up again by key, because recycling an instance takes its entry out of the map.
        CBaseObject** instance = m_KeyMap.Find(entry.first);
        if (instance != nullptr)
            (*instance)->Release();
    }
    m_List.clear();
    m_NodeMap.Clear();
    // Whatever is still registered is held elsewhere; its holders must not use it afterwards.
    std::vector<CBaseObject*> remaining;
    for (auto& entry : m_KeyMap)
        remaining.push_back(entry.second);
    m_KeyMap.Clear();
    // Without a manager link, a count that falls to 0 during the deletions does not call back into
    // UnregisterInstant.
    for (CBaseObject* instance : remaining)
        instance->SetManager(nullptr);
    for (CBaseObject* instance : remaining)
        delete instance;
    ClearFreeLists();
    m_Owner = nullptr;
}

void CBaseManager::ClearFreeLists()
{
    std::vector<CBaseObject*> free;
    for (auto& entry : m_FreeLists)
        free.insert(free.end(), entry.second.begin(), entry.second.end());
    // The lists are emptied before the deletions, so they hold no pointer to a deleted instance
    // while destructors run.
    m_FreeLists.Clear();
    m_FreeCounts.Clear();
    for (CBaseObject* instance : free)
        delete instance;
}

void CBaseManager::SaveKeys(CDataStream& stream)
{
    stream.WriteInt32(static_cast<int32_t>(m_List.size()));
    for (CBaseObject* instance : m_List) {
        stream.WriteInt32(instance->m_Key);
        stream.WriteInt32(instance->m_Type);
        stream.WriteInt32(instance->m_UserValue);
    }
}

bool CBaseManager::Fail(CDataStream& stream, std::string reason)
{
    m_LoadError = GetClassName() + std::string(": ") + reason;
    // Load discards the result of LoadKeys, so this flag is what tells its caller of a failure.
    stream.SetOk(false);
    return false;
}

bool CBaseManager::LoadKeys(CDataStream& stream)
{
    struct Record {
        int32_t key, type, userValue;
    };
    m_LoadError.clear();
    ClearFreeLists();

    int32_t count = stream.ReadInt32();
    if (!stream.IsOk())
        return Fail(stream, "key table is truncated before its count");
    int remaining = stream.GetRemaining();
    // With 30 bytes left, at most 2 records pass. Dividing avoids an overflowing product, and a
    // huge count is refused before it sizes the vector.
    if (count < 0 || count > remaining / kKeyRecordBytes)
        return Fail(stream, Format("key table announces %d records but only %d bytes follow", count, remaining));

    // Every record is checked before anything is registered.
    std::vector<Record> records(static_cast<size_t>(count));
    std::unordered_set<int32_t> keys;
    for (Record& record : records) {
        record.key = stream.ReadInt32();
        record.type = stream.ReadInt32();
        record.userValue = stream.ReadInt32();
        if (!stream.IsOk())
            return Fail(stream, "key table is truncated");
        // A key of -1 is refused because RegisterInstant would take it as a request for a new key.
        if (record.key == -1 || FindInstant(record.key) != nullptr || !keys.insert(record.key).second)
            return Fail(stream, Format("key table holds key %d twice or a key already in use", record.key));
    }

    std::vector<CBaseObject*> made;
    for (const Record& record : records) {
        CBaseObject* instance = RegisterInstant(record.type, record.key);
        if (instance == nullptr) {
            // Send back what this table registered, so that nothing half-loaded stays behind.
            for (CBaseObject* undo : made) {
                // UnregisterInstant ignores an instance with a nonzero count, so counts taken
                // since registration are dropped first.
                undo->m_RefCount = 0;
                UnregisterInstant(undo);
            }
            return Fail(stream, Format("key table names type number %d, which cannot be created", record.type));
        }
        // Set after RegisterInstant, so the instance's Init cannot overwrite the loaded value.
        instance->m_UserValue = record.userValue;
        made.push_back(instance);
    }
    return true;
}

void CBaseManager::SaveInstances(CDataStream& stream)
{
    for (CBaseObject* instance : m_List) {
        stream.WriteInt32(instance->m_Key);
        if (instance->m_Key == kEndMarker)
            stream.WriteUInt8(1);
        // No length is written, so each Load must consume exactly what its Save wrote, or the next
        // key is read from the wrong place.
        instance->Save(stream);
    }
    stream.WriteInt32(kEndMarker);
    stream.WriteUInt8(0);
}

bool CBaseManager::LoadInstances(CDataStream& stream)
{
    m_LoadError.clear();
    for (;;) {
        int32_t key = stream.ReadInt32();
        if (!stream.IsOk())
            return Fail(stream, "instance block ends without its end marker");
        if (key == kEndMarker) {
            uint8_t escape = stream.ReadUInt8();
            if (!stream.IsOk())
                return Fail(stream, "instance block ends inside its end marker");
            if (escape == 0)
                return true;
            if (escape != 1)
                return Fail(stream, Format("instance block has the escape byte %d after the marker", int(escape)));
        }
        CBaseObject* instance = FindInstant(key);
        // Without the instance the length of its state is unknown, so nothing behind this key can
        // be read.
        if (instance == nullptr)
            return true;
        instance->Load(stream);
        if (!stream.IsOk())
            return Fail(stream, Format("state of instance %d is truncated or bad", key));
    }
}

CBaseObject* CBaseManagerIterator::First(CBaseManager* manager)
{
    // Attaching to the same manager keeps the count already held and the walk just restarts; null
    // detaches.
    Attach(manager);
    if (m_Manager == nullptr)
        return nullptr;
    m_Next = m_Manager->m_List.begin();
    return Next();
}

CBaseObject* CBaseManagerIterator::Next()
{
    if (m_Manager == nullptr || m_Next == m_Manager->m_List.end())
        return nullptr;
    CBaseObject* instance = *m_Next;
    // Erasing the instance at m_Next from the list would invalidate the position, so only the
    // answered one may leave before the next call.
    ++m_Next;
    return instance;
}

void CBaseManagerIterator::Attach(CBaseManager* manager)
{
    if (manager == m_Manager)
        return;
    // The new manager is counted before the old one is released, so that release cannot take its
    // last count.
    if (manager != nullptr)
        manager->AddRef();
    if (m_Manager != nullptr)
        m_Manager->Release();
    m_Manager = manager;
}
