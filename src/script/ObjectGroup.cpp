/*
 * Keeps a script group as a vector of references sorted by object key. Insert finds the place by
 * binary search, while Union, Subtract and Cross all go through Merge, which needs both inputs
 * sorted. Append breaks that order, so Sort has to run before the next insertion or merge.
 */
#include "script/ObjectGroup.h"

#include <algorithm>

namespace {

int32_t KeyOf(const CObjectGroup::Ref& ref) { return ref.GetKey(); }

bool Before(const CObjectGroup::Ref& a, const CObjectGroup::Ref& b) { return KeyOf(a) < KeyOf(b); }

} // namespace

void CObjectGroup::Insert(CBaseObject* object)
{
    if (object == nullptr)
        return;
    // The search gives the first member whose key is not less than this one, so a new object goes
    // in front of others with an equal key.
    int32_t key = object->GetKey();
    auto at = std::lower_bound(m_Members.begin(), m_Members.end(), key,
                               [](const Ref& member, int32_t k) { return member.GetKey() < k; });
    // Keys are unique among registered objects; an unregistered object (key -1) is told apart by
    // identity among the members of its key.
    for (auto it = at; it != m_Members.end() && it->GetKey() == key; ++it)
        if (it->Get() == object)
            return;
    m_Members.insert(at, Ref(object));
}

void CObjectGroup::InsertList(const std::vector<CBaseObject*>& objects)
{
    for (CBaseObject* object : objects)
        Insert(object);
}

int CObjectGroup::Find(const CBaseObject* object) const
{
    for (size_t i = 0; i < m_Members.size(); ++i)
        if (m_Members[i].Get() == object)
            return static_cast<int>(i);
    return -1;
}

// One walk over two ordered groups: members only in a, only in b, or in both are kept as asked.
void CObjectGroup::Merge(const CObjectGroup& a, const CObjectGroup& b, bool onlyA, bool onlyB, bool both)
{
    std::vector<Ref> out;
    out.reserve(a.m_Members.size() + b.m_Members.size());
    size_t i = 0, j = 0;
    while (i < a.m_Members.size() && j < b.m_Members.size()) {
        const Ref& x = a.m_Members[i];
        const Ref& y = b.m_Members[j];
        // For a with keys 1, 3 and b with 3, 5, Union gives 1, 3, 5, Subtract gives 1 and Cross
        // gives 3. Two different objects with equal keys are not a match: the one from a goes
        // first.
        if (x.Get() == y.Get()) {
            if (both)
                out.push_back(x);
            ++i;
            ++j;
        } else if (Before(y, x)) {
            if (onlyB)
                out.push_back(y);
            ++j;
        } else {
            if (onlyA)
                out.push_back(x);
            ++i;
        }
    }
    // One input is used up by now, so at most one of these tails has members left.
    if (onlyA)
        out.insert(out.end(), a.m_Members.begin() + static_cast<std::ptrdiff_t>(i), a.m_Members.end());
    if (onlyB)
        out.insert(out.end(), b.m_Members.begin() + static_cast<std::ptrdiff_t>(j), b.m_Members.end());
    // The result is built aside and moved in last, so a or b may be this very group.
    m_Members = std::move(out);
}

void CObjectGroup::Union(const CObjectGroup& a, const CObjectGroup& b)
{
    Merge(a, b, true, true, true);
}

void CObjectGroup::Subtract(const CObjectGroup& a, const CObjectGroup& b)
{
    Merge(a, b, true, false, false);
}

void CObjectGroup::Cross(const CObjectGroup& a, const CObjectGroup& b)
{
    Merge(a, b, false, false, true);
}

void CObjectGroup::RemoveObject(const CBaseObject* object)
{
    int index = Find(object);
    if (index >= 0)
        RemoveAt(index);
}

// The index must be that of an existing member; it is not checked here.
void CObjectGroup::RemoveAt(int index)
{
    m_Members.erase(m_Members.begin() + index);
}

void CObjectGroup::PurgeRemoved()
{
    // Empty references are tested first because IsObjectRemoved reads through the pointer.
    std::erase_if(m_Members, [](const Ref& member) { return !member || IsObjectRemoved(member.Get()); });
}

void CObjectGroup::ToList(std::vector<CBaseObject*>& objects) const
{
    objects.clear();
    for (const Ref& member : m_Members)
        objects.push_back(member.Get());
}

void CObjectGroup::Sort()
{
    std::stable_sort(m_Members.begin(), m_Members.end(), Before);
}

void DropIfRemoved(CInstanceRef<CBaseObject>& reference)
{
    if (reference && IsObjectRemoved(reference.Get()))
        reference.Reset();
}
