// The light stream family of the link layer, the packet compression and the save writer: reads and
// writes are inline copies into and out of a buffer, and only the slow cases (buffer exhausted or
// full) go through virtual operations. Positions are kept as offsets from the buffer start.
//
// This base is also the behaviour of a block that cannot grow: refilling and flushing do nothing,
// reads past the data give zeros and writes past the end write nothing (both set the error flag).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class CBufferStream {
public:
    enum : int32_t {
        kUnwritten = 1, // the buffer holds bytes not yet written back
        kError = 8,     // a short read, a failed write or a failed open happened
    };

    virtual ~CBufferStream() = default;

    // Makes n more bytes readable at the current position.
    virtual void ReserveRead(size_t n);
    // Makes room for n more bytes at the current position.
    virtual void ReserveWrite(size_t n);
    // Called after a block has been consumed.
    virtual void Sync();
    // Reads beyond the buffered data; answers the count read.
    virtual size_t ReadSlow(void* buffer, size_t n);
    // Writes beyond the buffer end; answers the count written.
    virtual size_t WriteSlow(const void* buffer, size_t n);
    // position = buffer start + offset, after raising the data end to the old position.
    virtual void SetPosition(size_t offset);

    void ReadFast(void* buffer, size_t n)
    {
        if (m_current + n > m_dataEnd) {
            Read(buffer, n);
        } else if (m_current + n > m_end) {
            ReadSlow(buffer, n);
        } else {
            std::memcpy(buffer, m_start + m_current, n);
            m_current += n;
        }
    }

    void WriteFast(const void* buffer, size_t n)
    {
        if (m_current + n <= m_end) {
            std::memcpy(m_start + m_current, buffer, n);
            m_flags |= kUnwritten;
            m_current += n;
            m_dataEnd = std::max(m_dataEnd, m_current);
        } else {
            WriteSlow(buffer, n);
        }
    }

    // The slow read path: sets the error flag, zero-fills the n bytes, copies what is left before
    // the data end and advances to it; answers the count copied. With n bytes or more left it reads
    // n bytes as ReadFast does.
    size_t Read(void* buffer, size_t n);

    // A block with a one-byte prefix 2n (n below 128) or a four-byte prefix 2n + 1. The reader
    // refuses (error flag, false, only the prefix consumed) a block longer than limit (when limit
    // is above 0) or longer than the data that remain.
    bool ReadLengthBlock(std::vector<uint8_t>& bytes, size_t limit);
    void WriteLengthBlock(const std::vector<uint8_t>& bytes);

    uint8_t* GetStart() { return m_start; }
    const uint8_t* GetStart() const { return m_start; }
    size_t GetOffset() const { return m_current; }
    size_t GetCapacity() const { return m_end; }
    size_t GetDataSize() const { return m_dataEnd; }
    // Bytes between the current position and the data end.
    size_t GetRemaining() const { return m_dataEnd > m_current ? m_dataEnd - m_current : 0; }
    int32_t GetBasePosition() const { return m_basePosition; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    bool HasError() const { return (m_flags & kError) != 0; }
    void SetError() { m_flags |= kError; }

    // Advances over n bytes taken directly from the buffer (they must lie within the data end).
    void CommitRead(size_t n) { m_current = std::min(m_current + n, m_dataEnd); }
    // Advances over n bytes put directly into the buffer (they must lie within the buffer end).
    void CommitWrite(size_t n)
    {
        m_current = std::min(m_current + n, m_end);
        m_dataEnd = std::max(m_dataEnd, m_current);
        m_flags |= kUnwritten;
    }
    // Empties the stream: current and data end back to the start.
    void Clear()
    {
        m_current = 0;
        m_dataEnd = 0;
        m_flags = 6; // bits 1 and 2 carry nothing; error and unwritten are cleared
    }

protected:
    CBufferStream() = default;
    CBufferStream(uint8_t* start, size_t capacity, size_t dataSize)
        : m_start(start), m_end(capacity), m_dataEnd(dataSize)
    {
    }

    uint8_t* m_start = nullptr;
    size_t m_current = 0;
    size_t m_end = 0;     // capacity of the buffer
    size_t m_dataEnd = 0; // end of the valid data; may lie beyond the buffer for file windows
    int32_t m_basePosition = 0;
    int32_t m_flags = 0;
};
