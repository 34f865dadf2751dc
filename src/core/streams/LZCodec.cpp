#include "core/streams/LZCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "core/streams/BufferStream.h"
#include "core/streams/ByteReader.h"

namespace {

// Searches look at most this far back, so that a longest match found there still lies inside the
// window (797 + 225 + 2 = 1024).
constexpr uint32_t kSearchLimit = 797;
constexpr int kLongestMatch = 225;
// The length field is an int32 and the reserved room 2n + 10 must stay countable.
constexpr size_t kLargestInput = INT32_MAX / 2 - 16;

// One group of codes: a prefix (its bits in the order written) and an extra field of `extra` bits
// whose value is added to `base`.
struct CodeGroup {
    const char* prefix;
    int base;
    int extra;
};

// Lengths, starting with the match bit.
constexpr CodeGroup kLengthGroups[] = {
    {"100", 2, 0},    {"11000", 3, 0},  {"101", 4, 0},     {"11100", 5, 0},  {"11110", 6, 0},
    {"1101", 7, 2},   {"11001", 11, 3}, {"111110", 19, 4}, {"11101", 35, 6}, {"111111", 99, 7},
};

// Distances d: the match source starts d + 1 bytes before the match.
constexpr CodeGroup kDistanceGroups[] = {
    {"00111", 0, 1}, {"0001", 2, 2},  {"0010", 6, 2},    {"0000", 10, 3},    {"00110", 18, 4},
    {"010", 34, 6},  {"011", 98, 8},  {"11", 354, 10},   {"10", 1378, 12},
};

constexpr int PrefixLength(const char* prefix)
{
    int length = 0;
    while (prefix[length]) {
        ++length;
    }
    return length;
}

// The prefix read as a number, first bit lowest.
constexpr uint32_t PrefixValue(const char* prefix)
{
    uint32_t value = 0;
    for (int i = 0; prefix[i]; ++i) {
        value |= static_cast<uint32_t>(prefix[i] == '1') << i;
    }
    return value;
}

struct Code {
    uint32_t value;
    int bits;
};

template <size_t N>
constexpr const CodeGroup& GroupOf(const CodeGroup (&groups)[N], int number)
{
    for (const CodeGroup& group : groups) {
        if (number >= group.base && number < group.base + (1 << group.extra)) {
            return group;
        }
    }
    return groups[0];
}

template <size_t N>
constexpr Code CodeOf(const CodeGroup (&groups)[N], int number)
{
    const CodeGroup& group = GroupOf(groups, number);
    int prefixBits = PrefixLength(group.prefix);
    return {PrefixValue(group.prefix) | static_cast<uint32_t>(number - group.base) << prefixBits,
            prefixBits + group.extra};
}

// The codes of the lengths and distances that occur (matches stop at 225; distances stay below 797).
template <size_t N, int Count>
constexpr std::array<Code, Count> BuildCodes(const CodeGroup (&groups)[N])
{
    std::array<Code, Count> codes{};
    for (int number = 0; number < Count; ++number) {
        codes[number] = CodeOf(groups, std::max(number, groups[0].base));
    }
    return codes;
}

constexpr auto kLengthCodes = BuildCodes<std::size(kLengthGroups), kLongestMatch + 1>(kLengthGroups);
constexpr auto kDistanceCodes = BuildCodes<std::size(kDistanceGroups), CLZCodec::kWindowSize>(kDistanceGroups);

// Decoding: the next 5 bits (after the match bit for lengths) pick the group.
struct DecodeEntry {
    uint16_t base;
    uint8_t prefixBits;
    uint8_t extra;
};

template <size_t N>
constexpr std::array<DecodeEntry, 32> BuildDecodeTable(const CodeGroup (&groups)[N], int skip)
{
    std::array<DecodeEntry, 32> table{};
    for (const CodeGroup& group : groups) {
        int bits = PrefixLength(group.prefix) - skip;
        uint32_t value = PrefixValue(group.prefix) >> skip;
        for (uint32_t index = 0; index < 32; ++index) {
            if ((index & ((1u << bits) - 1)) == value) {
                table[index] = {static_cast<uint16_t>(group.base), static_cast<uint8_t>(bits),
                                static_cast<uint8_t>(group.extra)};
            }
        }
    }
    return table;
}

constexpr auto kLengthDecode = BuildDecodeTable(kLengthGroups, 1);
constexpr auto kDistanceDecode = BuildDecodeTable(kDistanceGroups, 0);

// Bit bytes are peeked and byte pairs compared as little-endian words.
static_assert(std::endian::native == std::endian::little);
static_assert(kLengthCodes[2].value == 1 && kLengthCodes[2].bits == 3);
static_assert(kDistanceCodes[0].value == 28 && kDistanceCodes[0].bits == 6);

// Reads the body of a compressed form: bit bytes are taken from the input whenever a bit is needed
// and none is left, literal bytes where the input stands. Input that ends early reads as zeros.
class CCodeReader {
public:
    CCodeReader(const uint8_t* input, const uint8_t* end) : m_in(input), m_end(end) {}

