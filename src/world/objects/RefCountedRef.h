// The counted pointer to a CRefCounted object (link resources and other shared model data).
#pragma once
#include <utility>

#include "core/objects/RefCounted.h"

template <class T>
class CRefCountedRef {
public:
    CRefCountedRef() = default;
    CRefCountedRef(const CRefCountedRef&) = delete;
    CRefCountedRef& operator=(const CRefCountedRef&) = delete;
    ~CRefCountedRef() { Assign(nullptr); }

    // Counts the new object first, then lets go of the old one, so assigning the held object keeps it.
    void Assign(T* object)
    {
        if (object != nullptr)
            object->AddRef();
        T* old = std::exchange(m_Object, object);
        if (old != nullptr)
            old->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};
