// The 76-byte header of an MMP picture, read through a bounds-checked reader: the surfaces load their
// pixels from it and the device picks a texture format by it.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Builds the bytes of a one-level 8888 picture (tests and tools).
size_t WriteMMP8888(uint8_t* out, size_t capacity, uint32_t width, uint32_t height, const uint32_t* argb);