    bool Truncated() const { return m_truncated; }
    const uint8_t* Position() const { return m_in; }

    uint8_t ReadByte()
    {
        if (m_in < m_end) {
            return *m_in++;
        }
        m_truncated = true;
        return 0;
    }

    bool ReadBit()
    {
        if (m_bitCount == 0) {
            m_bits = ReadByte();
            m_bitCount = 8;
        }
        bool bit = m_bits & 1;
        m_bits >>= 1;
        --m_bitCount;
        return bit;
    }

    // A match's length and distance. They are read together: between their bits no whole byte
    // lies in the input, so the bit bytes they need are the next input bytes.
    void ReadMatch(int& length, uint32_t& distance)
    {
        uint64_t ahead = Peek();
        uint64_t bits = m_bits | ahead << m_bitCount;
        const DecodeEntry& lengthEntry = kLengthDecode[bits & 31];
        bits >>= lengthEntry.prefixBits;
        length = lengthEntry.base + static_cast<int>(bits & ((1u << lengthEntry.extra) - 1));
        bits >>= lengthEntry.extra;
        const DecodeEntry& distanceEntry = kDistanceDecode[bits & 31];
        bits >>= distanceEntry.prefixBits;
        distance = distanceEntry.base + static_cast<uint32_t>(bits & ((1u << distanceEntry.extra) - 1));
        Consume(lengthEntry.prefixBits + lengthEntry.extra + distanceEntry.prefixBits + distanceEntry.extra);
    }

private:
    // The next input bytes, little-endian, without taking them; zeros past the end.
    uint64_t Peek() const
    {
        uint64_t value = 0;
        if (m_end - m_in >= 8) {
            std::memcpy(&value, m_in, 8);
        } else {
            for (ptrdiff_t i = 0; i < m_end - m_in; ++i) {
                value |= static_cast<uint64_t>(m_in[i]) << (8 * i);
            }
        }
        return value;
    }

    void Consume(int count)
    {
        if (count <= m_bitCount) {
            m_bits >>= count;
            m_bitCount -= count;
            return;
        }
        int needed = count - m_bitCount;
        int bytes = (needed + 7) / 8;
        ptrdiff_t available = m_end - m_in;
        uint8_t last = 0;
        if (available >= bytes) {
            last = m_in[bytes - 1];
            m_in += bytes;
        } else {
            m_truncated = true;
            m_in = m_end;
        }
        m_bitCount = bytes * 8 - needed;
        m_bits = static_cast<uint32_t>(last) >> (8 - m_bitCount);
    }

    const uint8_t* m_in;
    const uint8_t* m_end;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_truncated = false;
};

// Writes the body of a compressed form: bit codes go lowest bit first into bit bytes, each taking
// its place (the next output byte) when its first bit arrives, and literal bytes go where the output
// stands. It never checks for room and decides nothing by branches: the caller gives room for the
// worst case (n literals: n + n / 8 + 1 bytes) and 8 bytes more, which may receive scratch.
class CCodeWriter {
public:
    static constexpr size_t kScratch = 8;

    explicit CCodeWriter(uint8_t* output) : m_out(output), m_bitPlace(output) {}

    // count (at most 25) bits of code, lowest first.
    void WriteBits(uint32_t code, int count)
    {
        // The bits beyond the pending bit byte fill the next output bytes, which become bit bytes
        // in turn; the last of them is the new pending one. All eight are stored: those beyond it
        // are scratch that later output overwrites.
        m_bits |= static_cast<uint64_t>(code) << m_bitCount;
        m_bitCount += count;
        *m_bitPlace = static_cast<uint8_t>(m_bits);
        uint64_t following = m_bits >> 8;
        std::memcpy(m_out, &following, sizeof(following));
        int full = (m_bitCount - 1) >> 3;
        m_bitPlace = full > 0 ? m_out + full - 1 : m_bitPlace;
        m_out += full;
        m_bits >>= 8 * full;
        m_bitCount -= 8 * full;
    }

