/*
 * Brings arrays into a fixed ascending order without duplicates, and uses that order to compare
 * two instance sets in one merge walk. UpdateInstanceSet sorts the candidates itself but relies on
 * the current set already being in the same order. The current set owns one count per element: the
 * walk adjusts the counts, and the pointers are copied afterwards.
 */
#include "core/objects/InstanceSet.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The order of instance sets: by key as an unsigned number; the address only separates instances
// of different managers that happen to share a key.
bool Before(const CBaseObject* a, const CBaseObject* b)
{
    // As an unsigned number a key of -1 becomes 4294967295, so it sorts after every non-negative
    // key.
    uint32_t keyA = static_cast<uint32_t>(a->GetKey());
    uint32_t keyB = static_cast<uint32_t>(b->GetKey());
    if (keyA != keyB)
        return keyA < keyB;
    return std::less<const CBaseObject*>()(a, b);
}

}  // namespace

// Least-significant-digit radix sort, four passes of 8 bits alternating between the values and a
// scratch copy, so that the fourth pass leaves the result in place.
void SortUnique(CAlignedPtrArray<uint32_t>& values)
{
    int n = values.GetSize();
    if (n < 2)
        return;
    std::vector<uint32_t> scratch(static_cast<size_t>(n));
    uint32_t* from = values.GetData();
    uint32_t* to = scratch.data();
    for (int shift = 0; shift < 32; shift += 8) {
        int offsets[256] = {};
        for (int i = 0; i < n; ++i)
            ++offsets[(from[i] >> shift) & 0xFF];
        // Turns the counts into start positions: counts 2, 0, 3 become 0, 2, 2, because exchange
        // stores the running start and returns the old count.
        int start = 0;
        for (int& offset : offsets)
            start += std::exchange(offset, start);
        // Going upwards keeps values with equal digits in the order of the earlier passes, without
        // which the lower digits would lose their sorting.
        for (int i = 0; i < n; ++i)
            to[offsets[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    uint32_t* last = std::unique(values.begin(), values.end());
    values.SetSize(static_cast<int>(last - values.begin()));
}

void SortUniqueByKey(CInstanceArray& instances)
{
    if (instances.GetSize() < 2)
        return;
    std::sort(instances.begin(), instances.end(), Before);
    // Compares pointers, not keys: two different instances that share a key both stay.
    CBaseObject** last = std::unique(instances.begin(), instances.end());
    instances.SetSize(static_cast<int>(last - instances.begin()));
}

void UpdateInstanceSet(CInstanceArray& current, CInstanceArray& candidates, CInstanceArray& added,
                       CInstanceArray& removed, CInstanceArray& kept)
{
    SortUniqueByKey(candidates);
    // No output can outgrow the larger input, so the walk can write by index and the sizes are cut
    // back at the end.
    int capacity = std::max(current.GetSize(), candidates.GetSize());
    for (CInstanceArray* output : {&added, &removed, &kept}) {
        if (capacity == 0)
            output->Free();
        else
            output->SetSize(capacity);
    }

    int addedCount = 0, removedCount = 0, keptCount = 0;
    int i = 0, j = 0;
    // Current keys 1, 3 against candidates 3, 5 give 1 removed, 3 kept and 5 added. A side that
    // has run out yields null, which sends the rest of the other side to its own branch.
    while (i < current.GetSize() || j < candidates.GetSize()) {
        CBaseObject* old = i < current.GetSize() ? current[i] : nullptr;
        CBaseObject* now = j < candidates.GetSize() ? candidates[j] : nullptr;
        if (old != nullptr && now != nullptr && old == now) {
            kept[keptCount++] = old;
            ++i;
            ++j;
        } else if (now == nullptr || (old != nullptr && Before(old, now))) {
            removed[removedCount++] = old;
            old->Release();
            ++i;
        } else {
            added[addedCount++] = now;
            now->AddRef();
            ++j;
        }
    }

    // The counts were already settled in the walk, so only the pointers are copied here. With no
    // change both arrays hold the same elements.
    if (addedCount != 0 || removedCount != 0)
        current.CopyFrom(candidates);
    if (capacity != 0) {
        added.SetSize(addedCount);
        removed.SetSize(removedCount);
        kept.SetSize(keptCount);
    }
}
