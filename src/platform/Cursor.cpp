/*
 * Turns the bytes of a cursor file into a 32-bit image with a hot spot. LoadCursorFromFile reads
 * the file and passes it to ReadCursor, which checks the directory and picks one entry; ReadImage
 * then checks and decodes that entry's bitmap. Sizes and offsets from the file are tested against
 * the bytes present before they are used for reading, and a failed test gives a null handle.
 */
#include "platform/Cursor.h"

#include <algorithm>
#include <cstdlib>

#include "platform/FileSystem.h"

namespace platform {

namespace {

// A cursor file is small: a few images of at most 256 x 256.
constexpr uint64_t kMaxCursorFileBytes = 4u << 20;
constexpr uint16_t kCursorType = 2;
constexpr size_t kDirectoryHeader = 6, kDirectoryEntry = 16, kBitmapHeader = 40;
// A side of 256 does not fit the directory's single byte, where it is written as 0.
constexpr int kLargestSide = 256;

// Reads a little-endian value: the bytes 20 01 (hexadecimal) give 0x0120. There is no bounds
// check, so the caller must have made sure that the bytes exist.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t DWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(Word(bytes, at)) | (static_cast<uint32_t>(Word(bytes, at + 2)) << 16);
}

// One directory entry as the file states it. ReadImage takes the hot spot and the byte range from
// here, but the dimensions from the bitmap's own header.
struct SEntry {
    int width, height, hotX, hotY;
    uint32_t size, offset;
};

// The image of one entry, read only within the entry's own bytes.
HCURSOR ReadImage(const std::vector<uint8_t>& bytes, const SEntry& entry)
{
    // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
    // offset 60 leaves 40, and an entry of size 50 is refused.
    if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset || entry.size < kBitmapHeader)
        return nullptr;
    const size_t start = entry.offset, end = start + entry.size;
    if (DWord(bytes, start) != kBitmapHeader)
        return nullptr; // a compressed (PNG) image or another header
    const int32_t width = static_cast<int32_t>(DWord(bytes, start + 4));
    // Read as signed, so a negative height, which marks a top-down bitmap, fails the range test
    // below.
    const int32_t doubleHeight = static_cast<int32_t>(DWord(bytes, start + 8));
    const uint16_t bits = Word(bytes, start + 14);
    const uint32_t compression = DWord(bytes, start + 16);
    uint32_t paletteSize = DWord(bytes, start + 32);
    // The colour rows and the mask, each bottom row first, stacked in one bitmap of twice the height.
    if (width < 1 || width > kLargestSide || doubleHeight < 2 || doubleHeight > 2 * kLargestSide || doubleHeight % 2 != 0 ||
        compression != 0)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return nullptr;
    const int height = doubleHeight / 2;
    if (bits <= 8) {
        // A count of 0 means the full palette, 16 colours at 4 bits; a count too large for the
        // depth is treated the same way.
        if (paletteSize == 0 || paletteSize > (1u << bits))
            paletteSize = 1u << bits;
    } else {
        paletteSize = 0;
    }
    const size_t palette = start + kBitmapHeader;
    // Rows are padded to whole 4-byte units: 10 pixels at 24 bits take 30 bytes and are stored in
    // 32.
    const size_t colourStride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    const size_t colours = palette + 4 * static_cast<size_t>(paletteSize);
    const size_t mask = colours + colourStride * static_cast<size_t>(height);
    // The mask comes last, so this one test covers the palette, the colour rows and the mask. With
    // sides of at most 256 the sums stay small.
    if (mask + maskStride * static_cast<size_t>(height) > end)
        return nullptr;

    auto image = std::make_shared<CursorImage>();
    image->width = width;
    image->height = height;
    // The hot spot is kept inside the image, as the entry may name a point beyond the bitmap's
    // real size.
    image->hotX = std::min(entry.hotX, width - 1);
    image->hotY = std::min(entry.hotY, height - 1);
    image->argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    bool hasAlpha = false;
    for (int y = 0; y < height; ++y) {
        // The file's last row is the top one, so y 0 reads row height - 1.
        const size_t row = colours + colourStride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (bits == 32) {
                pixel = DWord(bytes, row + 4 * static_cast<size_t>(x));
                // One pixel with a nonzero alpha byte is enough for the whole image to keep its
                // own alpha and ignore the mask.
                hasAlpha = hasAlpha || (pixel >> 24) != 0;
            } else if (bits == 24) {
                const size_t at = row + 3 * static_cast<size_t>(x);
                pixel = bytes[at] | (bytes[at + 1] << 8) | (static_cast<uint32_t>(bytes[at + 2]) << 16);
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x 3 starts at bit 12:
                // byte 1, shifted by 0, its low half.
                const uint32_t index = (bytes[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index beyond a shortened palette leaves the pixel black instead of reading
                // into the colour rows.
                if (index < paletteSize)
                    pixel = DWord(bytes, palette + 4 * index) & 0xFFFFFFu;
            }
            image->argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
    }
    // Images without an alpha channel of their own take it from the mask: a set bit keeps the screen.
    if (!hasAlpha)
        for (int y = 0; y < height; ++y) {
            const size_t row = mask + maskStride * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                // One bit a pixel, highest first: x 10 is in byte 1, shifted right by 5.
                const bool transparent = ((bytes[row + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1) != 0;
                uint32_t& pixel = image->argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                pixel = (pixel & 0xFFFFFFu) | (transparent ? 0u : 0xFF000000u);
            }
        }
    return image;
}

} // namespace

HCURSOR ReadCursor(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kDirectoryHeader || Word(bytes, 0) != 0 || Word(bytes, 2) != kCursorType)
        return nullptr;
    const size_t count = Word(bytes, 4);
    // Dividing the space left shows how many entries can be there: a file of 38 bytes has room for
    // two.
    if (count == 0 || count > (bytes.size() - kDirectoryHeader) / kDirectoryEntry)
        return nullptr;
    // The image nearest the system cursor's size; its hot spot is the entry's.
    SEntry best{};
    // Negative until the first entry is taken, so that one is accepted at any distance.
    int bestDistance = -1;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kDirectoryHeader + i * kDirectoryEntry;
        SEntry entry{bytes[at] == 0 ? kLargestSide : bytes[at], bytes[at + 1] == 0 ? kLargestSide : bytes[at + 1],
                     Word(bytes, at + 4), Word(bytes, at + 6), DWord(bytes, at + 8), DWord(bytes, at + 12)};
        // Width and height differences are added: 16 x 16 and 48 x 48 both lie 32 away, and the
        // strict comparison below keeps the earlier one.
        const int distance = std::abs(entry.width - kSystemCursorSize) + std::abs(entry.height - kSystemCursorSize);
        if (bestDistance < 0 || distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    // Only the chosen entry is decoded; if it fails, the others are not tried.
    return ReadImage(bytes, best);
}

HCURSOR LoadCursorFromFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxCursorFileBytes))
        return nullptr;
    return ReadCursor(bytes);
}

} // namespace platform
