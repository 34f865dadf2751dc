/*
 * Keeps bytes in a vector whose size is the capacity, while m_size marks the end of the content
 * and m_position the place of the next access. Bits collect in m_bitByte apart from the buffer,
 * and m_bitPlace remembers where that byte belongs. StoreBitByte puts it there and CloseBits
 * forgets it, so a writer has to call FlushBits, or something else that stores the byte, before
 * the buffer is used.
 */
#include "core/streams/MemoryStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/base/ReportError.h"

int CMemoryStream::Read(void* buffer, int n)
{
    if (n <= 0) {
        return 0;
    }
    if (static_cast<int64_t>(m_position) + n <= m_size) {
        std::memcpy(buffer, m_buffer.data() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    SetOk(false);
    // Zeros go in first so that the tail the stream cannot fill is defined: at position 8 of 10
    // bytes, n = 4 yields two bytes, two zeros and the answer 2.
    std::memset(buffer, 0, static_cast<size_t>(n));
    int count = std::max(m_size - m_position, 0);
    if (count > 0) {
        std::memcpy(buffer, m_buffer.data() + m_position, static_cast<size_t>(count));
        m_position += count;
    }
    return count;
}

void CMemoryStream::Grow(int64_t needed)
{
    if (needed > INT_MAX) {
        ReportError("CMemoryStream: a stream cannot hold %d more bytes.\n", static_cast<int>(needed - m_size));
    }
    m_buffer.resize(static_cast<size_t>(needed));
}

void CMemoryStream::Write(const void* buffer, int n)
{
    if (n <= 0) {
        return;
    }
    int64_t end = static_cast<int64_t>(m_position) + n;
    if (end > GetCapacity()) {
        // The growth rule doubles the sum; a position seeked past the capacity still gets its room.
        Grow(std::max((static_cast<int64_t>(n) + GetCapacity()) * 2, end));
    }
    std::memcpy(m_buffer.data() + m_position, buffer, static_cast<size_t>(n));
    m_position = static_cast<int32_t>(end);
    m_size = std::max(m_size, m_position);
}

void CMemoryStream::Seek(int position)
{
    // The open byte goes to its own place before the position moves; later bits start a new one.
    StoreBitByte();
    CloseBits();
    if (position < 0) {
        SetOk(false);
        position = 0;
    }
    m_position = position;
}

void CMemoryStream::Reset()
{
    CDataStream::Reset();
    m_buffer = std::vector<uint8_t>();
    m_position = 0;
    m_size = 0;
    CloseBits();
}

void CMemoryStream::CopyFrom(CDataStream& other)
{
    other.Seek(0);
    SetSize(other.GetSize());
    int count = other.Read(m_buffer.data(), m_size);
    // A source shorter than it claimed leaves no stale bytes behind.
    if (count < m_size) {
        std::memset(m_buffer.data() + std::max(count, 0), 0, static_cast<size_t>(m_size - std::max(count, 0)));
    }
    Seek(0);
}

void CMemoryStream::SetSize(int n)
{
    n = std::max(n, 0);
    if (n > GetCapacity()) {
        // Grows to one and a half times n plus 16, so n = 100 gives 166.
        Grow(static_cast<int64_t>(n) / 2 + n + 16);
        StoreBitByte();
        CloseBits();
    }
    m_size = n;
    m_position = 0;
}

void CMemoryStream::Allocate(int n)
{
    n = std::max(n, 0);
    if (GetCapacity() < n) {
        m_buffer = std::vector<uint8_t>(static_cast<size_t>(n));
    }
    // Closed without storing, since the old content is discarded.
    CloseBits();
    m_size = n;
    m_position = 0;
}

void CMemoryStream::StoreBitByte()
{
    if (m_bitPlace >= 0 && !m_readingBits && m_bitPlace < GetCapacity()) {
        m_buffer[static_cast<size_t>(m_bitPlace)] = m_bitByte;
    }
}

void CMemoryStream::CloseBits()
{
    m_bitMask = kClosedMask;
    m_bitPlace = -1;
    m_readingBits = false;
}

void CMemoryStream::BeginBits()
{
    StoreBitByte();
    CloseBits();
    m_bitPlace = m_position;
    // Reserves the byte and moves the position on, so whole values written next land behind it.
    WriteUInt8(0);
    m_bitByte = 0;
    m_bitMask = 1;
}

void CMemoryStream::WriteBit(bool bit)
{
    // The mask reaches 256 after the eighth bit, which opens the next byte.
    if (m_bitPlace < 0 || m_readingBits || m_bitMask > kClosedMask) {
        BeginBits();
    }
    if (bit) {
        m_bitByte = static_cast<uint8_t>(m_bitByte | m_bitMask);
    }
    m_bitMask <<= 1;
}

void CMemoryStream::WriteBits(uint32_t value, int count)
{
    // Bits past 32 are dropped, as a shift by 32 or more is undefined.
    for (int i = 0; i < count && i < 32; ++i) {
        WriteBit((value >> i) & 1);
    }
}

void CMemoryStream::FlushBits()
{
    StoreBitByte();
    CloseBits();
}

void CMemoryStream::BeginReadBits()
{
    StoreBitByte();
    CloseBits();
    m_bitPlace = m_position;
    m_bitByte = ReadUInt8();
    m_bitMask = 1;
    // Set after CloseBits, which clears it; it also keeps StoreBitByte from writing back a byte
    // that was only read.
    m_readingBits = true;
}

bool CMemoryStream::ReadBit()
{
    if (!m_readingBits || m_bitMask > kClosedMask) {
        BeginReadBits();
    }
    bool bit = (m_bitByte & m_bitMask) != 0;
    m_bitMask <<= 1;
    return bit;
}

uint32_t CMemoryStream::ReadBits(int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count && i < 32; ++i) {
        value |= static_cast<uint32_t>(ReadBit()) << i;
    }
    return value;
}
