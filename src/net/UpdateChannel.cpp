/*
 * Turns typed values into blocks that are coded as differences from stored bytes, and decodes them
 * again. BeginWrite or BeginRead rewinds both baselines and sets the operation that the transfer
 * calls check; End closes it. In between, each coded block moves the baseline cursors on, so a
 * reader must ask for the same blocks, with the same lengths and in the same order, as the writer
 * made them. The quantised forms all become 2-byte coded blocks, while strings and length-prefixed
 * blocks pass raw and leave the cursors alone.
 */
#include "net/UpdateChannel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The unit of comparison inside a changed block. Sender and receiver must agree on it, since it
// decides how many bits a block carries.
constexpr int kWord = 4;

// Scales of the quantised positions and their decode factors (the single-precision reciprocals).
constexpr float kPlaneScale = 120.46875f;
constexpr float kHeightScale = 341.328125f;
constexpr float kMapScale = 60.234375f;
constexpr float kPlaneFactor = 1.0f / kPlaneScale;
constexpr float kHeightFactor = 1.0f / kHeightScale;
constexpr float kMapFactor = 1.0f / kMapScale;
constexpr float kRangedFactor = 1.0f / 65535.0f;
// Added before scaling so that slightly negative coordinates still fit 0 to 65535. The plane
// covers -16 to 528 (65535 / 120.46875 = 544), heights -32 to 160 and the map form -32 to 1056.
constexpr float kPlaneOffset = 16.0f;
constexpr float kHeightOffset = 32.0f;
constexpr float kMapOffset = 32.0f;

// Block prefixes: one byte 2n up to this value, else four bytes 2n + 1.
constexpr uint32_t kLongestShortPrefix = 254;

const uint8_t* At(CMemoryStream& stream, int position)
{
    return stream.GetBuffer() + position;
}

} // namespace

void CUpdateChannel::Reset()
{
    m_BaselineA.Reset();
    m_BaselineB.Reset();
    m_OutputA.Reset();
    m_OutputB.Reset();
    m_Operation = Operation::None;
    m_Input = nullptr;
    m_ReadWhole = true;
}

void CUpdateChannel::BeginWrite(bool keepA)
{
    m_BaselineA.Seek(0);
    m_BaselineB.Seek(0);
    for (CMemoryStream* output : {&m_OutputA, &m_OutputB}) {
        output->FlushBits();
        output->SetSize(0);
    }
    // With keepA set, Write still codes against baseline A but does not store into it, so the
    // creation state survives each delta.
    m_UpdateA = !keepA;
    m_Input = nullptr;
    m_Operation = Operation::Write;
}

void CUpdateChannel::BeginRead(bool againstB, CMemoryStream& input)
{
    m_BaselineA.Seek(0);
    m_BaselineB.Seek(0);
    m_AgainstB = againstB;
    m_Input = &input;
    m_ReadWhole = true;
    m_Operation = Operation::Read;
}

bool CUpdateChannel::End()
{
    bool whole = true;
    if (m_Operation == Operation::Write) {
        m_OutputA.FlushBits();
        m_OutputB.FlushBits();
        // Cuts off what a longer earlier write left behind the cursor. A kept baseline A is not
        // cut, because a shorter delta must not shorten the creation state.
        if (m_UpdateA)
            m_BaselineA.SetSize(m_BaselineA.GetPosition());
        m_BaselineB.SetSize(m_BaselineB.GetPosition());
    } else if (m_Operation == Operation::Read) {
        m_Input->FlushBits();
        whole = m_ReadWhole && m_Input->IsOk();
    }
    m_Operation = Operation::None;
    m_Input = nullptr;
    return whole;
}

