// A counted reference to a registered instance: holding adds one to the target's count, letting go
// calls its Release. In saves a reference is the target's key.
#pragma once
#include <cstdint>
#include <utility>

#include "core/objects/BaseObject.h"

template <class T = CBaseObject>
class CInstanceRef {
public:
    CInstanceRef() = default;
    explicit CInstanceRef(T* object) { Assign(object); }
    CInstanceRef(const CInstanceRef& other) { Assign(other.m_Object); }
    CInstanceRef(CInstanceRef&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    CInstanceRef& operator=(const CInstanceRef& other)
    {
        Assign(other.m_Object);
        return *this;
    }
    CInstanceRef& operator=(CInstanceRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }
    CInstanceRef& operator=(T* object)
    {
        Assign(object);
        return *this;
    }
    ~CInstanceRef() { Reset(); }

    // Counts the new target before letting go of the old one, so assigning the held target keeps it.
    void Assign(T* object)
    {
        if (object != nullptr)
            object->AddRef();
        T* old = std::exchange(m_Object, object);
        if (old != nullptr)
            old->Release();
    }
    void Reset() { ReleaseObjectRef(m_Object); }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    // The int32 saved for the reference: the target's key, -1 for none.
    int32_t GetKey() const { return m_Object != nullptr ? m_Object->GetKey() : -1; }

private:
    T* m_Object = nullptr;
};
