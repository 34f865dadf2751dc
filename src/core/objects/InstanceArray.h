// An aligned array of counted instance pointers that lets go of all of them in one call.
#pragma once
#include "core/objects/AlignedPtrArray.h"
#include "core/objects/BaseObject.h"

class CInstanceArray : public CAlignedPtrArray<CBaseObject*> {
public:
    // Releases every element and frees the storage.
    void ReleaseAll()
    {
        for (CBaseObject* instance : *this) {
            if (instance != nullptr)
                instance->Release();
        }
        Free();
    }
};
