// A buffered stream that grows its buffer in memory.
#pragma once
#include <vector>

#include "core/streams/BufferStream.h"

class CMemBufferStream : public CBufferStream {
public:
    CMemBufferStream();
    CMemBufferStream(const CMemBufferStream& other);
    CMemBufferStream& operator=(const CMemBufferStream& other);

    void ReserveRead(size_t n) override;
    void ReserveWrite(size_t n) override;
    size_t WriteSlow(const void* buffer, size_t n) override;
    void SetPosition(size_t offset) override;

    // Makes the buffer hold at least n bytes (it grows to 2n + 64).
    void Reserve(size_t n);

private:
    static constexpr size_t kFirstSize = 32;

    void GrowTo(size_t size);
    // Room for n more bytes at the current position.
    void GrowFor(size_t n);

    std::vector<uint8_t> m_buffer;
};