// Codes one block at the baseline's cursor: bit 1 means unchanged, bit 0 is followed by the words
// and the tail. If only byte 5 of a 10-byte block changed, the output gets block bit 0, word bit
// 1, word bit 0 with 4 bytes, then the 2 tail bytes. A changed block's tail has no bit of its own
// and is sent whole.
void CUpdateChannel::CodeBlock(const uint8_t* bytes, int len, CMemoryStream& baseline, CMemoryStream& output,
                               bool store)
{
    int p = baseline.GetPosition();
    int words = len / kWord;
    int tail = len % kWord;
    // The sum is taken in 64 bits so that it cannot overflow. A block that reaches even partly
    // past the baseline's end counts as new.
    if (static_cast<int64_t>(p) + len > baseline.GetSize()) {
        // New to the receiver: every word goes whole.
        output.WriteBit(false);
        for (int i = 0; i < words; ++i) {
            output.WriteBit(false);
            output.Write(bytes + i * kWord, kWord);
        }
        output.Write(bytes + words * kWord, tail);
    } else if (len == 0 || std::memcmp(bytes, At(baseline, p), static_cast<size_t>(len)) == 0) {
        output.WriteBit(true);
    } else {
        const uint8_t* old = At(baseline, p);
        output.WriteBit(false);
        for (int i = 0; i < words; ++i) {
            const uint8_t* word = bytes + i * kWord;
            bool same = std::memcmp(word, old + i * kWord, kWord) == 0;
            output.WriteBit(same);
            if (!same)
                output.Write(word, kWord);
        }
        output.Write(bytes + words * kWord, tail);
    }
    // Storing comes last because it overwrites the bytes just compared. Without storing, the
    // cursor must still pass the block, or the next one would be compared with the wrong bytes.
    if (store)
        baseline.Write(bytes, len);
    else
        baseline.Seek(p + len);
}

void CUpdateChannel::Write(const void* bytes, int len)
{
    if (m_Operation != Operation::Write || len < 0)
        return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    CodeBlock(data, len, m_BaselineA, m_OutputA, m_UpdateA);
    CodeBlock(data, len, m_BaselineB, m_OutputB, true);
}

int64_t CUpdateChannel::GetInputRemaining() const
{
    return m_Operation == Operation::Read && m_Input != nullptr ? m_Input->GetRemaining() : 0;
}

void CUpdateChannel::TakeInput(void* bytes, int n)
{
    if (n <= 0)
        return;
    if (m_Operation != Operation::Read) {
        std::memset(bytes, 0, static_cast<size_t>(n));
        m_ReadWhole = false;
        return;
    }
    m_Input->Read(bytes, n);
}

void CUpdateChannel::Read(void* bytes, int len)
{
    // An empty block still carries its bit.
    if (len < 0)
        return;
    auto* out = static_cast<uint8_t*>(bytes);
    // Bytes that the baseline cannot supply stay zero instead of keeping the caller's old content.
    if (len > 0)
        std::memset(out, 0, static_cast<size_t>(len));
    if (m_Operation != Operation::Read) {
        m_ReadWhole = false;
        return;
    }
    CMemoryStream& baseline = m_AgainstB ? m_BaselineB : m_BaselineA;
    int p = baseline.GetPosition();
    // Baseline bytes that a block may take stop at the baseline's end; a block that claims more
    // than the receiver holds is not the sender's state, and the read is marked as not whole.
    int held = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(len, int64_t{baseline.GetSize()} - p)));
    // Copies only ranges that lie wholly in the baseline. With 10 baseline bytes, the cursor at 4
    // and a block of 8, held is 6: the first word is copied, the second would need 8 and marks the
    // read as not whole.
    auto takeBaseline = [&](int offset, int n) {
        if (n == 0)
            return;
        if (offset + n <= held)
            std::memcpy(out + offset, At(baseline, p + offset), static_cast<size_t>(n));
        else
            m_ReadWhole = false;
    };
    if (m_Input->ReadBit()) {
        takeBaseline(0, len);
    } else {
        int words = len / kWord;
        for (int i = 0; i < words; ++i) {
            if (m_Input->ReadBit())
                takeBaseline(i * kWord, kWord);
            else
                m_Input->Read(out + i * kWord, kWord);
        }
        m_Input->Read(out + words * kWord, len % kWord);
        // The decoded block becomes the receiver's last known state.
        m_BaselineB.Seek(p);
        if (len > 0)
            m_BaselineB.Write(out, len);
    }
    baseline.Seek(p + len);
}

