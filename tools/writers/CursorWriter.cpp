/*
 * Checks the sides, the pixel count and the hot spot, then lays the cursor file out in one pass:
 * directory, bitmap header, colour rows, mask rows. The sizes are worked out before the first byte
 * because the directory states the image's length ahead of it. A failed check returns before out
 * is cleared, so the caller's bytes stay as they were.
 */
#include "writers/CursorWriter.h"

#include "writers/LittleEndian.h"

bool BuildCursorFile(int width, int height, int hotX, int hotY, const std::vector<uint32_t>& argb,
                     std::vector<uint8_t>& out, std::string& error)
{
    if (width < 1 || width > 256 || height < 1 || height > 256) {
        error = "a cursor's sides are 1 to 256 pixels";
        return false;
    }
    if (argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        error = "the cursor's pixels do not fill its sides";
        return false;
    }
    if (hotX < 0 || hotX >= width || hotY < 0 || hotY >= height) {
        error = "the hot spot lies outside the cursor";
        return false;
    }
    // Mask rows are padded to whole 32-bit words: a width of 33 takes (33 + 31) / 32 * 4 = 8 bytes
    // a row.
    const uint32_t maskStride = (static_cast<uint32_t>(width) + 31) / 32 * 4;
    const uint32_t colourBytes = 4u * static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    const uint32_t imageBytes = 40 + colourBytes + maskStride * static_cast<uint32_t>(height);
    out.clear();
    // The directory: reserved, type 2 (cursor), one entry.
    PutLittle16(out, 0);
    PutLittle16(out, 2);
    PutLittle16(out, 1);
    out.push_back(static_cast<uint8_t>(width & 0xFF)); // 256 is written as 0
    out.push_back(static_cast<uint8_t>(height & 0xFF));
    out.push_back(0); // no palette
    out.push_back(0);
    PutLittle16(out, static_cast<uint32_t>(hotX));
    PutLittle16(out, static_cast<uint32_t>(hotY));
    PutLittle32(out, imageBytes);
    // The image starts behind the 6-byte header and the one 16-byte entry, at byte 22.
    PutLittle32(out, 6 + 16);
    // The bitmap's header: its height counts the colour rows and the mask's.
    PutLittle32(out, 40);
    PutLittle32(out, static_cast<uint32_t>(width));
    PutLittle32(out, static_cast<uint32_t>(2 * height));
    PutLittle16(out, 1);
    PutLittle16(out, 32);
    PutLittle32(out, 0);
    PutLittle32(out, colourBytes + maskStride * static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        PutLittle32(out, 0);
    // Bitmap rows run bottom up, while argb has its top row first.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            PutLittle32(out, argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    // The mask: a set bit keeps the screen, where the picture is less than half opaque.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < width; ++x)
            if ((argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] >> 24) < 0x80)
                row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return true;
}
