// One update channel of a replicated object: its content is delta-coded against two baselines at
// once. Baseline A is the state at creation (or last load), which both ends can rebuild on their
// own; baseline B is the state last sent. Every write produces both codings (outputs A and B), so a
// client that sees the object for the first time gets the block against A, and the others the
// block against B. Blocks are compared in 4-byte words: an unchanged block costs one bit, a
// changed one a bit per word plus the changed words.
//
// A channel is begun, filled (or read) and ended before the next one is begun. The channel keeps
// the state of its own write or read, so channels never share anything.
#pragma once
#include <cstdint>
#include <string>

#include "core/streams/MemoryStream.h"

class CUpdateChannel {
public:
    // The largest block that ReadBlock accepts.
    static constexpr int kMaxBlockSize = 100000;

    CUpdateChannel() = default;

    // Starts a write: both baselines rewound, both outputs emptied. The write stores its blocks in
    // baseline B, and in baseline A too unless keepA is set.
    void BeginWrite(bool keepA);
    // Starts a read from the input, decoding against baseline B when asked, else against A.
    void BeginRead(bool againstB, CMemoryStream& input);
    // Ends the write or read. After a write both outputs are complete and the stored baselines are
    // cut to the written length. After a read the input's bit state is closed. The answer tells
    // whether the read was whole: the input held every byte asked for and no block claimed
    // baseline bytes that the baseline does not hold. A write always answers true.
    bool End();

    // Block-coded bytes.
    void Write(const void* bytes, int len);
    void Read(void* bytes, int len);
    // The bytes as they are, no bits; the baselines are untouched.
    void WriteRaw(const void* bytes, int len);
    void ReadRaw(void* bytes, int len);
    // The characters and their zero byte as they are.
    void WriteString(const char* text);
    std::string ReadString();
    // Copies the string read when its length is below size - 1, else the buffer gets the empty string.
    void ReadStringBuf(char* buffer, int size);
    // A length prefix (one byte 2n for 2n up to 254, else four bytes 2n + 1), then the stream's bytes.
    void WriteBlock(CMemoryStream& source);
    // False when the prefix announces more than kMaxBlockSize bytes or more than the input holds;
    // the target is then left as it was.
    bool ReadBlock(CMemoryStream& target);

    // Quantised forms; each value is one 2-byte coded block.
    void WritePosition(float x, float y, float z);
    void ReadPosition(float& x, float& y, float& z);
    void WritePosition2D(float x, float y);
    void ReadPosition2D(float& x, float& y);
    void WriteRanged(float v, float min, float max);
    float ReadRanged(float min, float max);
    void WriteHalf(float v);
    float ReadHalf();
    void WriteVectorHalf(float x, float y, float z);
    void ReadVectorHalf(float& x, float& y, float& z);

    // The 16-bit float: sign, 7-bit exponent field (biased exponent - 64, 0 for tiny values) and
    // the top 8 mantissa bits, rounded to nearest.
    static uint16_t FloatToHalf(float v);
    static float HalfToFloat(uint16_t h);
    // round(v x scale) in single precision, ties to even, as its low 16 bits.
    static uint16_t Quantize(float v, float scale);

    // Bytes of the input not yet taken while reading (0 otherwise): readers of counted lists check
    // their counts against it before they allocate.
    int64_t GetInputRemaining() const;

    CMemoryStream& GetBaselineA() { return m_BaselineA; }
    CMemoryStream& GetBaselineB() { return m_BaselineB; }
    CMemoryStream& GetOutputA() { return m_OutputA; }
    CMemoryStream& GetOutputB() { return m_OutputB; }
    // Empties all four streams and forgets any write or read in progress.
    void Reset();

private:
    enum class Operation { None, Write, Read };

    static void CodeBlock(const uint8_t* bytes, int len, CMemoryStream& baseline, CMemoryStream& output,
                          bool store);
    void WriteU16(uint16_t value);
    uint16_t ReadU16();
    // The next n input bytes, zeros when the input is not being read or runs short.
    void TakeInput(void* bytes, int n);

    CMemoryStream m_BaselineA;
    CMemoryStream m_BaselineB;
    CMemoryStream m_OutputA;
    CMemoryStream m_OutputB;

    Operation m_Operation = Operation::None;
    bool m_UpdateA = false;
    bool m_AgainstB = false;
    bool m_ReadWhole = true;
    CMemoryStream* m_Input = nullptr;
};
