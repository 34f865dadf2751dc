// The tie of a world item to the item of a hero record that it is a copy of: the key of that
// record item in the owning party's item manager. A hero's unit carries copies of its record's
// items; what happens to a copy (a quick item used up) reaches the party's item through this key.
#pragma once
#include <cstdint>

#include "core/objects/SharedObject.h"

class COwnerRef : public CCloneable {
public:
    explicit COwnerRef(int32_t itemKey = -1) : key(itemKey) {}
    void Reset() override { key = -1; }
    COwnerRef* Clone() const override { return NewSharedObject<COwnerRef>(key); }

    int32_t key;
};