    void WriteByte(uint8_t value) { *m_out++ = value; }

    // Stores the pending bit byte; answers the end of the output.
    uint8_t* Finish()
    {
        if (m_bitPlace < m_out) {
            *m_bitPlace = static_cast<uint8_t>(m_bits);
        }
        return m_out;
    }

private:
    uint8_t* m_out;
    uint8_t* m_bitPlace;
    uint64_t m_bits = 0;
    // Starting with a full bit byte makes the first bit take its place like every later one.
    int m_bitCount = 8;
};

} // namespace

// The end of every two-, three- and four-byte string the compressor stored, by hash, counted in
// bytes stored modulo 65536. A search can only succeed at a position no more than 797 bytes back
// whose string ends with the same bytes as the current one; when the newest end with that hash lies
// further back, no position in reach can match and the chain walk is skipped. Entries are never
// cleared: one that only looks recent (a shared hash, or a count that went round) costs a walk and
// changes nothing, and every position a walk reaches was stored since the last Reset, so its string
// is on record.
struct CLZCodec::CSeenStrings {
    static constexpr int kHashBits = 14;
    static constexpr int kLongest = 4;

    // The entry of the string of `length` bytes (four for longer ones) that ends with the newest byte.
    uint16_t& EndOf(int length, uint32_t recentBytes)
    {
        length = std::min(length, kLongest);
        uint32_t string = recentBytes & (0xFFFFFFFFu >> (32 - 8 * length));
        return lastEnd[length - 2][(string * 2654435761u) >> (32 - kHashBits)];
    }

    // Whether a search for `length` bytes ending with the newest one may succeed: the string of that
    // length (of four bytes for longer ones) ended within reach before.
    bool MayMatch(int length, uint32_t recentBytes, uint16_t stored)
    {
        uint16_t age = static_cast<uint16_t>(stored - EndOf(length, recentBytes));
        return static_cast<uint16_t>(age - 1) < kSearchLimit;
    }

    void Record(uint32_t recentBytes, uint16_t stored)
    {
        for (int length = 2; length <= kLongest; ++length) {
            EndOf(length, recentBytes) = stored;
        }
    }

    uint16_t lastEnd[kLongest - 1][1 << kHashBits] = {};
    // The last four bytes stored, newest lowest; after Reset the byte before the first one is 0.
    uint32_t recent = 0;
    uint16_t stored = 0;
};

CLZCodec::~CLZCodec() = default;

CLZCodec::CLZCodec()
{
    std::memset(m_window, 0, sizeof(m_window));
    for (uint32_t position = 0; position < kWindowSize; ++position) {
        SetLink(position, kNoLink);
    }
    Reset();
}

void CLZCodec::Reset()
{
    m_position = 0;
    SetLink(0, kNoLink);
    std::fill(std::begin(m_heads), std::end(m_heads), 0u);
    // The byte just before the first one counts as 0 on both sides: the compressor stores its first
    // byte at 1 and the decompressor at 0.
    Store(0, 0);
    Store(kWindowSize - 1, 0);
    if (m_seen) {
        m_seen->recent = 0;
    }
    m_seenValid = true;
}

int CLZCodec::FindPair(uint32_t from, uint8_t b, uint8_t c) const
{
    uint32_t sum = m_chain[from].distance;
    uint32_t q = m_chain[from].previous;
    const uint16_t pair = static_cast<uint16_t>(b | c << 8);
    while (sum <= kSearchLimit) {
        uint16_t here;
        std::memcpy(&here, m_window + q, 2);
        if (here == pair) {
            return static_cast<int>(q);
        }
        ChainLink link = m_chain[q];
        sum += link.distance;
        q = link.previous;
    }
    return -1;
}

