// Reads bytes straight out of a buffered stream's buffer: Attach makes the bytes available, Read
// copies and advances, Finish hands the consumed length back to the stream. Reading beyond the
// available bytes gives zeros and sets the stream's error flag.
#pragma once
#include "core/streams/BufferStream.h"

class CByteReader {
public:
    // Starts reading up to n bytes at the stream's current position.
    void Attach(CBufferStream& stream, size_t n)
    {
        m_stream = &stream;
        stream.ReserveRead(n);
        size_t available = std::min(stream.GetRemaining(), stream.GetCapacity() - std::min(stream.GetOffset(), stream.GetCapacity()));
        m_cursor = stream.GetStart() + stream.GetOffset();
        m_limit = m_cursor + std::min(n, available);
        m_first = m_cursor;
    }

    uint8_t ReadByte()
    {
        if (m_cursor < m_limit) {
            return *m_cursor++;
        }
        m_stream->SetError();
        return 0;
    }

    void Read(void* buffer, size_t n)
    {
        size_t count = std::min(n, Remaining());
        if (count > 0) {
            std::memcpy(buffer, m_cursor, count);
            m_cursor += count;
        }
        if (count < n) {
            std::memset(static_cast<uint8_t*>(buffer) + count, 0, n - count);
            m_stream->SetError();
        }
    }

    size_t Remaining() const { return static_cast<size_t>(m_limit - m_cursor); }
    const uint8_t* Cursor() const { return m_cursor; }
    const uint8_t* Limit() const { return m_limit; }
    // For readers that take bytes from the cursor directly.
    void Skip(size_t n) { m_cursor += std::min(n, Remaining()); }

    // Advances the stream over the bytes read.
    void Finish()
    {
        m_stream->CommitRead(static_cast<size_t>(m_cursor - m_first));
        m_first = m_cursor;
    }

private:
    CBufferStream* m_stream = nullptr;
    const uint8_t* m_first = nullptr;
    const uint8_t* m_cursor = nullptr;
    const uint8_t* m_limit = nullptr;
};
