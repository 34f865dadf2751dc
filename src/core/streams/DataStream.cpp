/*
 * Builds typed values, strings, records, blocks and state deltas on the plain Read, Write and Seek
 * of a stream. Integers are put together byte by byte in little-endian order, so the stored form
 * does not depend on the machine. Short typed reads give 0 and clear m_ok, which stays cleared
 * until Reset as far as these methods go, so a caller can read several fields and check once.
 * Records, blocks and deltas move their payload between two streams and depend on the current
 * position of each.
 */
#include "core/streams/DataStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int kCopyPiece = 1024;
constexpr int kShortBlockLimit = 30000;
constexpr int kRecordHeaderSize = 8;
constexpr int kLongestRun = 255;

// The whole content of a stream, read from its start.
std::vector<uint8_t> ReadAll(CDataStream& stream)
{
    stream.Seek(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(stream.GetSize(), 0)));
    int count = stream.Read(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<size_t>(count));
    return bytes;
}

} // namespace

void CDataStream::Reset()
{
    m_ok = true;
}

// Rewinds the source but not this stream, so the content lands at the current write position.
void CDataStream::CopyFrom(CDataStream& other)
{
    other.Seek(0);
    uint8_t piece[kCopyPiece];
    for (;;) {
        int count = other.Read(piece, kCopyPiece);
        if (count <= 0) {
            break;
        }
        Write(piece, count);
    }
}

int CDataStream::CopyBytes(CDataStream& other, int n)
{
    uint8_t piece[kCopyPiece];
    int copied = 0;
    while (copied < n) {
        int want = std::min(kCopyPiece, n - copied);
        int count = other.Read(piece, want);
        if (count > 0) {
            Write(piece, count);
            copied += count;
        }
        // A short piece means the source has run out; the caller learns this from a result below
        // n.
        if (count < want) {
            break;
        }
    }
    return copied;
}

void CDataStream::WriteUInt16(uint16_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(bytes, 2);
}

void CDataStream::WriteUInt32(uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(bytes, 4);
}

void CDataStream::WriteFloat(float value)
{
    WriteUInt32(std::bit_cast<uint32_t>(value));
}

void CDataStream::WriteString(const char* text)
{
    // The closing zero is stored too, because ReadStringBuf finds the end of the text by it.
    Write(text, static_cast<int>(std::strlen(text)) + 1);
}

uint8_t CDataStream::ReadUInt8()
{
    uint8_t value = 0;
    if (Read(&value, 1) != 1) {
        m_ok = false;
        return 0;
    }
    return value;
}

