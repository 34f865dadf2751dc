// The value of the script type group: world objects, each once, in ascending order of their keys.
// The merges and the binary search of insertion rely on that order. The order follows the keys
// rather than the objects' addresses so that every peer and every run of a save agree on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/objects/InstanceRef.h"

class CObjectGroup {
public:
    using Ref = CInstanceRef<CBaseObject>;

    int Size() const { return static_cast<int>(m_Members.size()); }
    bool Empty() const { return m_Members.empty(); }
    CBaseObject* At(int index) const { return m_Members[static_cast<size_t>(index)].Get(); }
    const std::vector<Ref>& Members() const { return m_Members; }

    // Inserts at its place with one more reference; nothing when present or null.
    void Insert(CBaseObject* object);
    void InsertList(const std::vector<CBaseObject*>& objects);
    bool Contains(const CBaseObject* object) const { return Find(object) >= 0; }
    int Find(const CBaseObject* object) const;
    void Union(const CObjectGroup& a, const CObjectGroup& b);
    void Subtract(const CObjectGroup& a, const CObjectGroup& b);
    void Cross(const CObjectGroup& a, const CObjectGroup& b);
    // Removes the first entry that holds the object, releasing it.
    void RemoveObject(const CBaseObject* object);
    void RemoveAt(int index);
    // Drops members whose object carries the removed bit, and empty entries.
    void PurgeRemoved();
    void ToList(std::vector<CBaseObject*>& objects) const;
    void Sort();
    void Clear() { m_Members.clear(); }

    // Appends without keeping the order (a loaded group is sorted afterwards).
    void Append(CBaseObject* object) { m_Members.emplace_back(object); }

private:
    void Merge(const CObjectGroup& a, const CObjectGroup& b, bool onlyA, bool onlyB, bool both);

    std::vector<Ref> m_Members;
};

// Bit 0 of an object's state word: taken out of the world; script references let go of it.
constexpr uint32_t kObjectRemovedBit = 1u;
inline bool IsObjectRemoved(const CBaseObject* object) { return (object->GetState() & kObjectRemovedBit) != 0; }
// Lets go of a reference to a removed object.
void DropIfRemoved(CInstanceRef<CBaseObject>& reference);
