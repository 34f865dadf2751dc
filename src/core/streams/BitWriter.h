// Writes bit codes and whole bytes interleaved into a buffered stream. Codes go least significant
// bit first into bit bytes; a bit byte takes its place in the output (the next output byte) when
// its first bit is written, and a whole byte is written at the current output position, after any
// bit byte already placed. So a reader that takes a new bit byte whenever it needs a bit, and whole
// bytes where it stands, sees the same interleaving.
#pragma once
#include "core/streams/BufferStream.h"

class CBitWriter {
public:
    // Makes room for n bytes at the stream's current position and starts writing there with no
    // pending bit byte. A stream that cannot give the room gets what fits and its error flag.
    void Attach(CBufferStream& stream, size_t n)
    {
        m_stream = &stream;
        stream.SetFlags(stream.GetFlags() | CBufferStream::kUnwritten);
        stream.ReserveWrite(n);
        size_t offset = std::min(stream.GetOffset(), stream.GetCapacity());
        m_first = stream.GetStart() + offset;
        m_cursor = m_first;
        m_limit = m_first + (stream.GetCapacity() - offset);
        m_bitPlace = nullptr;
        m_bits = 0;
        m_bitCount = 0;
    }

    // count (at most 24) bits of code, lowest first.
    void WriteBits(uint32_t code, int count)
    {
        if (!m_bitPlace) {
            m_bitPlace = Place();
        }
        m_bits |= code << m_bitCount;
        m_bitCount = static_cast<uint8_t>(m_bitCount + count);
        while (m_bitCount > 8) {
            *m_bitPlace = static_cast<uint8_t>(m_bits);
            m_bits >>= 8;
            m_bitCount = static_cast<uint8_t>(m_bitCount - 8);
            m_bitPlace = Place();
        }
    }

    void WriteByte(uint8_t value) { *Place() = value; }

    // Whole bytes at the cursor, after any bit byte already placed.
    void WriteBytes(const void* bytes, size_t n)
    {
        size_t room = static_cast<size_t>(m_limit - m_cursor);
        if (n > room) {
            m_stream->SetError();
            n = room;
        }
        if (n > 0) {
            std::memcpy(m_cursor, bytes, n);
            m_cursor += n;
        }
    }

    // Bytes placed since Attach (or the last Flush), bit bytes included.
    size_t GetWritten() const { return static_cast<size_t>(m_cursor - m_first); }

    // Stores the pending bit byte and hands the written length back to the stream.
    void Flush()
    {
        if (m_bitPlace) {
            *m_bitPlace = static_cast<uint8_t>(m_bits);
        }
        m_bitPlace = nullptr;
        m_bits = 0;
        m_bitCount = 0;
        m_stream->CommitWrite(static_cast<size_t>(m_cursor - m_first));
        m_first = m_cursor;
        m_stream->Sync();
    }

private:
    // The next output byte; past the room everything lands in a scratch byte and the stream is
    // marked as failed.
    uint8_t* Place()
    {
        if (m_cursor < m_limit) {
            return m_cursor++;
        }
        m_stream->SetError();
        return &m_scratch;
    }

    CBufferStream* m_stream = nullptr;
    uint8_t* m_first = nullptr;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_limit = nullptr;
    uint8_t* m_bitPlace = nullptr;
    uint32_t m_bits = 0;
    uint8_t m_bitCount = 0;
    uint8_t m_scratch = 0;
};