uint16_t CDataStream::ReadUInt16()
{
    uint8_t bytes[2] = {};
    if (Read(bytes, 2) != 2) {
        m_ok = false;
        return 0;
    }
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t CDataStream::ReadUInt32()
{
    uint8_t bytes[4] = {};
    if (Read(bytes, 4) != 4) {
        m_ok = false;
        return 0;
    }
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float CDataStream::ReadFloat()
{
    return std::bit_cast<float>(ReadUInt32());
}

void CDataStream::ReadStringBuf(char* buffer, int size)
{
    if (size < 1) {
        return;
    }
    int count = 0;
    while (count < size) {
        char c = 0;
        if (Read(&c, 1) != 1) {
            // A failed read acts as the end of the text, so the buffer is closed at that point.
            c = 0;
        }
        buffer[count++] = c;
        if (c == 0) {
            return;
        }
    }
    // The buffer filled up without meeting a zero, so its last character gives way to one. With
    // size 4 and "abcdef", the result is "abc" and the loop below takes e, f and the zero.
    buffer[size - 1] = 0;
    // The rest of a longer text is passed over, so that the next field is read from where it
    // starts; a text that never ends runs into the end of the stream, which clears the ok flag.
    for (char c = 1; c != 0;) {
        if (Read(&c, 1) != 1) {
            return;
        }
    }
}

bool CDataStream::ReadRecord(int32_t& key, CDataStream& target)
{
    key = ReadInt32();
    int32_t length = ReadInt32();
    // The stored length includes the 8 header bytes, so 12 means a payload of 4. Lengths below 8
    // are refused before they could give a negative payload.
    if (!m_ok || length < kRecordHeaderSize || length - kRecordHeaderSize > GetRemaining()) {
        m_ok = false;
        return false;
    }
    target.Reset();
    int payload = length - kRecordHeaderSize;
    bool whole = target.CopyBytes(*this, payload) == payload;
    // The copy leaves the target at its end; callers get it ready to read from the start.
    target.Seek(0);
    if (!whole) {
        m_ok = false;
    }
    return whole;
}

// Walks the records from the start and stops at the first match, so a later record with the same
// key is not reached. Every record passed on the way is copied into target, which therefore loses
// its earlier content even when the key is absent.
bool CDataStream::FindRecordByKey(int32_t key, CDataStream& target)
{
    Seek(0);
    int32_t found = 0;
    // Each record that is read consumes at least its 8 header bytes, so the walk ends.
    while (GetRemaining() >= kRecordHeaderSize) {
        if (!ReadRecord(found, target)) {
            break;
        }
        if (found == key) {
            return true;
        }
    }
    target.Reset();
    return false;
}

bool CDataStream::ReadBlock(CDataStream& target)
{
    uint32_t value = ReadUInt16();
    // An odd low half means that the upper 16 bits follow. A block of 40000 bytes is stored as
    // 80001, read as 0x3881 and then 1, and halved back to 40000.
    if (value & 1) {
        value |= static_cast<uint32_t>(ReadUInt16()) << 16;
    }
    uint32_t n = value >> 1;
    target.Reset();
    target.Seek(0);
    if (!m_ok || n > static_cast<uint32_t>(std::max(GetRemaining(), 0))) {
        m_ok = false;
        return false;
    }
    if (target.CopyBytes(*this, static_cast<int>(n)) != static_cast<int>(n)) {
        m_ok = false;
        return false;
    }
    return true;
}

void CDataStream::WriteBlock(CDataStream& source)
{
    source.Seek(0);
    int n = source.GetSize();
    // Doubling the limit gives 60000, which still fits into 16 bits.
    if (n <= kShortBlockLimit) {
        WriteUInt16(static_cast<uint16_t>(2 * n));
    } else {
        WriteUInt32(2 * static_cast<uint32_t>(n) + 1);
    }
    CopyBytes(source, n);
}

// Both words are consumed whatever the outcome, and m_version changes only when the header is
// accepted. A wrong magic or version gives false without clearing the ok flag.
bool CDataStream::ReadHeader(int32_t magic, int32_t highestVersion, int32_t lowestVersion)
{
    int32_t readMagic = ReadInt32();
    int32_t readVersion = ReadInt32();
    if (!m_ok || readMagic != magic || readVersion < lowestVersion || readVersion > highestVersion) {
        return false;
    }
    m_version = readVersion;
    return true;
}

void CDataStream::WriteHeader(int32_t magic, int32_t version)
{
    WriteInt32(magic);
    WriteInt32(version);
    m_version = version;
}

void CDataStream::WriteDelta(CDataStream& oldState, CDataStream& newState)
{
    // Runs compare bytes at equal offsets, so states of different size produce no output, not even
    // the closing 0.
    if (oldState.GetSize() != newState.GetSize()) {
        return;
    }
    std::vector<uint8_t> oldBytes = ReadAll(oldState);
    std::vector<uint8_t> newBytes = ReadAll(newState);
    size_t size = std::min(oldBytes.size(), newBytes.size());

    // Runs alternate same / changed, starting with a same run; a full run followed by more of its
    // kind is answered by an empty run of the other kind.
    size_t i = 0;
    bool same = true;
    while (i < size) {
        size_t start = i;
        // A run stops at 255 because its count is one byte: 300 equal bytes become 255, 0, 45 and
        // then the closing 0.
        while (i < size && i - start < kLongestRun && (oldBytes[i] == newBytes[i]) == same) {
            ++i;
        }
        // Written even when the run is empty, since the reader tells the kinds apart by their
        // order alone. Old 1 2 3 4 and new 1 2 9 4 give 2, 1, 9, 1, 0.
        WriteUInt8(static_cast<uint8_t>(i - start));
        if (!same) {
            Write(newBytes.data() + start, static_cast<int>(i - start));
        }
        same = !same;
    }
    WriteUInt8(0);
}

// Rebuilds the new state by taking same runs from oldState and changed runs from delta, starting
// at the current position of delta. The size of the old state decides when the result is complete;
// a delta that ends earlier gives false, with the part built so far already written.
bool CDataStream::ApplyDelta(CDataStream& oldState, CDataStream& delta)
{
    std::vector<uint8_t> oldBytes = ReadAll(oldState);
    size_t size = oldBytes.size();
    size_t produced = 0;
    bool same = true;
    uint8_t changed[kLongestRun];
    while (produced < size) {
        uint8_t count = 0;
        if (delta.Read(&count, 1) != 1) {
            break;
        }
        // A count larger than what is left is cut, so neither the old bytes nor the output can be
        // overrun.
        size_t take = std::min<size_t>(count, size - produced);
        if (same) {
            Write(oldBytes.data() + produced, static_cast<int>(take));
        } else {
            // The full count is read even if less of it is used, which keeps delta at the start of
            // the next run.
            int got = delta.Read(changed, count);
            take = std::min<size_t>(take, static_cast<size_t>(std::max(got, 0)));
            Write(changed, static_cast<int>(take));
            if (got < count) {
                produced += take;
                break;
            }
        }
        produced += take;
        same = !same;
    }
    if (produced < size) {
        return false;
    }
    // The writer ends every delta with a 0 byte; taking it keeps whatever follows in step.
    uint8_t terminator = 0;
    delta.Read(&terminator, 1);
    return true;
}