void CUpdateChannel::WriteRaw(const void* bytes, int len)
{
    if (m_Operation != Operation::Write || len <= 0)
        return;
    m_OutputA.Write(bytes, len);
    m_OutputB.Write(bytes, len);
}

void CUpdateChannel::ReadRaw(void* bytes, int len)
{
    TakeInput(bytes, len);
}

void CUpdateChannel::WriteString(const char* text)
{
    // The length is taken before WriteRaw checks the operation, so text must be a zero-terminated
    // string even when no write is open.
    WriteRaw(text, static_cast<int>(std::strlen(text)) + 1);
}

std::string CUpdateChannel::ReadString()
{
    std::string text;
    if (m_Operation != Operation::Read) {
        m_ReadWhole = false;
        return text;
    }
    // The string can be no longer than the input that holds it.
    for (;;) {
        char c = 0;
        if (m_Input->Read(&c, 1) != 1 || c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

void CUpdateChannel::ReadStringBuf(char* buffer, int size)
{
    // The string is taken from the input before size is looked at, so the next field is read from
    // the right place even when the text does not fit. With size 8, up to 6 characters are copied
    // and 7 give the empty string.
    std::string text = ReadString();
    if (size <= 0)
        return;
    if (static_cast<int64_t>(text.size()) < int64_t{size} - 1)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    else
        buffer[0] = 0;
}

void CUpdateChannel::WriteBlock(CMemoryStream& source)
{
    uint32_t n = static_cast<uint32_t>(source.GetSize());
    // The low bit tells the reader the prefix's length. 127 bytes give the single byte 254; 128
    // bytes give 257, sent as 1, 1, 0, 0.
    uint32_t prefix = 2 * n;
    if (prefix <= kLongestShortPrefix) {
        uint8_t shortPrefix = static_cast<uint8_t>(prefix);
        WriteRaw(&shortPrefix, 1);
    } else {
        prefix += 1;
        uint8_t bytes[4] = {static_cast<uint8_t>(prefix), static_cast<uint8_t>(prefix >> 8),
                            static_cast<uint8_t>(prefix >> 16), static_cast<uint8_t>(prefix >> 24)};
        WriteRaw(bytes, 4);
    }
    WriteRaw(source.GetBuffer(), static_cast<int>(n));
}

bool CUpdateChannel::ReadBlock(CMemoryStream& target)
{
    uint8_t bytes[4] = {};
    ReadRaw(bytes, 1);
    if (bytes[0] & 1)
        ReadRaw(bytes + 1, 3);
    uint32_t prefix = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    uint32_t n = prefix >> 1;
    // Checked before the target is touched, so a bad length allocates nothing. The prefix itself
    // has been consumed by then.
    if (m_Operation != Operation::Read || !m_Input->IsOk() || n > static_cast<uint32_t>(kMaxBlockSize) ||
        static_cast<int64_t>(n) > m_Input->GetRemaining())
        return false;
    target.FlushBits();
    target.Allocate(static_cast<int>(n));
    m_Input->Read(target.GetBuffer(), static_cast<int>(n));
    // The bytes went straight into the buffer, so the stream is rewound and its state set to good
    // for the caller to read from the start.
    target.Seek(0);
    target.SetOk(true);
    return true;
}

void CUpdateChannel::WriteU16(uint16_t value)
{
    // Low byte first whatever the processor's byte order: 0x1234 travels as 0x34, 0x12.
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(bytes, 2);
}

uint16_t CUpdateChannel::ReadU16()
{
    uint8_t bytes[2] = {};
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint16_t CUpdateChannel::Quantize(float v, float scale)
{
    float r = std::nearbyint(v * scale);
    // Values outside the int32 range (and NaN) convert to the processor's "indefinite" integer
    // 0x80000000, whose low half is 0.
    if (!(std::fabs(r) < 2147483648.0f))
        return 0;
    // Values wrap and are not clamped: -1 becomes 65535 and 65536 becomes 0. Callers must shift
    // and scale their values into range first.
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(r)));
}

void CUpdateChannel::WritePosition(float x, float y, float z)
{
    // Quantising comes before the comparison, so a move too small to change the rounded value
    // still costs one bit. For x = 0, 16 x 120.46875 = 1927.5 rounds to 1928, which reads back as
    // about 0.004.
    WriteU16(Quantize(x + kPlaneOffset, kPlaneScale));
    WriteU16(Quantize(y + kPlaneOffset, kPlaneScale));
    WriteU16(Quantize(z + kHeightOffset, kHeightScale));
}

void CUpdateChannel::ReadPosition(float& x, float& y, float& z)
{
    x = static_cast<float>(ReadU16()) * kPlaneFactor - kPlaneOffset;
    y = static_cast<float>(ReadU16()) * kPlaneFactor - kPlaneOffset;
    z = static_cast<float>(ReadU16()) * kHeightFactor - kHeightOffset;
}

void CUpdateChannel::WritePosition2D(float x, float y)
{
    WriteU16(Quantize(x + kMapOffset, kMapScale));
    WriteU16(Quantize(y + kMapOffset, kMapScale));
}

void CUpdateChannel::ReadPosition2D(float& x, float& y)
{
    x = static_cast<float>(ReadU16()) * kMapFactor - kMapOffset;
    y = static_cast<float>(ReadU16()) * kMapFactor - kMapOffset;
}

void CUpdateChannel::WriteRanged(float v, float min, float max)
{
    // Needs max above min and v between them. For 0.5 in 0 to 1, 32767.5 rounds to 32768.
    // ReadRanged must be given the same limits.
    WriteU16(Quantize(v - min, 65535.0f / (max - min)));
}

float CUpdateChannel::ReadRanged(float min, float max)
{
    return static_cast<float>(ReadU16()) * ((max - min) * kRangedFactor) + min;
}

uint16_t CUpdateChannel::FloatToHalf(float v)
{
    uint32_t bits = std::bit_cast<uint32_t>(v);
    uint32_t sign = bits >> 31;
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    // Adds half of the lowest kept bit, since the 15 bits below it are dropped.
    uint32_t mantissa = (bits & 0x7FFFFF) + 0x4000;
    if (mantissa & 0x800000) {
        // The rounding carried out of the kept bits.
        ++exponent;
        mantissa = 0;
    }
    uint32_t top = (mantissa >> 15) & 0xFF;
    // Rebases the exponent: 1.0 has exponent 127, so field 63 and the result 0x3F00. Magnitudes
    // that round below 2^-62 get field 0.
    int32_t field = exponent <= 64 ? 0 : exponent - 64;
    // Infinity and NaN have exponent 255 and end here too, so they decode as a finite value just
    // under 2^65.
    if (field > 127) {
        // Beyond the largest 16-bit float: the largest magnitude, with the sign kept.
        field = 127;
        top = 0xFF;
    }
    return static_cast<uint16_t>(sign << 15 | static_cast<uint32_t>(field) << 8 | top);
}

float CUpdateChannel::HalfToFloat(uint16_t h)
{
    uint32_t sign = static_cast<uint32_t>(h >> 15) << 31;
    uint32_t field = (h >> 8) & 0x7F;
    // Field 0 keeps exponent 0, so tiny values decode as a signed zero or a denormal float, not as
    // 2^-63.
    uint32_t exponent = field != 0 ? field + 64 : 0;
    uint32_t mantissa = static_cast<uint32_t>(h & 0xFF) << 15;
    return std::bit_cast<float>(sign | exponent << 23 | mantissa);
}

void CUpdateChannel::WriteHalf(float v)
{
    WriteU16(FloatToHalf(v));
}

float CUpdateChannel::ReadHalf()
{
    return HalfToFloat(ReadU16());
}

void CUpdateChannel::WriteVectorHalf(float x, float y, float z)
{
    WriteHalf(x);
    WriteHalf(y);
    WriteHalf(z);
}

void CUpdateChannel::ReadVectorHalf(float& x, float& y, float& z)
{
    x = ReadHalf();
    y = ReadHalf();
    z = ReadHalf();
}
