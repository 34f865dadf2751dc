// A growable array of pointer-sized values in 32-byte aligned storage. Growing past the capacity
// adds the grow step, or, when that is 0, an eighth of the size clamped to 4..1024.
#pragma once
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class CAlignedPtrArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CAlignedPtrArray() = default;
    CAlignedPtrArray(const CAlignedPtrArray& other) { CopyFrom(other); }
    CAlignedPtrArray& operator=(const CAlignedPtrArray& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~CAlignedPtrArray() { Free(); }

    // A grow step other than -1 is stored first. Growing keeps the elements; the new ones read as
    // zero.
    void SetSize(int n, int growStep = -1)
    {
        if (growStep != -1)
            m_GrowStep = growStep;
        n = std::max(n, 0);
        if (m_Capacity < n)
            Reserve(m_Data == nullptr ? n : NextCapacity(n));
        if (n > m_Size)
            std::memset(static_cast<void*>(m_Data + m_Size), 0, sizeof(T) * (n - m_Size));
        m_Size = n;
    }

    // Grows to index + 1 elements when needed, keeping the elements; the gap reads as zero.
    void SetAtGrow(int index, T value)
    {
        assert(index >= 0);
        if (index >= m_Size)
            SetSize(index + 1);
        m_Data[index] = value;
    }

    void Add(T value) { SetAtGrow(m_Size, value); }

    void Free()
    {
        FreeStorage(m_Data);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    void CopyFrom(const CAlignedPtrArray& other)
    {
        SetSize(other.m_Size);
        if (other.m_Size > 0)
            std::memcpy(static_cast<void*>(m_Data), other.m_Data, sizeof(T) * other.m_Size);
    }

    int GetSize() const { return m_Size; }
    int GetCapacity() const { return m_Capacity; }
    int GetGrowStep() const { return m_GrowStep; }
    T* GetData() { return m_Data; }
    const T* GetData() const { return m_Data; }
    T& operator[](int index) { return m_Data[index]; }
    const T& operator[](int index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }

    static constexpr size_t kAlignment = 32;

private:
    int NextCapacity(int n) const
    {
        int step = m_GrowStep != 0 ? m_GrowStep : std::clamp(m_Size / 8, 4, 1024);
        return std::max(n, m_Capacity + step);
    }

    // Moves the elements into new zeroed storage of the capacity.
    void Reserve(int capacity)
    {
        T* storage = NewStorage(capacity);
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(storage), m_Data, sizeof(T) * m_Size);
        FreeStorage(m_Data);
        m_Data = storage;
        m_Capacity = capacity;
    }

    static T* NewStorage(int capacity)
    {
        if (capacity <= 0)
            return nullptr;
        T* storage = static_cast<T*>(::operator new(sizeof(T) * capacity, std::align_val_t(kAlignment)));
        std::memset(static_cast<void*>(storage), 0, sizeof(T) * capacity);
        return storage;
    }

    static void FreeStorage(T* storage)
    {
        if (storage != nullptr)
            ::operator delete(static_cast<void*>(storage), std::align_val_t(kAlignment));
    }

    T* m_Data = nullptr;
    int m_Size = 0;
    int m_Capacity = 0;
    int m_GrowStep = 0;
};
