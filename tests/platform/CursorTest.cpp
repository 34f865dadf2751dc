// Window cursors read from cursor files: the image chosen, its colours, transparency and hot spot,
// and the files that give no cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>

#include "TempFolder.h"
#include "platform/Cursor.h"
#include "writers/LittleEndian.h"

using namespace platform;

namespace {

// One image of a cursor file: a bitmap header, the palette, the colour rows and the mask rows,
// both bottom row first. colour(x, y) gives a palette index or a pixel, masked(x, y) the mask's bit
// (top row first).
struct SImage {
    // The two palette entries suit the default of 1 bit per pixel. Bytes writes whatever the
    // palette holds, so a test that sets 16 or 32 bits must clear it.
    int width = 32, height = 32, hotX = 0, hotY = 0, bits = 1;
    std::vector<uint32_t> palette{0x000000, 0xFFFFFF};
    std::function<uint32_t(int, int)> colour = [](int, int) { return 0u; };
    std::function<bool(int, int)> masked = [](int, int) { return false; };

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        PutLittle32(out, 40);
        PutLittle32(out, static_cast<uint32_t>(width));
        // The header counts the colour rows and the mask rows together, so a 32-row image states
        // 64.
        PutLittle32(out, static_cast<uint32_t>(2 * height));
        PutLittle16(out, 1);
        PutLittle16(out, static_cast<uint32_t>(bits));
        // Six zero fields fill the header up to the 40 bytes it announces. The first of them, at
        // offset 16, is the compression.
        for (int i = 0; i < 6; ++i)
            PutLittle32(out, 0);
        for (uint32_t entry : palette)
            PutLittle32(out, entry);
        // Rows are padded to a multiple of 4 bytes: 16 pixels of 1 bit need 2 bytes, and (16 + 31)
        // / 32 * 4 gives 4.
        const size_t colourStride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(colourStride, 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t value = colour(x, y);
                // From 16 bits up a pixel is whole bytes, low byte first. Below that, pixels are
                // packed from the high bit down: at 1 bit pixel 0 is shifted by 7, and at 4 bits
                // pixel 1 by 8 - 4 - 4 = 0.
                if (bits >= 16)
                    for (int b = 0; b < bits / 8; ++b)
                        row[static_cast<size_t>(bits / 8 * x + b)] = static_cast<uint8_t>(value >> (8 * b));
                else
                    row[static_cast<size_t>(x * bits) / 8] |=
                        static_cast<uint8_t>(value << (8 - bits - (x * bits) % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        // The mask has 1 bit per pixel at any colour depth, padded like the colour rows: 48 pixels
        // fill 6 bytes of an 8-byte row.
        const size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
        for (int y = height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < width; ++x)
                if (masked(x, y))
                    row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
};

// Builds the file as a 6-byte header, a 16-byte directory entry for each image, then the images in
// the same order. Type 2 marks a cursor and 1 an icon. The images are gathered in data first,
// because each entry states the size and offset of bytes that come after the whole directory.
std::vector<uint8_t> CursorFile(const std::vector<SImage>& images, uint16_t type = 2)
{
    std::vector<uint8_t> out;
    PutLittle16(out, 0);
    PutLittle16(out, type);
    PutLittle16(out, static_cast<uint32_t>(images.size()));
    std::vector<std::vector<uint8_t>> data;
    // The first image starts right after the directory: at 22 with one image, at 54 with three.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const SImage& image : images) {
        data.push_back(image.Bytes());
        out.push_back(static_cast<uint8_t>(image.width));
        out.push_back(static_cast<uint8_t>(image.height));
        PutLittle16(out, 0);
        // The hot spot is kept in the directory entry and not in the bitmap, so a reader must take
        // both from the same image.
        PutLittle16(out, static_cast<uint32_t>(image.hotX));
        PutLittle16(out, static_cast<uint32_t>(image.hotY));
        PutLittle32(out, static_cast<uint32_t>(data.back().size()));
        PutLittle32(out, offset);
        offset += static_cast<uint32_t>(data.back().size());
    }
    for (const auto& bytes : data)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A two-colour cursor: white below the diagonal, black on it, see-through above it (the mask), its
// hot spot at (3, 5).
SImage Classic()
{
    SImage image;
    image.hotX = 3, image.hotY = 5;
    // Both functions depend on x and y alone, so a test can change the width and height
    // afterwards.
    image.colour = [](int x, int y) { return x < y ? 1u : 0u; };
    image.masked = [](int x, int y) { return x > y; };
    return image;
}

TEST(Cursor, AMonochromeCursorTakesItsColoursFromThePaletteAndItsTransparencyFromTheMask)
{
    const HCURSOR cursor = ReadCursor(CursorFile({Classic()}));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->width, 32);
    EXPECT_EQ(cursor->height, 32);
    EXPECT_EQ(cursor->hotX, 3);
    EXPECT_EQ(cursor->hotY, 5);
    // Top row first: below the diagonal white, on it black, above it see-through.
    EXPECT_EQ(cursor->At(2, 20), 0xFFFFFFFFu);
    EXPECT_EQ(cursor->At(7, 7), 0xFF000000u);
    EXPECT_EQ(cursor->At(20, 2) >> 24, 0u);
}

TEST(Cursor, ThirtyTwoBitPixelsKeepTheirOwnAlpha)
{
    SImage image;
    image.bits = 32;
    // Palette entries left in place would sit between the header and the pixels and shift each
    // pixel.
    image.palette.clear();
    // The upper half is opaque, the lower left half-transparent and the lower right fully clear,
    // so three alpha values are told apart.
    image.colour = [](int x, int y) { return y < 16 ? 0xFF2040C0u : (x < 16 ? 0x80102030u : 0u); };
    // The mask says otherwise; the alpha channel wins.
    image.masked = [](int, int y) { return y < 16; };
    const HCURSOR cursor = ReadCursor(CursorFile({image}));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->At(5, 3), 0xFF2040C0u);
    EXPECT_EQ(cursor->At(5, 20), 0x80102030u);
    EXPECT_EQ(cursor->At(20, 20), 0u);
}

TEST(Cursor, OfSeveralImagesTheOneNearestTheSystemSizeIsTakenWithItsHotSpot)
{
    SImage small = Classic(), large = Classic(), exact = Classic();
    // The 32-pixel image comes last and each hot spot differs, so taking the first image, or one
    // image's pixels with another's hot spot, would fail the test.
    small.width = small.height = 16, small.hotX = 1;
    large.width = large.height = 48, large.hotX = 2;
    exact.hotX = 9, exact.hotY = 11;
    const HCURSOR cursor = ReadCursor(CursorFile({small, large, exact}));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->width, 32);
    EXPECT_EQ(cursor->hotX, 9);
    EXPECT_EQ(cursor->hotY, 11);
}

TEST(Cursor, FilesThatHoldNoReadableCursorGiveNone)
{
    const std::vector<uint8_t> good = CursorFile({Classic()});
    // The directory entry starts at 6, with the image's length at 6 + 8 and its offset at 6 + 12.
    // The bitmap header starts here at 22, with the width at + 4, the doubled height at + 8 and
    // the compression at + 16.
    const size_t image = 6 + 16;
    // Overwrites bytes in a copy of the good file and leaves its length alone, so the new bytes
    // must fit between at and the end.
    auto changed = [&good](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    SImage sixteen = Classic();
    sixteen.bits = 16;
    sixteen.palette.clear();
    // Each case spoils one thing. 0xFFFF images, for instance, would need a directory of 1048560
    // bytes, and a height of 63 in place of 64 cannot be split evenly into colour and mask rows.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"an icon", CursorFile({Classic()}, 1)},
        {"no images", changed(4, {0, 0})},
        {"more images than the file holds", changed(4, {0xFF, 0xFF})},
        {"an image past the end", changed(6 + 12, {0xFF, 0xFF, 0, 0})},
        {"an image longer than the file", changed(6 + 8, {0xFF, 0xFF, 0, 0})},
        {"a compressed image", changed(image, {0x89, 'P', 'N', 'G'})},
        {"compressed colours", changed(image + 16, {1})},
        {"an odd height", changed(image + 8, {63})},
        {"no width", changed(image + 4, {0})},
        {"16-bit colours", CursorFile({sixteen})},
        {"a mask cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCursor(c.bytes), nullptr) << c.what;
    // The unchanged file does give a cursor, so the refusals come from the changes and not from
    // the way the file is built.
    EXPECT_NE(ReadCursor(good), nullptr);
}

TEST(Cursor, AFileIsFoundByItsGamePathAndAMissingOneGivesNone)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "WinCurs");
    const std::vector<uint8_t> bytes = CursorFile({Classic()});
    folder.Write("WinCurs/DF0000.CUR", std::string(bytes.begin(), bytes.end()));
    // The path differs from the file on disk in case and uses backslashes, so both must be
    // resolved for the file to be found.
    const HCURSOR cursor = LoadCursorFromFile(folder.Path() + "\\wincurs\\Df0000.cur");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->hotY, 5);
    EXPECT_EQ(LoadCursorFromFile(folder.Path() + "\\wincurs\\Df0001.cur"), nullptr);
}

} // namespace
