// The small intrusively counted base of process-wide objects (the mouse, renderer and sound
// objects): holders add one to the count directly and let go through Release; nobody deletes
// such an object directly.
#pragma once
#include <cstdint>

class CRefCounted {
public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;
    virtual ~CRefCounted() = default;

    void AddRef() { ++m_RefCount; }
    // Returns the new count; the object is destroyed when it reaches 0.
    int32_t Release()
    {
        int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    int32_t m_RefCount = 0;
};