int CLZCodec::FindLonger(uint32_t first, uint32_t start, int length) const
{
    uint32_t sum = (first - start) & kMask;
    uint32_t q = start;
    // Most candidates differ in the newest byte or the first one: test those before the rest.
    const size_t last = static_cast<size_t>(length) - 1;
    const uint8_t lastByte = m_window[first + last];
    const uint8_t firstByte = m_window[first];
    for (;;) {
        ChainLink link = m_chain[q];
        sum += link.distance;
        q = link.previous;
        if (sum > kSearchLimit) {
            return -1;
        }
        if (m_window[q + last] == lastByte && m_window[q] == firstByte &&
            std::memcmp(m_window + q, m_window + first, last) == 0) {
            return static_cast<int>(q);
        }
    }
}

uint8_t* CLZCodec::CompressBody(const uint8_t* input, size_t n, uint8_t* output)
{
    CCodeWriter writer(output);
    auto emitLiteral = [&writer](uint8_t value) {
        writer.WriteBits(0, 1);
        writer.WriteByte(value);
    };
    auto emitMatch = [&writer](uint32_t first, uint32_t start, int length) {
        const Code& lengthCode = kLengthCodes[length];
        const Code& distanceCode = kDistanceCodes[(first - start - 1) & kMask];
        writer.WriteBits(lengthCode.value | distanceCode.value << lengthCode.bits, lengthCode.bits + distanceCode.bits);
    };

    if (!m_seen) {
        m_seen = std::make_unique<CSeenStrings>();
    }
    CSeenStrings& seen = *m_seen;
    const bool skipping = m_seenValid;
    uint32_t recent = seen.recent;
    uint16_t stored = seen.stored;
    // The strings ending with the newest byte; their ends are recorded once the byte's search is done.
    auto next = [&](uint8_t value) {
        recent = recent << 8 | value;
        ++stored;
    };
    auto mayMatch = [&](int length) { return !skipping || seen.MayMatch(length, recent, stored); };

    // Chains end at the start of every call: the pair of the previous call's last byte and this
    // call's first byte was never hashed.
    uint32_t position = m_position;
    SetLink(position, kNoLink);
    position = (position + 1) & kMask;
    uint8_t pendingByte = input[0];
    Store(position, pendingByte);
    next(pendingByte);
    seen.Record(recent, stored);
    bool pending = true; // the last byte stored is neither emitted nor part of the match
    int matchStart = -1;
    int matchLength = 0;
    uint32_t matchFirst = 0;

    for (size_t i = 1; i < n; ++i) {
        uint8_t c = input[i];
        uint32_t previous = position;
        position = (position + 1) & kMask;
        Store(position, c);
        uint32_t hash = static_cast<uint32_t>(pendingByte) << 2 ^ c;
        uint32_t link = (previous - m_heads[hash]) & kMask;
        SetLink(previous, link ? link : kNoLink);
        m_heads[hash] = previous;
        next(c);

        if (matchStart < 0) {
            if (!pending) {
                // A match of full length just ended with the byte before: c starts afresh.
                pending = true;
            } else {
                int found = mayMatch(2) ? FindPair(previous, pendingByte, c) : -1;
                if (found >= 0) {
                    matchStart = found;
                    matchLength = 2;
                    matchFirst = previous;
                } else {
                    emitLiteral(pendingByte);
                }
            }
        } else if (m_window[static_cast<uint32_t>(matchStart + matchLength)] == c) {
            if (++matchLength == kLongestMatch) {
                emitMatch(matchFirst, static_cast<uint32_t>(matchStart), matchLength);
                matchStart = -1;
                pending = false;
            }
        } else {
            int found = mayMatch(matchLength + 1)
                            ? FindLonger(matchFirst, static_cast<uint32_t>(matchStart), matchLength + 1)
                            : -1;
            if (found >= 0) {
                matchStart = found;
                if (++matchLength == kLongestMatch) {
                    emitMatch(matchFirst, static_cast<uint32_t>(matchStart), matchLength);
                    matchStart = -1;
                    pending = false;
                }
            } else {
                emitMatch(matchFirst, static_cast<uint32_t>(matchStart), matchLength);
                matchStart = -1;
                pending = true;
            }
        }
        seen.Record(recent, stored);
        pendingByte = c;
    }

    if (matchStart >= 0) {
        emitMatch(matchFirst, static_cast<uint32_t>(matchStart), matchLength);
    } else if (pending) {
        emitLiteral(pendingByte);
    }
    m_position = position;
    seen.recent = recent;
    seen.stored = stored;
    return writer.Finish();
}

