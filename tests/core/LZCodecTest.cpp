#include "core/streams/LZCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/streams/FixedBufferStream.h"
#include "core/streams/MemBufferStream.h"
#include "support/GameLikeData.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(CLZCodec& codec, Bytes input)
{
    CFixedBufferStream source(input.data(), input.size());
    CMemBufferStream destination;
    codec.Compress(source, destination);
    EXPECT_FALSE(destination.HasError());
    return Bytes(destination.GetStart(), destination.GetStart() + destination.GetDataSize());
}

bool Decompress(CLZCodec& codec, Bytes compressed, Bytes& output, int maxBytes = 1 << 20)
{
    CFixedBufferStream source(compressed.data(), compressed.size());
    CMemBufferStream destination;
    bool ok = codec.Decompress(source, destination, maxBytes);
    output.assign(destination.GetStart(), destination.GetStart() + destination.GetDataSize());
    return ok;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}


Bytes RandomData(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// The codes spelled out: the bits of a prefix in the order written, then a field of `extra` bits
// (lowest first) added to `base`. Lengths start with the match bit.
struct Group_ {
    const char* prefix;
    int base, extra;
};
constexpr Group_ kLengths[] = {{"100", 2, 0},   {"11000", 3, 0},  {"101", 4, 0},     {"11100", 5, 0},
                               {"11110", 6, 0}, {"1101", 7, 2},   {"11001", 11, 3},  {"111110", 19, 4},
                               {"11101", 35, 6}, {"111111", 99, 7}, {nullptr, 0, 0}};
constexpr Group_ kDistances[] = {{"00111", 0, 1}, {"0001", 2, 2}, {"0010", 6, 2},   {"0000", 10, 3},
                                 {"00110", 18, 4}, {"010", 34, 6}, {"011", 98, 8},  {"11", 354, 10},
                                 {"10", 1378, 12}, {nullptr, 0, 0}};

// The decoder written plainly, bit by bit and byte by byte through the window, to check the codec's
// faster one against, with any input (distances of 1024 and more included).
class CPlainDecoder {
public:
    Bytes Decode(const Bytes& input)
    {
        m_in = &input;
        m_at = 0;
        m_bitsLeft = 0;
        int32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            n |= static_cast<int32_t>(Byte()) << (8 * i);
        }
        Bytes output;
        while (n > 0) {
            if (!Bit()) {
                Put(Byte(), output);
                --n;
                continue;
            }
            int length = Group(kLengths, 1);
            int distance = Group(kDistances, 0);
            length = std::min(length, n);
            for (int i = 0; i < length; ++i) {
                Put(m_window[(m_position - distance - 1) & 1023], output);
            }
            n -= length;
        }
        return output;
    }

private:
    uint8_t Byte()
    {
        return m_at < m_in->size() ? (*m_in)[m_at++] : 0;
    }
    bool Bit()
    {
        if (m_bitsLeft == 0) {
            m_bitByte = Byte();
            m_bitsLeft = 8;
        }
        bool bit = m_bitByte & 1;
        m_bitByte >>= 1;
        --m_bitsLeft;
        return bit;
    }
    // Reads bits until they spell one of the prefixes (skip: bits already read), then its field.
    int Group(const Group_* groups, int skip)
    {
        std::string read(static_cast<size_t>(skip), '1');
        for (;;) {
            for (const Group_* g = groups; g->prefix; ++g) {
                if (read == g->prefix) {
                    int value = 0;
                    for (int i = 0; i < g->extra; ++i) {
                        value |= Bit() << i;
                    }
                    return g->base + value;
                }
            }
            read += Bit() ? '1' : '0';
        }
    }
    void Put(uint8_t value, Bytes& output)
    {
        output.push_back(value);
        m_window[m_position] = value;
        m_position = (m_position + 1) & 1023;
    }

    const Bytes* m_in = nullptr;
    size_t m_at = 0;
    uint8_t m_bitByte = 0;
    int m_bitsLeft = 0;
    uint8_t m_window[1024] = {};
    int m_position = 0;
};

// The compressor written plainly from its rules, to hold the codec's faster one to the same bytes:
// the window as a ring read modulo 1024, chains as distances summed along each walk, codes spelled
// as bit strings and written one bit at a time.
class CPlainCompressor {
public:
    CPlainCompressor() { Reset(); }

    void Reset()
    {
        m_position = 0;
        m_chain[0] = 1024;
        std::fill(std::begin(m_heads), std::end(m_heads), 0);
        m_window[0] = 0;
        m_window[1023] = 0;
    }

