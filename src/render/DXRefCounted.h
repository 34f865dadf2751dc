// The base of every display wrapper: a count that holders raise when they keep the object, and the
// result code of the object's most recent device call (0 = success).
#pragma once
#include <cstdint>

#include "core/objects/RefCounted.h"
#include "platform/WinDefs.h"

class CDXRefCounted : public CRefCounted {
public:
    HRESULT m_Result = 0;
};

// The release step of a holder variable: the count goes down (the object goes when it reaches 0)
// and the holder is cleared.
template <class T>
void ReleaseSurfaceRef(T*& holder)
{
    if (holder != nullptr) {
        T* object = holder;
        holder = nullptr;
        object->Release();
    }
}

// Keeps a counted object in a holder variable, releasing the one it held.
template <class T>
void AssignRef(T*& holder, T* object)
{
    if (object != nullptr)
        object->AddRef();
    ReleaseSurfaceRef(holder);
    holder = object;
}
