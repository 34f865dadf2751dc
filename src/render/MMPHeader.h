// The 76-byte header of an MMP picture, read through a bounds-checked reader: the surfaces load their
// pixels from it and the device picks a texture format by it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/DDrawTypes.h"

struct CMMPChannel {
    uint32_t mask = 0, shift = 0, bits = 0;
};

struct CMMPHeader {
    static constexpr size_t kSize = 76;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 0;
    uint32_t formatTag = 0;
    uint32_t bitsPerPixel = 0;
    CMMPChannel alpha, red, green, blue;
    uint32_t extraSize = 0;

    // False when the bytes are too short, the magic is wrong, or the sizes do not fit in what
    // follows the header.
    bool Read(const uint8_t* data, size_t size);
    // Where the pixels of the largest level start, behind the header and the extra data.
    size_t PixelOffset() const { return kSize + extraSize; }
};

// Format tags of the numeric formats.
constexpr uint32_t kMMPFormat8888 = 0x8888;
constexpr uint32_t kMMPFormat4444 = 0x4444;
constexpr uint32_t kMMPFormat5551 = 0x5551;
constexpr uint32_t kMMPFormat5550 = 0x5550;
constexpr uint32_t kMMPFormat5650 = 0x5650;
// Format tags that are FourCCs.
constexpr uint32_t kMMPFormatDXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t kMMPFormatDXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr uint32_t kMMPFormatDXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t kMMPFormatPNT2 = MakeFourCC('P', 'N', 'T', '2');
constexpr uint32_t kMMPFormatPNT3 = MakeFourCC('P', 'N', 'T', '3');

// What a format tag stores: its name, bits per pixel and its channel table (mask, shift and bits for
// alpha, red, green and blue; zeros for the layer formats).
struct SMMPTagInfo {
    uint32_t tag;
    const char* name;
    uint32_t bits;
    uint32_t table[12];
};
// Every known tag.
std::span<const SMMPTagInfo> MMPTags();
// The tag's entry; null for an unknown tag.
const SMMPTagInfo* FindMMPTag(uint32_t tag);

// Builds the bytes of a one-level 8888 picture (tests and tools).
size_t WriteMMP8888(uint8_t* out, size_t capacity, uint32_t width, uint32_t height, const uint32_t* argb);
