/*
 * Reads and writes the MMP header as little-endian 32-bit words and describes the known format
 * tags. Read is the gate for untyped bytes: callers may use the pixels of the largest level only
 * after it returns true. WriteMMP8888 produces the layout that Read accepts, and the tag table
 * serves both lookup functions.
 */
#include "render/MMPHeader.h"

#include <cstring>


namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// The length test comes before the bytes are touched. A false result can still leave fields filled
// in, so they must not be used then.
bool CMMPHeader::Read(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kSize || std::memcmp(data, "MMP\0", 4) != 0)
        return false;
    auto word = [&](size_t offset) {
        return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
               (static_cast<uint32_t>(data[offset + 2]) << 16) | (static_cast<uint32_t>(data[offset + 3]) << 24);
    };
    width = word(4);
    height = word(8);
    mipLevels = word(12);
    formatTag = word(16);
    bitsPerPixel = word(20);
    CMMPChannel* channels[4] = {&alpha, &red, &green, &blue};
    // Each channel takes 12 bytes: alpha starts at 24, red at 36, green at 48 and blue at 60,
    // which ends at the extra size at 72.
    for (int c = 0; c < 4; ++c)
        *channels[c] = {word(24 + 12 * c), word(28 + 12 * c), word(32 + 12 * c)};
    extraSize = word(72);
    // Comparing with size - kSize cannot wrap, since size is at least 76 here.
    if (extraSize > size - kSize || width > 16384 || height > 16384 || bitsPerPixel > 32)
        return false;
    // 16384 x 16384 at 32 bits is 2^33 bits, too many for 32-bit arithmetic. Only the largest
    // level is measured; mipLevels plays no part.
    const uint64_t levelBytes = uint64_t{width} * height * bitsPerPixel / 8;
    return levelBytes <= size - kSize - extraSize;
}

// Returns the bytes written, or 0 with the buffer untouched when it is too small.
size_t WriteMMP8888(uint8_t* out, size_t capacity, uint32_t width, uint32_t height, const uint32_t* argb)
{
    const size_t total = CMMPHeader::kSize + size_t{width} * height * 4;
    if (capacity < total)
        return 0;
    std::memset(out, 0, CMMPHeader::kSize);
    std::memcpy(out, "MMP\0", 4);
    // These 18 words fill offsets 4 to 75 in the order Read takes them; the last is an extra size
    // of 0, so pixels start at 76.
    const uint32_t words[] = {width, height, 1, kMMPFormat8888, 32, 0xFF000000, 24, 8, 0xFF0000, 16, 8,
                              0xFF00, 8, 8, 0xFF, 0, 8, 0};
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i)
        Put32(out + 4 + 4 * i, words[i]);
    for (size_t i = 0; i < size_t{width} * height; ++i)
        Put32(out + CMMPHeader::kSize + 4 * i, argb[i]);
    return total;
}

namespace {

// In each channel triple the shift is the mask's lowest bit: 5650 green is 0x7E0, shift 5, 6 bits.
constexpr SMMPTagInfo kMMPTags[] = {
    {kMMPFormatDXT1, "DXT1", 4, {0, 0, 0, 0xF800, 11, 5, 0x7E0, 5, 6, 0x1F, 0, 5}},
    {kMMPFormatDXT2, "DXT2", 8, {0xF000, 12, 4, 0xF00, 8, 4, 0xF0, 4, 4, 0xF, 0, 4}},
    {kMMPFormatDXT3, "DXT3", 8, {0xF000, 12, 4, 0xF00, 8, 4, 0xF0, 4, 4, 0xF, 0, 4}},
    {kMMPFormat8888, "8888", 32, {0xFF000000, 24, 8, 0xFF0000, 16, 8, 0xFF00, 8, 8, 0xFF, 0, 8}},
    {kMMPFormat4444, "4444", 16, {0xF000, 12, 4, 0xF00, 8, 4, 0xF0, 4, 4, 0xF, 0, 4}},
    {kMMPFormat5551, "5551", 16, {0x8000, 15, 1, 0x7C00, 10, 5, 0x3E0, 5, 5, 0x1F, 0, 5}},
    {kMMPFormat5550, "5550", 16, {0, 0, 0, 0x7C00, 10, 5, 0x3E0, 5, 5, 0x1F, 0, 5}},
    {kMMPFormat5650, "5650", 16, {0, 0, 0, 0xF800, 11, 5, 0x7E0, 5, 6, 0x1F, 0, 5}},
    {kMMPFormatPNT2, "PNT2", 32, {}},
    {kMMPFormatPNT3, "PNT3", 32, {}},
};

} // namespace

std::span<const SMMPTagInfo> MMPTags()
{
    return kMMPTags;
}

// The returned entry lies in the static table, so it stays valid and must not be freed.
const SMMPTagInfo* FindMMPTag(uint32_t tag)
{
    for (const SMMPTagInfo& info : kMMPTags)
        if (info.tag == tag)
            return &info;
    return nullptr;
}