    Bytes Compress(const Bytes& input)
    {
        m_out.clear();
        m_bitsInByte = 8; // the first bit reserves a bit byte
        for (int i = 0; i < 4; ++i) {
            m_out.push_back(static_cast<uint8_t>(input.size() >> (8 * i)));
        }
        if (!input.empty()) {
            Body(input);
        }
        return m_out;
    }

private:
    static int Ring(int position) { return ((position % 1024) + 1024) % 1024; }

    void Body(const Bytes& input)
    {
        // Chains end at the start of every call; the first byte is stored one position on.
        m_chain[m_position] = 1024;
        m_position = Ring(m_position + 1);
        m_window[m_position] = input[0];
        bool pending = true; // input[i - 1] is neither emitted nor part of a match
        int start = -1, length = 0, first = 0;
        for (size_t i = 1; i < input.size(); ++i) {
            uint8_t b = input[i - 1], c = input[i];
            int p = m_position;
            m_position = Ring(p + 1);
            m_window[m_position] = c;
            int hash = (b * 4) ^ c;
            int link = Ring(p - m_heads[hash]);
            m_chain[p] = link == 0 ? 1024 : link;
            m_heads[hash] = p;

            if (start < 0) {
                if (!pending) {
                    pending = true;
                } else if ((start = Search(p, p, 2)) >= 0) {
                    length = 2;
                    first = p;
                } else {
                    Literal(b);
                }
                continue;
            }
            bool longer = m_window[Ring(start + length)] == c;
            if (!longer) {
                int found = Search(first, start, length + 1);
                longer = found >= 0;
                if (longer) {
                    start = found;
                }
            }
            if (longer && ++length < 225) {
                continue;
            }
            Match(first, start, length);
            start = -1;
            pending = !longer;
        }
        if (start >= 0) {
            Match(first, start, length);
        } else if (pending) {
            Literal(input.back());
        }
    }

    // Walks the chain on from `from` (summing its distances from `first`, at most 797) to the first
    // position whose `count` bytes equal those at `first`.
    int Search(int first, int from, int count) const
    {
        int sum = Ring(first - from);
        int q = from;
        for (;;) {
            sum += m_chain[q];
            q = Ring(q - m_chain[q]);
            if (sum > 797) {
                return -1;
            }
            int same = 0;
            while (same < count && m_window[Ring(q + same)] == m_window[Ring(first + same)]) {
                ++same;
            }
            if (same == count) {
                return q;
            }
        }
    }

    void Bit(int bit)
    {
        if (m_bitsInByte == 8) {
            m_bitByte = m_out.size();
            m_out.push_back(0);
            m_bitsInByte = 0;
        }
        m_out[m_bitByte] = static_cast<uint8_t>(m_out[m_bitByte] | bit << m_bitsInByte++);
    }

    void Code(const Group_* groups, int number)
    {
        const Group_* g = groups;
        while (number < g->base || number >= g->base + (1 << g->extra)) {
            ++g;
        }
        for (const char* bit = g->prefix; *bit; ++bit) {
            Bit(*bit == '1');
        }
        for (int i = 0; i < g->extra; ++i) {
            Bit((number - g->base) >> i & 1);
        }
    }

    void Literal(uint8_t value)
    {
        Bit(0);
        m_out.push_back(value);
    }

    void Match(int first, int start, int length)
    {
        Code(kLengths, length);
        Code(kDistances, Ring(first - start - 1));
    }

    uint8_t m_window[1024] = {};
    int m_chain[1024] = {};
    int m_heads[1024] = {};
    int m_position = 0;
    Bytes m_out;
    size_t m_bitByte = 0;
    int m_bitsInByte = 8;
};

