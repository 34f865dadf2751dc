/*
 * Moves bytes through a fixed buffer and handles the cases that the inline fast paths hand over.
 * ReadFast drops into Read once a request passes the data end, and Read turns to the virtual
 * ReadSlow where the data extend beyond the buffer. The two length-block methods build on those
 * fast paths and must agree on the prefix form. Faults collect in the error bit of m_flags, which
 * the methods here set but do not clear.
 */
#include "core/streams/BufferStream.h"

void CBufferStream::ReserveRead(size_t)
{
}

void CBufferStream::ReserveWrite(size_t)
{
}

void CBufferStream::Sync()
{
}

size_t CBufferStream::ReadSlow(void* buffer, size_t n)
{
    std::memset(buffer, 0, n);
    return 0;
}

size_t CBufferStream::WriteSlow(const void*, size_t)
{
    SetError();
    return 0;
}

void CBufferStream::SetPosition(size_t offset)
{
    m_dataEnd = std::max(m_dataEnd, m_current);
    // The bound is the capacity, not the data end: with m_end 16 and 4 valid bytes, offset 10 is
    // accepted and GetRemaining then gives 0.
    if (offset > m_end) {
        SetError();
        offset = m_end;
    }
    m_current = offset;
}

size_t CBufferStream::Read(void* buffer, size_t n)
{
    // Called with enough data left it is an ordinary read: never more than n bytes are copied.
    if (n <= GetRemaining()) {
        if (m_current + n > m_end)
            return ReadSlow(buffer, n);
        std::memcpy(buffer, m_start + m_current, n);
        m_current += n;
        return n;
    }
    SetError();
    std::memset(buffer, 0, n);
    size_t left = std::min(GetRemaining(), n);
    if (left == 0) {
        return 0;
    }
    if (m_dataEnd > m_end) {
        return ReadSlow(buffer, left);
    }
    std::memcpy(buffer, m_start + m_current, left);
    m_current += left;
    return left;
}

bool CBufferStream::ReadLengthBlock(std::vector<uint8_t>& bytes, size_t limit)
{
    uint8_t prefix[4] = {};
    if (GetRemaining() < 1) {
        // Nothing is left to copy here; the call is made for the error flag it sets.
        Read(prefix, 1);
        return false;
    }
    ReadFast(prefix, 1);
    // An odd first byte marks the long form: 200 bytes are stored as 401, hex bytes 91 01 00 00,
    // and the shift below gives 200 again.
    if (prefix[0] & 1) {
        if (GetRemaining() < 3) {
            Read(prefix + 1, 3);
            return false;
        }
        ReadFast(prefix + 1, 3);
    }
    uint32_t value = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                     static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24;
    size_t n = value >> 1;
    if ((limit > 0 && n > limit) || n > GetRemaining()) {
        SetError();
        return false;
    }
    ReserveRead(n);
    bytes.resize(n);
    if (n > 0) {
        ReadFast(bytes.data(), n);
    }
    Sync();
    return true;
}

void CBufferStream::WriteLengthBlock(const std::vector<uint8_t>& bytes)
{
    size_t n = bytes.size();
    if (n < 128) {
        uint8_t prefix = static_cast<uint8_t>(2 * n);
        WriteFast(&prefix, 1);
    } else {
        uint32_t value = static_cast<uint32_t>(2 * n + 1);
        uint8_t prefix[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        WriteFast(prefix, 4);
    }
    if (n > 0) {
        WriteFast(bytes.data(), n);
    }
}
