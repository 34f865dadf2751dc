// Every vertex, colour, index and block array that the renderer hands to the transform pipeline or to
// the device starts on a 32-byte boundary, so the pipeline can work on four vertices at a time. The
// block's own start is kept in the pointer-sized word just before the array, so freeing needs nothing
// but the array.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace CAlignedBuffer {
// n elements of the given size: n x size usable bytes after a 32-byte aligned start. Never null.
void* Allocate(size_t count, size_t elementSize);
void Free(void* array);
// The start of the block that holds the array (the word before it).
void* BlockStart(const void* array);
} // namespace CAlignedBuffer

template <size_t ElementSize>
inline void* NewAlignedArray(size_t count) { return CAlignedBuffer::Allocate(count, ElementSize); }

inline void* NewAlignedArray1(size_t n) { return NewAlignedArray<1>(n); }
inline void* NewAlignedArray4(size_t n) { return NewAlignedArray<4>(n); }
inline void* NewAlignedArray6(size_t n) { return NewAlignedArray<6>(n); }
inline void* NewAlignedArray8(size_t n) { return NewAlignedArray<8>(n); }
inline void* NewAlignedArray12(size_t n) { return NewAlignedArray<12>(n); }
inline void* NewAlignedArray16(size_t n) { return NewAlignedArray<16>(n); }
inline void* NewAlignedArray20(size_t n) { return NewAlignedArray<20>(n); }
inline void* NewAlignedArray24(size_t n) { return NewAlignedArray<24>(n); }
inline void* NewAlignedArray32(size_t n) { return NewAlignedArray<32>(n); }
inline void* NewAlignedArray36(size_t n) { return NewAlignedArray<36>(n); }
inline void* NewAlignedArray40(size_t n) { return NewAlignedArray<40>(n); }
inline void* NewAlignedArray44(size_t n) { return NewAlignedArray<44>(n); }
inline void* NewAlignedArray52(size_t n) { return NewAlignedArray<52>(n); }
inline void* NewAlignedArray56(size_t n) { return NewAlignedArray<56>(n); }
inline void* NewAlignedArray64(size_t n) { return NewAlignedArray<64>(n); }
inline void* NewAlignedArray280(size_t n) { return NewAlignedArray<280>(n); }

// The growth step when none is set: an eighth of the size, clamped to 4..1024.
int AlignedGrowthStep(int size, int growStep);

// The growable aligned array of meshes, figures, textures and the drawing code's scratch arrays.
// Growing keeps the elements in use; shrinking keeps the storage.
template <class T>
class CAlignedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CAlignedArray() = default;
    CAlignedArray(const CAlignedArray&) = delete;
    CAlignedArray& operator=(const CAlignedArray&) = delete;
    ~CAlignedArray() { CAlignedBuffer::Free(m_Data); }

    // growStep -1 keeps the current step.
    void SetSize(int n, int growStep = -1)
    {
        if (growStep != -1)
            m_GrowStep = growStep;
        if (n <= 0) {
            CAlignedBuffer::Free(m_Data);
            m_Data = nullptr;
            m_Size = m_Capacity = 0;
            return;
        }
        if (m_Data == nullptr) {
            m_Data = static_cast<T*>(CAlignedBuffer::Allocate(n, sizeof(T)));
            m_Size = m_Capacity = n;
            return;
        }
        if (n > m_Capacity) {
            int capacity = std::max(m_Capacity + AlignedGrowthStep(m_Size, m_GrowStep), n);
            T* data = static_cast<T*>(CAlignedBuffer::Allocate(capacity, sizeof(T)));
            std::memcpy(static_cast<void*>(data), m_Data, sizeof(T) * m_Size);
            CAlignedBuffer::Free(m_Data);
            m_Data = data;
            m_Capacity = capacity;
        }
        m_Size = n;
    }
    // Size 0, storage kept.
    void Empty() { m_Size = 0; }
    // Grows to at least n elements (scratch arrays never shrink).
    void Reserve(int n)
    {
        if (n > m_Size)
            SetSize(n);
    }

    int GetSize() const { return m_Size; }
    int GetCapacity() const { return m_Capacity; }
    int GetGrowStep() const { return m_GrowStep; }
    T* GetData() { return m_Data; }
    const T* GetData() const { return m_Data; }
    T& operator[](int i) { return m_Data[i]; }
    const T& operator[](int i) const { return m_Data[i]; }

private:
    T* m_Data = nullptr;
    int m_Size = 0;
    int m_Capacity = 0;
    int m_GrowStep = 0;
};
