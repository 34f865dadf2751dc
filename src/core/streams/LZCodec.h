// An LZ77 coder with a 1024-byte sliding window and fixed prefix codes. A codec keeps its window
// from one call to the next: buffers compressed one after the other by one codec may refer back
// into the earlier ones, and must be decompressed in the same order by one codec that has seen the
// same history. Reset starts a new history.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class CBufferStream;

class CLZCodec {
public:
    static constexpr int kWindowSize = 1024;

    CLZCodec();
    ~CLZCodec();

    void Reset();
    // Appends the compressed form of the source's whole content to the destination: int32 length n,
    // then the codes. Room for 2n + 10 bytes is reserved; a destination that cannot give it gets
    // its error flag.
    void Compress(CBufferStream& source, CBufferStream& destination);
    // Reads one compressed form at the source's position and appends its bytes to the destination.
    // A length that is negative or above maxBytes is refused before anything is written or the
    // history changes; a destination without room for the bytes is refused too. Compressed data
    // that ends early still gives n bytes (zeros stand in for the missing input) but answers false
    // and sets the source's error flag.
    bool Decompress(CBufferStream& source, CBufferStream& destination, int maxBytes);

private:
    static constexpr uint32_t kNoLink = kWindowSize;
    static constexpr uint32_t kMask = kWindowSize - 1;

    // Writes the codes for n (at least 1) bytes into room for the worst case (n + n / 8 + 1 bytes)
    // and 8 bytes of scratch beyond it; answers the output's end.
    uint8_t* CompressBody(const uint8_t* input, size_t n, uint8_t* output);
    // The first position (walking back from `from`, at most 797 bytes) whose two bytes are (b, c).
    int FindPair(uint32_t from, uint8_t b, uint8_t c) const;
    // The next position behind `start` on its chain, at most 797 bytes behind `first`, whose
    // `length` bytes equal those at `first`.
    int FindLonger(uint32_t first, uint32_t start, int length) const;
    void Store(uint32_t position, uint8_t value)
    {
        m_window[position] = value;
        m_window[position + kWindowSize] = value;
    }

    // Bytes seen, indexed by position modulo 1024, and their mirror, so that comparisons may run
    // past the end without wrapping.
    uint8_t m_window[2 * kWindowSize];
    // For each position, the distance back to the previous position whose byte pair had the same
    // hash (1024 = none), and that position, so that a walk only waits for one load per step.
    struct ChainLink {
        uint16_t distance;
        uint16_t previous;
    };
    void SetLink(uint32_t position, uint32_t distance)
    {
        m_chain[position] = {static_cast<uint16_t>(distance), static_cast<uint16_t>((position - distance) & kMask)};
    }
    ChainLink m_chain[kWindowSize];
    // For each pair hash, the most recent position holding such a pair.
    uint32_t m_heads[kWindowSize];
    // Compressor: position of the last byte stored. Decompressor: next position to store.
    uint32_t m_position = 0;

    // Where the compressor last stored the end of each two-, three- and four-byte string, so that a
    // search whose string ended nowhere in reach skips its chain walk. Made on the first Compress.
    struct CSeenStrings;
    std::unique_ptr<CSeenStrings> m_seen;
    // False once Decompress has filled the window without telling the tables; Reset sets it again.
    bool m_seenValid = true;
};
