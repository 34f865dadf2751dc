// The two cursors of a datagram. Whole values are little-endian and unaligned; single bits (record
// flags, the own/foreign bits of references) share a series of bit bytes that interleave with the
// whole values: a bit byte takes its place at the cursor when its first bit is written (or, when
// reading, when a bit is needed and none is left) and is filled from its lowest bit up.
//
// The writer writes into room its caller reserved. The reader checks every value against the
// bytes that remain: past the end it gives zeros and fails, and its caller treats the datagram
// (or the record) as unreadable.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "core/streams/BitWriter.h"

class CNetWriter {
public:
    // Starts writing at the stream's position with room for n bytes.
    void Attach(CBufferStream& stream, size_t n) { m_Bits.Attach(stream, n); }
    // Stores the open bit byte and hands the written bytes to the stream.
    void Flush() { m_Bits.Flush(); }
    size_t GetWritten() const { return m_Bits.GetWritten(); }

    void WriteBit(bool bit) { m_Bits.WriteBits(bit ? 1u : 0u, 1); }
    void WriteByte(uint8_t value) { m_Bits.WriteByte(value); }
    void WriteUInt16(uint16_t value)
    {
        uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        m_Bits.WriteBytes(bytes, 2);
    }
    void WriteUInt32(uint32_t value)
    {
        uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        m_Bits.WriteBytes(bytes, 4);
    }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteFloat(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        WriteUInt32(bits);
    }
    // The characters and one zero byte.
    void WriteString(const std::string& text) { m_Bits.WriteBytes(text.c_str(), text.size() + 1); }
    void WriteBytes(const void* bytes, size_t n) { m_Bits.WriteBytes(bytes, n); }

private:
    CBitWriter m_Bits;
};

class CNetReader {
public:
    CNetReader(const uint8_t* data, size_t size) : m_Cursor(data), m_End(data + size) {}

    bool HasFailed() const { return m_Failed; }
    void Fail() { m_Failed = true; }
    size_t GetRemaining() const { return static_cast<size_t>(m_End - m_Cursor); }

    bool ReadBit()
    {
        if (m_BitsLeft == 0) {
            m_BitByte = ReadByte();
            m_BitsLeft = 8;
        }
        bool bit = (m_BitByte & 1) != 0;
        m_BitByte = static_cast<uint8_t>(m_BitByte >> 1);
        --m_BitsLeft;
        return bit;
    }
    uint8_t ReadByte()
    {
        if (m_Cursor == m_End) {
            m_Failed = true;
            return 0;
        }
        return *m_Cursor++;
    }
    uint16_t ReadUInt16()
    {
        uint8_t bytes[2];
        ReadBytes(bytes, 2);
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    uint32_t ReadUInt32()
    {
        uint8_t bytes[4];
        ReadBytes(bytes, 4);
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    float ReadFloat()
    {
        uint32_t bits = ReadUInt32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // Everything up to the next zero byte, which is consumed; a text without one fails.
    std::string ReadString()
    {
        const void* zero = GetRemaining() > 0 ? std::memchr(m_Cursor, 0, GetRemaining()) : nullptr;
        if (zero == nullptr) {
            m_Failed = true;
            m_Cursor = m_End;
            return std::string();
        }
        const uint8_t* end = static_cast<const uint8_t*>(zero);
        std::string text(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(end - m_Cursor));
        m_Cursor = end + 1;
        return text;
    }
    // n bytes, or zeros and failure when fewer remain.
    void ReadBytes(void* buffer, size_t n)
    {
        if (n > GetRemaining()) {
            m_Failed = true;
            m_Cursor = m_End;
            std::memset(buffer, 0, n);
            return;
        }
        if (n > 0) {
            std::memcpy(buffer, m_Cursor, n);
            m_Cursor += n;
        }
    }
    // The next n bytes in place (null and failure when fewer remain); the cursor moves past them.
    const uint8_t* TakeBytes(size_t n)
    {
        if (n > GetRemaining()) {
            m_Failed = true;
            m_Cursor = m_End;
            return nullptr;
        }
        const uint8_t* bytes = m_Cursor;
        m_Cursor += n;
        return bytes;
    }

private:
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    uint8_t m_BitByte = 0;
    uint8_t m_BitsLeft = 0;
    bool m_Failed = false;
};