TEST(LZCodec, GoldenForms)
{
    struct Case {
        const char* what;
        Bytes input;
        Bytes compressed;
    };
    const Case cases[] = {
        {"nothing", {}, {0x00, 0x00, 0x00, 0x00}},
        {"three literals", Text("abc"), {0x03, 0x00, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
        // literal, then matches of 225 and 74 with distance code 0
        {"run of 300", Bytes(300, 0x41), {0x2C, 0x01, 0x00, 0x00, 0x7E, 0x41, 0x3F, 0x77, 0x4F, 0x0E}},
        // the byte before the first one counts as 0: one match of 3, distance 0
        {"leading zeros", Bytes(3, 0), {0x03, 0x00, 0x00, 0x00, 0x83, 0x03}},
    };
    for (const Case& c : cases) {
        CLZCodec encoder;
        EXPECT_EQ(Compress(encoder, c.input), c.compressed) << c.what;
        CLZCodec decoder;
        Bytes output;
        EXPECT_TRUE(Decompress(decoder, c.compressed, output)) << c.what;
        EXPECT_EQ(output, c.input) << c.what;
    }
}

TEST(LZCodec, SecondBufferRefersIntoTheFirst)
{
    CLZCodec encoder;
    Bytes first = Compress(encoder, Text("abcd"));
    Bytes second = Compress(encoder, Text("abcd"));
    // one match of 4 bytes, distance code 3
    EXPECT_EQ(second, (Bytes{0x04, 0x00, 0x00, 0x00, 0xC5, 0x00}));

    CLZCodec decoder;
    Bytes output;
    ASSERT_TRUE(Decompress(decoder, first, output));
    ASSERT_TRUE(Decompress(decoder, second, output));
    EXPECT_EQ(output, Text("abcd"));

    CLZCodec fresh;
    ASSERT_TRUE(Decompress(fresh, second, output));
    EXPECT_NE(output, Text("abcd"));

    // Reset starts a new history on both sides.
    encoder.Reset();
    EXPECT_EQ(Compress(encoder, Text("abcd")), first);
}

TEST(LZCodec, MatchLongerThanTheMissingBytesIsCut)
{
    // n = 3: literal 'x', then a match of length 4 at distance code 0.
    Bytes compressed = {0x03, 0x00, 0x00, 0x00, 0xCA, 'x', 0x01};
    CLZCodec decoder;
    Bytes output;
    EXPECT_TRUE(Decompress(decoder, compressed, output));
    EXPECT_EQ(output, Text("xxx"));
}

TEST(LZCodec, RoundTripsWithOneHistoryPerDirection)
{
    struct Case {
        const char* what;
        std::vector<Bytes> buffers;
    };
    std::vector<Bytes> packets;
    for (uint32_t i = 0; i < 60; ++i) {
        packets.push_back(GameLikeData(1 + (i * 37) % 300, i));
    }
    std::vector<Bytes> endsInsideMatch = {Text("abcabcabcabcab"), Text("xyzxyzxy"), Text("abcabc")};
    std::vector<Bytes> mixed = {RandomData(5000, 1), Bytes(2000, 0), {}, GameLikeData(3000, 2), RandomData(1, 3),
                                Bytes(1, 0), Bytes(226, 7), Bytes(227, 7), Bytes(450, 7)};
    const Case cases[] = {
        {"packets", packets},
        {"ends inside a match", endsInsideMatch},
        {"mixed", mixed},
        {"large game data", {GameLikeData(200000, 9)}},
        {"random", {RandomData(70000, 4)}},
    };
    for (const Case& c : cases) {
        CLZCodec encoder, decoder;
        size_t total = 0, compressedTotal = 0;
        for (const Bytes& buffer : c.buffers) {
            Bytes compressed = Compress(encoder, buffer);
            EXPECT_LE(compressed.size(), 4 + buffer.size() + (buffer.size() + 7) / 8) << c.what;
            Bytes output;
            ASSERT_TRUE(Decompress(decoder, compressed, output)) << c.what;
            ASSERT_EQ(output, buffer) << c.what;
            total += buffer.size();
            compressedTotal += compressed.size();
        }
        if (std::string(c.what) == "large game data") {
            EXPECT_LT(compressedTotal * 4, total * 3);
        }
    }
}

TEST(LZCodec, LengthsOutsideTheCallersLimitAreRefused)
{
    CLZCodec encoder, decoder;
    Bytes compressed = Compress(encoder, Text("hello hello hello"));
    Bytes output;
    EXPECT_FALSE(Decompress(decoder, compressed, output, 16));
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(Decompress(decoder, compressed, output, 17));
    EXPECT_EQ(output, Text("hello hello hello"));

    Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_FALSE(Decompress(decoder, negative, output));
    EXPECT_TRUE(output.empty());

    // Neither refusal touched the history: the next buffer still decodes.
    Bytes next = Compress(encoder, Text("hello again"));
    EXPECT_TRUE(Decompress(decoder, next, output));
    EXPECT_EQ(output, Text("hello again"));

    uint8_t small[4];
    CFixedBufferStream tooSmall(small, sizeof(small), 0);
    CFixedBufferStream source(compressed.data(), compressed.size());
    EXPECT_FALSE(decoder.Decompress(source, tooSmall, 1000));
    EXPECT_TRUE(tooSmall.HasError());
}

TEST(LZCodec, TruncatedInputFailsButStopsAfterItsLength)
{
    CLZCodec encoder;
    Bytes compressed = Compress(encoder, RandomData(100, 5));
    compressed.resize(compressed.size() / 2);
    CLZCodec decoder;
    Bytes output;
    EXPECT_FALSE(Decompress(decoder, compressed, output));
    EXPECT_EQ(output.size(), 100u);
    EXPECT_FALSE(Decompress(decoder, Bytes{0x01, 0x00}, output));
    EXPECT_TRUE(output.empty());
}

TEST(LZCodec, DestinationWithoutRoomIsMarkedNotOverrun)
{
    Bytes input = RandomData(100, 6);
    Bytes block(50, 0xEE);
    CFixedBufferStream source(input.data(), input.size());
    CFixedBufferStream destination(block.data(), 40, 0);
    CLZCodec encoder;
    encoder.Compress(source, destination);
    EXPECT_TRUE(destination.HasError());
    EXPECT_EQ(block[40], 0xEE);
}

// Words and punctuation, as chat lines and item texts look.
Bytes TextData(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"the",  "sword", "of",    "Brantovelle", "gold",  "a",     "party",
                                         "zone", "quest", "enemy", "you",         "found", "level", "and"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        text += random() % 9 ? " " : ".\n";
    }
    text.resize(size);
    return Text(text);
}

// Runs of random lengths (some past the longest match) of random bytes.
Bytes RunData(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        bytes.insert(bytes.end(), 1 + random() % (random() % 4 ? 12 : 600), static_cast<uint8_t>(random() % 6));
    }
    bytes.resize(size);
    return bytes;
}

