#include "core/LZCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/FixedBufferStream.h"
#include "core/MemBufferStream.h"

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

// Records of small numbers, the way game state looks: mostly zeros and small values that repeat.
Bytes GameLikeData(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        uint32_t key = 1000 + random() % 64;
        int16_t x = static_cast<int16_t>(random() % 200), y = static_cast<int16_t>(random() % 200);
        uint8_t record[16] = {0x12, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0, 0,
                              static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                              static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(random() % 4), 0, 0,
                              static_cast<uint8_t>(random() % 100), 0, 0x80, 0x3F};
        bytes.insert(bytes.end(), record, record + 16);
    }
    bytes.resize(size);
    return bytes;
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
    struct Group_ {
        const char* prefix;
        int base, extra;
    };
    static constexpr Group_ kLengths[] = {{"100", 2, 0},   {"11000", 3, 0},  {"101", 4, 0},     {"11100", 5, 0},
                                          {"11110", 6, 0}, {"1101", 7, 2},   {"11001", 11, 3},  {"111110", 19, 4},
                                          {"11101", 35, 6}, {"111111", 99, 7}, {nullptr, 0, 0}};
    static constexpr Group_ kDistances[] = {{"00111", 0, 1}, {"0001", 2, 2}, {"0010", 6, 2},   {"0000", 10, 3},
                                            {"00110", 18, 4}, {"010", 34, 6}, {"011", 98, 8},  {"11", 354, 10},
                                            {"10", 1378, 12}, {nullptr, 0, 0}};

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