void CLZCodec::Compress(CBufferStream& source, CBufferStream& destination)
{
    source.SetPosition(0);
    CByteReader reader;
    reader.Attach(source, source.GetDataSize());
    size_t n = reader.Remaining();
    const uint8_t* input = reader.Cursor();
    if (n > kLargestInput) {
        destination.SetError();
        return;
    }

    // The compressed form goes straight into the destination's room when that holds the worst case
    // with the writer's scratch; otherwise it is made aside, and a destination that cannot give the
    // room gets what fits and its error flag.
    const size_t room = 2 * n + 10;
    const size_t needed = 4 + n + n / 8 + 1 + CCodeWriter::kScratch;
    destination.SetFlags(destination.GetFlags() | CBufferStream::kUnwritten);
    destination.ReserveWrite(room);
    const size_t offset = std::min(destination.GetOffset(), destination.GetCapacity());
    const size_t given = destination.GetCapacity() - offset;
    const bool direct = needed <= std::min(given, room);
    std::vector<uint8_t> aside;
    uint8_t* output = destination.GetStart() + offset;
    if (!direct) {
        aside.resize(needed);
        output = aside.data();
    }
    for (int shift = 0; shift < 32; shift += 8) {
        output[shift / 8] = static_cast<uint8_t>(n >> shift);
    }
    size_t length = n > 0 ? static_cast<size_t>(CompressBody(input, n, output + 4) - output) : 4;
    if (!direct) {
        if (length > given) {
            length = given;
            destination.SetError();
        }
        if (length > 0) {
            std::memcpy(destination.GetStart() + offset, output, length);
        }
    }
    destination.CommitWrite(length);
    destination.Sync();
    reader.Skip(n);
    reader.Finish();
}

bool CLZCodec::Decompress(CBufferStream& source, CBufferStream& destination, int maxBytes)
{
    CByteReader reader;
    reader.Attach(source, source.GetRemaining());
    uint8_t header[4];
    if (reader.Remaining() < 4) {
        reader.Read(header, 4);
        reader.Finish();
        return false;
    }
    reader.Read(header, 4);
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                                     static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24);
    if (n < 0 || n > maxBytes) {
        source.SetError();
        reader.Finish();
        return false;
    }
    destination.ReserveWrite(static_cast<size_t>(n));
    size_t offset = destination.GetOffset();
    if (offset > destination.GetCapacity() || destination.GetCapacity() - offset < static_cast<size_t>(n)) {
        destination.SetError();
        reader.Finish();
        return false;
    }
    uint8_t* output = destination.GetStart() + offset;

    CCodeReader codes(reader.Cursor(), reader.Limit());
    const uint32_t start = m_position;
    m_seenValid = false;
    size_t produced = 0;
    const size_t total = static_cast<size_t>(n);
    while (produced < total) {
        if (!codes.ReadBit()) {
            output[produced++] = codes.ReadByte();
            continue;
        }
        int length = 0;
        uint32_t distance = 0;
        codes.ReadMatch(length, distance);
        // Window positions are taken modulo 1024, so any distance reaches 1 to 1024 bytes back.
        size_t back = (distance & kMask) + 1;
        size_t count = std::min(static_cast<size_t>(length), total - produced);
        size_t end = produced + count;
        // Bytes older than this call's output come from the window.
        for (; produced < end && produced < back; ++produced) {
            output[produced] = m_window[(start + produced - back) & kMask];
        }
        if (back >= 16 && end + 16 <= total) {
            // Whole 16-byte pieces: what lands past the match's end is written over by later items.
            for (; produced < end; produced += 16) {
                std::memcpy(output + produced, output + produced - back, 16);
            }
            produced = end;
        } else if (back >= end - produced) {
            std::memcpy(output + produced, output + produced - back, end - produced);
            produced = end;
        } else {
            // The source overlaps what is being written: byte by byte, so it repeats.
            for (; produced < end; ++produced) {
                output[produced] = output[produced - back];
            }
        }
    }

    // The window keeps the last 1024 bytes produced.
    size_t keep = std::min(total, static_cast<size_t>(kWindowSize));
    for (size_t i = total - keep; i < total; ++i) {
        m_window[(start + i) & kMask] = output[i];
    }
    m_position = static_cast<uint32_t>((start + total) & kMask);

    reader.Skip(static_cast<size_t>(codes.Position() - reader.Cursor()));
    reader.Finish();
    destination.CommitWrite(total);
    if (codes.Truncated()) {
        source.SetError();
        return false;
    }
    return true;
}
