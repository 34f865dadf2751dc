/*
 * Backs the base stream's buffer with one vector, so running out of room means enlarging the
 * vector. Reserving, writing or seeking past its end grows it, and m_start and m_end are refreshed
 * whenever it grows.
 */
#include "core/streams/MemBufferStream.h"

CMemBufferStream::CMemBufferStream() : m_buffer(kFirstSize)
{
    m_start = m_buffer.data();
    m_end = m_buffer.size();
}

CMemBufferStream::CMemBufferStream(const CMemBufferStream& other) : CBufferStream(other), m_buffer(other.m_buffer)
{
    // The inherited m_start must point into this object's own vector, not the other's.
    m_start = m_buffer.data();
}

CMemBufferStream& CMemBufferStream::operator=(const CMemBufferStream& other)
{
    if (this != &other) {
        CBufferStream::operator=(other);
        m_buffer = other.m_buffer;
        m_start = m_buffer.data();
    }
    return *this;
}

void CMemBufferStream::GrowTo(size_t size)
{
    if (size <= m_buffer.size()) {
        return;
    }
    m_buffer.resize(size);
    m_start = m_buffer.data();
    m_end = m_buffer.size();
}

void CMemBufferStream::GrowFor(size_t n)
{
    if (m_current + n > m_end) {
        // With base 0, position 30 and n = 10, a 32-byte buffer grows to (30 + 10) * 2 + 64 = 144
        // bytes.
        GrowTo((static_cast<size_t>(m_basePosition) + m_current + n) * 2 + 64);
    }
}

void CMemBufferStream::ReserveRead(size_t n)
{
    GrowFor(n);
}

void CMemBufferStream::ReserveWrite(size_t n)
{
    GrowFor(n);
}

size_t CMemBufferStream::WriteSlow(const void* buffer, size_t n)
{
    GrowFor(n);
    WriteFast(buffer, n);
    return n;
}

void CMemBufferStream::SetPosition(size_t offset)
{
    // Keeps how far the data reached before the position moves back.
    m_dataEnd = std::max(m_dataEnd, m_current);
    if (offset > m_end) {
        GrowTo(offset * 2 + 64);
    }
    m_current = offset;
}

void CMemBufferStream::Reserve(size_t n)
{
    if (n > m_end) {
        GrowTo(2 * n + 64);
    }
}