// Bytes from a tiny alphabet, so that nearly every pair is on a long chain, and blocks repeated at
// periods around the search reach.
Bytes NarrowData(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        if (random() % 3) {
            for (int i = 0; i < 2000; ++i) {
                bytes.push_back(static_cast<uint8_t>(random() % 3));
            }
        } else {
            size_t period = 790 + random() % 240;
            Bytes block = RandomData(period, static_cast<uint32_t>(random()));
            for (int copies = 0; copies < 3; ++copies) {
                bytes.insert(bytes.end(), block.begin(), block.end());
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

// Every output byte matters to the peers and the saves: the codec's compressor gives exactly the
// plain one's bytes on a few megabytes of varied data, cut into calls of all sizes on one history,
// with a new history now and then.
TEST(LZCodec, CompressorGivesThePlainCompressorsBytes)
{
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"game-like records", GameLikeData(1 << 20, 11)}, {"random", RandomData(256 << 10, 12)},
        {"text", TextData(512 << 10, 13)},                {"runs", RunData(256 << 10, 14)},
        {"narrow", NarrowData(512 << 10, 15)},
    };
    std::mt19937 random(1107);
    for (const Case& c : cases) {
        CLZCodec codec, decoder;
        CPlainCompressor plain;
        size_t at = 0;
        int call = 0;
        while (at < c.data.size()) {
            size_t size = random() % 4 ? random() % 400 : random() % 70000;
            size = std::min(size, c.data.size() - at);
            auto from = c.data.begin() + static_cast<ptrdiff_t>(at);
            Bytes buffer(from, from + static_cast<ptrdiff_t>(size));
            at += size;
            if (random() % 16 == 0) {
                codec.Reset();
                decoder.Reset();
                plain.Reset();
            }
            Bytes compressed = Compress(codec, buffer);
            ASSERT_EQ(compressed, plain.Compress(buffer)) << c.what << ", call " << call;
            Bytes output;
            ASSERT_TRUE(Decompress(decoder, compressed, output)) << c.what << ", call " << call;
            ASSERT_EQ(output, buffer) << c.what << ", call " << call;
            ++call;
        }
    }
}

// Random and mutated compressed forms: every call ends, within the caller's limit.
TEST(LZCodec, HostileInputNeverCrashes)
{
    std::mt19937 random(1107);
    CLZCodec seedEncoder;
    Bytes seed = Compress(seedEncoder, GameLikeData(400, 3));
    CLZCodec decoder;
    CPlainDecoder plain;
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes;
        if (round % 2) {
            bytes = seed;
            for (int flips = 1 + static_cast<int>(random() % 6); flips > 0; --flips) {
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            bytes.resize(random() % 200);
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            if (bytes.size() >= 4 && random() % 2) {
                bytes[2] = bytes[3] = 0; // a plausible length
            }
        }
        Bytes output;
        Decompress(decoder, bytes, output, 4096);
        ASSERT_LE(output.size(), 4096u);
        uint32_t n = bytes.size() < 4 ? 0xFFFFFFFF
                                       : bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        if (n > 4096) {
            continue; // refused: neither decoder's history moves
        }
        // Whatever the form holds, even cut short, the fast decoder agrees with the plain one,
        // history included.
        ASSERT_EQ(output, plain.Decode(bytes)) << round;
    }
}

} // namespace
