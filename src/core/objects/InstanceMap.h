// A key map of counted instance pointers that lets go of all of them in one call.
#pragma once
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/objects/KeyMap.h"

class CInstanceMap : public KeyMap<CBaseObject*> {
public:
    // Releases every value and empties the map (largest-key mark back to 0).
    void ReleaseAll()
    {
        std::vector<CBaseObject*> held;
        for (auto& entry : *this)
            held.push_back(entry.second);
        Clear();
        for (CBaseObject* instance : held) {
            if (instance != nullptr)
                instance->Release();
        }
    }
};
