// A buffered stream laid over a block that its caller owns: it never refills, flushes or grows.
// Reads beyond the block give zeros; writes beyond its end write nothing (both set the error flag).
#pragma once
#include "core/streams/BufferStream.h"

class CFixedBufferStream : public CBufferStream {
public:
    // A block of capacity bytes of which the first dataSize bytes hold data (to be read).
    CFixedBufferStream(void* block, size_t capacity, size_t dataSize)
        : CBufferStream(static_cast<uint8_t*>(block), capacity, std::min(dataSize, capacity))
    {
    }
    // A block whose every byte holds data.
    CFixedBufferStream(void* block, size_t size) : CFixedBufferStream(block, size, size) {}
};
