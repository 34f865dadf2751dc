/*
 * Checks loading, saving and surface capture of bitmap pictures, with files put together by hand
 * or saved and loaded again. A file is a 14-byte file header, a 40-byte info header, then colour
 * masks or a colour table where the format has them, then pixels in rows padded to four bytes.
 * Create sets the format, and AllocatePixels must follow before GetPixels is written to. Load and
 * Save return 1 on success; a refused file makes Load return 0 and report through a message box,
 * which a hook collects here.
 */
#include "core/resources/Dib.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/streams/FileStream.h"
#include "core/streams/MemoryStream.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"
#include "support/StreamBytes.h"

namespace {

// Collects the texts of the message boxes shown while it lives.
class BoxRecorder {
public:
    // The hook keeps a pointer to this object, so a recorder must stay where it was made. Only one
    // may live at a time: the destructor clears the hook rather than putting an earlier one back.
    BoxRecorder()
    {
        platform::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            texts.push_back(text);
            return 1;
        });
    }
    ~BoxRecorder() { platform::SetMessageBoxHook(nullptr); }
    std::vector<std::string> texts;
};

// Reads low byte first, byte by byte, so an offset that is no multiple of four, such as the file
// size at 2, works too. The caller must make sure that offset + 3 lies within bytes.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// A small 8-bit picture with a 4-entry colour table, as a file.
std::vector<uint8_t> MakePalettedFile(uint32_t colorsUsed)
{
    // Built by hand: Create makes no colour table.
    const int tableSize = 4 * 4;
    std::vector<uint8_t> file;
    auto put16 = [&](uint32_t v) { file.push_back(uint8_t(v)); file.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    // Two rows of three one-byte pixels, each row padded to 4. With 54 bytes of headers and 16 of
    // table the pixels start at 70 and the file has 78 bytes.
    const uint32_t imageSize = 4 * 2;
    put16(0x4D42);
    put32(54 + tableSize + imageSize);
    put32(0);
    put32(54 + tableSize);
    put32(40);
    put32(3);
    put32(2);
    put16(1);
    put16(8);
    put32(0);
    put32(0);  // image size left to the reader
    put32(0);
    put32(0);
    // Lies at offset 46. A 0 here means the full number for the depth, 256 at 8 bits.
    put32(colorsUsed);
    put32(0);
    for (uint8_t i = 0; i < 4; ++i) {
        file.push_back(uint8_t(10 * i));      // blue
        file.push_back(uint8_t(10 * i + 1));  // green
        file.push_back(uint8_t(10 * i + 2));  // red
        file.push_back(0);
    }
    for (uint8_t i = 0; i < imageSize; ++i)
        file.push_back(i);
    return file;
}

int LoadBytes(CDib& dib, const std::vector<uint8_t>& bytes)
{
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing has left the position at the end, where Load would find nothing.
    stream.Seek(0);
    return dib.Load(stream);
}

TEST(Dib, ACaptured32BitPictureSavesWithMasksAndTheGoldenHeader)
{
    CDib dib;
    dib.Create(3, 2, 32, 0xFF0000, 0x00FF00, 0x0000FF);
    dib.AllocatePixels();
    ASSERT_EQ(dib.GetImageSize(), 4u * 3 * 2);
    for (uint32_t i = 0; i < dib.GetImageSize(); ++i)
        dib.GetPixels()[i] = uint8_t(i * 7);
    CMemoryStream stream;
    ASSERT_EQ(dib.Save(stream), 1);
    std::vector<uint8_t> bytes = StreamBytes(stream);
    const std::vector<uint8_t> golden{
        'B', 'M', 90, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,           // file header: size 66 + 24, offset 66
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0,       // size, width, height, planes, bits
        3, 0, 0, 0, 0, 0, 0, 0,                                   // BI_BITFIELDS, image size 0
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // resolutions, colours used, important
        0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};           // red, green and blue masks
    // 90 = 14 + 40 + 12 for the three masks + 24 of pixels. The size has to hold before the first
    // 66 bytes are cut out below.
    ASSERT_EQ(bytes.size(), 90u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 66), golden);

    CDib loaded;
    ASSERT_EQ(LoadBytes(loaded, bytes), 1);
    int32_t width = 0, height = 0;
    loaded.GetSize(width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(loaded.GetBitCount(), 32);
    EXPECT_EQ(loaded.GetCompression(), CDib::kBitFields);
    // The twelve bytes of masks sit where a colour table would be and must not be counted as one.
    EXPECT_EQ(loaded.GetPaletteCount(), 0);
    EXPECT_EQ(WordAt(loaded.GetInfoHeader(), 40), 0xFF0000u);
    CMemoryStream again;
    ASSERT_EQ(loaded.Save(again), 1);
    EXPECT_EQ(StreamBytes(again), bytes);
}

TEST(Dib, RowsArePaddedToFourBytes)
{
    struct Case {
        int width, bits;
        uint32_t rowSize;
    };
    // The row size is the width in bits rounded up to whole 32-bit words: 33 pixels of 1 bit need
    // two words, 8 bytes, and 3 pixels of 24 bits are 72 bits, so three words, 12 bytes.
    for (Case c : {Case{3, 24, 12}, Case{4, 24, 12}, Case{5, 16, 12}, Case{1, 1, 4}, Case{33, 1, 8}, Case{7, 8, 8}}) {
        CDib dib;
        dib.Create(c.width, 3, c.bits, 0xF800, 0x07E0, 0x001F);
        EXPECT_EQ(dib.GetImageSize(), c.rowSize * 3) << c.width << "x" << c.bits;
    }
    CDib empty;
    // Starting at 1 shows that GetSize writes zeros for a picture without content instead of
    // leaving the arguments alone.
    int32_t width = 1, height = 1;
    empty.GetSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// A rectangle of a surface keeps the surface's depth and masks, its rows go bottom up at the file's
// padded stride (5 pixels of 2 or 3 bytes leave a gap), and the saved file says so in its header.
TEST(Dib, FromSurfaceCopiesARectangleInTheSurfacesOwnFormat)
{
    struct Case {
        uint32_t bits, red, green, blue, headerEnd;
    };
    // With 24 bits the pixels follow the 54 header bytes directly; 16 and 32 bits store three
    // masks of 4 bytes first, so their pixels begin at 66.
    for (Case c : {Case{16, 0xF800, 0x07E0, 0x001F, 66}, Case{24, 0xFF0000, 0xFF00, 0xFF, 54},
                   Case{32, 0xFF0000, 0xFF00, 0xFF, 66}}) {
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = 7;
        desc.dwHeight = 4;
        desc.ddpfPixelFormat = MakeRGBFormat(c.bits, 0, c.red, c.green, c.blue);
        auto* surface = new IDirectDrawSurface7(desc);
        const int bytes = static_cast<int>(c.bits / 8);
        // Every byte tells its row and column.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7 * bytes; ++x)
                surface->Bits()[y * surface->Pitch() + x] = static_cast<uint8_t>(y * 16 + x);
        std::recursive_mutex lock;
        // Right and bottom are exclusive: columns 1 to 5 and rows 1 to 3, so 5 by 3 pixels.
        std::unique_ptr<CDib> dib = CDib::FromSurface(surface, RECT{1, 1, 6, 4}, lock);
        ASSERT_TRUE(lock.try_lock()) << "the display lock is left";
        lock.unlock();
        int32_t width = 0, height = 0;
        dib->GetSize(width, height);
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 3);
        EXPECT_EQ(dib->GetBitCount(), static_cast<int>(c.bits));
        // For 16, 24 and 32 bits the strides are 12, 16 and 20 against 10, 15 and 20 bytes of
        // pixels, so the gap is 2, 1 or 0 bytes.
        const int64_t stride = CDib::GetRowSize(5, static_cast<int>(c.bits));
        for (int row = 0; row < 3; ++row) {
            const uint8_t* stored = dib->GetPixels() + (2 - row) * stride; // surface row 1 + row
            // The added term bytes accounts for the one pixel left of the rectangle: at 16 bits,
            // stored[0] of row 0 must be 16 + 2 = 18.
            for (int x = 0; x < 5 * bytes; ++x)
                ASSERT_EQ(stored[x], static_cast<uint8_t>((1 + row) * 16 + bytes + x)) << c.bits << " row " << row;
            for (int64_t x = 5 * bytes; x < stride; ++x)
                EXPECT_EQ(stored[x], 0) << "padding";
        }
        CMemoryStream stream;
        ASSERT_EQ(dib->Save(stream), 1);
        const std::vector<uint8_t> file = StreamBytes(stream);
        EXPECT_EQ(WordAt(file, 10), c.headerEnd) << c.bits;
        EXPECT_EQ(WordAt(file, 2), c.headerEnd + stride * 3);
        if (c.headerEnd == 66) {
            EXPECT_EQ(WordAt(file, 30), CDib::kBitFields);
            EXPECT_EQ(WordAt(file, 54), c.red);
            EXPECT_EQ(WordAt(file, 58), c.green);
            EXPECT_EQ(WordAt(file, 62), c.blue);
        }
        surface->Release();
    }
}

TEST(Dib, A24BitPictureRoundTripsThroughAFile)
{
    TempDir dir;
    CDib dib;
    dib.Create(3, 2, 24, 0, 0, 0);
    dib.AllocatePixels();
    for (uint32_t i = 0; i < dib.GetImageSize(); ++i)
        dib.GetPixels()[i] = uint8_t(255 - i);
    {
        // This stream must be gone before the file is opened for reading, so that what was written
        // has reached it.
        CFileStream file;
        ASSERT_TRUE(file.Open(dir.File("shot0001.bmp"), "wb"));
        ASSERT_EQ(dib.Save(file), 1);
    }
    CFileStream file;
    ASSERT_TRUE(file.Open(dir.File("shot0001.bmp"), "rb"));
    EXPECT_EQ(file.GetSize(), 54 + 24);
    CDib loaded;
    ASSERT_EQ(loaded.Load(file), 1);
    EXPECT_EQ(loaded.GetCompression(), CDib::kRgb);
    EXPECT_EQ(loaded.GetTableSize(), 0);
    ASSERT_EQ(loaded.GetImageSize(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(loaded.GetPixels(), loaded.GetPixels() + 24),
              std::vector<uint8_t>(dib.GetPixels(), dib.GetPixels() + 24));
}

TEST(Dib, PalettedPicturesTakeTheirPaletteFromTheColourTable)
{
    CDib dib;
    BoxRecorder boxes;
    // Colours used given: the palette has that many entries, red and blue swapped into place.
    ASSERT_EQ(LoadBytes(dib, MakePalettedFile(4)), 1);
    ASSERT_EQ(dib.GetPaletteCount(), 4);
    EXPECT_EQ(dib.GetPalette()[3].red, 32);
    EXPECT_EQ(dib.GetPalette()[3].green, 31);
    EXPECT_EQ(dib.GetPalette()[3].blue, 30);
    // The header gives image size 0, so this 8 comes from the padded rows.
    EXPECT_EQ(dib.GetImageSize(), 8u);
    EXPECT_EQ(dib.GetPixels()[7], 7);
    // Without a colours-used value an 8-bit picture takes 256 entries, which this short table
    // cannot hold: refused instead of reading past it.
    EXPECT_EQ(LoadBytes(dib, MakePalettedFile(0)), 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Invalid bitmap file"});

    // A full 256-entry table without colours used loads with 256 entries.
    std::vector<uint8_t> file = MakePalettedFile(4);
    // Keeps the headers only; a table of 1024 bytes and the file's last 8 bytes, the pixels, are
    // put behind them.
    std::vector<uint8_t> full(file.begin(), file.begin() + 54);
    full[46] = 0;  // colours used 0
    full.resize(54 + 1024, 0x11);
    full.insert(full.end(), file.end() - 8, file.end());
    // The pixels now start at 1078 = 0x0436, so both low bytes of the offset change. The file size
    // at offset 2 still says 78, and the load is expected to succeed all the same.
    full[10] = uint8_t((54 + 1024) & 0xFF);
    full[11] = uint8_t((54 + 1024) >> 8);
    ASSERT_EQ(LoadBytes(dib, full), 1);
    EXPECT_EQ(dib.GetPaletteCount(), 256);
    EXPECT_EQ(dib.GetPalette()[255].red, 0x11);
    CMemoryStream saved;
    ASSERT_EQ(dib.Save(saved), 1);
    EXPECT_EQ(StreamBytes(saved).size(), full.size());
    EXPECT_EQ(WordAt(StreamBytes(saved), 10), 54u + 1024);
}

TEST(Dib, RefusesBadFilesWithTheirMessages)
{
    std::vector<uint8_t> good = MakePalettedFile(4);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;  // written as a 32-bit word at the offset (unless a cut)
        size_t cutTo;    // 0: no cut
        const char* box;
    };
    // Offset 20 leaves 6 bytes between the 14-byte file header and the pixels, too few for an info
    // header. Image size 4 is less than the 8 bytes of the two rows, and height 0xFFFFFFFE is -2
    // as a signed value. A cut within the first 14 bytes and one further on give texts that differ
    // in their first letter, so the case of that letter matters in the comparison.
    const Case cases[] = {
        {"not BM", 0, 0x4D41, 0, "Invalid bitmap file"},
        {"short header", 0, 0x4D42, 10, "read error 1"},
        {"cut in the info header", 0, 0x4D42, 40, "Read error 1"},
        {"cut in the pixels", 0, 0x4D42, good.size() - 1, "Read error 1"},
        {"pixel offset inside the file header", 10, 20, 0, "Invalid bitmap file"},
        {"huge pixel offset", 10, 0x7FFFFFF0, 0, "Invalid bitmap file"},
        {"huge image size", 34, 0x7FFFFFF0, 0, "Read error 1"},
        {"image size below the rows", 34, 4, 0, "Invalid bitmap file"},
        {"huge width", 18, 0x40000000, 0, "Read error 1"},
        {"negative height", 22, 0xFFFFFFFE, 0, "Invalid bitmap file"},
        {"bit count 7", 28, 7, 0, "Invalid bitmap file"},
        {"header size beyond the block", 14, 4000, 0, "Invalid bitmap file"},
        {"huge colours used", 46, 0xFFFFFFFF, 0, "Invalid bitmap file"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.cutTo != 0) {
            bytes.resize(c.cutTo);
        } else if (c.offset == 0) {
            // Only two bytes are the signature; a four-byte write would also destroy half of the
            // file size behind it.
            bytes[0] = uint8_t(c.value);
            bytes[1] = uint8_t(c.value >> 8);
        } else {
            // The depth at 28 has only 16 bits, so its case also writes the low half of the
            // compression, which is 0 already.
            for (int i = 0; i < 4; ++i)
                bytes[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
        }
        BoxRecorder boxes;
        CDib dib;
        EXPECT_EQ(LoadBytes(dib, bytes), 0) << c.what;
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.box}) << c.what;
        int32_t width = 1, height = 1;
        dib.GetSize(width, height);
        EXPECT_EQ(width, 0) << c.what;  // nothing half-loaded stays behind
    }
}

TEST(Dib, RefusesSizesWhoseRowsDoNotFitTheFormat)
{
    // 32-bit rows of the widest picture times the tallest height do not fit any image size, whatever
    // image size the header claims.
    std::vector<uint8_t> bytes = MakePalettedFile(4);
    auto put32 = [&bytes](size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Width and height at 18 and 22 take the largest signed value, while the image size at 34
    // agrees with the 8 bytes really there, so the size calculated from the rows has to expose the
    // file.
    put32(18, 0x7FFFFFFF);
    put32(22, 0x7FFFFFFF);
    bytes[28] = 32;
    put32(34, 8);
    BoxRecorder boxes;
    CDib dib;
    EXPECT_EQ(LoadBytes(dib, bytes), 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Invalid bitmap file"});
    // 0x7FFFFFFF pixels of 4 bytes make a row of nearly 8 GiB; -1 stands for a size that does not
    // fit.
    EXPECT_EQ(CDib::GetPaddedImageSize(0x7FFFFFFF, 0x7FFFFFFF, 32), -1);
    EXPECT_EQ(CDib::GetPaddedImageSize(0x40000000, 1, 32), -1); // one row past 4 GiB
    EXPECT_EQ(CDib::GetPaddedImageSize(3, 2, 8), 8);
}

TEST(Dib, MutatedFilesLoadOrFailCleanly)
{
    std::vector<uint8_t> good = MakePalettedFile(4);
    std::mt19937 random(1234);
    BoxRecorder boxes;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        // About a quarter of the rounds also cut the file; the new length is below the old one and
        // may be 0.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        CDib dib;
        if (LoadBytes(dib, bytes) == 1) {
            int32_t width = 0, height = 0;
            dib.GetSize(width, height);
            // Loaded pixels always cover every padded row.
            EXPECT_GE(int64_t(dib.GetImageSize()), CDib::GetRowSize(width, dib.GetBitCount()) * height);
            EXPECT_LE(dib.GetPaletteCount(), 256);
        }
    }
}

} // namespace
