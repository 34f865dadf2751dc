// Sorted sets of 32-bit values and of counted instances, and the update of a counted set against a
// new list of candidates (the server world's per-player object sets).
#pragma once
#include <cstdint>

#include "core/objects/AlignedPtrArray.h"
#include "core/objects/InstanceArray.h"

// Sorts ascending as unsigned values and drops duplicates; fewer than 2 elements are left alone.
void SortUnique(CAlignedPtrArray<uint32_t>& values);

// Sorts instances by key (so that every peer and every run agrees on the order) and drops duplicates.
void SortUniqueByKey(CInstanceArray& instances);

// Sorts the candidates, then walks them with the current set (sorted the same way): instances only
// in the current set go to removed and are released, instances only among the candidates go to
// added and gain a count, the others go to kept. When anything changed the current set becomes a
// copy of the candidates.
void UpdateInstanceSet(CInstanceArray& current, CInstanceArray& candidates, CInstanceArray& added,
                       CInstanceArray& removed, CInstanceArray& kept);
