/*
 * Allocates 32-byte aligned arrays by over-allocating with malloc and storing the block's address
 * in the word before the array, where Free finds it again.
 */
#include "render/AlignedArray.h"

#include <cstdlib>
#include <new>

namespace {
constexpr uintptr_t kAlignment = 32;
// The word before the array holds the block start; on this platform a pointer is 8 bytes.
constexpr size_t kWord = sizeof(void*);
} // namespace

void* CAlignedBuffer::Allocate(size_t count, size_t elementSize)
{
    // Dividing the limit avoids the overflow that the multiplication below could have.
    if (elementSize != 0 && count > (SIZE_MAX - kAlignment - kWord) / elementSize)
        throw std::bad_alloc();
    size_t bytes = count * elementSize + kAlignment + kWord;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    // A block at 0x1010 gives 0x1010 + 8 + 31 = 0x1037, rounded down to 0x1020, which leaves room
    // for the stored word.
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kWord + kAlignment - 1) & ~(kAlignment - 1);
    std::memcpy(reinterpret_cast<void*>(start - kWord), &block, kWord);
    return reinterpret_cast<void*>(start);
}

void* CAlignedBuffer::BlockStart(const void* array)
{
    void* block = nullptr;
    std::memcpy(&block, static_cast<const char*>(array) - kWord, kWord);
    return block;
}

void CAlignedBuffer::Free(void* array)
{
    if (array != nullptr)
        std::free(BlockStart(array));
}

int AlignedGrowthStep(int size, int growStep)
{
    // Size 100 grows by 12; size 16 would give 2 and is raised to 4.
    return growStep != 0 ? growStep : std::clamp(size / 8, 4, 1024);
}
