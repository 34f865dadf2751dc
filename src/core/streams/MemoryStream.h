// A data stream over a growable memory buffer, with the bit packing of the object update coder:
// bits go into an open bit byte from its lowest bit up, and when a byte is full the next one is
// reserved at the current position, so bit bytes and whole values interleave in writing order.
#pragma once
#include <cstdint>
#include <vector>

#include "core/streams/DataStream.h"

class CMemoryStream : public CDataStream {
public:
    CMemoryStream() = default;

    int Read(void* buffer, int n) override;
    void Write(const void* buffer, int n) override;
    void Seek(int position) override;
    int GetSize() override { return m_size; }
    int GetPosition() override { return m_position; }
    void Reset() override;
    void CopyFrom(CDataStream& other) override;

    // Makes the stream n bytes long keeping its content; the position goes back to 0.
    void SetSize(int n);
    // Discards the content and makes the stream n bytes long (content undefined), position 0.
    void Allocate(int n);

    int GetCapacity() const { return static_cast<int>(m_buffer.size()); }
    const uint8_t* GetBuffer() const { return m_buffer.data(); }
    uint8_t* GetBuffer() { return m_buffer.data(); }

    // Writing bits.
    void BeginBits();
    void WriteBit(bool bit);
    // count bits of value, lowest first.
    void WriteBits(uint32_t value, int count);
    // Stores an open bit byte at its place and closes it; also ends reading bits.
    void FlushBits();

    // Reading bits mirrors the writer: a new bit byte is read at the position when one is needed.
    void BeginReadBits();
    bool ReadBit();
    uint32_t ReadBits(int count);

private:
    static constexpr int kClosedMask = 128;

    void StoreBitByte();
    void CloseBits();
    void Grow(int64_t needed);

    uint8_t m_bitByte = 0;
    int32_t m_bitMask = kClosedMask;
    int32_t m_bitPlace = -1;
    bool m_readingBits = false;
    std::vector<uint8_t> m_buffer; // its size is the capacity
    int32_t m_position = 0;
    int32_t m_size = 0;
};
